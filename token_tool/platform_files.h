#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <sys/stat.h>

// The system calls of the write path, in one place: descriptors, unnamed temporary files,
// the removal of a named one on a signal, copying and listing. Every function that fails
// leaves errno as the system set it.

/// Lets a write past the file-size limit fail with EFBIG instead of ending the process.
void IgnoreFileSizeSignal();

/// Writes every byte from the descriptor's current offset; false when a write fails.
bool WriteAll(int descriptor, const char* bytes, size_t size);

/// Closes the descriptor; false when the system reports an error (the descriptor is gone).
bool CloseDescriptor(int descriptor);

/// Closes the descriptor, keeping errno as it was (for paths that already failed).
void CloseQuietly(int descriptor);

/// The directory part of a path ("." for a bare name).
std::string DirectoryOf(const std::string& path);

/// A file being made in a directory, with no name until Commit puts it in place (or with a
/// hidden one that is removed again on SIGINT, SIGTERM and SIGHUP where the file system has
/// no unnamed files). Discarded when it is destroyed without a commit.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  /// Creates the file (mode 0600) in `directory`, a named one only when `unnamedFirst` is
  /// false; false when no file can be made there.
  bool Create(const std::string& directory, bool unnamedFirst = true);
  /// The descriptor, open for writing.
  int Descriptor() const { return descriptor; }
  /// How a commit ended; the target is unchanged unless it is kCommitted.
  enum class CommitResult { kCommitted, kNotPlaced, kNotClosed };
  /// Closes the file and renames it over `target`: kNotPlaced when it could not be given a
  /// name or be renamed, kNotClosed when closing it failed.
  CommitResult Commit(const std::string& target);
  /// Closes and removes the file.
  void Discard();

 private:
  bool NameUnnamedFile(const std::string& directory);

  int descriptor = -1;
  bool unnamed = false;
  std::string name;
};

/// Gives the file open at `copy` exactly the extended attributes of the one open at `original`
/// (access control lists included), removing those it has of its own, such as a directory's
/// default list; false when that cannot be done.
bool TakeExtendedAttributes(int original, int copy);

/// Makes room for a regular file to grow from `oldSize` to `newSize` before it is written, so
/// that a full disk or the file-size limit shows before a byte of it changes; false, with the
/// file's content and size as they were, when there is no room; true also where the system
/// cannot say in advance.
bool ReserveGrowth(int descriptor, off_t oldSize, off_t newSize);

/// Copies the rest of `source` into `destination` (both descriptors); `size` is the source's
/// size when known (0: copy up to the end, however long).
bool CopyDescriptor(int source, int destination, off_t size);

/// Appends the names of the regular files in `directory` (symbolic links followed; hidden
/// names, directories, FIFOs, sockets and devices left out); false when it cannot be read.
bool ListRegularFiles(const std::string& directory, std::vector<std::string>& names);

#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <sys/stat.h>

// The system calls of the write path, in one place: descriptors, attributes, room, locks,
// copying and listing (a new file made beside its name is in pending_file.h). Every function
// that fails leaves errno as the system set it.

/// Lets a write past the file-size limit fail with EFBIG instead of ending the process.
void IgnoreFileSizeSignal();

/// Writes every byte from the descriptor's current offset; false when a write fails.
bool WriteAll(int descriptor, const char* bytes, size_t size);

/// Closes the descriptor, keeping errno as it was (for paths that already failed).
void CloseQuietly(int descriptor);

/// True for the errors that say a directory of a path is missing, or is not a directory.
inline bool DirectoryIsMissing(int error) {
  return error == ENOENT || error == ENOTDIR;
}

/// True when the two describe one file (the same device and inode).
inline bool SameIdentity(const struct stat& first, const struct stat& second) {
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

/// How long a rewrite waits, in all, for the advisory lock on its file.
constexpr std::chrono::seconds kLockWait(5);

/// Takes the advisory lock on the whole file (flock), waiting while another holds it until
/// `deadline`; false, with errno EWOULDBLOCK, when it is held still then. True also where the
/// file system has no such locks.
bool LockWholeFile(int descriptor, std::chrono::steady_clock::time_point deadline);

/// Gives the file open at `copy` exactly the extended attributes of the one open at `original`
/// (access control lists included), removing those it has of its own, such as a directory's
/// default list; false when that cannot be done.
bool TakeExtendedAttributes(int original, int copy);

/// The file capabilities of a file, which the system removes when room is made for it or it is
/// first written: read before an in-place rewrite does either, and set again after it (where
/// the process may set them).
class FileCapabilities {
 public:
  explicit FileCapabilities(int descriptor);
  void Restore(int descriptor) const;

 private:
  static constexpr const char* kName = "security.capability";
  std::string value;
  bool held;
};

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

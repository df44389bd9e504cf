#pragma once

#include <sys/stat.h>

#include <string>

#include "write_result.h"

/// How the file at a target's name is opened.
enum class FileAccess {
  kReadWrite,      ///< read, then rewritten; open for reading only where the write is refused
  kWrite,          ///< written only; a FIFO is waited on until it has a reader
  kWriteCreating,  ///< as kWrite, and a dangling link gets its target made
};

/// A file opened once: read, checked and written through this descriptor, so that a name
/// changed meanwhile cannot lead the write to another file.
struct OpenedFile {
  int descriptor = -1;
  struct stat status = {};
  WriteResult refusal;  ///< why it is open but is not to be written (Written(): it may be)
};

/// Where a write goes: the directory that holds the name, opened once by following the path as
/// given, the name's last component in it, and the file found there. Every later step is taken
/// relative to that directory. Closes what it holds when it goes.
struct FileTarget {
  FileTarget() = default;
  ~FileTarget();
  FileTarget(const FileTarget&) = delete;
  FileTarget& operator=(const FileTarget&) = delete;

  /// Opens the directory of `path`; kDirectoryMissing or kNotOpened, with errno, when it will
  /// not open. A path that ends in a separator names no file: kNotOpened with EISDIR, at once
  /// for a `newFile`, else once its directory has opened (else with that open's error).
  WriteResult OpenDirectory(const std::string& path, bool newFile);
  /// Opens the file at the name. A regular file to be written is locked, waiting kLockWait in
  /// all, and opened anew while its name leads to another file (put there by a run before);
  /// when the time is up the refusal is kNotWritten (EWOULDBLOCK) or kReplaced. A write refused
  /// to kReadWrite is the refusal kNotOpened. kNotOpened, with errno, when nothing opens or the
  /// name is a directory (EISDIR).
  WriteResult OpenFile(FileAccess access);
  /// True when the name, followed where it is a link, leads to the file described.
  bool Shows(const struct stat& status) const;
  /// Closes the file; false when the system reports an error (the descriptor is gone).
  bool CloseFile();

  int directory = -1;
  std::string name;
  OpenedFile file;
  bool nameAbsent = false;  ///< OpenFile found nothing at the name: a new file goes there

 private:
  bool OpenOnce(FileAccess access);
};

#pragma once

#include <sys/stat.h>

#include <string>

#include "write_result.h"

// A new file made in a directory and given its name only once it is whole:
//
//   PendingFile file;
//   file.Create(directory, mode);   // unnamed where the file system allows, else a hidden name
//   ... write the content through file.Descriptor() ...
//   file.PlaceAsNew(name);          // or file.ReplaceName(name, &expected)
//
// At every moment the directory holds no trace of the file, the file under one hidden random
// name (".vorlandt-" and 16 hexadecimal digits), or the file under the name it was given.
// A hidden name is removed when the file is discarded, and on SIGINT, SIGTERM and SIGHUP by a
// handler that ends the run as the signal would have.

/// A file being made in a directory (a descriptor that must stay open while the file lives),
/// discarded when it is destroyed before it has its name.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  /// Creates the file with `mode` (less the umask) in the directory; with a hidden name from
  /// the start where the file system has no unnamed files, or when `unnamedFirst` is false.
  /// False, with errno, when no file can be made there (EEXIST: every random name was taken).
  bool Create(int directory, mode_t mode, bool unnamedFirst = true);
  /// The descriptor, open for writing.
  int Descriptor() const { return descriptor; }

  /// Closes the file and gives it `name`, which must not exist: kNameExists when it does.
  WriteResult PlaceAsNew(const std::string& name);
  /// Closes the file and renames it over `name`; when `expected` is given, only while the name
  /// (a link not followed) still is that file: kReplaced otherwise.
  WriteResult ReplaceName(const std::string& name, const struct stat* expected);
  /// Closes and removes the file.
  void Discard();

 private:
  bool TakeHiddenName(bool linkDescriptor, mode_t mode);
  WriteResult Close();
  WriteResult MoveHiddenName(const std::string& name, unsigned flags);

  int directory = -1;
  int descriptor = -1;
  char hiddenName[32] = "";  // empty while the file has none
};

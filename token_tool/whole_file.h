#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "file_target.h"
#include "write_result.h"

// Putting a whole file at a name, for edits, outputs and copies alike:
//
//   FileTarget target;
//   target.OpenDirectory(path, ...);          // the directory, once
//   target.OpenFile(FileAccess::kReadWrite);  // an edit: the file, once and locked; read it
//   PutWholeFile(target, content);            // the name shows the old file or the whole new one
//
// Where no file was opened first, PutWholeFile opens the name itself: an existing file is
// rewritten as an edit's is, and a new one is made beside the name and given it when whole.

/// What a write puts at its name: a text, or the rest of an open file with its permission bits.
struct FileContent {
  const char* bytes = nullptr;
  size_t size = 0;
  int source = -1;  ///< the file to copy, in place of the bytes
  const struct stat* sourceStatus = nullptr;
};

/// Puts the whole content at the target's name; the target's directory must be open.
/// - A text onto an existing regular file keeps it the file it was: its permission bits
///   (set-user-ID and set-group-ID included), owner, group, extended attributes and every hard
///   link. Where a new file renamed over it keeps all that (a single name, an owner and group
///   the process may give, a directory it may write), the text goes into a new file in the
///   directory that holds the file (a link is resolved once and stays a link), renamed over it
///   only while that name still is the file. Otherwise the file is rewritten in place once the
///   text is ready, with SIGINT, SIGTERM and SIGHUP held until it is whole. Either way a file
///   that its name no longer leads to is left alone: kReplaced. A file opened with a refusal
///   gives the refusal.
/// - A text onto a FIFO or a device is written to it.
/// - A new name, and every copy, gets a new file that has the name only once it is whole: mode
///   0666 less the umask for a text, the source's permission bits for a copy. A copy onto an
///   existing name removes it (a file, a link or a FIFO) just before the copy takes its place,
///   and leaves the source itself untouched.
WriteResult PutWholeFile(FileTarget& target, const FileContent& content);

/// PutWholeFile for a path as the system takes it, whose directory is not made when missing.
WriteResult PutWholeFileAt(const std::string& path, const FileContent& content);

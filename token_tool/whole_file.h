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
// Without a file opened first, PutWholeFile opens the name itself.

/// What a write puts at its name: a text, or the rest of an open file with its permission bits.
struct FileContent {
  const char* bytes = nullptr;
  size_t size = 0;
  int source = -1;  ///< the file to copy, in place of the bytes
  const struct stat* sourceStatus = nullptr;
};

/// Puts the whole content at the target's name; the target's directory must be open.
/// - A text onto an existing regular file keeps it the file it was (permission bits, set-ID
///   bits, owner, group, extended attributes, every hard link): replaced by a new file, renamed
///   over it where that keeps all that, else rewritten in place once the text is ready, with
///   SIGINT, SIGTERM and SIGHUP held until it is whole; a link is resolved once and stays a
///   link. A file that its name no longer leads to is left alone (kReplaced); one opened with
///   a refusal gives the refusal. A FIFO or a device is written to.
/// - A new name, and every copy, gets a new file that has the name only once it is whole (mode
///   0666 less the umask for a text, the source's bits for a copy). A copy onto an existing
///   name removes it just before taking its place, and leaves the source itself untouched.
WriteResult PutWholeFile(FileTarget& target, const FileContent& content);

/// PutWholeFile for a path as the system takes it, whose directory is not made when missing.
WriteResult PutWholeFileAt(const std::string& path, const FileContent& content);

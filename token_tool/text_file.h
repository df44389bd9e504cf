#pragma once

#include <cstddef>
#include <string>

#include <sys/stat.h>

#include <wx/string.h>

/// How reading a whole text file ended.
enum class TextReadResult {
  kRead,              ///< the text was read and decoded, and the file closed
  kNotOpened,         ///< missing, a directory, or it would not open for reading
  kNotDecoded,        ///< it could not be read, or its bytes are not valid text
  kReadButNotClosed,  ///< the text is valid, but closing the file failed
};

/// Reads the whole file at `path` and decodes it into UTF-8 (see DecodeTextToUtf8); `text`
/// holds the text only for kRead and kReadButNotClosed. The file is closed on every path.
TextReadResult ReadTextFile(const wxString& path, std::string& text);

/// A file opened once by its name for a rewrite: it is read, checked and written through
/// this descriptor, so that a name changed meanwhile cannot lead the write elsewhere.
struct OpenedFile {
  int descriptor = -1;
  struct stat status = {};
  int writeError = 0;  ///< why it is open for reading only (0: open for writing too)
};

/// Opens the file for reading and writing, or for reading only where the system refuses the
/// write (writeError says why); false, nothing open, when it cannot be read or is a directory.
bool OpenForRewrite(const std::string& name, OpenedFile& file);

/// Reads and decodes the whole text of the open file from its start (as ReadTextFile).
bool ReadOpenedText(const OpenedFile& file, std::string& text);

/// How writing bytes into a file ended.
enum class FileWriteResult {
  kWritten,           ///< every byte is in the file
  kNotOpened,         ///< the file could not be opened for writing
  kDirectoryMissing,  ///< a directory of the path of a new file is missing (or is not one)
  kNotWritten,        ///< fewer bytes than given were written, or the file could not be cut to them
  kNotClosed,         ///< closing the written file failed
};

/// The path as the file system takes it (wxConvFileName); empty when it does not convert.
std::string FileSystemName(const wxString& path);

/// Replaces the content of the file open at `file` (opened by `name`, which is not resolved
/// again) with the bytes, keeping the file as it was: its permission bits (set-user-ID and
/// set-group-ID included), owner, group, extended attributes and every hard link; closes the
/// descriptor. Where a new file renamed over the old one keeps all that (one link, an owner
/// and group the process may give, a directory it may write), the bytes go into an unnamed
/// file in the directory that holds the file, which is renamed over it only while that name
/// still is the file opened: the name holds the former or the new content at every moment.
/// Otherwise the file is rewritten in place once the whole new text is ready, under an
/// advisory lock and with SIGINT, SIGTERM and SIGHUP held until it is whole. A symbolic link
/// is resolved once and stays a link. kNotOpened when the file is open for reading only;
/// `systemError` (may be null) receives the system's error code of a failure.
FileWriteResult ReplaceOpenedFile(const std::string& name, OpenedFile& file, const char* bytes,
                                  size_t size, int* systemError = nullptr);

/// Puts the bytes at `name`, a path that may not exist yet: a new file (mode 0666 less the
/// umask) shows under its name only once it is complete, and a missing directory gives
/// kDirectoryMissing; an existing regular file (through a link, which stays) is replaced as
/// ReplaceOpenedFile does; a FIFO or a device is written to, a FIFO once it has a reader.
FileWriteResult PutFileContent(const std::string& name, const char* bytes, size_t size,
                               int* systemError = nullptr);

/// PutFileContent for a wxString path, a missing directory counting as kNotOpened.
FileWriteResult WriteFileContent(const wxString& path, const char* bytes, size_t size,
                                 int* systemError = nullptr);

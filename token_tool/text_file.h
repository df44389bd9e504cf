#pragma once

#include <cstddef>
#include <string>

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

/// How writing bytes into a file ended.
enum class FileWriteResult {
  kWritten,     ///< every byte is in the file
  kNotOpened,   ///< the file could not be opened for writing
  kNotWritten,  ///< fewer bytes than given were written, or the file could not be cut to them
  kNotClosed,   ///< closing the written file failed
};

/// The path as the file system takes it (wxConvFileName); empty when it does not convert.
std::string FileSystemName(const wxString& path);

/// Writes the bytes through a descriptor open for writing, then closes it.
FileWriteResult WriteAndClose(int descriptor, const char* bytes, size_t size,
                              int* systemError = nullptr);

/// Opens `path` for writing (emptying or creating it), writes the bytes and closes it.
/// `systemError` (may be null) receives the system's error code of a failure.
FileWriteResult WriteFileContent(const wxString& path, const char* bytes, size_t size,
                                 int* systemError = nullptr);

/// Replaces the content of the file at `path` with the bytes, keeping the file as it was:
/// its permission bits (set-user-ID and set-group-ID included), owner, group and every hard
/// link. Where a new file renamed over the old one keeps all that (one link, an owner
/// and group the process may give, a directory it may write), the bytes go into a temporary
/// file next to the target, unnamed where the file system allows, and the file holds its
/// former or its new content at every moment; otherwise the file is rewritten in place once
/// the whole new text is ready. A symbolic link is followed and stays a link. kNotOpened when
/// the file cannot be opened for writing; no temporary file stays behind.
FileWriteResult ReplaceFileContent(const wxString& path, const char* bytes, size_t size,
                                   int* systemError = nullptr);

/// True when both paths name one existing file (same device and inode, links followed).
bool IsSameFile(const wxString& first, const wxString& second);

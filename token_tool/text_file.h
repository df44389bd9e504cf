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
  kNotOpened,   ///< the file could not be opened (or, for a replacement, written at all)
  kNotWritten,  ///< fewer bytes than given were written, or the new file could not be put in place
  kNotClosed,   ///< closing the written file failed
};

/// Opens `path` for writing (emptying or creating it), writes the bytes and closes it.
FileWriteResult WriteFileContent(const wxString& path, const char* bytes, size_t size);

/// Replaces the content of the file at `path` with the bytes so that the file holds either its
/// former or its new content at every moment: the bytes go into a temporary file next to the
/// file, which is then renamed over it. A symbolic link is followed and stays a link; the
/// file's permission bits (and its owner, where the process may set it) are kept. kNotOpened
/// when the file itself cannot be opened for writing; the file is unchanged on every failure
/// and no temporary file stays behind.
FileWriteResult ReplaceFileContent(const wxString& path, const char* bytes, size_t size);

/// True when both paths name one existing file (same device and inode, links followed).
bool IsSameFile(const wxString& first, const wxString& second);

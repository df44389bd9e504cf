#pragma once

#include <string>

#include <sys/stat.h>

#include <wx/string.h>

/// How reading the whole text of a file ended.
enum class TextReadResult {
  kRead,        ///< the text was read and decoded
  kNotOpened,   ///< missing, a directory, or it would not open for reading
  kNotDecoded,  ///< it could not be read, or its bytes are not valid text
};

/// Logs the library's line for a file that would not open ("can't open file '…'" and the
/// system's reason); nothing for a directory (EISDIR), which holds no text.
void LogOpenFailure(const wxString& path, int error);

/// Reads and decodes the whole text of the open file from its start into UTF-8 (see
/// DecodeTextToUtf8); false, with `text` empty, when it cannot be read or is not valid text.
bool ReadOpenedText(int descriptor, const struct stat& status, std::string& text);

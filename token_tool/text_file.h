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

/// Opens the file at `name` (the system's form of `path`) for reading: its descriptor, and its
/// status in `status`; -1 when it would not open (after LogOpenFailure) or is a directory.
int OpenTextFile(const wxString& path, const std::string& name, struct stat& status);

/// Reads and decodes the whole text of the open file from its start into UTF-8 (see
/// DecodeTextToUtf8); false, with `text` empty, when it cannot be read or is not valid text.
bool ReadOpenedText(int descriptor, const struct stat& status, std::string& text);

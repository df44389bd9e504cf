#pragma once

#include <wx/string.h>

#include "vorlandt.h"

namespace reference {

/// The tables and limit that a replacement reads, as wide text.
struct WideTables {
  TokenMap builtins;
  TokenMap tokens;
  unsigned recursion = 10;
};

/// Token replacement as a plain scan of the wide characters, one reference after the other,
/// each value expanded by a recursive call: the behaviour the engine must keep.
wxString ReplaceTokens(const WideTables& tables, const wxString& text, unsigned depth);

/// Decoding of a text file's bytes through the library's converters, the way the tool did it
/// before it worked on UTF-8 bytes.
bool DecodeTextBytes(const char* bytes, size_t size, wxString& text);

}  // namespace reference

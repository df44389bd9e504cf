#include <string>

#include "vorlandt.h"
#include "wide_text.h"

// The wide text goes through the same engine as a rewrite: it is written as UTF-8 (each
// character keeping a form of its own, see AppendAsUtf8), replaced and read back. '%' and
// the blank are single bytes that never occur inside another character's bytes, so
// references, names and the rest of the text come out exactly as a scan of the characters
// would find them.

wxString Vorlandt::ReplaceTokens(const wxString& text, unsigned depth) const {
  // A text without a '%' holds no reference; most names and paths are such texts.
  if (depth >= recursion || text.find('%') == wxString::npos) return text;
  std::string bytes;
  AppendAsUtf8(text, bytes);
  ReplacedText replaced;
  // A text that would grow beyond the bound (or find no memory) stays as given: its
  // references are then still visible where the text is used.
  const ReplacementResult result =
      ReplaceTokenBytes(bytes, depth, ReplacementBound(bytes.size()), replaced);
  if (result != ReplacementResult::kReplaced || !replaced.bytes) return text;
  return TextFromUtf8(replaced.bytes.get(), replaced.size);
}

ReplacementResult Vorlandt::ReplaceTokenBytes(std::string_view text, unsigned depth,
                                              std::uint64_t bound, ReplacedText& result) const {
  const ReplacementTables tables = {builtinValues, userValues, recursion};
  return ::ReplaceTokenBytes(tables, text, depth, bound, result);
}

bool Vorlandt::FindToken(const wxString& name, wxString& value) const {
  TokenMap::const_iterator builtin = builtinTokens.find(name);
  if (builtin != builtinTokens.end()) {
    value = builtin->second;
    return true;
  }
  TokenMap::const_iterator user = userTokens.find(name);
  if (user == userTokens.end()) return false;
  value = user->second;
  return true;
}

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <wx/string.h>

/// One token in the form a rewrite writes it out: name and value as UTF-8.
struct TokenValue {
  std::string name;
  std::string value;
  /// False when the value holds a character that has no UTF-8 form; its bytes then hold a
  /// sequence that no UTF-8 reader accepts (see AppendAsUtf8).
  bool encodable;
};

/// The UTF-8 image of one TokenMap, kept in step with it by the Vorlandt object, so that a
/// rewrite looks names up as views of its bytes and copies values without converting them.
class TokenValues {
 public:
  /// Inserts or replaces the entry of the name.
  void Set(const wxString& name, const wxString& value);
  /// Removes every entry.
  void Clear();
  /// The entry of the name, null when there is none; it lives until the next Clear (a Set of
  /// its name changes the value in place).
  const TokenValue* Find(std::string_view name) const;

 private:
  // The keys are views of the names held by the entries, which never move.
  std::unordered_map<std::string_view, std::unique_ptr<TokenValue>> entries;
  // One bit for each name length held (lengths from 63 on share the last bit): most names
  // looked up in the small table of built-in tokens are told absent without hashing.
  std::uint64_t nameLengths = 0;
};

/*
 * Keeps UTF-8 copies of token names and values in heap-held entries keyed by views of their own
 * names. A bitmask of the name lengths held lets Find turn away a name whose length no entry has,
 * before any hashing.
 */
#include "token_values.h"

#include "wide_text.h"

namespace {

std::uint64_t LengthBit(size_t length) {
  return std::uint64_t(1) << (length < 63 ? length : 63);
}

}  // namespace

void TokenValues::Set(const wxString& name, const wxString& value) {
  std::string utf8Name;
  AppendAsUtf8(name, utf8Name);
  auto found = entries.find(utf8Name);
  if (found == entries.end()) {
    nameLengths |= LengthBit(utf8Name.size());
    std::unique_ptr<TokenValue> entry(new TokenValue{std::move(utf8Name), std::string(), true});
    // The view points into the heap-held name, which stays put when the unique_ptr moves into the
    // map.
    const std::string_view key(entry->name);
    found = entries.emplace(key, std::move(entry)).first;
  }
  TokenValue& entry = *found->second;
  entry.value.clear();
  entry.encodable = AppendAsUtf8(value, entry.value);
}

void TokenValues::Clear() {
  entries.clear();
  nameLengths = 0;
}

const TokenValue* TokenValues::Find(std::string_view name) const {
  if ((nameLengths & LengthBit(name.size())) == 0) return nullptr;
  const auto found = entries.find(name);
  return found == entries.end() ? nullptr : found->second.get();
}

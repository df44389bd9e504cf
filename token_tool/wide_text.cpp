/*
 * Converts between wxString characters and UTF-8 bytes one character at a time. AppendCodePoint
 * extends the lead-and-continuation pattern to values that are no scalar value, and TextFromUtf8
 * reverses it using the continuation count its lead byte gives. Each value thus has bytes of its
 * own and comes back unchanged.
 */
#include "wide_text.h"

#include <cstdint>

bool IsScalarValue(std::uint32_t value) {
  return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

// Values beyond U+10FFFF continue the pattern of the 4-byte form: 5, 6 and 7 bytes.
void AppendCodePoint(std::uint32_t value, std::string& bytes) {
  if (value < 0x80) {
    bytes.push_back(char(value));
    return;
  }
  static const std::uint32_t kLimits[] = {0x800, 0x10000, 0x200000, 0x4000000, 0x80000000};
  static const unsigned char kLeads[] = {0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};
  // For U+20AC: 0x20AC is at least 0x800 but below 0x10000, so two continuations, lead 0xE0 |
  // (0x20AC >> 12) = 0xE2, then 0x82 and 0xAC.
  size_t continuations = 1;
  while (continuations <= 5 && value >= kLimits[continuations - 1]) ++continuations;
  // The 7-byte form's lead has no bits left for the value.
  const std::uint32_t leadBits = continuations < 6 ? value >> (6 * continuations) : 0;
  bytes.push_back(char(kLeads[continuations - 1] | leadBits));
  for (size_t i = continuations; i > 0; --i) {
    bytes.push_back(char(0x80 | ((value >> (6 * (i - 1))) & 0x3F)));
  }
}

namespace {

size_t ContinuationsAfter(unsigned char lead) {
  if (lead < 0xE0) return 1;
  if (lead < 0xF0) return 2;
  if (lead < 0xF8) return 3;
  if (lead < 0xFC) return 4;
  if (lead < 0xFE) return 5;
  return 6;
}

}  // namespace

bool AppendAsUtf8(const wxString& text, std::string& bytes) {
  bool scalar = true;
  const wxStringCharType* characters = text.wx_str();
  const size_t length = text.length();
  for (size_t i = 0; i < length; ++i) {
    const std::uint32_t value = std::uint32_t(characters[i]);
    scalar = scalar && IsScalarValue(value);
    AppendCodePoint(value, bytes);
  }
  return scalar;
}

wxString TextFromUtf8(const char* bytes, size_t size) {
  std::wstring characters;
  // Each character takes at least one byte, so the byte count bounds the characters.
  characters.reserve(size);
  const unsigned char* at = reinterpret_cast<const unsigned char*>(bytes);
  const unsigned char* end = at + size;
  while (at < end) {
    const unsigned char lead = *at++;
    if (lead < 0x80) {
      characters.push_back(wchar_t(lead));
      continue;
    }
    // Lead 0xE2 gives two continuations and keeps 0xE2 & (0x3F >> 2) = 0x02.
    const size_t continuations = ContinuationsAfter(lead);
    // The lead byte keeps the bits that its marker leaves free; a 7-byte form has none.
    std::uint32_t value = continuations < 6 ? lead & (0x3F >> continuations) : 0;
    // A sequence cut short at the end yields the value of the bytes present.
    for (size_t i = 0; i < continuations && at < end; ++i) value = (value << 6) | (*at++ & 0x3F);
    characters.push_back(wchar_t(value));
  }
  return wxString(characters.data(), characters.size());
}

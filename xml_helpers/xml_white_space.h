#pragma once

#include <string_view>

/// True for the characters that XML calls white space (space, tab, CR and LF), the ones the
/// library's loader takes for blanks.
constexpr bool IsXmlWhiteSpace(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r';
}

/// True when the UTF-8 text holds nothing but XML white space (also when it is empty).
constexpr bool IsXmlWhiteSpaceOnly(std::string_view text) {
  for (char c : text)
    if (!IsXmlWhiteSpace(static_cast<unsigned char>(c))) return false;
  return true;
}

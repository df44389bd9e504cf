#include "string_to_bool.h"

#include <charconv>
#include <string>
#include <system_error>

#include "ascii_case.h"

namespace {

bool IsCWhiteSpace(wxUniChar c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(wxUniChar c) {
  return c >= '0' && c <= '9';
}

// Checks the text against the decimal form a C-library string-to-double conversion reads to
// the end (white space, sign, digits with an optional point, an exponent written e, E, d or
// D), and gives it in the plain form std::from_chars takes: no white space, no plus sign,
// the exponent letter as 'e'. Hexadecimal, infinity and not-a-number spellings are refused.
bool NormaliseDecimalNumber(const wxString& text, std::string* plain) {
  wxString::const_iterator it = text.begin();
  const wxString::const_iterator end = text.end();
  while (it != end && IsCWhiteSpace(*it)) ++it;
  if (it != end && (*it == '+' || *it == '-')) {
    if (*it == '-') plain->push_back('-');
    ++it;
  }
  bool anyDigit = false;
  for (; it != end && IsDigit(*it); ++it, anyDigit = true) plain->push_back(char((*it).GetValue()));
  if (it != end && *it == '.') {
    plain->push_back('.');
    for (++it; it != end && IsDigit(*it); ++it, anyDigit = true)
      plain->push_back(char((*it).GetValue()));
  }
  if (!anyDigit) return false;
  if (it != end && (*it == 'e' || *it == 'E' || *it == 'd' || *it == 'D')) {
    plain->push_back('e');
    ++it;
    if (it != end && (*it == '+' || *it == '-')) plain->push_back(char((*it++).GetValue()));
    bool exponentDigit = false;
    for (; it != end && IsDigit(*it); ++it, exponentDigit = true)
      plain->push_back(char((*it).GetValue()));
    if (!exponentDigit) return false;
  }
  return it == end;
}

// A whole decimal number within the range of a double, read the same in every locale.
bool ReadDecimalNumber(const wxString& text, double* number) {
  std::string plain;
  if (!NormaliseDecimalNumber(text, &plain)) return false;
  const char* first = plain.data();
  const char* last = first + plain.size();
  const std::from_chars_result result = std::from_chars(first, last, *number);
  return result.ec == std::errc() && result.ptr == last;
}

}  // namespace

bool StringToBool(const wxString& text, bool* value, bool defaultValue) {
  if (EqualsIgnoringAsciiCase(text, "true")) {
    *value = true;
    return true;
  }
  if (EqualsIgnoringAsciiCase(text, "false")) {
    *value = false;
    return true;
  }
  double number = 0.0;
  if (ReadDecimalNumber(text, &number)) {
    *value = number != 0.0;
    return true;
  }
  *value = defaultValue;
  return false;
}

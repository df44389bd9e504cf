#include "vorlandt_output.h"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The length of a timing mark "(<digits>.<3 digits>s)" at `at`, or 0.
size_t TimingMarkLength(const std::string& text, size_t at) {
  size_t end = at + 1;
  while (end < text.size() && IsDigit(text[end])) ++end;
  if (end == at + 1 || text.compare(end, 1, ".") != 0) return 0;
  for (size_t digit = end + 1; digit < end + 4; ++digit)
    if (digit >= text.size() || !IsDigit(text[digit])) return 0;
  return text.compare(end + 4, 2, "s)") == 0 ? end + 6 - at : 0;
}

}  // namespace

// Scanned by hand: GCC 12 warns inside std::regex under the sanitizers, and warnings are errors.
std::string MaskSeconds(const std::string& text) {
  std::string masked;
  for (size_t at = 0; at < text.size();) {
    const size_t length = text[at] == '(' ? TimingMarkLength(text, at) : 0;
    masked += length == 0 ? text.substr(at, 1) : "(S.SSSs)";
    at += length == 0 ? 1 : length;
  }
  return masked;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

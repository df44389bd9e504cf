#pragma once

#include <cstddef>
#include <string>

/// How deep the tests nest their deep documents: far beyond the 130,000 levels at which a
/// recursive clean-up overflowed the stack. The sanitizers' allocator makes a million levels
/// slow, so their builds go to three times that depth.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kDeepNesting = 400000;
#else
constexpr size_t kDeepNesting = 1000000;
#endif

/// The text written `count` times in a row.
inline std::string Repeated(const std::string& text, size_t count) {
  std::string result;
  result.reserve(text.size() * count);
  for (size_t i = 0; i < count; ++i) result += text;
  return result;
}

/// `count` nested empty elements `a`, opened and closed.
inline std::string NestedElements(size_t count) {
  return Repeated("<a>", count) + Repeated("</a>", count);
}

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

/// A depth at which the library, freeing a tree recursively, overflowed the stack.
constexpr size_t kDepthThatOverflowedTheLibrary = 200000;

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

/// A doctype declaring a chain of entities, each referring to the one before, `referring` of
/// them long, on a line each, and the root element `root` using the last one in an attribute,
/// where it is expanded.
inline std::string EntityChain(size_t referring, const std::string& root) {
  std::string text = "<!DOCTYPE " + root + " [\n<!ENTITY e0 \"end\">\n";
  for (size_t i = 1; i <= referring; ++i)
    text += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";\">\n";
  return text + "]>\n<" + root + " a=\"&e" + std::to_string(referring) + ";\"/>";
}

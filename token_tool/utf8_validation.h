#pragma once

#include <cstddef>

/// True when the bytes are well-formed UTF-8: shortest forms only, no encoded surrogate and
/// nothing beyond U+10FFFF. NUL bytes are characters like any other.
bool IsValidUtf8(const char* bytes, size_t size);

#pragma once

#include <cstddef>

/// The length of the UTF-8 sequence that starts at `bytes` with a lead byte of 0x80 or above,
/// when it is well-formed (shortest form, no encoded surrogate, nothing beyond U+10FFFF); 0
/// when it is not, and -1 when the `left` bytes begin a well-formed one but end too early.
int Utf8SequenceLength(const unsigned char* bytes, size_t left);

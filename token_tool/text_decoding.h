#pragma once

#include <string>

/// Turns the whole content of a text file into UTF-8, in place. A byte-order mark selects
/// UTF-32 BE, UTF-32 LE, UTF-16 LE, UTF-16 BE or UTF-8 and is dropped; without one the bytes
/// are UTF-8. False when the bytes are not valid in that encoding (an overlong form, a lone
/// surrogate or a code point beyond U+10FFFF included) or the converted text finds no memory;
/// `bytes` is then left in no particular state. No bytes, or only a mark, give the empty text.
bool DecodeTextToUtf8(std::string& bytes);

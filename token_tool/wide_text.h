#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/string.h>

/// True for a Unicode scalar value: at most U+10FFFF and no surrogate.
bool IsScalarValue(std::uint32_t value);

/// Appends the code point as UTF-8; a value that is no scalar value gets the same pattern of
/// lead and continuation bytes (up to seven of them), which no UTF-8 reader accepts.
void AppendCodePoint(std::uint32_t value, std::string& bytes);

/// Appends the text as UTF-8 and says whether every character is a Unicode scalar value. A
/// lone surrogate or a value beyond U+10FFFF is written in the same pattern of lead and
/// continuation bytes, which IsValidUtf8 refuses: each text keeps a form of its own, and a
/// text that has no UTF-8 form is still told apart after bytes have been cut and joined.
bool AppendAsUtf8(const wxString& text, std::string& bytes);

/// The text of bytes that AppendAsUtf8 wrote (or of any valid UTF-8), character for character.
wxString TextFromUtf8(const char* bytes, size_t size);

#pragma once

#include <cstddef>
#include <string>

#include <wx/string.h>

/// Appends the text as UTF-8 and says whether every character is a Unicode scalar value. A
/// lone surrogate or a value beyond U+10FFFF is written in the same pattern of lead and
/// continuation bytes, which IsValidUtf8 refuses: each text keeps a form of its own, and a
/// text that has no UTF-8 form is still told apart after bytes have been cut and joined.
bool AppendAsUtf8(const wxString& text, std::string& bytes);

/// The text of bytes that AppendAsUtf8 wrote (or of any valid UTF-8), character for character.
wxString TextFromUtf8(const char* bytes, size_t size);

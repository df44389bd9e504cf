#pragma once

#include <wx/string.h>

/// True when both texts have the same length and agree character by character, where only
/// the letters A to Z count as equal to a to z. Independent of the process locale.
bool EqualsIgnoringAsciiCase(const wxString& left, const wxString& right);

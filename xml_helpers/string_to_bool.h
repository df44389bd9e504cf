#pragma once

#include <wx/string.h>

/// Reads "true"/"false" (A-Z case ignored) or a whole C-locale decimal number (non-zero is
/// true). Always writes `value`: the value read, or `defaultValue` when the text is not
/// understood, in which case the result is false.
bool StringToBool(const wxString& text, bool* value, bool defaultValue);

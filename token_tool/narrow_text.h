#pragma once

#include <wx/buffer.h>
#include <wx/string.h>

/// The text in the system's multibyte code page (wxConvLibc), never an empty text for a
/// non-empty one: a character that the code page cannot represent becomes '?'.
wxCharBuffer ToNarrowText(const wxString& text);

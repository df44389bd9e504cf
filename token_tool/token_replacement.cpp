#include "vorlandt.h"

// Placeholder until this part is built.
wxString Vorlandt::ReplaceTokens(const wxString& text, unsigned) const { return text; }
bool Vorlandt::FindToken(const wxString&, wxString&) const { return false; }

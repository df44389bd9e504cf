#include "vorlandt.h"

// Placeholder until this part is built.
bool Vorlandt::PreparseConditionalTokens(wxString&) const { return true; }

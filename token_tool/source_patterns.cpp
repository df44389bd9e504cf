#include "vorlandt.h"

// Placeholder until this part is built.
bool Vorlandt::FindFiles(const wxString&, wxArrayString&, const wxString&) const { return false; }

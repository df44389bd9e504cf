#include "vorlandt.h"

// Placeholder until this part is built.
bool Vorlandt::ResolveDestinationFileName(const wxString&, const wxString&, const wxString&, wxString&) const { return false; }

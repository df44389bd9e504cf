#include "vorlandt.h"

// Placeholder until this part is built.
bool Vorlandt::ParseTokenConfiguration(const wxString&, const wxString&, const wxString&) { return false; }
bool Vorlandt::ParseSection(wxXmlNode*) { return false; }

#include "vorlandt.h"

// Placeholder until this part is built.
bool Vorlandt::PrepareOutputFile(const wxString&) { return false; }
bool Vorlandt::CopySourceFile(const wxString&, const wxString&) { return false; }

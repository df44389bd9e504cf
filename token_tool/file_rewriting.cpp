#include "vorlandt.h"

// Placeholder until this part is built.
bool Vorlandt::ReplaceInFile(const wxString&, double*) { return false; }
bool Vorlandt::ReplaceFromToFile(const wxString&, const wxString&, double*) { return false; }

#include "vorlandt.h"

// Placeholder until this part is built.
int Vorlandt::LoadTokensFromFile(const wxString&, bool) { return -1; }
int Vorlandt::LoadTokensFromNode(wxXmlNode*) { return 0; }
bool Vorlandt::SaveTokensToFile(const wxString&, bool, bool) { return false; }
bool Vorlandt::ReplaceInFileWithTokenFile(const wxString&, const wxString&) { return false; }
bool Vorlandt::ReplaceFromToFileWithTokenFile(const wxString&, const wxString&, const wxString&) { return false; }

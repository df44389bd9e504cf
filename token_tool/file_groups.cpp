#include "vorlandt.h"

// Placeholder until this part is built.
bool Vorlandt::ParseFiles(wxXmlNode*) { return false; }

#pragma once

#include <wx/string.h>

#include "vorlandt.h"

/// Resolves every conditional block of the text, first block first, each pass on the text as
/// the pass before left it. True when all were resolved; on false the text is as the passes
/// before the failing one left it. Conditions see only `tokens`.
bool ProcessConditionalBlocks(wxString& text, const TokenMap& tokens);

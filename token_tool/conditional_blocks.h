#pragma once

#include <string>

#include <wx/string.h>

#include "vorlandt.h"

/// Resolves every conditional block of the text, first block first, each pass on the text as
/// the pass before left it. True when all were resolved; on false the text is as the passes
/// before the failing one left it. Conditions see only `tokens`.
bool ProcessConditionalBlocks(wxString& text, const TokenMap& tokens);

/// The same for a UTF-8 text (markers and references are ASCII, so a byte never splits a
/// character): the text is left as valid UTF-8.
bool ProcessConditionalBlocks(std::string& text, const TokenMap& tokens);

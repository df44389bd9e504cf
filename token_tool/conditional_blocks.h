#pragma once

#include <string>

#include <wx/string.h>

#include "vorlandt.h"

/// Resolves every conditional block of the text, first block first, each pass on the text as
/// the pass before left it. True when all were resolved; on false the text is as the passes
/// before the failing one left it. Conditions see only `tokens`.
bool ProcessConditionalBlocks(wxString& text, const TokenMap& tokens);

/// The same on the bytes of a UTF-8 text, in place: markers are ASCII and UTF-8 never uses
/// an ASCII byte inside a character, so the result is that of the wide text, in UTF-8.
/// Time and memory grow linearly with the text (a few bytes per byte and per marker).
bool ProcessConditionalBlocks(std::string& text, const TokenMap& tokens);

#pragma once

#include <string>

#include "vorlandt.h"

/// Resolves every conditional block of a UTF-8 text in place, first block first, each pass on
/// the text as the pass before left it. True when all were resolved; on false the text is as
/// the passes before the failing one left it. Conditions see only `tokens`. Markers are ASCII
/// and UTF-8 never uses an ASCII byte inside a character, so the result is that of the same
/// passes over the characters. Time and memory grow linearly with the text (a few bytes per
/// byte and per marker).
bool ProcessConditionalBlocks(std::string& text, const TokenMap& tokens);

#pragma once

#include <string_view>

#include <wx/string.h>

#include "vorlandt.h"

/// Evaluates the condition of a conditional block against the tokens: a token name (true when
/// the token exists and its value is neither "false" nor "0", A-Z case ignored), or
/// "and(x,y)", "or(x,y)", "not(x)" over conditions, operator case ignored. Malformed is false.
/// Works without recursion, so nesting depth is limited only by memory.
bool EvaluateCondition(const wxString& condition, const TokenMap& tokens);

/// The same for a condition in UTF-8; a name is decoded to be looked up.
bool EvaluateUtf8Condition(std::string_view condition, const TokenMap& tokens);

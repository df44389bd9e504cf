#pragma once

#include <string_view>

#include "vorlandt.h"

/// Evaluates the UTF-8 condition of a conditional block against the tokens: a token name (true
/// when the token exists and its value is neither "false" nor "0", A-Z case ignored), or
/// "and(x,y)", "or(x,y)", "not(x)" over conditions, operator case ignored. Malformed is false.
/// A name is decoded to be looked up. Works without recursion, so nesting depth is limited
/// only by memory.
bool EvaluateUtf8Condition(std::string_view condition, const TokenMap& tokens);

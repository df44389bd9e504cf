#pragma once

#include <vector>

#include <wx/string.h>

// A plain, slow rendering of the conditional-block passes, one step after the other, kept as
// the yardstick for the real implementation: every pass collects all markers of the whole
// text, sorts them with a selection sort, gives them levels, finds the first block, cuts it
// and starts again from the beginning.
namespace reference {

/// One token as conditions see it.
struct TokenPair {
  wxString name;
  wxString value;
};

/// Resolves the blocks pass by pass; false, with the text as the earlier passes left it,
/// when a pass fails.
bool ProcessConditionalBlocks(wxString& text, const std::vector<TokenPair>& tokens);

/// The condition's value, evaluated recursively.
bool EvaluateCondition(const wxString& expr, const std::vector<TokenPair>& tokens);

}  // namespace reference

/*
 * Compares two texts for equality with only A to Z folded to lower case, so the process locale
 * plays no part.
 */
#include "ascii_case.h"

namespace {

wxUniChar FoldAsciiLetter(wxUniChar c) {
  const wxUniChar::value_type value = c.GetValue();
  if (value >= 'A' && value <= 'Z') return wxUniChar(value - 'A' + 'a');
  return c;
}

}  // namespace

bool EqualsIgnoringAsciiCase(const wxString& left, const wxString& right) {
  // Unequal lengths fail at once, so the loop may step both iterators together.
  if (left.length() != right.length()) return false;
  for (wxString::const_iterator l = left.begin(), r = right.begin(); l != left.end(); ++l, ++r) {
    if (FoldAsciiLetter(*l) != FoldAsciiLetter(*r)) return false;
  }
  return true;
}

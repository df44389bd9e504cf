#include "vorlandt.h"

namespace {

const wxUniChar kPercent = '%';
const wxUniChar kBlank = ' ';

/// A token reference: the positions of its opening and closing '%'.
struct Reference {
  size_t open;
  size_t close;
};

// The leftmost '%' + one or more characters other than '%' and blank + '%' at or after
// `start`. The candidate is dropped as soon as a blank follows it, so a name never holds one.
bool FindReference(const wxString& text, size_t start, Reference& found) {
  const size_t length = text.length();
  const wxStringCharType* chars = text.wx_str();
  bool haveCandidate = false;
  size_t candidate = 0;
  for (size_t i = start; i < length; ++i) {
    if (chars[i] == kPercent) {
      if (haveCandidate && i - candidate > 1) {
        found.open = candidate;
        found.close = i;
        return true;
      }
      haveCandidate = true;
      candidate = i;
    }
    if (haveCandidate && i + 1 < length && chars[i + 1] == kBlank) haveCandidate = false;
  }
  return false;
}

}  // namespace

wxString Vorlandt::ReplaceTokens(const wxString& text, unsigned depth) const {
  if (depth >= recursion) return text;
  Reference reference;
  if (!FindReference(text, 0, reference)) return text;

  const size_t length = text.length();
  wxString result;
  // Values are usually about as long as their references, so the source length is a good
  // first guess; appending grows geometrically beyond it, which keeps the work linear.
  result.reserve(length);
  size_t copied = 0;
  wxString value;
  do {
    result.append(text, copied, reference.open - copied);
    const wxString name = text.substr(reference.open + 1, reference.close - reference.open - 1);
    if (FindToken(name, value)) {
      result += ReplaceTokens(value, depth + 1);
      copied = reference.close + 1;
    } else {
      // The closing '%' stays unread: it may open the next reference.
      result.append(text, reference.open, reference.close - reference.open);
      copied = reference.close;
    }
  } while (FindReference(text, copied, reference));
  result.append(text, copied, wxString::npos);
  return result;
}

bool Vorlandt::FindToken(const wxString& name, wxString& value) const {
  TokenMap::const_iterator builtin = builtinTokens.find(name);
  if (builtin != builtinTokens.end()) {
    value = builtin->second;
    return true;
  }
  TokenMap::const_iterator user = userTokens.find(name);
  if (user == userTokens.end()) return false;
  value = user->second;
  return true;
}

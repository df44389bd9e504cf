#include "narrow_text.h"

#include <string>

#include <wx/strconv.h>

wxCharBuffer ToNarrowText(const wxString& text) {
  if (wxConvLibc.FromWChar(nullptr, 0, text.wc_str(), text.length() + 1) != wxCONV_FAILED)
    return text.mb_str(wxConvLibc);
  // A failed conversion of the whole text would give an empty line; converting character by
  // character keeps everything the console can show.
  std::string narrow;
  for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
    // The converted bytes live inside the string, so it must outlive them.
    const wxString character(*it);
    const wxScopedCharBuffer one = character.mb_str(wxConvLibc);
    if (one.length() == 0)
      narrow += '?';
    else
      narrow.append(one.data(), one.length());
  }
  return wxCharBuffer(narrow.c_str());
}

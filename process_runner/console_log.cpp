#include "console_log.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include <wx/strconv.h>

namespace {

constexpr size_t kPieceLength = 1024;

// Converts the text, with a line end behind it unless it ends with one, in pieces, and writes
// them to `out` when it is given. False as soon as a piece does not convert (the pieces
// before it are written by then).
bool ConvertInPieces(const wxMBConv& conv, const wxString& text, FILE* out) {
  const bool addLineEnd = text.empty() || text.Last() != '\n';
  const size_t length = text.length() + (addLineEnd ? 1 : 0);
  const wchar_t* const chars = text.wc_str();
  wchar_t wide[kPieceLength + 1];
  char narrow[(kPieceLength + 1) * MB_LEN_MAX];
  for (size_t start = 0; start < length; start += kPieceLength) {
    const size_t count = std::min(kPieceLength, length - start);
    for (size_t i = 0; i < count; ++i)
      wide[i] = start + i < text.length() ? chars[start + i] : L'\n';
    wide[count] = L'\0';
    // The count includes the bytes of the NUL behind the piece.
    const size_t converted =
        conv.FromWChar(out != nullptr ? narrow : nullptr, sizeof narrow, wide, count + 1);
    if (converted == wxCONV_FAILED) return false;
    if (out != nullptr) std::fwrite(narrow, 1, converted - conv.GetMBNulLen(), out);
  }
  return true;
}

}  // namespace

// The library converts the whole text into one buffer taken with malloc, and when that fails
// it writes nothing and says nothing: an entry of a command's output would be lost without a
// trace. The whole text is checked first, so that one encoding serves all of it, as when the
// library converts it at once.
void ConsoleLog::DoLogText(const wxString& text) {
  const wxMBConv& system = wxConvLibc;
  const wxMBConv& utf8 = wxConvUTF8;
  for (const wxMBConv* conv : {&system, &utf8}) {
    if (!ConvertInPieces(*conv, text, nullptr)) continue;
    ConvertInPieces(*conv, text, m_fp);
    break;
  }
  std::fflush(m_fp);
}

#include "message_channel.h"

#include <cstdio>

#include <wx/log.h>
#include <wx/strconv.h>
#include <wx/string.h>

bool verboseMode = false;

namespace {

wxString FromNarrow(const char* text) {
  if (text == nullptr) return wxString();
  return wxString(text, wxConvLibc);
}

// Standard output gets narrow text only: glibc does not let wide and narrow writes share
// one stream.
void WriteLineToStandardOutput(const wxString& line) {
  const wxCharBuffer narrow = line.mb_str(wxConvLibc);
  if (narrow.data() != nullptr) std::fputs(narrow.data(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

void ShowMessage(int level, const char* text) {
  const wxString message = FromNarrow(text);
  if (level < 100) {
    wxLogError("%s", message);
    return;
  }
  if (level > 200 && !verboseMode) return;
  WriteLineToStandardOutput(message);
}

void PrintLine(const char* text) {
  WriteLineToStandardOutput(FromNarrow(text));
}

bool ShowMessageShows(void (*callback)(int, const char*), int level) {
  return level <= 200 || verboseMode || callback != ShowMessage;
}

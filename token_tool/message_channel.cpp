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

bool IsAscii(const char* text) {
  for (const char* byte = text; *byte != '\0'; ++byte) {
    if (static_cast<unsigned char>(*byte) >= 0x80) return false;
  }
  return true;
}

// ASCII reads back the same through every code page, so it is written as it came; any other
// text is read and written through the code page, which drops what the code page cannot read.
void WriteNarrowLine(const char* text) {
  if (text != nullptr && IsAscii(text)) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    return;
  }
  WriteLineToStandardOutput(FromNarrow(text));
}

}  // namespace

void ShowMessage(int level, const char* text) {
  if (level < 100) {
    wxLogError("%s", FromNarrow(text));
    return;
  }
  if (level > 200 && !verboseMode) return;
  WriteNarrowLine(text);
}

void PrintLine(const char* text) {
  WriteNarrowLine(text);
}

bool ShowMessageShows(void (*callback)(int, const char*), int level) {
  return level <= 200 || verboseMode || callback != ShowMessage;
}

#include "console_log.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace {

// Logs one record at `level` through the target, stamped at a fixed time.
void Log(wxLog* target, wxLogLevel level, const wxString& text) {
  wxLog* const previous = wxLog::SetActiveTarget(target);
  wxLogRecordInfo info(__FILE__, __LINE__, __func__, wxLOG_COMPONENT);
  info.timestampMS = 0;
  wxLog::OnLog(level, text, info);
  wxLog::SetActiveTarget(previous);
}

// The bytes a target made on `out` wrote.
std::string WrittenBy(FILE* out) {
  std::string bytes;
  std::rewind(out);
  for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) bytes += char(c);
  return bytes;
}

std::string LoggedBy(bool ours, wxLogLevel level, const wxString& text) {
  FILE* const out = std::tmpfile();
  EXPECT_NE(out, nullptr);
  {
    ConsoleLog console(out);
    wxLogStderr library(out);
    Log(ours ? static_cast<wxLog*>(&console) : &library, level, text);
  }
  const std::string bytes = WrittenBy(out);
  std::fclose(out);
  return bytes;
}

// The piecewise writing gives the library's bytes: in the system's encoding, or all in UTF-8
// when the text does not fit it, with the line end added where the text has none.
TEST(ConsoleLogTest, WritesWhatTheLibrarysTargetWrites) {
  const wxString mixed = wxString(2500, 'a') + wxString::FromUTF8("\xC3\xA9") +
                         wxString(1500, 'b') + "\n" + wxString(10, 'c');
  const struct {
    const char* name;
    wxString text;
  } cases[] = {
      {"empty", ""},
      {"plain", "plain text"},
      {"ending in a line end", "line\n"},
      {"two line ends", "line\n\n"},
      {"non-ASCII", wxString::FromUTF8("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80")},
      {"many pieces", mixed},
      {"a piece long", wxString(1023, 'x')},
      {"a piece and its line end", wxString(1024, 'x')},
  };
  const std::string locale = std::setlocale(LC_CTYPE, nullptr);
  for (const char* ctype : {"C.UTF-8", "C"}) {
    ASSERT_NE(std::setlocale(LC_CTYPE, ctype), nullptr);
    for (const auto& c : cases) {
      for (const wxLogLevel level : {wxLOG_Message, wxLOG_Error}) {
        SCOPED_TRACE(std::string(c.name) + " in " + ctype + " at level " + std::to_string(level));
        const std::string library = LoggedBy(false, level, c.text);
        EXPECT_NE(library, "");
        EXPECT_EQ(LoggedBy(true, level, c.text), library);
      }
    }
  }
  std::setlocale(LC_CTYPE, locale.c_str());
}

}  // namespace

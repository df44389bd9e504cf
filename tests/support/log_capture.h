#pragma once

#include <wx/log.h>

#include <string>
#include <vector>

/// While it lives, collects what is logged instead of printing it: error texts in `errors`,
/// every other level in `messages`, in the order logged.
class LogCapture : public wxLog {
 public:
  LogCapture() : previous(wxLog::SetActiveTarget(this)) {}
  ~LogCapture() override { wxLog::SetActiveTarget(previous); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> errors;
  std::vector<std::string> messages;

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override {
    (level == wxLOG_Error ? errors : messages).push_back(text.ToStdString(wxConvUTF8));
  }

 private:
  wxLog* previous;
};

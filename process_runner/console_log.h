#pragma once

#include <cstdio>

#include <wx/log.h>
#include <wx/string.h>

/// kestrune's log target: writes what wxLogStderr writes, converted as wxConvWhateverWorks
/// converts it (in the system's encoding, else all of it in UTF-8), but piece by piece through
/// a buffer of its own. Logging an entry then takes no memory beyond wxLog's own copies of
/// it, which throw std::bad_alloc, before anything is written, when memory runs out.
class ConsoleLog : public wxLogStderr {
 public:
  /// Writes to `out`, standard error when null.
  explicit ConsoleLog(FILE* out = nullptr) : wxLogStderr(out) {}

 protected:
  void DoLogText(const wxString& text) override;
};

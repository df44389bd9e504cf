#include <cstdio>
#include <new>

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/cmdline.h>
#include <wx/filefn.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/string.h>
#include <wx/time.h>

#include "block_runner.h"
#include "command_execution.h"
#include "console_encoding.h"
#include "console_log.h"
#include "memory_reserve.h"

namespace {

const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "show this help message", wxCMD_LINE_VAL_NONE,
     wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_OPTION, "i", "input", "input file that will be processed.", wxCMD_LINE_VAL_STRING,
     0},
    wxCMD_LINE_DESC_END,
};

// Logs the text as it is, without a format: the library's formatting grows a buffer by
// doubling, copying as it goes, and cannot report a failed allocation. False when there is no
// memory for wxLog's copies of it (the time stamp in front, the line end behind); the log
// target writes nothing before they are all made (see ConsoleLog).
bool LogWhole(wxLogLevel level, const wxString& text, const wxLogRecordInfo& info) {
  try {
    wxLog::OnLog(level, text, info);
    return true;
  } catch (const std::bad_alloc&) {
    ReleaseMemoryReserve();
    return false;
  }
}

// The header that a command's entry, the block log so far, ends with (" command ", between
// blank lines); nothing for an entry of one line, a line the command printed.
wxString CommandHeaderOf(const wxString& entry) {
  if (!entry.EndsWith(" \n\n")) return wxString();
  const size_t start = entry.rfind("\n\n ", entry.length() - 3);
  if (start == wxString::npos) return wxString();
  return entry.substr(start + 2, entry.length() - 2 - (start + 2));
}

// One entry of what the run collected, at the level given, as wxLogMessage or wxLogError
// would show it. An entry there is no room to log is replaced by the line that says so, and a
// command's entry by that line and the command's header, so that the command is still named.
void LogCollected(const wxString& entry, wxLogLevel level) {
  wxLogRecordInfo info(__FILE__, __LINE__, __func__, wxLOG_COMPONENT);
  // Stamped when logged, as wxLogger does it.
  info.timestampMS = wxGetUTCTimeMillis().GetValue();
  if (LogWhole(level, entry, info)) return;
  LogWhole(wxLOG_Error, kOutputNotHeld, info);
  try {
    const wxString header = CommandHeaderOf(entry);
    if (!header.empty()) LogWhole(level, header, info);
  } catch (const std::bad_alloc&) {
    // Not even the header has room: the memory line has said what there is to say.
  }
}

// Everything the failed run collected, in the order it was collected.
void ReportFailedRun(const wxString& path, const wxArrayString& output,
                     const wxArrayString& errors) {
  wxLogError("inputfile %s was executed with errors", path);
  for (const wxString& entry : output) LogCollected(entry, wxLOG_Message);
  for (const wxString& entry : errors) LogCollected(entry, wxLOG_Error);
}

// Runs the execute file; after a failed run shows what it collected. Whatever could not be
// held in memory on the way ends the run as failed, with the arrays given up first, so that
// the lines saying so have room.
int RunAndReport(const wxString& path) {
  HoldMemoryReserve();
  try {
    wxArrayString output;
    wxArrayString errors;
    if (ExecuteFile(path, output, errors)) return 0;
    ReportFailedRun(path, output, errors);
  } catch (const std::bad_alloc&) {
    ReleaseMemoryReserve();
    wxLogError("inputfile %s was executed with errors", path);
    wxLogError("%s", kOutputNotHeld);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  UseNativeConsoleEncoding();
  wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "program");
  wxInitializer initializer(argc, argv);
  if (!initializer.IsOk()) {
    std::printf("Failed to initialize the wxWidgets library, aborting.");
    return 1;
  }
  // Set before anything is logged; the library deletes it when it shuts down.
  delete wxLog::SetActiveTarget(new ConsoleLog);

  DecodedArguments arguments(argc, argv);
  // Going on without the argument would change what the run does.
  if (!arguments.AllDecoded()) {
    wxLogMessage("Syntax error detected, aborting.");
    return 1;
  }
  wxCmdLineParser parser;
  parser.SetCmdLine(arguments.Count(), arguments.Values());
  parser.SetDesc(kOptions);
  wxString logo;
  logo.Printf(
      "\nKestrune command line.\nExecute all processes specified in file.\nMorvenix\nVersion %s\n",
      "1.0.0.0");
  parser.SetLogo(logo);

  switch (parser.Parse(true)) {
    case 0:
      break;
    case -1:
      wxLogMessage("Help was given, terminating.");
      return 0;
    default:
      wxLogMessage("Syntax error detected, aborting.");
      return 1;
  }

  wxString inputPath;
  if (!parser.Found("i", &inputPath)) {
    wxLogError("No inputfile specified");
    return 1;
  }
  if (!wxFileExists(inputPath)) {
    wxLogError("inputfile does not exist :%s", inputPath);
    return 1;
  }

  return RunAndReport(inputPath);
}

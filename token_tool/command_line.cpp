#include "command_line.h"

#include <wx/cmdline.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/string.h>

#include "console_encoding.h"
#include "message_channel.h"
#include "narrow_text.h"
#include "vorlandt.h"

namespace {

const char kVersion[] = "1.0.0.0";

const wxCmdLineEntryDesc kOptionTable[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "show this help message", wxCMD_LINE_VAL_NONE,
     wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_OPTION, "c", "cfg",
     "the Vorlandt configuration file (other options are not used: -t, -i, -o, -e)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "s", "srcdir", "the source directory (used with -c)", wxCMD_LINE_VAL_STRING,
     0},
    {wxCMD_LINE_OPTION, "d", "dstdir", "the destination directory (used with -c)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "t", "token", "the xml token file", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "i", "input", "input file that will be parsed with tokens",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "o", "output", "output file", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "e", "edit", "edit file, replace tokens in existing file",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "v", "verbose", "show verbose messages on stdout", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

const int kSuccess = 0;
const int kFailure = 1;

// Result lines go through the same narrow channel as the object's messages, so a path
// prints exactly as it does in them.
void PrintResultLine(const wxString& line) {
  PrintLine(ToNarrowText(line).data());
}

int RunConfigurationMode(const wxCmdLineParser& parser, const wxString& configurationFile) {
  if (!wxFileExists(configurationFile)) {
    wxLogError("Vorlandt configuration file does not exist :%s", configurationFile);
    return kFailure;
  }
  wxString sourceDirectory;
  wxString destinationDirectory;
  parser.Found("s", &sourceDirectory);
  parser.Found("d", &destinationDirectory);
  if (parser.Found("v")) verboseMode = true;

  Vorlandt vorlandt;
  vorlandt.SetCallback(ShowMessage);
  if (!vorlandt.ParseTokenConfiguration(configurationFile, sourceDirectory, destinationDirectory)) {
    wxLogError("Error(s) occurred when parsing the configuration file :%s", configurationFile);
    return kFailure;
  }
  return kSuccess;
}

// What the single-file modes were asked to do, once the paths have passed their checks.
struct SingleFileRequest {
  wxString tokenFile;
  wxString inputFile;
  wxString outputFile;
  wxString editFile;
  bool inputGiven = false;
  bool outputGiven = false;
  bool editMode = false;
};

// Checks the options of the single-file modes in their fixed order; false after an error line.
bool ReadSingleFileRequest(const wxCmdLineParser& parser, SingleFileRequest& request) {
  if (!parser.Found("t", &request.tokenFile)) {
    wxLogError("Error no token file specified.");
    return false;
  }
  if (!wxFileExists(request.tokenFile)) {
    wxLogError("tokenfile does not exist :%s", request.tokenFile);
    return false;
  }
  if (parser.Found("i", &request.inputFile)) {
    if (!wxFileExists(request.inputFile)) {
      wxLogError("inputfile does not exist :%s", request.inputFile);
      return false;
    }
    request.inputGiven = true;
  }
  if (parser.Found("o", &request.outputFile)) request.outputGiven = true;
  if (parser.Found("e", &request.editFile)) {
    if (request.inputGiven || request.outputGiven) {
      wxLogError("Cannot specify -e/--edit in combination with -i/--input or -o/--output ");
      return false;
    }
    if (!wxFileExists(request.editFile)) {
      wxLogError("editfile does not exist :%s", request.editFile);
      return false;
    }
    request.editMode = true;
  }
  return true;
}

int RunSingleFileMode(const wxCmdLineParser& parser) {
  SingleFileRequest request;
  if (!ReadSingleFileRequest(parser, request)) return kFailure;
  if (parser.Found("v")) verboseMode = true;

  Vorlandt vorlandt;
  vorlandt.SetCallback(ShowMessage);
  // Rewriting with the tokens of a broken file would take every condition as false and,
  // in place, destroy the template; the loading errors have been shown.
  if (vorlandt.LoadTokensFromFile(request.tokenFile, true) < 0) return kFailure;

  double seconds = 0.0;
  if (request.editMode) {
    if (!vorlandt.ReplaceInFile(request.editFile, &seconds)) return kFailure;
    PrintResultLine(
        wxString::Format("(%.3fs)parsed (replaced) file %s.", seconds, request.editFile));
    return kSuccess;
  }
  if (!request.inputGiven || !request.outputGiven) {
    wxLogError("Please specify both input file and output file");
    return kFailure;
  }
  if (!vorlandt.ReplaceFromToFile(request.inputFile, request.outputFile, &seconds)) return kFailure;
  PrintResultLine(
      wxString::Format("(%.3fs) parsed %s --> %s", seconds, request.inputFile, request.outputFile));
  return kSuccess;
}

// An option given with an empty value, as "$OUT" gives it with OUT unset, would count as not
// given and change what the run does: without its -d, a configuration run rewrites its
// source tree in place. Every such option is named; true when there was one.
bool ReportEmptyOptions(const wxCmdLineParser& parser) {
  bool anyEmpty = false;
  for (const wxCmdLineEntryDesc& entry : kOptionTable) {
    wxString value;
    if (entry.kind != wxCMD_LINE_OPTION || !parser.Found(entry.shortName, &value)) continue;
    if (!value.empty()) continue;
    wxLogError("Option -%s/--%s has an empty value.", entry.shortName, entry.longName);
    anyEmpty = true;
  }
  return anyEmpty;
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  DecodedArguments arguments(argc, argv);
  // Going on without the argument would change what the run does: a configuration run
  // without its -d rewrites its source tree in place.
  if (!arguments.AllDecoded()) {
    wxLogError("Syntax error detected, aborting.");
    return kFailure;
  }
  wxCmdLineParser parser;
  parser.SetCmdLine(arguments.Count(), arguments.Values());
  parser.SetDesc(kOptionTable);
  wxString logo;
  logo.Printf("\nVorlandt command line.\nParse a file with tokens.\nMorvenix\nVersion %s\n",
              kVersion);
  parser.SetLogo(logo);

  const int parsed = parser.Parse(true);
  if (parsed == -1) {
    wxLogMessage("Help was given, terminating.");
    return kSuccess;
  }
  if (parsed != 0 || ReportEmptyOptions(parser)) {
    wxLogError("Syntax error detected, aborting.");
    return kFailure;
  }

  wxString configurationFile;
  if (parser.Found("c", &configurationFile)) return RunConfigurationMode(parser, configurationFile);
  return RunSingleFileMode(parser);
}

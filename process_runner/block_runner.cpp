#include "block_runner.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <new>
#include <vector>

#include "command_execution.h"
#include "memory_reserve.h"

namespace {

// The separator between the entries of PATH, both in the environment and in the block log.
const wxString kPathListSeparator = wxPATH_SEP;

// The texts below grow with the execute file, so they are joined rather than formatted: the
// library's formatting ends the program when it runs out of memory, where joining throws
// std::bad_alloc.

// Applies one setting and appends its description, and the PATH line when it extends PATH.
void ApplyEnvironmentSetting(const EnvironmentSetting& setting, wxString& blockLog) {
  blockLog << "(override = " << (setting.override ? "true" : "false") << " : " << setting.variable
           << " = " << setting.value << "\n";
  if (setting.override) {
    wxSetEnv(setting.variable, setting.value);
    return;
  }
  wxString oldValue;
  if (!wxGetEnv(setting.variable, &oldValue)) {
    wxSetEnv(setting.variable, setting.value);
  } else if (setting.variable.CmpNoCase("PATH") == 0) {
    wxSetEnv(setting.variable, oldValue + kPathListSeparator + setting.value);
    blockLog << "\n PATH  = " << oldValue << kPathListSeparator << setting.value;
  }
}

// A directory that cannot be made current leaves the current one; wx would log that failure,
// and the run reports nothing but what the commands produce.
void ChangeToWorkingDirectory(const wxString& directory) {
  wxLogNull quiet;
  wxFileName::SetCwd(directory);
}

// Fills the two places held at `first` in `errors`, after the lines appended behind them, and
// gives back those not used; only swaps, which allocate nothing. A command that was not
// started, or whose output could not be held, says why before the usual line, which is also
// there when a failing command wrote no error line.
void FillFailurePlaces(size_t first, bool failed, wxString& problem, wxString& failure,
                       wxArrayString& errors) {
  for (size_t i = first + 2; i < errors.GetCount(); ++i) errors[i - 2].swap(errors[i]);
  const size_t place = errors.GetCount() - 2;
  size_t used = 0;
  if (failed) {
    if (!problem.empty()) errors[place + used++].swap(problem);
    if (place == first || used > 0) errors[place + used++].swap(failure);
  }
  if (used < 2) errors.RemoveAt(place + used, 2 - used);
}

// Runs one command of a block after appending the block log, with its header, to `output`.
// False when it did not exit with 0, its error lines then added. The line that names the
// command, and two places in `errors` for it and for the line that says why, are made before
// the command runs: once it has failed, memory may have run out, and filling them takes none.
bool RunBlockCommand(const wxString& command, const wxString& workingDirectory, wxString& blockLog,
                     wxArrayString& output, wxArrayString& errors) {
  ChangeToWorkingDirectory(workingDirectory);
  const size_t errorCount = errors.GetCount();
  wxString problem;
  wxString notHeld;
  wxString failure;
  bool placesHeld = false;
  long exitCode = -1;
  try {
    notHeld = kOutputNotHeld;
    failure = "Error executing command: " + command;
    errors.Add(wxString(), 2);
    placesHeld = true;
    blockLog << "\n\n " << command << " \n\n";
    output.Add(blockLog);
    exitCode = ExecuteCommand(command, output, errors, &problem);
  } catch (const std::bad_alloc&) {
    // The block log repeats itself in every entry, so a block of many long commands can
    // outgrow memory before any of them writes a line.
    ReleaseMemoryReserve();
    problem.swap(notHeld);
  }
  if (!placesHeld) {
    // Memory ran out before the command ran; the reserve given back now holds these lines.
    errors.Add(kOutputNotHeld);
    errors.Add("Error executing command: " + command);
    return false;
  }
  FillFailurePlaces(errorCount, exitCode != 0, problem, failure, errors);
  return exitCode == 0;
}

}  // namespace

bool ExecuteFile(const wxString& path, wxArrayString& output, wxArrayString& errors) {
  std::vector<ExecuteBlock> blocks;
  if (!ReadFromXml(path, blocks)) {
    errors.Add(wxString::Format("Error reading file from xml %s", path));
    return false;
  }
  for (const ExecuteBlock& block : blocks) {
    if (!RunExecuteBlock(block, output, errors)) return false;
  }
  return true;
}

bool RunExecuteBlock(const ExecuteBlock& block, wxArrayString& output, wxArrayString& errors) {
  wxString blockLog;
  for (const EnvironmentSetting& setting : block.environments)
    ApplyEnvironmentSetting(setting, blockLog);

  for (size_t i = 0; i < block.commands.GetCount(); ++i) {
    if (!RunBlockCommand(block.commands[i], block.workingDirectory, blockLog, output, errors))
      return false;
  }
  return true;
}

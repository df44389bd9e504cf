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

// Runs one command of a block after appending the block log, with its header, to `output`.
// False when it did not exit with 0, its error lines then added.
bool RunBlockCommand(const wxString& command, const wxString& workingDirectory, wxString& blockLog,
                     wxArrayString& output, wxArrayString& errors) {
  ChangeToWorkingDirectory(workingDirectory);
  const size_t errorCount = errors.GetCount();
  wxString problem;
  long exitCode = -1;
  try {
    blockLog << "\n\n " << command << " \n\n";
    output.Add(blockLog);
    exitCode = ExecuteCommand(command, output, errors, &problem);
  } catch (const std::bad_alloc&) {
    // The block log repeats itself in every entry, so a block of many long commands can
    // outgrow memory before any of them writes a line.
    ReleaseMemoryReserve();
    problem = kOutputNotHeld;
  }
  if (exitCode == 0) return true;
  // A command that was not started, or whose output could not be held, says why before the
  // usual line.
  if (!problem.empty()) errors.Add(problem);
  if (errors.GetCount() == errorCount || !problem.empty())
    errors.Add("Error executing command: " + command);
  return false;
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

#include "block_runner.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <vector>

#include "command_execution.h"

namespace {

// The separator between the entries of PATH, both in the environment and in the block log.
const wxString kPathListSeparator = wxPATH_SEP;

// Applies one setting and appends its description, and the PATH line when it extends PATH.
void ApplyEnvironmentSetting(const EnvironmentSetting& setting, wxString& blockLog) {
  blockLog += wxString::Format("(override = %s : %s = %s\n", setting.override ? "true" : "false",
                               setting.variable, setting.value);
  if (setting.override) {
    wxSetEnv(setting.variable, setting.value);
    return;
  }
  wxString oldValue;
  if (!wxGetEnv(setting.variable, &oldValue)) {
    wxSetEnv(setting.variable, setting.value);
  } else if (setting.variable.CmpNoCase("PATH") == 0) {
    wxSetEnv(setting.variable, oldValue + kPathListSeparator + setting.value);
    blockLog += wxString::Format("\n PATH  = %s%s%s", oldValue, kPathListSeparator, setting.value);
  }
}

// A directory that cannot be made current leaves the current one; wx would log that failure,
// and the run reports nothing but what the commands produce.
void ChangeToWorkingDirectory(const wxString& directory) {
  wxLogNull quiet;
  wxFileName::SetCwd(directory);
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
    const wxString& command = block.commands[i];
    ChangeToWorkingDirectory(block.workingDirectory);
    blockLog += wxString::Format("\n\n %s \n\n", command);
    output.Add(blockLog);
    const size_t errorCount = errors.GetCount();
    wxString captureProblem;
    if (ExecuteCommand(command, output, errors, &captureProblem) != 0) {
      // A command that could not even be given its capture says why before the usual line.
      if (!captureProblem.empty()) errors.Add(captureProblem);
      if (errors.GetCount() == errorCount || !captureProblem.empty())
        errors.Add(wxString::Format("Error executing command: %s", command));
      return false;
    }
  }
  return true;
}

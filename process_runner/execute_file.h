#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <vector>

/// One `environment` element of an execute file: a variable to set before a block's commands.
struct EnvironmentSetting {
  /// True: set the variable whatever it holds. False: set it only when it is undefined,
  /// except that a defined PATH gets the value appended.
  bool override = true;
  wxString variable;
  wxString value;
};

/// One `execute` element of an execute file: where its commands run, what they inherit and
/// the command lines themselves, all in document order and exactly as the file gives them.
struct ExecuteBlock {
  wxString workingDirectory;
  std::vector<EnvironmentSetting> environments;
  wxArrayString commands;
};

/// Reads the whole execute file at `path` into `blocks`, one per `execute` element in document
/// order. On failure logs one error naming the path and returns false; `blocks` is then left
/// untouched when the file, its XML or its root element is at fault, holds the blocks read
/// before the faulty one, or is emptied when the file is too large to hold in memory.
bool ReadFromXml(const wxString& path, std::vector<ExecuteBlock>& blocks);

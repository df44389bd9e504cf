#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include "execute_file.h"

/// Reads the execute file at `path` and runs its blocks in order up to the first that fails.
/// Appends to `output` and `errors` what the run produces (see RunExecuteBlock); an unreadable
/// file runs nothing and adds "Error reading file from xml <path>" to `errors`. True when the
/// file was read and every command exited with 0.
bool ExecuteFile(const wxString& path, wxArrayString& output, wxArrayString& errors);

/// Applies the block's environment settings to this process, then runs its commands one by one
/// in its working directory (both inherited by the commands and kept afterwards). Before each
/// command appends the block log so far to `output`, then the command's standard output lines;
/// its standard error lines go to `errors`, followed by "Error executing command: <command>"
/// when a failing command wrote none. Stops at the first command that does not exit with 0 and
/// returns false; true when all of them did, also when there are none.
bool RunExecuteBlock(const ExecuteBlock& block, wxArrayString& output, wxArrayString& errors);

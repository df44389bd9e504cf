#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

/// Runs one command line to its end through wxExecute, split into arguments by the Unix rules
/// (blanks separate, quotes group, a backslash escapes) and started without a shell, in the
/// current directory and environment. The command reads end of file on standard input at once.
/// Appends each line of its standard output, without the line end, to `output` and each line
/// of its standard error to `errors`. Returns its exit code, or -1 when it cannot be started
/// (an empty command line; a program that cannot be executed, whose report from the library
/// goes to our own standard error) or its output cannot be captured; whatever bytes it wrote
/// never change the exit code.
long ExecuteCommand(const wxString& commandLine, wxArrayString& output, wxArrayString& errors);

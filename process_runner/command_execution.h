#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

/// The line that tells that what a command wrote, or the run's log, could not be held in memory.
extern const char kOutputNotHeld[];

/// Runs one command line to its end through wxExecute, split into arguments by wx's Unix rules
/// (see the README) and started without a shell, in the current directory and environment,
/// with all three standard streams open: standard input reads end of file at once. Appends the
/// lines of its standard output to `output` and those of its standard error to `errors`, as
/// wxExecute's own capture gives them (see AppendCapturedLines). Returns its exit code, or -1
/// when it cannot be started (an empty command line; a program that cannot be executed, whose
/// report from the library goes to our own standard error) or its output cannot be captured;
/// whatever bytes it wrote never change the exit code. It is not started when the descriptors
/// it needs are not free (see CommandDescriptorsAreFree) or no capture can be made; that, and
/// a stream too large to hold in memory (whose lines are then left out), set `*problem`, when
/// given, to why.
long ExecuteCommand(const wxString& commandLine, wxArrayString& output, wxArrayString& errors,
                    wxString* problem = nullptr);

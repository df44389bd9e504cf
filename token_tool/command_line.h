#pragma once

/// Parses the Vorlandt command line and runs the mode it chooses (configuration file, edit
/// in place, or input to output); the process's exit code, 0 or 1. Needs wxWidgets initialised.
int RunCommandLine(int argc, char** argv);

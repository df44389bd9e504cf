#pragma once

/// Set once by main when the verbose switch is given; ShowMessage reads it.
extern bool verboseMode;

/// The program's message callback: errors (below 100) to the error log, information
/// (100 to 200) to standard output, verbose lines (above 200) only with verboseMode.
void ShowMessage(int level, const char* text);

/// Writes one narrow text (system code page, may be null) and a line end to standard output.
void PrintLine(const char* text);

/// False only for a message that `callback` would drop unseen: a verbose line (above 200)
/// for ShowMessage without verboseMode. Lets a sender skip formatting it.
bool ShowMessageShows(void (*callback)(int, const char*), int level);

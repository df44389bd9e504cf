#pragma once

#include <wx/string.h>

/// How many descriptor numbers below this process's open-file limit (the soft RLIMIT_NOFILE)
/// are free, counted up to `wanted`: a result below `wanted` is the exact count. Open
/// descriptors at or above the limit take no room, as the system never hands out those numbers.
int CountFreeDescriptors(int wanted);

/// Whether the descriptors that starting and capturing one command needs are free: its two
/// capture files, the copies of our three standard streams and what wxExecute opens. When they
/// are not, sets `problem` to "Cannot start the command within the limit of <limit> open files:
/// it needs <n> free descriptors, free now: <m>".
bool CommandDescriptorsAreFree(wxString& problem);

/// Tells the budget that wxExecute has run in this process: the descriptors that the library
/// keeps from its first call on are open from now on and need no room of their own.
void NoteLibraryDescriptorsKept();

#pragma once

#include <wx/arrstr.h>

/// How reading a capture into lines ended (see AppendCapturedLines).
enum class CapturedLinesResult { kAppended, kUnreadable, kOutOfMemory };

/// Appends the lines of everything written into the file `fd` (read from its start to its end)
/// to `lines`, exactly as wxExecute's own capture into an array turns a stream into lines: a
/// wxTextInputStream with wxConvAuto over the stream, read line by line (so "\n", "\r\n" and a
/// lone "\r" end a line; UTF-8, until the first byte that does not decode, from where on the
/// rest is Latin-1; a leading byte-order mark chooses the encoding; nothing from a NUL byte on
/// is kept), except that a UTF-32 unit beyond U+10FFFF fails to decode as text that is not
/// valid UTF-16 does (see CapturedStreamConv). Holds no copy of the whole stream: memory beyond the
/// lines themselves stays small. kUnreadable when the file cannot be read: the lines read up to
/// then stay appended. kOutOfMemory when the lines cannot all be held: none of them stays appended.
CapturedLinesResult AppendCapturedLines(int fd, wxArrayString& lines);

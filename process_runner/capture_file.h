#pragma once

#include <wx/string.h>

/// An unnamed file that a command writes its standard output or error into and that is read
/// back once it has ended. Memory-backed where the system offers anonymous files (Linux), so no
/// directory is needed; else an unlinked file in $TMPDIR, or /tmp when that is not set. Its
/// descriptor lies above the standard streams and is closed on exec.
// Files and not pipes: wxExecute waits for the child without reading anything we hand it, so a
// pipe would fill up and block a child that writes more than its buffer holds.
class CaptureFile {
 public:
  /// Makes the file; IsOk() tells whether that worked, Problem() why not.
  CaptureFile();
  /// Makes the file in `directory` alone, never in memory.
  explicit CaptureFile(const wxString& directory);
  ~CaptureFile();
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  bool IsOk() const { return descriptor >= 0; }
  int Descriptor() const { return descriptor; }
  /// When the file could not be made: "Cannot create a capture file in <directory>: <the
  /// system's error text>".
  const wxString& Problem() const { return problem; }

 private:
  bool MakeInMemory();
  void MakeInDirectory(const wxString& directory);
  // Takes over `fd`, moved above the standard streams; false (and `fd` closed) when it cannot.
  bool Adopt(int fd);

  int descriptor = -1;
  wxString problem;
};

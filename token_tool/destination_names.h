#pragma once

#include <wx/string.h>

/// The output directory that ResolveDestinationFileName worked out last, with what it was
/// worked out from: the files of one entry mostly share their directory, and normalising it
/// is most of the cost of naming an output.
struct OutputDirectoryMemo {
  bool filled = false;
  wxString directory;
  wxString basePath;
  wxString rootDirectory;
  /// Absolute and normalised, in the native format, ending with a separator.
  wxString path;
};

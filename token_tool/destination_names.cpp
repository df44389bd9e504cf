#include <wx/filename.h>

#include "source_patterns.h"
#include "vorlandt.h"

namespace {

// The two parts joined with one separator, or whichever of them is not empty.
wxString JoinDirectories(const wxString& outer, const wxString& inner) {
  if (outer.empty()) return inner;
  if (inner.empty()) return outer;
  return outer + NativeSeparator() + inner;
}

}  // namespace

bool Vorlandt::ResolveDestinationFileName(const wxString& destinationPath,
                                          const wxString& destination,
                                          const wxString& relativeSourceName,
                                          wxString& outputFileName) const {
  wxString directory, name;
  if (SplitWildcardPath(destination, directory, name)) {
    LogMessage(50, "Destination (%s) contains wildcards, not allowed.", destination);
    return false;
  }
  directory = RootedDirectoryPart(destination, directory);

  if (name.empty()) {
    // The output takes its name from the source. The relative source name of a wildcard
    // pattern without a directory starts with a separator ("/a.txt"); that is no root.
    wxString sourceDirectory, sourceName;
    if (SplitWildcardPath(relativeSourceName, sourceDirectory, sourceName)) {
      LogMessage(50,
                 "ResolveDestinationFileName source contains wildcards. Destination %s, source %s",
                 destination, relativeSourceName);
      return false;
    }
    if (sourceName.empty()) {
      LogMessage(50,
                 "Cannot determine destination name, destination(%s) has no filepart and neither "
                 "has the source(%s)",
                 destination, relativeSourceName);
      return false;
    }
    if (IsAbsoluteDirectory(sourceDirectory)) {
      LogMessage(50,
                 "Cannot determine destination name, destination(%s) has no filepart and the "
                 "source is an absolute path(%s)",
                 destination, relativeSourceName);
      return false;
    }
    directory = JoinDirectories(directory, sourceDirectory);
    name = sourceName;
  }

  wxFileName output;
  output.AssignDir(DirectoryBelowBase(directory, destinationPath, destinationDir), wxPATH_NATIVE);
  output.SetFullName(name);
  output.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE, wxString(),
                   wxPATH_NATIVE);
  outputFileName = output.GetFullPath(wxPATH_NATIVE);
  return true;
}

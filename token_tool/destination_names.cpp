#include "destination_names.h"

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

// Normalising changes the directories of a path only, never its name, so an output's path is
// its directory's normalised path followed by its name.
const wxString& NormalizedDirectory(const wxString& directory, const wxString& basePath,
                                    const wxString& rootDirectory, OutputDirectoryMemo& memo) {
  if (memo.filled && memo.directory == directory && memo.basePath == basePath &&
      memo.rootDirectory == rootDirectory) {
    return memo.path;
  }
  wxFileName normalized;
  normalized.AssignDir(DirectoryBelowBase(directory, basePath, rootDirectory), wxPATH_NATIVE);
  normalized.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE, wxString(),
                       wxPATH_NATIVE);
  memo.filled = true;
  memo.directory = directory;
  memo.basePath = basePath;
  memo.rootDirectory = rootDirectory;
  memo.path = normalized.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR, wxPATH_NATIVE);
  return memo.path;
}

}  // namespace

bool Vorlandt::ResolveDestinationFileName(const wxString& destinationPath,
                                          const wxString& destination,
                                          const wxString& relativeSourceName,
                                          wxString& outputFileName) const {
  OutputDirectoryMemo memo;
  return ResolveDestinationFileName(destinationPath, destination, relativeSourceName, memo,
                                    outputFileName);
}

bool Vorlandt::ResolveDestinationFileName(const wxString& destinationPath,
                                          const wxString& destination,
                                          const wxString& relativeSourceName,
                                          OutputDirectoryMemo& memo,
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

  outputFileName = NormalizedDirectory(directory, destinationPath, destinationDir, memo) + name;
  return true;
}

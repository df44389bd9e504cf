#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "text_file.h"
#include "vorlandt.h"

namespace {

// Creates the directory part of the path when it is missing; an empty one stands for the
// current directory. False after its message.
bool EnsureOutputDirectory(const Vorlandt& processor, const wxString& path) {
  wxFileName output;
  output.Assign(path);
  const wxString directory = output.GetPath(wxPATH_GET_VOLUME);
  if (directory.empty() || output.DirExists()) return true;
  if (!output.Mkdir(0777, wxPATH_MKDIR_FULL)) {
    processor.LogMessage(50, "Could not create directory %s for output file", directory);
    return false;
  }
  processor.LogMessage(200, "Created output directory %s", directory);
  return true;
}

}  // namespace

bool Vorlandt::PrepareOutputFile(const wxString& outputFileName) {
  if (!EnsureOutputDirectory(*this, outputFileName)) return false;
  wxFile output;
  if (!output.Create(outputFileName, true, 0666)) {
    LogMessage(50, "Could not create output file %s for output file", outputFileName);
    return false;
  }
  output.Close();
  return true;
}

bool Vorlandt::CopySourceFile(const wxString& sourceFileName, const wxString& destinationFileName) {
  if (!EnsureOutputDirectory(*this, destinationFileName)) return false;
  // wxCopyFile would delete and recreate a destination that is the source itself; a file
  // copied onto itself is already where it belongs.
  if (IsSameFile(sourceFileName, destinationFileName)) return true;
  if (!wxCopyFile(sourceFileName, destinationFileName, true)) {
    LogMessage(50, "Could not copy file from %s to %s.", sourceFileName, destinationFileName);
    return false;
  }
  return true;
}

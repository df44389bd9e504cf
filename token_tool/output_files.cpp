#include "output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "path_parts.h"
#include "platform_files.h"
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

// Opens the directory of an output or a copy (unless the target holds it), making it first
// when it is missing; `opened` says how the open went. False after the message that says the
// directory could not be made.
bool OpenOutputDirectory(const Vorlandt& processor, const wxString& path, FileTarget& target,
                         WriteResult& opened) {
  opened = WriteResult();
  if (target.directory >= 0) return true;
  const std::string name = FileSystemName(path);
  opened = target.OpenDirectory(name, true);
  if (opened.status != WriteStatus::kDirectoryMissing) return true;
  if (!EnsureOutputDirectory(processor, path)) return false;
  opened = target.OpenDirectory(name, true);
  return true;
}

// The system's text for an error, to follow the tool's line; nothing when there is none.
wxString Reason(int systemError, const char* separator) {
  return systemError == 0 ? wxString() : separator + wxSysErrorMsgStr(systemError);
}

bool ReportCopyFailure(const Vorlandt& processor, const wxString& source,
                       const wxString& destination, int systemError) {
  processor.LogMessage(50, "Could not copy file from %s to %s.%s", source, destination,
                       Reason(systemError, " "));
  return false;
}

}  // namespace

bool ReportWrite(const Vorlandt& processor, const WriteResult& written, const wxString& fileName) {
  switch (written.status) {
    case WriteStatus::kWritten:
      return true;
    case WriteStatus::kNotClosed:
      processor.LogMessage(50, "File %s could not be closed%s", fileName,
                           Reason(written.error, ": "));
      return false;
    case WriteStatus::kReplaced:
      processor.LogMessage(50, "File %s was replaced while it was being rewritten", fileName);
      return false;
    default:
      processor.LogMessage(50, "File %s cannot be written%s", fileName,
                           Reason(written.error, ": "));
      return false;
  }
}

bool WriteOutputFile(const Vorlandt& processor, const wxString& outputFileName, FileTarget& target,
                     const FileContent& content) {
  WriteResult written;
  if (!OpenOutputDirectory(processor, outputFileName, target, written)) return false;
  if (written.Written()) written = PutWholeFile(target, content);
  if (written.status == WriteStatus::kNotOpened ||
      written.status == WriteStatus::kDirectoryMissing) {
    processor.LogMessage(50, "Could not create output file %s for output file%s", outputFileName,
                         Reason(written.error, ": "));
    return false;
  }
  return ReportWrite(processor, written, outputFileName);
}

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
  const int source = open(FileSystemName(sourceFileName).c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status;
  if (source < 0 || fstat(source, &status) != 0) {
    const int error = errno;
    if (source >= 0) CloseQuietly(source);
    // The destination's directory is made before a copy is tried, whatever becomes of it.
    if (!EnsureOutputDirectory(*this, destinationFileName)) return false;
    return ReportCopyFailure(*this, sourceFileName, destinationFileName, error);
  }
  FileTarget target;
  WriteResult copied;
  const bool reported = !OpenOutputDirectory(*this, destinationFileName, target, copied);
  if (!reported && copied.Written()) copied = PutWholeFile(target, {nullptr, 0, source, &status});
  CloseQuietly(source);
  if (reported) return false;
  return copied.Written() ||
         ReportCopyFailure(*this, sourceFileName, destinationFileName, copied.error);
}

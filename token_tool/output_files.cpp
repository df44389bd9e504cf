#include "output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "pending_file.h"
#include "platform_files.h"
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

// The system's text for an error, to follow the tool's line; nothing when there is none.
wxString Reason(int systemError, const char* separator) {
  return systemError == 0 ? wxString() : separator + wxSysErrorMsgStr(systemError);
}

bool SameFile(const struct stat& first, const std::string& second) {
  struct stat status;
  return stat(second.c_str(), &status) == 0 && SameIdentity(status, first);
}

bool ReportCopyFailure(const Vorlandt& processor, const wxString& source,
                       const wxString& destination, int systemError) {
  processor.LogMessage(50, "Could not copy file from %s to %s.%s", source, destination,
                       Reason(systemError, " "));
  return false;
}

// Makes the unnamed copy beside the destination, making the destination's missing directory
// first when the system says it is missing. False with errno when it cannot; `reported` is
// set when the directory's message went.
bool CreateBesideDestination(const Vorlandt& processor, const wxString& destinationFileName,
                             const DirectoryPlace& place, PendingFile& file, bool& reported) {
  reported = false;
  if (file.Create(place, 0600) || !DirectoryIsMissing(errno)) return file.Descriptor() >= 0;
  if (!EnsureOutputDirectory(processor, destinationFileName)) {
    reported = true;
    return false;
  }
  return file.Create(place, 0600);
}

// Copies an open source to the destination, which gets its permission bits. The copy is
// made whole before it takes the destination's name, so a failed copy leaves the destination
// as it was; an existing destination is then removed and the copy takes its place, as a copy
// always made a new file.
bool CopyToDestination(const Vorlandt& processor, int source, const struct stat& status,
                       const wxString& sourceFileName, const wxString& destinationFileName) {
  const std::string name = FileSystemName(destinationFileName);
  const std::string leaf = BaseNameOf(name);
  PendingFile file;
  bool reported = false;
  if (!CreateBesideDestination(processor, destinationFileName, {AT_FDCWD, DirectoryOf(name)}, file,
                               reported)) {
    if (reported) return false;
    const int error = errno;
    // A file copied onto itself, in a directory that takes no new files, is where it belongs.
    if (SameFile(status, name)) return true;
    return ReportCopyFailure(processor, sourceFileName, destinationFileName, error);
  }
  if (!CopyDescriptor(source, file.Descriptor(), status.st_size) ||
      fchmod(file.Descriptor(), status.st_mode & 07777) != 0) {
    return ReportCopyFailure(processor, sourceFileName, destinationFileName, errno);
  }
  PendingFile::PlaceResult placed = file.LinkAsNew(leaf);
  if (placed == PendingFile::PlaceResult::kNameExists) {
    // A file copied onto itself is already where it belongs.
    if (SameFile(status, name)) return true;
    // The copy is whole already, so the name is never partial: the old destination goes and
    // the copy takes its name. A rename over it would keep the name there throughout, but
    // some file systems (ext4) then write the copy out first, at many times the cost.
    // A stop signal waits for the name to be taken again; only SIGKILL can find it absent.
    const StopSignalsHeld held;
    if (unlink(name.c_str()) != 0 && errno != ENOENT) {
      return ReportCopyFailure(processor, sourceFileName, destinationFileName, errno);
    }
    placed = file.LinkAsNew(leaf);
    // Made again meanwhile by someone else: replaced after all.
    if (placed == PendingFile::PlaceResult::kNameExists) placed = file.ReplaceName(leaf, nullptr);
  }
  if (placed != PendingFile::PlaceResult::kPlaced) {
    return ReportCopyFailure(processor, sourceFileName, destinationFileName, errno);
  }
  return true;
}

}  // namespace

bool ReportWrite(const Vorlandt& processor, FileWriteResult written, int systemError,
                 const wxString& fileName) {
  if (written == FileWriteResult::kWritten) return true;
  if (written == FileWriteResult::kNotClosed) {
    processor.LogMessage(50, "File %s could not be closed%s", fileName, Reason(systemError, ": "));
  } else {
    processor.LogMessage(50, "File %s cannot be written%s", fileName, Reason(systemError, ": "));
  }
  return false;
}

bool WriteOutputFile(const Vorlandt& processor, const wxString& outputFileName, const char* bytes,
                     size_t size) {
  const std::string name = FileSystemName(outputFileName);
  int systemError = 0;
  FileWriteResult written = PutFileContent(name, bytes, size, &systemError);
  if (written == FileWriteResult::kDirectoryMissing) {
    if (!EnsureOutputDirectory(processor, outputFileName)) return false;
    written = PutFileContent(name, bytes, size, &systemError);
  }
  if (written == FileWriteResult::kNotOpened || written == FileWriteResult::kDirectoryMissing) {
    processor.LogMessage(50, "Could not create output file %s for output file%s", outputFileName,
                         Reason(systemError, ": "));
    return false;
  }
  return ReportWrite(processor, written, systemError, outputFileName);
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
  const bool copied = CopyToDestination(*this, source, status, sourceFileName, destinationFileName);
  CloseQuietly(source);
  return copied;
}

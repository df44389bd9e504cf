#include "output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>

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

bool DirectoryIsMissing(int error) {
  return error == ENOENT || error == ENOTDIR;
}

// A file that this open makes is certainly not the input, so a fresh destination needs no
// other test; an existing one gives EEXIST.
int CreateNewFile(const std::string& name, mode_t mode) {
  return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
}

// Creates a new file, making the output's missing directory first when the system says it is
// missing. -1 with errno when it cannot; `reported` is set when the directory's message went.
int CreateInOutputDirectory(const Vorlandt& processor, const wxString& path,
                            const std::string& name, mode_t mode, bool& reported) {
  reported = false;
  const int descriptor = CreateNewFile(name, mode);
  if (descriptor >= 0 || !DirectoryIsMissing(errno)) return descriptor;
  if (!EnsureOutputDirectory(processor, path)) {
    reported = true;
    return -1;
  }
  return CreateNewFile(name, mode);
}

bool SameFile(const struct stat& first, const std::string& second) {
  struct stat status;
  return stat(second.c_str(), &status) == 0 && status.st_dev == first.st_dev &&
         status.st_ino == first.st_ino;
}

bool ReportCopyFailure(const Vorlandt& processor, const wxString& source,
                       const wxString& destination, int systemError) {
  processor.LogMessage(50, "Could not copy file from %s to %s.%s", source, destination,
                       Reason(systemError, " "));
  return false;
}

// Copies an open source to the destination, which gets its permission bits: an existing
// destination is removed and made anew, as a copy always replaced it.
bool CopyToDestination(const Vorlandt& processor, int source, const struct stat& status,
                       const wxString& sourceFileName, const wxString& destinationFileName) {
  const std::string name = FileSystemName(destinationFileName);
  bool reported = false;
  int destination = CreateInOutputDirectory(processor, destinationFileName, name,
                                            status.st_mode & 0777, reported);
  if (reported) return false;
  if (destination < 0 && errno == EEXIST) {
    // A file copied onto itself is already where it belongs.
    if (SameFile(status, name)) return true;
    if (unlink(name.c_str()) == 0 || errno == ENOENT) {
      destination = CreateNewFile(name, status.st_mode & 0777);
    }
  }
  if (destination < 0) {
    return ReportCopyFailure(processor, sourceFileName, destinationFileName, errno);
  }
  if (!CopyDescriptor(source, destination, status.st_size) ||
      fchmod(destination, status.st_mode & 07777) != 0) {
    const int error = errno;
    CloseQuietly(destination);
    return ReportCopyFailure(processor, sourceFileName, destinationFileName, error);
  }
  if (!CloseDescriptor(destination)) {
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

bool WriteOutputFile(const Vorlandt& processor, const wxString& inputFileName,
                     const wxString& outputFileName, const char* bytes, size_t size) {
  const std::string name = FileSystemName(outputFileName);
  bool reported = false;
  int descriptor = CreateInOutputDirectory(processor, outputFileName, name, 0666, reported);
  if (reported) return false;
  int systemError = 0;
  if (descriptor < 0 && errno == EEXIST) {
    if (IsSameFile(inputFileName, outputFileName)) {
      // The output is the input (by name, through a link or under another spelling):
      // emptying it before its new text is in place could lose it.
      const FileWriteResult written = ReplaceFileContent(outputFileName, bytes, size, &systemError);
      if (written == FileWriteResult::kNotOpened) {
        processor.LogMessage(50, "Could not create output file %s for output file%s",
                             outputFileName, Reason(systemError, ": "));
        return false;
      }
      return ReportWrite(processor, written, systemError, outputFileName);
    }
    descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  if (descriptor < 0) {
    processor.LogMessage(50, "Could not create output file %s for output file%s", outputFileName,
                         Reason(errno, ": "));
    return false;
  }
  const FileWriteResult written = WriteAndClose(descriptor, bytes, size, &systemError);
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

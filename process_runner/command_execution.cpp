#include "command_execution.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <wx/cmdline.h>
#include <wx/utils.h>

#include "capture_file.h"
#include "captured_lines.h"
#include "descriptor_budget.h"

namespace {

// While it lives, our own standard input reads /dev/null and our standard output and error go
// into the capture files. The child that wxExecute forks inherits exactly these three: without
// a wxProcess it creates no pipes of its own, so no standard input is left open for a child to
// wait on.
class StandardStreamsRedirect {
 public:
  StandardStreamsRedirect(int outputFd, int errorFd) {
    std::fflush(nullptr);
    for (int fd = 0; fd < 3; ++fd) {
      saved[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
      // A stream we run without (EBADF) comes back closed; one that cannot be saved would be
      // lost, so then none of the three is touched.
      if (saved[fd] < 0 && errno != EBADF) {
        error = errno;
        while (fd-- > 0)
          if (saved[fd] >= 0) close(saved[fd]);
        return;
      }
    }
    redirected = true;
    const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ok = nullFd >= 0 && MakeStandardStream(nullFd, STDIN_FILENO) &&
         MakeStandardStream(outputFd, STDOUT_FILENO) && MakeStandardStream(errorFd, STDERR_FILENO);
    if (!ok) error = errno;
    if (nullFd > STDERR_FILENO) close(nullFd);
  }
  ~StandardStreamsRedirect() {
    if (!redirected) return;
    std::fflush(nullptr);
    for (int fd = 0; fd < 3; ++fd) {
      if (saved[fd] >= 0) {
        dup2(saved[fd], fd);
        close(saved[fd]);
      } else {
        close(fd);
      }
    }
  }
  StandardStreamsRedirect(const StandardStreamsRedirect&) = delete;
  StandardStreamsRedirect& operator=(const StandardStreamsRedirect&) = delete;

  bool IsOk() const { return ok; }
  /// Why the streams could not be redirected: the system's error number.
  int Error() const { return error; }

 private:
  // Puts `fd` in place of the standard stream `target`, inherited by the child. With our own
  // stream closed, /dev/null lands on `target` itself, close-on-exec set: dup2 onto itself
  // leaves that flag, so it has to be cleared.
  static bool MakeStandardStream(int fd, int target) {
    if (fd == target) return fcntl(target, F_SETFD, 0) == 0;
    return dup2(fd, target) >= 0;
  }

  int saved[3] = {-1, -1, -1};
  bool redirected = false;
  bool ok = false;
  int error = 0;
};

// When execvp fails, the child that wxExecute forked writes "execvp(<the arguments joined by
// ", ">) failed with error <errno>!" to its standard error and exits with 255, which wxExecute
// returns as -1. That line is the library's report that the command could not be started, not
// something the command wrote.
std::string ExecFailureReportStart(const wxArrayString& arguments) {
  std::string start = "execvp(";
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) start += ", ";
    start += arguments[i].mb_str(wxConvWhateverWorks).data();
  }
  return start + ") failed with error ";
}

bool IsExecFailureReport(const std::string& start, const std::string& errorBytes) {
  if (errorBytes.compare(0, start.size(), start) != 0) return false;
  size_t end = start.size();
  while (end < errorBytes.size() && std::isdigit(static_cast<unsigned char>(errorBytes[end])))
    ++end;
  return end > start.size() && errorBytes.compare(end, std::string::npos, "!\n") == 0;
}

off_t FileSize(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 ? status.st_size : -1;
}

// The whole file when it holds at most `limit` bytes; false when it holds more or cannot be
// read.
bool ReadShortFile(int fd, size_t limit, std::string& bytes) {
  const off_t size = FileSize(fd);
  if (size < 0 || size_t(size) > limit) return false;
  bytes.resize(size_t(size));
  return pread(fd, &bytes[0], bytes.size(), 0) == size;
}

// When the command could not be started, passes the library's report on to where it would
// have gone without the capture, so that the user learns why (not found, not executable).
bool ForwardExecFailureReport(const wxArrayString& arguments, const CaptureFile& outputFile,
                              const CaptureFile& errorFile) {
  if (FileSize(outputFile.Descriptor()) != 0) return false;
  const std::string start = ExecFailureReportStart(arguments);
  std::string errorBytes;
  if (!ReadShortFile(errorFile.Descriptor(), start.size() + 32, errorBytes) ||
      !IsExecFailureReport(start, errorBytes))
    return false;
  std::fwrite(errorBytes.data(), 1, errorBytes.size(), stderr);
  std::fflush(stderr);
  return true;
}

// Appends the lines of the output, then those of the error stream; -1 in place of the exit
// code when one of them does not come whole, and then the other is not read.
long AppendStreams(long exitCode, const CaptureFile& outputFile, const CaptureFile& errorFile,
                   wxArrayString& output, wxArrayString& errors, wxString& problem) {
  CapturedLinesResult result = AppendCapturedLines(outputFile.Descriptor(), output);
  if (result == CapturedLinesResult::kAppended)
    result = AppendCapturedLines(errorFile.Descriptor(), errors);
  if (result == CapturedLinesResult::kOutOfMemory) problem = kOutputNotHeld;
  return result == CapturedLinesResult::kAppended ? exitCode : -1;
}

// Checks that the command can be run to its end before starting it, then starts it with its
// standard streams redirected into the capture files and appends what it wrote. `problem`
// says why when the command was not started or its output could not be held.
long RunCapturedCommand(const wxString& commandLine, const wxArrayString& arguments,
                        wxArrayString& output, wxArrayString& errors, wxString& problem) {
  if (!CommandDescriptorsAreFree(problem)) return -1;
  CaptureFile outputFile;
  CaptureFile errorFile;
  for (const CaptureFile* file : {&outputFile, &errorFile}) {
    if (!file->IsOk()) {
      problem = file->Problem();
      return -1;
    }
  }
  long exitCode = -1;
  {
    StandardStreamsRedirect redirect(outputFile.Descriptor(), errorFile.Descriptor());
    if (!redirect.IsOk()) {
      problem = wxString::Format("Cannot redirect the standard streams: %s",
                                 wxString(std::strerror(redirect.Error())));
      return -1;
    }
    exitCode = wxExecute(commandLine, wxEXEC_SYNC);
    // Only a fork that fails leaves the library without the descriptors it keeps, and that
    // ends the run.
    NoteLibraryDescriptorsKept();
  }

  if (exitCode == -1 && ForwardExecFailureReport(arguments, outputFile, errorFile)) return -1;
  return AppendStreams(exitCode, outputFile, errorFile, output, errors, problem);
}

}  // namespace

const char kOutputNotHeld[] = "Cannot hold the output in memory";

long ExecuteCommand(const wxString& commandLine, wxArrayString& output, wxArrayString& errors,
                    wxString* problem) {
  const wxArrayString arguments =
      wxCmdLineParser::ConvertStringToArgs(commandLine, wxCMD_LINE_SPLIT_UNIX);
  // wxExecute meets a command line without a program with an assertion; for us it is simply a
  // command that cannot be started.
  if (arguments.empty()) return -1;

  wxString why;
  const long exitCode = RunCapturedCommand(commandLine, arguments, output, errors, why);
  if (problem != nullptr) *problem = why;
  return exitCode;
}

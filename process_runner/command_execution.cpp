#include "command_execution.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>

#include <wx/cmdline.h>
#include <wx/convauto.h>
#include <wx/utils.h>

namespace {

// An unnamed file that the child writes into and that is read back once the child has ended.
// Files and not pipes: wxExecute waits for the child without reading anything we hand it, so
// a pipe would fill up and block a child that writes more than its buffer holds.
class CaptureFile {
 public:
  // The descriptor lies above the standard streams, so that redirecting those can never
  // replace it (a program started without standard input would otherwise get it as 0), and
  // is closed on exec, so that a command inherits the file only as its output or error.
  CaptureFile() {
    if (std::FILE* file = std::tmpfile()) {
      descriptor = fcntl(fileno(file), F_DUPFD_CLOEXEC, 3);
      std::fclose(file);
    }
  }
  ~CaptureFile() {
    if (descriptor >= 0) close(descriptor);
  }
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  bool IsOk() const { return descriptor >= 0; }
  int Descriptor() const { return descriptor; }

  // Everything written into the file so far.
  bool ReadAll(std::string& bytes) const {
    bytes.clear();
    char buffer[65536];
    for (off_t offset = 0;;) {
      const ssize_t got = pread(Descriptor(), buffer, sizeof buffer, offset);
      if (got < 0) return false;
      if (got == 0) return true;
      bytes.append(buffer, size_t(got));
      offset += got;
    }
  }

 private:
  int descriptor = -1;
};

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
        while (fd-- > 0)
          if (saved[fd] >= 0) close(saved[fd]);
        return;
      }
    }
    redirected = true;
    const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ok = nullFd >= 0 && MakeStandardStream(nullFd, STDIN_FILENO) &&
         MakeStandardStream(outputFd, STDOUT_FILENO) && MakeStandardStream(errorFd, STDERR_FILENO);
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
};

// When execvp fails, the child that wxExecute forked writes "execvp(<the arguments joined by
// ", ">) failed with error <errno>!" to its standard error and exits with 255, which wxExecute
// returns as -1. That line is the library's report that the command could not be started, not
// something the command wrote.
bool IsExecFailureReport(const wxArrayString& arguments, const std::string& errorBytes) {
  std::string expected = "execvp(";
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) expected += ", ";
    expected += arguments[i].mb_str(wxConvWhateverWorks).data();
  }
  expected += ") failed with error ";
  if (errorBytes.compare(0, expected.size(), expected) != 0) return false;
  size_t end = expected.size();
  while (end < errorBytes.size() && std::isdigit(static_cast<unsigned char>(errorBytes[end])))
    ++end;
  return end > expected.size() && errorBytes.compare(end, std::string::npos, "!\n") == 0;
}

// Decodes as wxExecute's own capture does (a byte-order mark, else UTF-8, else Latin-1); a NUL
// byte is a character like any other.
wxString Decode(const std::string& bytes) {
  if (bytes.empty()) return wxString();
  wxString text(bytes.data(), wxConvAuto(), bytes.size());
  if (text.empty()) text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
  return text;
}

// Splits as wxTextInputStream::ReadLine does: "\n", "\r\n" and a lone "\r" end a line, and a
// last line without a line end counts when it is not empty.
void AppendLines(const wxString& text, wxArrayString& lines) {
  const size_t length = text.length();
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    const wxUniChar c = text[i];
    if (c != '\n' && c != '\r') continue;
    lines.Add(text.substr(start, i - start));
    if (c == '\r' && i + 1 < length && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < length) lines.Add(text.substr(start));
}

}  // namespace

long ExecuteCommand(const wxString& commandLine, wxArrayString& output, wxArrayString& errors) {
  const wxArrayString arguments =
      wxCmdLineParser::ConvertStringToArgs(commandLine, wxCMD_LINE_SPLIT_UNIX);
  // wxExecute meets a command line without a program with an assertion; for us it is simply a
  // command that cannot be started.
  if (arguments.empty()) return -1;

  CaptureFile outputFile, errorFile;
  if (!outputFile.IsOk() || !errorFile.IsOk()) return -1;
  long exitCode = -1;
  {
    StandardStreamsRedirect redirect(outputFile.Descriptor(), errorFile.Descriptor());
    if (!redirect.IsOk()) return -1;
    exitCode = wxExecute(commandLine, wxEXEC_SYNC);
  }

  std::string outputBytes, errorBytes;
  if (!outputFile.ReadAll(outputBytes) || !errorFile.ReadAll(errorBytes)) return -1;
  if (exitCode == -1 && outputBytes.empty() && IsExecFailureReport(arguments, errorBytes)) {
    // The report goes where it would have gone without the capture, so that the user learns
    // why the program did not start (not found, not executable).
    std::fwrite(errorBytes.data(), 1, errorBytes.size(), stderr);
    std::fflush(stderr);
    return -1;
  }
  AppendLines(Decode(outputBytes), output);
  AppendLines(Decode(errorBytes), errors);
  return exitCode;
}

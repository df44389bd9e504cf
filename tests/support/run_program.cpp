/*
 * Runs a program as a child process with pipes on its three standard streams, and also finds the
 * program under test and strips log time stamps. RunProgram makes the pipes, forks, and lets the
 * child rewire its streams and exec in ExecChild. The parent closes the child's ends and runs
 * Communicate, a poll loop that interleaves writing the input with draining both outputs, so
 * neither side blocks on a full pipe. Then waitpid reaps the child and its exit status becomes the
 * result.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

void ApplyEnvironment(const std::map<std::string, const char*>& environment) {
  for (const auto& [name, value] : environment) {
    if (value == nullptr)
      unsetenv(name.c_str());
    else
      setenv(name.c_str(), value, 1);
  }
}

[[noreturn]] void ExecChild(const std::string& program, const ProgramRun& run, int inputFd,
                            int outFd, int errFd) {
  // dup2 gives the copies on 0, 1 and 2 no close-on-exec flag, so they survive execv while every
  // original pipe end closes.
  dup2(inputFd, 0);
  dup2(outFd, 1);
  dup2(errFd, 2);
  // The codes 126 and 127 follow the shell's convention for a command that could not be started.
  if (!run.workingDirectory.empty() && chdir(run.workingDirectory.c_str()) != 0) _exit(126);
  ApplyEnvironment(run.environment);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : run.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// Feeds the input and drains both outputs until the child closes them or time runs out.
void Communicate(int inputFd, int outFd, int errFd, const std::string& input, pid_t child,
                 int timeoutSeconds, ProgramResult* result) {
  size_t written = 0;
  // With no input, closing the write end at once gives the child end-of-file on its first read.
  if (input.empty()) {
    close(inputFd);
    inputFd = -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  std::string* sinks[] = {&result->out, &result->err};
  int fds[] = {outFd, errFd};
  while (fds[0] >= 0 || fds[1] >= 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      ADD_FAILURE() << "the program did not finish within " << timeoutSeconds << "s";
      break;
    }
    // poll ignores entries with a negative descriptor, so a closed stream drops out without
    // rebuilding the array.
    pollfd polled[3] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}, {inputFd, POLLOUT, 0}};
    if (poll(polled, 3, 100) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[65536];
      const ssize_t got = read(fds[i], buffer, sizeof buffer);
      // Zero bytes means end of file; a read error also ends that stream.
      if (got <= 0) {
        close(fds[i]);
        fds[i] = -1;
      } else {
        sinks[i]->append(buffer, size_t(got));
      }
    }
    if (inputFd >= 0 && (polled[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t put = write(inputFd, input.data() + written, input.size() - written);
      if (put > 0) written += size_t(put);
      // A failed write also stops the feeding. Because SIGPIPE is ignored, a child that exits
      // without reading makes write fail instead of killing the test.
      if (put <= 0 || written == input.size()) {
        close(inputFd);
        inputFd = -1;
      }
    }
  }
  for (int fd : fds)
    if (fd >= 0) close(fd);
  if (inputFd >= 0) close(inputFd);
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const ProgramRun& run) {
  ProgramResult result;
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 ||
      pipe2(errPipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot create pipes";
    return result;
  }
  // Without this, writing to a child that has closed its input would kill the test process.
  signal(SIGPIPE, SIG_IGN);
  const pid_t child = fork();
  if (child == 0) ExecChild(program, run, inPipe[0], outPipe[1], errPipe[1]);
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  Communicate(inPipe[1], outPipe[0], errPipe[0], run.input, child, run.timeoutSeconds, &result);
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal, including the SIGKILL at the deadline, gets -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string ProgramUnderTest(const char* variable) {
  const char* path = std::getenv(variable);
  if (path != nullptr && *path != '\0') return path;
  // An empty or unset variable falls back to the build's constant for that name.
  if (std::string(variable) == "VORLANDT_BIN") return VORLANDT_UNDER_TEST;
  if (std::string(variable) == "KESTRUNE_BIN") return KESTRUNE_UNDER_TEST;
  ADD_FAILURE() << variable << " does not name a program under test";
  return std::string();
}

namespace {

// True when `line` starts with "HH:MM:SS: ".
bool StartsWithTimeStamp(const std::string& line) {
  static const char kShape[] = "00:00:00: ";
  if (line.size() < sizeof kShape - 1) return false;
  for (size_t i = 0; i < sizeof kShape - 1; ++i) {
    const bool digitWanted = kShape[i] == '0';
    const bool isDigit = line[i] >= '0' && line[i] <= '9';
    if (digitWanted ? !isDigit : line[i] != kShape[i]) return false;
  }
  return true;
}

}  // namespace

// Each line is kept with its newline. For example, "12:34:56: done\n" becomes "done\n", while
// "ab\n" and "1:2:3: x" pass through unchanged.
std::string StripTimeStamps(const std::string& text) {
  std::string stripped;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, end - start);
    stripped += StartsWithTimeStamp(line) ? line.substr(sizeof "00:00:00: " - 1) : line;
    start = end;
  }
  return stripped;
}

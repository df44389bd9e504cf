#include "command_execution.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"

namespace {

std::vector<std::string> Lines(const wxArrayString& lines) {
  std::vector<std::string> plain;
  for (const wxString& line : lines) plain.push_back(line.ToStdString(wxConvUTF8));
  return plain;
}

// Command lines are split by wx's Unix rules, where a backslash escapes even between single
// quotes: the \\n of these command lines reaches printf as \n.
struct CommandCase {
  const char* commandLine;
  long exitCode;
  std::vector<std::string> output;
  std::vector<std::string> errors;
};

const CommandCase kCommandCases[] = {
    {"sh -c 'echo one; echo two >&2; echo three'", 0, {"one", "three"}, {"two"}},
    {"sh -c 'echo e1 >&2; echo e2 >&2; exit 3'", 3, {}, {"e1", "e2"}},
    {R"(printf 'a\\r\\nb\\rc\\n\\nd')", 0, {"a", "b", "c", "", "d"}, {}},
    {R"(printf '%s|' "a b" 'c d' e\ f $HOME)", 0, {"a b|c d|e f|$HOME|"}, {}},
    {R"(printf 'caf\\303\\251 ok')", 0, {"caf\xC3\xA9 ok"}, {}},
    {R"(printf 'caf\\351\\n')", 0, {"caf\xC3\xA9"}, {}},
    // As in the library's capture, a NUL ends the stream, its line included; the exit code
    // stays the command's.
    {R"(printf 'a\\nb\\000c\\nd\\n')", 0, {"a"}, {}},
    {"cat", 0, {}, {}},
    {"sh -c 'read line; echo \"[$line]\"'", 0, {"[]"}, {}},
    {"sh -c 'echo boom >&2; exit 255'", -1, {}, {"boom"}},
    {"sh -c 'echo last words; kill -TERM $$'", -15, {"last words"}, {}},
    {"sh -c 'echo \"execvp(x) failed with error 2!\" >&2; exit 255'",
     -1,
     {},
     {"execvp(x) failed with error 2!"}},
    {"no-such-program-kestrune --flag", -1, {}, {}},
    {"/", -1, {}, {}},
    {"''", -1, {}, {}},
    {"", -1, {}, {}},
    {" \t ", -1, {}, {}},
};

TEST(ExecuteCommandTest, CapturesLinesAndExitCode) {
  for (const CommandCase& c : kCommandCases) {
    SCOPED_TRACE(c.commandLine);
    wxArrayString output, errors;
    output.Add("earlier");
    LogCapture log;
    EXPECT_EQ(ExecuteCommand(wxString::FromUTF8(c.commandLine), output, errors), c.exitCode);
    std::vector<std::string> expectedOutput{"earlier"};
    expectedOutput.insert(expectedOutput.end(), c.output.begin(), c.output.end());
    EXPECT_EQ(Lines(output), expectedOutput);
    EXPECT_EQ(Lines(errors), c.errors);
    EXPECT_TRUE(log.errors.empty());
  }
}

TEST(ExecuteCommandTest, OutputBeyondAPipeBufferIsCapturedWhole) {
  wxArrayString output, errors;
  ASSERT_EQ(ExecuteCommand("sh -c 'seq 1 200000; seq 1 100000 >&2'", output, errors), 0);
  ASSERT_EQ(output.GetCount(), 200000u);
  EXPECT_EQ(output.Last(), "200000");
  ASSERT_EQ(errors.GetCount(), 100000u);
  EXPECT_EQ(errors.Last(), "100000");
}

TEST(ExecuteCommandTest, OwnStandardStreamsAreRestored) {
  struct stat before[3], after[3];
  for (int fd = 0; fd < 3; ++fd) ASSERT_EQ(fstat(fd, &before[fd]), 0);
  wxArrayString output, errors;
  ExecuteCommand("sh -c 'echo out; echo err >&2'", output, errors);
  ExecuteCommand("no-such-program-kestrune", output, errors);
  for (int fd = 0; fd < 3; ++fd) {
    ASSERT_EQ(fstat(fd, &after[fd]), 0);
    EXPECT_EQ(after[fd].st_dev, before[fd].st_dev) << fd;
    EXPECT_EQ(after[fd].st_ino, before[fd].st_ino) << fd;
  }
}

// A program started with one of its standard streams closed (a daemon without standard
// input) still captures what the command writes, and leaves that stream closed.
TEST(ExecuteCommandTest, CapturesWhileOneOfOurOwnStreamsIsClosed) {
  for (int closed = 0; closed < 3; ++closed) {
    SCOPED_TRACE(closed);
    const int saved = dup(closed);
    ASSERT_GE(saved, 0);
    close(closed);
    wxArrayString output, errors;
    const long exitCode = ExecuteCommand("sh -c 'echo out; echo err >&2; exit 2'", output, errors);
    const bool stillClosed = fcntl(closed, F_GETFD) == -1;
    dup2(saved, closed);
    close(saved);
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(Lines(output), std::vector<std::string>{"out"});
    EXPECT_EQ(Lines(errors), std::vector<std::string>{"err"});
    EXPECT_TRUE(stillClosed);
  }
}

// Each case leaves `free` descriptors below the limit after filling every gap, in a child
// that has run a command before, so the library already holds what it keeps (a fresh run is
// the end-to-end test's). Running a command then needs seven: without them it is not started
// and the run says why (unchecked, wxExecute would crash after starting it); with them it
// runs, twice. Either way our own standard streams come back as they were. The child exits
// with 10 + the number of a standard stream that did not, 20 when the result is not the one
// expected, and 30 when the reason is not.
TEST(ExecuteCommandTest, RunsOnlyWithTheDescriptorsItNeedsFree) {
  for (int free = 0; free <= 9; ++free) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      wxArrayString output, errors;
      if (ExecuteCommand("true", output, errors) != 0) _exit(2);
      struct stat before[3], after[3];
      for (int fd = 0; fd < 3; ++fd)
        if (fstat(fd, &before[fd]) != 0) _exit(3);
      // Fill the gaps, so that the first free descriptor is the one above the highest in use.
      int highest = 2;
      for (int fd = 3; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1) highest = fd;
      for (int fd = 3; fd < highest; ++fd)
        if (fcntl(fd, F_GETFD) == -1) dup2(0, fd);
      // One open above the limit takes no room: the system never hands out its number.
      if (dup2(0, highest + 32) != highest + 32) _exit(5);
      rlimit descriptors{};
      getrlimit(RLIMIT_NOFILE, &descriptors);
      descriptors.rlim_cur = rlim_t(highest + 1 + free);
      if (setrlimit(RLIMIT_NOFILE, &descriptors) != 0) _exit(4);
      for (int run = 0; run < 2; ++run) {
        wxString problem;
        const long exitCode = ExecuteCommand("true", output, errors, &problem);
        if (exitCode != (free >= 7 ? 0 : -1)) _exit(20);
        const wxString expected = free >= 7
                                      ? wxString()
                                      : wxString::Format(
                                            "Cannot start the command within the limit of %d open "
                                            "files: it needs 7 free descriptors, free now: %d",
                                            highest + 1 + free, free);
        if (problem != expected) _exit(30);
      }
      for (int fd = 0; fd < 3; ++fd) {
        if (fstat(fd, &after[fd]) != 0 || after[fd].st_ino != before[fd].st_ino ||
            after[fd].st_dev != before[fd].st_dev)
          _exit(10 + fd);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << free << " free, signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << free << " free";
  }
}

}  // namespace

#include "command_execution.h"

#include <sys/stat.h>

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
    {R"(printf 'caf\\351')", 0, {"caf\xC3\xA9"}, {}},
    {R"(printf 'a\\000b\\n')", 0, {std::string("a\0b", 3)}, {}},
    {"cat", 0, {}, {}},
    {"sh -c 'read line; echo \"[$line]\"'", 0, {"[]"}, {}},
    {"sh -c 'echo boom >&2; exit 255'", -1, {}, {"boom"}},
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

}  // namespace

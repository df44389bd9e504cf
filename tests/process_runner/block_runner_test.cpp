/*
 * Tests RunExecuteBlock and ExecuteFile, which apply a block's environment settings and working
 * directory, run its shell commands, and append to an output and an errors array. Each command's
 * entry in output holds the settings log and headers gathered so far, then the command's own
 * header, followed by its output lines, so expected lines are built by joining Header strings in
 * order. The fixture restores the current directory and PATH and unsets the test variables after
 * each test. A forked child checks, under an address-space limit, that a failing command is still
 * named in errors after its output used up the memory left.
 */
#include "block_runner.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/utils.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "file_util.h"
#include "log_capture.h"
#include "scoped_temp_dir.h"

namespace {

// Converts with UTF-8 so the checks compare plain strings and gtest prints readable differences.
std::vector<std::string> Lines(const wxArrayString& lines) {
  std::vector<std::string> plain;
  for (const wxString& line : lines) plain.push_back(line.ToStdString(wxConvUTF8));
  return plain;
}

// The text the runner writes before a command's output; for example, Header("pwd") is "\n\n pwd
// \n\n".
std::string Header(const std::string& command) {
  return "\n\n " + command + " \n\n";
}

// Gives "<undefined>" for an unset variable, so an unset variable and an empty one compare
// differently.
std::string Env(const char* name) {
  wxString value;
  return wxGetEnv(name, &value) ? value.ToStdString(wxConvUTF8) : "<undefined>";
}

// An empty directory leaves the current one as it is, as the working-directory test shows;
// commands keep their order.
ExecuteBlock Block(const wxString& directory, std::vector<EnvironmentSetting> settings,
                   const std::vector<const char*>& commands) {
  ExecuteBlock block;
  block.workingDirectory = directory;
  block.environments = std::move(settings);
  for (const char* command : commands) block.commands.Add(command);
  return block;
}

// The runner changes this process's environment and current directory for good; every test
// gets them back as they were.
class BlockRunnerTest : public ::testing::Test {
 protected:
  // Recorded before the test changes anything. hadPath separates an unset PATH from an empty one,
  // so TearDown can restore either state.
  void SetUp() override {
    cwd = wxGetCwd();
    hadPath = wxGetEnv("PATH", &savedPath);
  }
  void TearDown() override {
    wxSetWorkingDirectory(cwd);
    if (hadPath)
      wxSetEnv("PATH", savedPath);
    else
      wxUnsetEnv("PATH");
    // "Path" is unset as well because the Path tests set it as a variable of its own, apart from
    // PATH.
    for (const char* name : {"KESTRUNE_A", "KESTRUNE_B", "KESTRUNE_C", "Path"}) wxUnsetEnv(name);
  }

  wxString cwd;
  wxString savedPath;
  bool hadPath = false;
  // Shared by every call in a test, so entries from several RunExecuteBlock calls pile up in one
  // array.
  wxArrayString output;
  wxArrayString errors;
};

TEST_F(BlockRunnerTest, EachCommandGetsTheLogSoFarThenItsOutput) {
  const char* c1 = "sh -c 'echo one; echo e1 >&2'";
  const char* c2 = "sh -c 'echo two; echo e2 >&2'";
  EXPECT_TRUE(RunExecuteBlock(Block("", {}, {c1, c2}), output, errors));
  // The second command's entry begins with the first command's header again, because the log
  // carries over from one command to the next.
  EXPECT_EQ(Lines(output),
            (std::vector<std::string>{Header(c1), "one", Header(c1) + Header(c2), "two"}));
  EXPECT_EQ(Lines(errors), (std::vector<std::string>{"e1", "e2"}));
}

TEST_F(BlockRunnerTest, FirstFailingCommandEndsTheBlock) {
  // In each case the second command, "echo never", must not run, so nothing follows the failing
  // command's own lines.
  const struct {
    const char* command;
    std::vector<std::string> output;  // after the command's log entry
    std::vector<std::string> errors;
  } cases[] = {
      {"sh -c 'echo out; exit 1'", {"out"}, {"Error executing command: sh -c 'echo out; exit 1'"}},
      {"sh -c 'echo x >&2; echo y >&2; exit 3'", {}, {"x", "y"}},
      {"no-such-program-kestrune arg",
       {},
       {"Error executing command: no-such-program-kestrune arg"}},
      {"", {}, {"Error executing command: "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    wxArrayString out, err;
    LogCapture log;
    EXPECT_FALSE(RunExecuteBlock(Block("", {}, {c.command, "sh -c 'echo never'"}), out, err));
    std::vector<std::string> expectedOutput{Header(c.command)};
    expectedOutput.insert(expectedOutput.end(), c.output.begin(), c.output.end());
    EXPECT_EQ(Lines(out), expectedOutput);
    EXPECT_EQ(Lines(err), c.errors);
    // Failures reach the caller only through the errors array, with nothing logged through wx.
    EXPECT_TRUE(log.errors.empty());
  }
}

TEST_F(BlockRunnerTest, SettingsAreDescribedInOrderAndReachTheCommands) {
  wxSetEnv("PATH", "/usr/bin:/bin");
  wxSetEnv("KESTRUNE_B", "kept");
  const char* command = "sh -c 'echo \"$KESTRUNE_A $KESTRUNE_B $KESTRUNE_C $PATH\"'";
  EXPECT_TRUE(RunExecuteBlock(Block("",
                                    {{true, "KESTRUNE_A", "set"},
                                     {false, "PATH", "/kestrune-b"},
                                     {false, "KESTRUNE_B", "ignored"},
                                     {false, "KESTRUNE_C", "new"}},
                                    {command}),
                              output, errors));
  // The settings are described in their given order. After an override-false PATH setting comes
  // the resulting PATH, with no line break before the next setting. KESTRUNE_B was already
  // defined, so its override-false value is not applied, while the undefined KESTRUNE_C is set.
  EXPECT_EQ(Lines(output), (std::vector<std::string>{"(override = true : KESTRUNE_A = set\n"
                                                     "(override = false : PATH = /kestrune-b\n"
                                                     "\n PATH  = /usr/bin:/bin:/kestrune-b"
                                                     "(override = false : KESTRUNE_B = ignored\n"
                                                     "(override = false : KESTRUNE_C = new\n" +
                                                         Header(command),
                                                     "set kept new /usr/bin:/bin:/kestrune-b"}));
  EXPECT_TRUE(errors.IsEmpty());
}

// Only an override-false setting of a defined variable named PATH in any case extends it;
// Linux keeps "Path" apart from "PATH".
TEST_F(BlockRunnerTest, PathExtension) {
  // For example, in "extended twice" PATH "A" gets ":B" twice and becomes "A:B:B"; a repeated
  // entry is not dropped.
  const struct {
    const char* name;
    const char* pathBefore;  // null: undefined
    const char* otherPathBefore;
    std::vector<EnvironmentSetting> settings;
    const char* pathAfter;
    const char* otherPathAfter;
  } cases[] = {
      {"extended twice",
       "A",
       nullptr,
       {{false, "PATH", "B"}, {false, "PATH", "B"}},
       "A:B:B",
       "<undefined>"},
      {"undefined is set", nullptr, nullptr, {{false, "PATH", "B"}}, "B", "<undefined>"},
      {"override replaces", "A", nullptr, {{true, "PATH", "B"}}, "B", "<undefined>"},
      {"Path is another variable", "A", nullptr, {{false, "Path", "B"}}, "A", "B"},
      {"a defined Path is extended", "A", "P", {{false, "Path", "B"}}, "A", "P:B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.pathBefore != nullptr)
      wxSetEnv("PATH", c.pathBefore);
    else
      wxUnsetEnv("PATH");
    if (c.otherPathBefore != nullptr)
      wxSetEnv("Path", c.otherPathBefore);
    else
      wxUnsetEnv("Path");
    // A block without commands applies its settings and writes nothing to output or errors.
    EXPECT_TRUE(RunExecuteBlock(Block("", c.settings, {}), output, errors));
    EXPECT_EQ(Env("PATH"), c.pathAfter);
    EXPECT_EQ(Env("Path"), c.otherPathAfter);
  }
  EXPECT_TRUE(output.IsEmpty());
  EXPECT_TRUE(errors.IsEmpty());
}

TEST_F(BlockRunnerTest, PathLineShowsPathInCapitals) {
  wxSetEnv("Path", "/p");
  EXPECT_TRUE(RunExecuteBlock(Block("", {{false, "Path", "/q"}}, {"true"}), output, errors));
  // The label reads "PATH" even though the setting names "Path"; the value is "/p" with ":/q"
  // appended.
  EXPECT_EQ(Lines(output), std::vector<std::string>{"(override = false : Path = /q\n"
                                                    "\n PATH  = /p:/q" +
                                                    Header("true")});
}

TEST_F(BlockRunnerTest, WorkingDirectoryIsSetBeforeEachCommandAndKeptWhenMissing) {
  ScopedTempDir temp;
  WriteFile(temp / "sub/inner/file", "");
  const wxString sub = wxString::FromUTF8(temp / "sub");
  LogCapture log;
  // "inner" in the second block is resolved against the directory the first block entered. The
  // missing directory and the empty one both leave it at sub/inner, with nothing logged.
  EXPECT_TRUE(RunExecuteBlock(Block(sub, {}, {"pwd"}), output, errors));
  EXPECT_TRUE(RunExecuteBlock(Block("inner", {}, {"pwd"}), output, errors));
  EXPECT_TRUE(
      RunExecuteBlock(Block(wxString::FromUTF8(temp / "missing"), {}, {"pwd"}), output, errors));
  EXPECT_TRUE(RunExecuteBlock(Block("", {}, {"pwd"}), output, errors));
  EXPECT_EQ(Lines(output),
            (std::vector<std::string>{Header("pwd"), temp / "sub", Header("pwd"),
                                      temp / "sub/inner", Header("pwd"), temp / "sub/inner",
                                      Header("pwd"), temp / "sub/inner"}));
  EXPECT_TRUE(log.errors.empty());
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(BlockRunnerTest, BlockWithoutCommandsAppliesSettingsOnly) {
  ScopedTempDir temp;
  // Taken before the run: the block has a directory but no commands, and that directory is not
  // entered.
  const wxString before = wxGetCwd();
  EXPECT_TRUE(RunExecuteBlock(
      Block(wxString::FromUTF8(temp.path()), {{true, "KESTRUNE_A", "1"}}, {}), output, errors));
  EXPECT_EQ(wxGetCwd(), before);
  EXPECT_EQ(Env("KESTRUNE_A"), "1");
  EXPECT_TRUE(output.IsEmpty());
}

TEST_F(BlockRunnerTest, ExecuteFileRunsBlocksInOrderWithSettingsCarriedOver) {
  ScopedTempDir temp;
  const std::string path = temp / "run.xml";
  WriteFile(path,
            "<kestrune>"
            "<execute><environments><environment><variable>KESTRUNE_A</variable>"
            "<value>first</value></environment></environments></execute>"
            "<execute><environments><environment override='false'><variable>KESTRUNE_A</variable>"
            "<value>second</value></environment></environments>"
            "<commands><command>sh -c 'echo $KESTRUNE_A'</command></commands></execute>"
            "</kestrune>");
  EXPECT_TRUE(ExecuteFile(wxString::FromUTF8(path), output, errors));
  // The first block has no override attribute and sets KESTRUNE_A to "first". The second block's
  // override-false setting is described, but the echo still prints "first".
  EXPECT_EQ(Lines(output), (std::vector<std::string>{"(override = false : KESTRUNE_A = second\n" +
                                                         Header("sh -c 'echo $KESTRUNE_A'"),
                                                     "first"}));
  EXPECT_TRUE(errors.IsEmpty());
}

TEST_F(BlockRunnerTest, ExecuteFileStopsAtTheFirstFailingBlock) {
  ScopedTempDir temp;
  const std::string path = temp / "run.xml";
  WriteFile(path,
            "<kestrune><execute><commands><command>false</command></commands></execute>"
            "<execute><commands><command>touch later</command></commands></execute></kestrune>");
  EXPECT_FALSE(ExecuteFile(wxString::FromUTF8(path), output, errors));
  EXPECT_EQ(Lines(output), std::vector<std::string>{Header("false")});
  EXPECT_EQ(Lines(errors), std::vector<std::string>{"Error executing command: false"});
  // The second block never ran, so the file it would create is absent.
  EXPECT_FALSE(PathExists(temp / "later"));
}

TEST_F(BlockRunnerTest, UnreadableFileRunsNothing) {
  ScopedTempDir temp;
  const std::string path = temp / "run.xml";
  // The XML is well formed, but its root is vorlandt rather than kestrune as in the files that
  // run. It is reported as unreadable, and none of its commands run.
  WriteFile(path,
            "<vorlandt><execute><commands><command>touch ran</command></commands>"
            "</execute></vorlandt>");
  output.Add("before");
  LogCapture log;
  EXPECT_FALSE(ExecuteFile(wxString::FromUTF8(path), output, errors));
  // Entries already in output stay, and nothing is appended to them.
  EXPECT_EQ(Lines(output), std::vector<std::string>{"before"});
  EXPECT_EQ(Lines(errors), std::vector<std::string>{"Error reading file from xml " + path});
  EXPECT_EQ(log.errors.size(), 1u);
  EXPECT_FALSE(PathExists(temp / "ran"));
}

}  // namespace

namespace {

// In a child whose address space is held to 128 MB above what it uses, `errors` holds a
// million lines and no room for one more: growing it takes a new array of 64 MB. The failing
// command's output then takes most of what is left (13 MB of 100-byte lines hold about 60 MB),
// so that afterwards the array cannot grow; yet the line that names the command is there, its
// place taken before the command ran. (Without, memory ran out with 9 to more than 23 MB of
// output; with, the output is held up to 17 MB.) The child exits with 20 when memory ran out,
// 30 when the run did not fail, 40 when the errors are not the million lines and the naming
// one.
TEST(BlockRunnerMemoryTest, FailingCommandIsNamedWhenItsOutputTookTheMemoryLeft) {
#ifdef __SANITIZE_ADDRESS__
  // This skip keeps the test from aborting under AddressSanitizer.
  GTEST_SKIP() << "AddressSanitizer reports a failed allocation as a fatal error instead of "
                  "throwing std::bad_alloc";
#endif
  const char* command =
      "sh -c 'yes 1234567890123456789012345678901234567890123456789012345678901234567890"
      "12345678901234567890123456789 | head -c 13000000; exit 1'";
  // 2^20, that is 1,048,576 filler entries.
  const size_t count = size_t(1) << 20;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    wxArrayString output, errors;
    // Reserving exactly count and then filling it leaves the array full, so the next Add must
    // reallocate.
    errors.Alloc(count);
    errors.Add("e", count);
    long pages = 0;
    // The first field of statm is the program's total size in pages.
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) _exit(2);
    std::fclose(statm);
    // For example, 50,000 pages of 4096 bytes is about 205 MB, plus 134,217,728 bytes of room.
    const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(128) << 20);
    const rlimit addressSpace{room, room};
    // The soft and hard limits are equal, and the limit applies only in the forked child.
    if (setrlimit(RLIMIT_AS, &addressSpace) != 0) _exit(3);
    try {
      if (RunExecuteBlock(Block("", {}, {command}), output, errors)) _exit(30);
    } catch (const std::bad_alloc&) {
      _exit(20);
    }
    // The fillers must be intact, with the naming line last and nothing else appended.
    if (errors.GetCount() != count + 1 || errors[count - 1] != "e" ||
        errors.Last() != wxString("Error executing command: ") + command)
      _exit(40);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // When the child was killed by a signal, its number is printed instead of an exit code.
  EXPECT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

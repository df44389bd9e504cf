#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_util.h"
#include "run_program.h"
#include "scoped_temp_dir.h"

namespace {

const char kUsage[] =
    "\n"
    "Kestrune command line.\n"
    "Execute all processes specified in file.\n"
    "Morvenix\n"
    "Version 1.0.0.0\n"
    "\n"
    "Usage: kestrune [-h] [-i <str>]\n"
    "  -h, --help       \tshow this help message\n"
    "  -i, --input=<str>\tinput file that will be processed.\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string Header(const std::string& command) {
  return "\n\n " + command + " \n\n";
}

// Each case runs in its own directory with a PATH of its own, so the block log is the same
// on every machine.
class KestruneTest : public ::testing::Test {
 protected:
  ProgramResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    ProgramRun run;
    run.args = args;
    run.workingDirectory = temp.path();
    run.environment = {{"PATH", "/usr/bin:/bin"}, {"KESTRUNE_X", nullptr}};
    run.input = input;
    return RunProgram(ProgramUnderTest("KESTRUNE_BIN"), run);
  }

  // Writes the execute file and runs the program on it.
  ProgramResult RunFile(const std::string& xml, const std::string& input = "") {
    WriteFile(path, xml);
    return Run({"-i", path}, input);
  }

  // Runs `sh -c script` with the program as $1, the execute file as $2 and `extra` after
  // them, TMPDIR set to `tmpdir` (null: unset), started through `launcher` when one is given.
  ProgramResult RunThroughShell(const std::string& script,
                                const std::vector<std::string>& extra = {},
                                const char* tmpdir = nullptr,
                                const std::vector<std::string>& launcher = {}) {
    ProgramRun run;
    run.args.assign(launcher.begin() + (launcher.empty() ? 0 : 1), launcher.end());
    if (!launcher.empty()) run.args.push_back("/bin/sh");
    for (const std::string& arg :
         {std::string("-c"), script, std::string("sh"), ProgramUnderTest("KESTRUNE_BIN"), path})
      run.args.push_back(arg);
    run.args.insert(run.args.end(), extra.begin(), extra.end());
    run.workingDirectory = temp.path();
    run.environment = {{"PATH", "/usr/bin:/bin"}, {"KESTRUNE_X", nullptr}, {"TMPDIR", tmpdir}};
    return RunProgram(launcher.empty() ? "/bin/sh" : launcher[0], run);
  }

  // The console lines of a failed run: its heading line, then what was collected.
  std::vector<std::string> FailedRun(const std::string& collected) {
    return Lines("Error: inputfile " + path + " was executed with errors\n" + collected);
  }

  ScopedTempDir temp;
  const std::string path = temp / "run.xml";
};

TEST_F(KestruneTest, NoInputFileIsAnError) {
  const ProgramResult result = Run({});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(StripTimeStamps(result.err), "Error: No inputfile specified\n");
}

TEST_F(KestruneTest, HelpShowsUsage) {
  for (const char* option : {"-h", "--help"}) {
    const ProgramResult result = Run({option, "-i", "ignored.xml"});
    EXPECT_EQ(result.exitCode, 0) << option;
    EXPECT_EQ(result.out, "") << option;
    EXPECT_EQ(StripTimeStamps(result.err), std::string(kUsage) + "Help was given, terminating.\n")
        << option;
  }
}

TEST_F(KestruneTest, SyntaxErrorsShowUsage) {
  const struct {
    std::vector<std::string> args;
    const char* complaint;
  } cases[] = {
      {{"-x"}, "Unknown option 'x'\n"},
      {{"--bogus"}, "Unknown long option 'bogus'\n"},
      {{"-i"}, "Option 'i' requires a value.\n"},
      {{"extra"}, "Unexpected parameter 'extra'\n"},
  };
  for (const auto& c : cases) {
    const ProgramResult result = Run(c.args);
    EXPECT_EQ(result.exitCode, 1) << c.args[0];
    EXPECT_EQ(result.out, "") << c.args[0];
    EXPECT_EQ(StripTimeStamps(result.err),
              std::string(kUsage) + c.complaint + "Syntax error detected, aborting.\n")
        << c.args[0];
  }
}

TEST_F(KestruneTest, MissingInputFile) {
  for (const std::string& missing : {temp / "missing.xml", temp.path()}) {
    const ProgramResult result = Run({"-i", missing});
    EXPECT_EQ(result.exitCode, 1) << missing;
    EXPECT_EQ(result.out, "") << missing;
    EXPECT_EQ(StripTimeStamps(result.err), "Error: inputfile does not exist :" + missing + "\n");
  }
}

TEST_F(KestruneTest, SuccessfulRunPrintsNothing) {
  WriteFile(temp / "tools/greet", "#!/bin/sh\necho \"greeted in $(pwd)\" > greeted.txt\n");
  std::filesystem::permissions(temp / "tools/greet", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  WriteFile(temp / "work/.keep", "");
  const ProgramResult result = RunFile(
      "<kestrune>\n"
      "  <execute>\n"
      "    <workingDirectory>" +
      temp / "work" +
      "</workingDirectory>\n"
      "    <environments>\n"
      "      <environment><variable>KESTRUNE_X</variable><value>hello there</value></environment>\n"
      "      <environment override='false'><variable>PATH</variable>"
      "<value>" +
      temp / "tools" +
      "</value></environment>\n"
      "    </environments>\n"
      "    <commands>\n"
      "      <command>sh -c 'echo \"$KESTRUNE_X\" > greeting.txt'</command>\n"
      "      <command>greet</command>\n"
      "      <command>printf 'bytes\\\\000after a NUL\\\\n'</command>\n"
      "    </commands>\n"
      "  </execute>\n"
      "</kestrune>\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile(temp / "work/greeting.txt"), "hello there\n");
  EXPECT_EQ(ReadFile(temp / "work/greeted.txt"), "greeted in " + temp / "work" + "\n");
}

TEST_F(KestruneTest, RelativeInputRunsInItsOwnDirectory) {
  WriteFile(temp / "jobs/run.xml",
            "<kestrune><execute><commands><command>touch here.txt</command></commands>"
            "</execute></kestrune>");
  const ProgramResult result = Run({"-i", "jobs/run.xml"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(PathExists(temp / "jobs/here.txt"));
}

TEST_F(KestruneTest, FailingSecondCommandShowsEverythingCollected) {
  const std::string first = "sh -c 'echo \"first $KESTRUNE_X\"; echo first-err >&2'";
  const std::string second = "sh -c 'echo second 100%s; exit 4'";
  const ProgramResult result = RunFile(
      "<kestrune><execute>"
      "<environments><environment><variable>KESTRUNE_X</variable><value>x-value</value>"
      "</environment><environment override='false'><variable>PATH</variable>"
      "<value>/kestrune/extra</value></environment></environments>"
      "<commands>"
      "<command>sh -c 'echo \"first $KESTRUNE_X\"; echo first-err >&amp;2'</command>"
      "<command>" +
      second +
      "</command>"
      "<command>touch never.txt</command>"
      "</commands></execute></kestrune>");
  const std::string settings =
      "(override = true : KESTRUNE_X = x-value\n"
      "(override = false : PATH = /kestrune/extra\n"
      "\n PATH  = /usr/bin:/bin:/kestrune/extra";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Lines(StripTimeStamps(result.err)),
            FailedRun(settings + Header(first) + "first x-value\n" + settings + Header(first) +
                      Header(second) + "second 100%s\n" + "Error: first-err\n" +
                      "Error: Error executing command: " + second + "\n"));
  EXPECT_FALSE(PathExists(temp / "never.txt"));
}

// The commands see end of file on standard input at once, not the runner's own input.
TEST_F(KestruneTest, CommandsReadNothingFromStandardInput) {
  const std::string asking = "sh -c 'read line; echo \"read [$line]\"; exit 1'";
  const ProgramResult result =
      RunFile("<kestrune><execute><commands><command>cat</command><command>" + asking +
                  "</command></commands></execute></kestrune>",
              "the caller's input\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(Lines(StripTimeStamps(result.err)),
            FailedRun(Header("cat") + Header("cat") + Header(asking) + "read []\n" +
                      "Error: Error executing command: " + asking + "\n"));
}

// Whichever of the runner's own standard streams are closed, a command starts with all three
// open: standard input at its end, output and error captured.
TEST_F(KestruneTest, CommandsGetAllStandardStreamsWhenOursAreClosed) {
  WriteFile(path,
            "<kestrune><execute><commands><command>cat</command>"
            "<command>sh -c 'cat &amp;&amp; echo out &amp;&amp; echo err >&amp;2'</command>"
            "</commands></execute></kestrune>");
  for (const char* closing : {"<&-", ">&-", "2>&-", "<&- >&-", "<&- 2>&-", "<&- >&- 2>&-"}) {
    SCOPED_TRACE(closing);
    const ProgramResult result = RunThroughShell(std::string("exec \"$1\" -i \"$2\" ") + closing);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

// The capture needs no writable /tmp: a private mount namespace puts a read-only or a tiny
// file system there (the execute file is copied in first), with TMPDIR unset or naming a
// directory that does not exist. The program is started from its own directory, which stays
// the shell's working directory, so it is found even when the build lies below /tmp.
TEST_F(KestruneTest, CaptureNeedsNoWritableTemporaryDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "a private mount namespace needs root";
  ProgramRun probe;
  probe.args = {"-m", "true"};
  if (RunProgram("/usr/bin/unshare", probe).exitCode != 0)
    GTEST_SKIP() << "unshare -m is not available here";
  const char* script =
      "xml=$(cat \"$2\") && cd \"$(dirname \"$1\")\" && "
      "mount -t tmpfs -o \"$3\" tmpfs /tmp && "
      "printf '%s' \"$xml\" > /tmp/run.xml && "
      "if [ \"$4\" = ro ]; then mount -o remount,ro /tmp; fi && "
      "exec \"./$(basename \"$1\")\" -i /tmp/run.xml";
  const struct {
    const char* name;
    const char* mountOptions;
    const char* readOnly;
    const char* tmpdir;  // null: unset
    const char* command;
  } cases[] = {
      {"read-only /tmp", "size=1m", "ro", nullptr, "sh -c 'echo out; echo err >&amp;2'"},
      {"read-only /tmp, TMPDIR missing", "size=1m", "ro", "/kestrune-missing", "true"},
      {"a 64 KiB /tmp", "size=64k", "rw", nullptr, "seq 1 200000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, std::string("<kestrune><execute><commands><command>") + c.command +
                        "</command></commands></execute></kestrune>");
    const ProgramResult result =
        RunThroughShell(script, {c.mountOptions, c.readOnly}, c.tmpdir, {"/usr/bin/unshare", "-m"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

// The processes whose working directory is `directory`: a command of a run in it that is
// still going.
std::vector<std::string> ProcessesWorkingIn(const std::string& directory) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::error_code error;
    const auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", error);
    if (!error && cwd == directory) found.push_back(entry.path().filename());
  }
  return found;
}

// At every open-file limit the command either runs to its end, or is not started and the run
// says why. Only the standard streams stay open (the shell closes whatever a test driver
// passes on), so a limit leaves three fewer descriptors free; a first command needs ten of
// them (captures, saved streams, the library's pipes and event loop), and without them
// wxExecute used to crash while the command it had started ran on. Each limit runs in a
// directory of its own, the command's working directory, so that a command left running
// shows there.
TEST_F(KestruneTest, AtEveryDescriptorLimitTheCommandRunsWholeOrNotAtAll) {
  const std::string command = "sh -c 'sleep 0.3; echo ran > ran.txt'";
  int first = 4;
#ifdef __SANITIZE_ADDRESS__
  // UBSan checks a pointer through a pipe of its own and takes a failure to make one for a
  // bad pointer: with one descriptor free, which reading the execute file takes, it reports
  // one while the document loads, whatever the program does.
  first = 5;
#endif
  for (int limit = first; limit <= 16; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    const std::string directory = temp / ("limit" + std::to_string(limit));
    const std::string xml = directory + "/run.xml";
    WriteFile(xml, "<kestrune><execute><commands><command>" + command +
                       "</command></commands></execute></kestrune>");
    ProgramRun run;
    run.args = {"-c",
                "for ((fd = 3; fd < 64; ++fd)); do eval \"exec $fd<&-\"; done; "
                "ulimit -n \"$3\" && exec \"$1\" -i \"$2\"",
                "bash",
                ProgramUnderTest("KESTRUNE_BIN"),
                xml,
                std::to_string(limit)};
    run.environment = {{"PATH", "/usr/bin:/bin"}};
    const ProgramResult result = RunProgram("/bin/bash", run);
    EXPECT_EQ(ProcessesWorkingIn(directory), std::vector<std::string>{});
    EXPECT_EQ(result.out, "");
    const int freeDescriptors = limit - 3;
    if (freeDescriptors >= 10) {
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(ReadFile(directory + "/ran.txt"), "ran\n");
      continue;
    }
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(Lines(StripTimeStamps(result.err)),
              Lines("Error: inputfile " + xml + " was executed with errors\n" + Header(command) +
                    "Error: Cannot start the command within the limit of " + std::to_string(limit) +
                    " open files: it needs 10 free descriptors, free now: " +
                    std::to_string(freeDescriptors) + "\n" +
                    "Error: Error executing command: " + command + "\n"));
    EXPECT_FALSE(PathExists(directory + "/ran.txt"));
  }
}

// Runs the execute file with the address space limited to `kilobytes`, the commands too.
ProgramResult RunWithAddressSpace(const std::string& xml, int kilobytes,
                                  const std::string& directory) {
  ProgramRun run;
  run.args = {"-c", "ulimit -v \"$3\" && exec \"$1\" -i \"$2\"",
              "sh", ProgramUnderTest("KESTRUNE_BIN"),
              xml,  std::to_string(kilobytes)};
  run.workingDirectory = directory;
  run.environment = {{"PATH", "/usr/bin:/bin"}};
  return RunProgram("/bin/sh", run);
}

// With 100 MB of address space, what a command writes, the log of a block of long commands,
// or an execute file can outgrow memory: the run then ends as failed and says so, and nothing
// after it runs. The command's partial output is left out.
TEST_F(KestruneTest, OutputTooLargeToHoldEndsTheRunAsFailed) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow memory, "
                  "so it cannot start under a limit, and it reports a failed allocation as a "
                  "fatal error where a plain build throws std::bad_alloc";
#endif
  const int kLimit = 100000;
  const std::string never = "<command>touch never.txt</command>";
  const std::string shortLines = "sh -c 'yes | head -c 33554432'";
  const std::string longLines = "sh -c 'yes $(seq -s x 300) | head -c 67108864'";
  const struct {
    const char* name;
    std::string command;
  } capturing[] = {{"16 million short lines", shortLines}, {"64 MiB of long lines", longLines}};
  for (const auto& c : capturing) {
    SCOPED_TRACE(c.name);
    WriteFile(path, "<kestrune><execute><commands><command>" + c.command + "</command>" + never +
                        "</commands></execute></kestrune>");
    const ProgramResult result = RunWithAddressSpace(path, kLimit, temp.path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Lines(StripTimeStamps(result.err)),
              FailedRun(Header(c.command) + "Error: Cannot hold the output in memory\n" +
                        "Error: Error executing command: " + c.command + "\n"));
    EXPECT_FALSE(PathExists(temp / "never.txt"));
  }

  // Each entry of the block log repeats the headers before it: 30 commands of 100 kB make
  // 186 MB of entries.
  std::string commands;
  for (int i = 0; i < 30; ++i)
    commands +=
        "<command>true " + std::to_string(i) + " " + std::string(100000, 'x') + "</command>";
  WriteFile(path, "<kestrune><execute><commands>" + commands + never +
                      "</commands></execute></kestrune>");
  const ProgramResult logged = RunWithAddressSpace(path, kLimit, temp.path());
  EXPECT_EQ(logged.exitCode, 1);
  const std::vector<std::string> lines = Lines(StripTimeStamps(logged.err));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "Error: inputfile " + path + " was executed with errors");
  EXPECT_EQ(lines[lines.size() - 2], "Error: Cannot hold the output in memory");
  EXPECT_EQ(lines.back().rfind("Error: Error executing command: true ", 0), 0u);
  EXPECT_FALSE(PathExists(temp / "never.txt"));

  // 300,000 commands, a 36 MB file, hold four times that as wide text alone. Each would fail
  // at once if the file were read after all.
  std::string many;
  for (int i = 0; i < 300000; ++i)
    many += "<command>false " + std::string(100, 'y') + "</command>\n";
  WriteFile(path, "<kestrune><execute><commands>" + many + "</commands></execute></kestrune>");
  const ProgramResult read = RunWithAddressSpace(path, kLimit, temp.path());
  EXPECT_EQ(read.exitCode, 1);
  EXPECT_EQ(read.out, "");
  EXPECT_EQ(Lines(StripTimeStamps(read.err)),
            Lines("Error: ReadFromXml : file (" + path + ") is too large to hold in memory.\n" +
                  "Error: inputfile " + path + " was executed with errors\n" +
                  "Error: Error reading file from xml " + path + "\n"));
}

// The console lines cut to their first 100 characters, for a message.
std::string Abbreviated(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line.substr(0, 100) +
            (line.size() > 100 ? "… (" + std::to_string(line.size()) + ")" : "") + "\n";
  return text;
}

// A line of 20 million characters fits in 400 MB as it is captured, but wxLog copies an entry
// three times before it writes it. Whether these copies fit or not, the entry is logged once,
// or replaced by the line that says it cannot be held, and the failing command is named; the
// run's heading comes once, and nothing after the command runs. (A test for room, made by an
// allocation that the optimiser removed, let the copies fail: the heading came twice, and the
// entries after it were lost.)
TEST_F(KestruneTest, EveryEntryIsLoggedOnceUnderAMemoryLimit) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
#endif
  const std::string command = "sh -c 'printf %20000000s | tr \" \" x; exit 3'";
  WriteFile(path, "<kestrune><execute><commands><command>" + command +
                      "</command><command>touch never.txt</command></commands></execute>"
                      "</kestrune>");
  const ProgramResult result = RunWithAddressSpace(path, 400000, temp.path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  const std::string failed = "Error: Error executing command: " + command + "\n";
  const std::vector<std::string> lines = Lines(StripTimeStamps(result.err));
  EXPECT_TRUE(lines == FailedRun(Header(command) + std::string(20000000, 'x') + "\n" + failed) ||
              lines ==
                  FailedRun(Header(command) + "Error: Cannot hold the output in memory\n" + failed))
      << Abbreviated(lines);
  EXPECT_FALSE(PathExists(temp / "never.txt"));
}

// A block log too large to print (a 5 MB setting, logged but not made, as its name holds
// "=") for a command that fails and writes an error line of its own. Wherever the limit lets
// the run go, the command is named: in its entry, by the header that follows the memory line
// in the entry's place, or by the line that says its output was not held; or the run ends
// before the command, with the heading and the memory line only.
TEST_F(KestruneTest, FailingCommandIsNamedWhenItsEntryCannotBePrinted) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
#endif
  const std::string command = "sh -c 'echo out; echo err >&2; exit 3'";
  const std::string value(5000000, 'v');
  WriteFile(path, "<kestrune><execute><environments><environment><variable>A=B</variable><value>" +
                      value + "</value></environment></environments><commands><command>" +
                      "sh -c 'echo out; echo err &gt;&amp;2; exit 3'" +
                      "</command></commands></execute></kestrune>");
  const std::string tail = "out\nError: err\n";
  const std::vector<std::string> printed =
      FailedRun("(override = true : A=B = " + value + "\n" + Header(command) + tail);
  const std::vector<std::string> replaced =
      FailedRun("Error: Cannot hold the output in memory\n " + command + " \n" + tail);
  const std::vector<std::string> notRun = FailedRun("Error: Cannot hold the output in memory\n");
  const std::vector<std::string> notHeld = FailedRun(
      "Error: Cannot hold the output in memory\nError: Error executing command: " + command + "\n");
  // Where each outcome begins depends on the machine's libraries: the limits step through all.
  for (int limit = 100000; limit <= 180000; limit += 2000) {
    SCOPED_TRACE("ulimit -v " + std::to_string(limit));
    const ProgramResult result = RunWithAddressSpace(path, limit, temp.path());
    EXPECT_EQ(result.exitCode, 1);
    const std::vector<std::string> lines = Lines(StripTimeStamps(result.err));
    EXPECT_TRUE(lines == printed || lines == replaced || lines == notRun || lines == notHeld)
        << Abbreviated(lines);
  }
}

// Little-endian UTF-32 with its byte-order mark, of the units as they are.
std::string Utf32Stream(const std::u32string& units) {
  std::string bytes("\xFF\xFE\0\0", 4);
  for (const char32_t unit : units)
    for (int shift = 0; shift < 32; shift += 8) bytes += char((unit >> shift) & 0xFF);
  return bytes;
}

// A UTF-32 stream with a unit beyond U+10FFFF is text that is not valid in its encoding: the
// stream ends there, its lines before it logged, and no assertion of the library shows in
// place of the line (the bytes in the first case are those of
// printf '\xff\xfe\x00\x00\xec\x20\xa7\xfc').
TEST_F(KestruneTest, Utf32StreamEndsAtAUnitBeyondUnicode) {
  const std::string command = "sh -c 'cat bytes; exit 1'";
  const struct {
    const char* name;
    std::u32string units;
    std::string lines;
  } cases[] = {
      {"only the unit", {0xFCA720EC}, ""},
      {"after a line", {'a', '\n', 0xFCA720EC, 'b', '\n', 'c', '\n'}, "a\n"},
      {"just beyond", {'o', 'k', '\n', 0x110000, '\n', 'n', 'o', '\n'}, "ok\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(temp / "bytes", Utf32Stream(c.units));
    const ProgramResult result = RunFile("<kestrune><execute><commands><command>" + command +
                                         "</command></commands></execute></kestrune>");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(
        Lines(StripTimeStamps(result.err)),
        FailedRun(Header(command) + c.lines + "Error: Error executing command: " + command + "\n"));
  }
}

// The library's report of why a program could not be started reaches the console at once,
// before what the run collected; an empty command line starts nothing, so nothing reports.
TEST_F(KestruneTest, CommandsThatCannotBeStarted) {
  const std::string notExecutable = temp / "plain.sh";
  WriteFile(notExecutable, "#!/bin/sh\n");
  const struct {
    std::string command;
    std::string report;
  } cases[] = {
      {"no-such-program-kestrune --version",
       "execvp(no-such-program-kestrune, --version) failed with error 2!\n"},
      {notExecutable, "execvp(" + notExecutable + ") failed with error 13!\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const ProgramResult result = RunFile("<kestrune><execute><commands><command>" + c.command +
                                         "</command></commands></execute></kestrune>");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Lines(StripTimeStamps(result.err)),
              Lines(c.report + "Error: inputfile " + path + " was executed with errors\n" +
                    Header(c.command) + "Error: Error executing command: " + c.command + "\n"));
  }
}

TEST_F(KestruneTest, MissingWorkingDirectoryKeepsTheCurrentOneSilently) {
  const ProgramResult result =
      RunFile("<kestrune><execute><workingDirectory>" + temp / "missing" +
              "</workingDirectory><commands><command>sh -c 'pwd; exit 1'</command></commands>"
              "</execute></kestrune>");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(Lines(StripTimeStamps(result.err)),
            FailedRun(Header("sh -c 'pwd; exit 1'") + temp.path() + "\n" +
                      "Error: Error executing command: sh -c 'pwd; exit 1'\n"));
}

// The working directory is set again before every command, so a relative one resolves
// against the directory that the command before it left: one level deeper each time.
TEST_F(KestruneTest, RelativeWorkingDirectoryResolvesAgainBeforeEachCommand) {
  WriteFile(temp / "sub/sub/.keep", "");
  const std::string last = "sh -c 'pwd; exit 1'";
  const ProgramResult result = RunFile(
      "<kestrune><execute><workingDirectory>sub</workingDirectory><commands>"
      "<command>pwd</command><command>" +
      last + "</command></commands></execute></kestrune>");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Lines(StripTimeStamps(result.err)),
            FailedRun(Header("pwd") + temp / "sub" + "\n" + Header("pwd") + Header(last) +
                      temp / "sub/sub" + "\n" + "Error: Error executing command: " + last + "\n"));
}

// A setting the system cannot make (an empty name, a name holding "=") is described like any
// other and skipped; the settings after it and the commands still run.
TEST_F(KestruneTest, SettingThatCannotBeMadeIsSkipped) {
  const std::string command = "sh -c 'echo \"$KESTRUNE_X\"; env | grep -c \"=skipped$\"; exit 1'";
  const ProgramResult result = RunFile(
      "<kestrune><execute><environments>"
      "<environment><variable></variable><value>skipped</value></environment>"
      "<environment><variable>A=B</variable><value>skipped</value></environment>"
      "<environment override='false'><variable></variable><value>skipped</value></environment>"
      "<environment override='false'><variable>=</variable><value>skipped</value></environment>"
      "<environment><variable>KESTRUNE_X</variable><value>set</value></environment>"
      "</environments><commands><command>" +
      command + "</command></commands></execute></kestrune>");
  const std::string settings =
      "(override = true :  = skipped\n"
      "(override = true : A=B = skipped\n"
      "(override = false :  = skipped\n"
      "(override = false : = = skipped\n"
      "(override = true : KESTRUNE_X = set\n";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Lines(StripTimeStamps(result.err)),
            FailedRun(settings + Header(command) + "set\n0\n" +
                      "Error: Error executing command: " + command + "\n"));
}

TEST_F(KestruneTest, UnreadableExecuteFileRunsNothing) {
  const struct {
    const char* xml;
    std::string readerError;
    std::string parserError;  // the XML library's report of where the document breaks
  } cases[] = {
      {"<vorlandt><execute><commands><command>touch ran.txt</command></commands></execute>"
       "</vorlandt>",
       "the root node is not <kestrune> but <vorlandt>.", ""},
      {"<kestrune>\n<execute><commands><command>touch ran.txt</command></commands>\n"
       "</kestrune>",
       "is not ok.", "Error: XML parsing error: 'mismatched tag' at line 3\n"},
      {"<kestrune><execute><environments><environment><value>1</value></environment>"
       "</environments><commands><command>touch ran.txt</command></commands></execute>"
       "</kestrune>",
       "no <variable> node in environment.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.readerError);
    const ProgramResult result = RunFile(c.xml);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Lines(StripTimeStamps(result.err)),
              Lines(c.parserError + "Error: ReadFromXml : file (" + path + ") " + c.readerError +
                    "\n" + "Error: inputfile " + path + " was executed with errors\n" +
                    "Error: Error reading file from xml " + path + "\n"));
    EXPECT_FALSE(PathExists(temp / "ran.txt"));
  }
}

}  // namespace

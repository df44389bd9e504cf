#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_util.h"
#include "process_watch.h"
#include "run_program.h"
#include "scoped_temp_dir.h"

namespace {

// A text of a few megabytes, so that writing it lasts long enough to be caught in it.
std::string LongText(const std::string& value) {
  std::string text;
  for (int line = 0; line < 200000; ++line) text += "line " + value + " of the long file\n";
  return text;
}

struct stat LinkStatusOf(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

// The text of the file at the path; nothing when the path is a link (which the other user
// swaps in and out meanwhile).
std::string TextUnlessLink(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW);
  if (descriptor < 0) return std::string();
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(descriptor, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
  close(descriptor);
  return text;
}

// Whether the file, open at `descriptor`, begins with `start` yet.
bool BeginsWith(int descriptor, const std::string& start) {
  std::string head(start.size(), '\0');
  return pread(descriptor, &head[0], head.size(), 0) == ssize_t(head.size()) && head == start;
}

class WriteRacesTest : public ::testing::Test {
 protected:
  WriteRacesTest() {
    // Another user has to reach the files below, and /proc shows the path without links.
    chmod(dir.path().c_str(), 0755);
    root = std::filesystem::canonical(dir.path()).string();
    WriteFile(root + "/tok.xml", "<tokens><token name=\"V\">NEW</token></tokens>");
  }

  ProgramResult Run(const std::string& program, const std::vector<std::string>& args,
                    const std::string& directory) {
    ProgramRun run;
    run.args = args;
    run.workingDirectory = directory;
    return RunProgram(program, run);
  }

  // Writes `text` into big.txt with a second name, second.txt, so that a rewrite goes in
  // place, starts the program with `args` and sends it `signalNumber` as soon as the file
  // begins with `start`: in the middle of its write. Gives the run's wait status (stopped,
  // ended by the signal, or ended by itself when it was done first) and its process.
  int SignalInWrite(const std::string& text, const std::string& start,
                    const std::vector<std::string>& args, int signalNumber, pid_t& run) {
    const std::string file = root + "/big.txt";
    std::filesystem::remove(root + "/second.txt");
    WriteFile(file, text);
    std::filesystem::create_hard_link(file, root + "/second.txt");
    const int watched = open(file.c_str(), O_RDONLY);
    run = Start(root, args);
    int status = 0;
    while (waitpid(run, &status, WNOHANG) == 0) {
      if (BeginsWith(watched, start)) {
        kill(run, signalNumber);
        waitpid(run, &status, WUNTRACED);
        break;
      }
    }
    close(watched);
    return status;
  }

  ScopedTempDir dir;
  std::string root;
};

// A way of rewriting the file f of the directory S onto itself; "S" in the arguments stands
// for the directory, and the run's configuration file c.xml has the entry given.
struct SelfWriter {
  const char* name;
  std::vector<std::string> args;
  const char* entry;
};

void PrintTo(const SelfWriter& writer, std::ostream* out) {
  *out << writer.name;
}

const SelfWriter kSelfWriters[] = {
    {"Edit", {"-t", "tok.xml", "-e", "S/f"}, ""},
    {"OutputOntoItsInput", {"-t", "tok.xml", "-i", "S/f", "-o", "S/f"}, ""},
    {"OutputOntoItsInputSpelledOtherwise", {"-t", "tok.xml", "-i", "S/f", "-o", "S/./f"}, ""},
    // Without -d and without paths of its own, an entry writes each file onto itself.
    {"ConfigurationEntryOntoItsSource",
     {"-c", "c.xml", "-s", "S"},
     "<file><source>f</source></file>"},
    {"ConfigurationReplace",
     {"-c", "c.xml", "-s", "S"},
     "<file replace='true'><source>f</source></file>"},
};

class SwappedNameTest : public WriteRacesTest, public ::testing::WithParamInterface<SelfWriter> {};

// Another user swaps their file in a sticky, world-writable directory with a link to a file
// only root may read, again and again, while root rewrites the file. Through a deep path the
// name takes long to resolve, so a second resolution of it would often meet the link. (Where
// the system refuses root a link of another user's in such a directory, the run fails.)
TEST_P(SwappedNameTest, SwappedNameNeverLeadsTheWriteElsewhere) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user";
  std::string deep = "d";
  for (int level = 0; level < 150; ++level) deep += "/d";
  const std::string shared = root + "/" + deep + "/shared";
  std::vector<std::string> args = GetParam().args;
  for (std::string& arg : args) {
    if (StartsWith(arg, "S")) arg = deep + "/shared" + arg.substr(1);
  }
  WriteFile(root + "/c.xml",
            "<vorlandt><parse><tokens><token name='V'>NEW</token></tokens>"
            "<parseFiles><files>" +
                std::string(GetParam().entry) + "</files></parseFiles></parse></vorlandt>");
  std::filesystem::create_directories(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string secret = root + "/secret";
  // No reference in it: rewritten through the link, it keeps its text.
  WriteFile(secret, "root's secret\n");
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  const std::string own = "attacker's %V%\n";
  WriteFile(shared + "/f", own);
  ASSERT_EQ(chown((shared + "/f").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(symlink(secret.c_str(), (shared + "/l").c_str()), 0);
  ASSERT_EQ(lchown((shared + "/l").c_str(), kNobody, kNobody), 0);

  const std::string f = shared + "/f", l = shared + "/l";
  const pid_t attacker = StartAs(kNobody, [&] {
    for (;;) renameat2(AT_FDCWD, f.c_str(), AT_FDCWD, l.c_str(), RENAME_EXCHANGE);
  });
  const std::string program = ProgramUnderTest("VORLANDT_BIN");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  int runs = 0;
  std::string damage;
  while (damage.empty() && runs < 300 && std::chrono::steady_clock::now() < end) {
    ++runs;
    Run(program, args, root);
    const struct stat status = LinkStatusOf(secret);
    if (ReadFile(secret) != "root's secret\n" || status.st_uid != 0 ||
        (status.st_mode & 07777) != 0600) {
      damage = "the root-only file was replaced or written";
    }
    for (const char* name : {"/f", "/l"}) {
      if (TextUnlessLink(shared + name).find("secret") != std::string::npos) {
        damage = "the root-only file's text went into the other user's file";
      }
    }
  }
  Stop(attacker);
  EXPECT_EQ(damage, "") << "in run " << runs;
  EXPECT_EQ(Entries(shared), (std::vector<std::string>{"f", "l"}));
  EXPECT_EQ(Entries(root), (std::vector<std::string>{"c.xml", "d", "secret", "tok.xml"}));
}

INSTANTIATE_TEST_SUITE_P(Writers, SwappedNameTest, ::testing::ValuesIn(kSelfWriters),
                         [](const ::testing::TestParamInfo<SelfWriter>& testCase) {
                           return std::string(testCase.param.name);
                         });

// Names planted where the temporary file's name used to be predictable (the process id and
// a count) change nothing: the file is still replaced by a new one, and nothing is left. One
// `ln` plants them all (each a link named as its target), then the shell becomes the run,
// which keeps its process id.
TEST_F(WriteRacesTest, PlantedNamesDoNotChangeTheRoute) {
  WriteFile(root + "/r", "old %V%\n");
  const ino_t before = LinkStatusOf(root + "/r").st_ino;
  const ProgramResult result =
      Run("/bin/bash",
          {"-c", "ln -s -t . .vorlandt-$$-{0..99} && exec \"$0\" -t tok.xml -e r",
           ProgramUnderTest("VORLANDT_BIN")},
          root);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ReadFile(root + "/r"), "old NEW\n");
  EXPECT_NE(LinkStatusOf(root + "/r").st_ino, before) << "rewritten in place";
  std::vector<std::string> entries = Entries(root);
  EXPECT_EQ(entries.size(), 102u);
  entries.erase(
      std::remove_if(entries.begin(), entries.end(),
                     [](const std::string& name) { return StartsWith(name, ".vorlandt-"); }),
      entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"r", "tok.xml"}));
}

class InPlaceSignalTest : public WriteRacesTest, public ::testing::WithParamInterface<int> {};

// A file with a second hard link is written in place. A stop signal that comes while the
// bytes go in waits until the file is whole, then ends the run as it would have.
TEST_P(InPlaceSignalTest, FileIsWhollyOldOrWhollyNew) {
  const int signalNumber = GetParam();
  const std::string before = LongText("%V%"), after = LongText("NEW");
  const std::string file = root + "/big.txt";
  const std::vector<std::string> args = {"-t", "tok.xml", "-e", "big.txt"};
  // The first bytes of the new text show as soon as the write has begun; the signal follows
  // them at once, long before the rest of the text is in.
  const std::string newStart = after.substr(0, 64);
  const int kTries = 20;
  int status = 0;
  const int caught = FirstCaught(kTries, [&] {
    pid_t child = 0;
    status = SignalInWrite(before, newStart, args, signalNumber, child);
    // A child that was done before the signal came ended by itself: try again.
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  });
  ASSERT_NE(caught, 0) << "in " << kTries
                       << " runs the signal never came before the child was done";
  SCOPED_TRACE("signalled in run " + std::to_string(caught));
  EXPECT_EQ(HowItEnded(status), std::string("signal SIG") + sigabbrev_np(signalNumber));
  const std::string now = ReadFile(file);
  EXPECT_TRUE(now == before || now == after)
      << "torn: " << now.size() << " bytes, new text up to byte "
      << std::mismatch(now.begin(), now.end(), after.begin(), after.end()).first - now.begin();
  EXPECT_EQ(ReadFile(root + "/second.txt"), now);
  EXPECT_EQ(Entries(root), (std::vector<std::string>{"big.txt", "second.txt", "tok.xml"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, InPlaceSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& testCase) {
                           return std::string(sigabbrev_np(testCase.param));
                         });

// Two runs rewrite one hard-linked file at once. The first makes a shorter text that the
// second would change again; it is stopped as soon as its text shows (after its write, before
// it cuts the file to its length), and the second runs meanwhile, to its end or until it waits
// for the first. The file ends with one run's whole text: the first's, or the second's made
// from the old text or from the first's.
TEST_F(WriteRacesTest, TwoRunsOnOneFileLeaveOneRunsWholeText) {
  WriteFile(root + "/first.xml",
            "<tokens><token name=\"V\">%W%</token><token name=\"P\"></token></tokens>");
  WriteFile(root + "/second.xml",
            "<tokens><token name=\"V\">a longer value</token><token name=\"W\">w</token>"
            "<token name=\"P\"></token></tokens>");
  const std::string before = LongText("%V%%P%");
  const std::string firstText = LongText("%W%");
  const std::vector<std::string> whole = {firstText, LongText("a longer value"), LongText("w")};
  const std::string file = root + "/big.txt";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    pid_t first = 0;
    int status = SignalInWrite(before, firstText.substr(0, 64),
                               {"-t", "first.xml", "-e", "big.txt"}, SIGSTOP, first);
    const pid_t second = Start(root, {"-t", "second.xml", "-e", "second.txt"});
    // Bounded, so that a run that waits elsewhere cannot hold the test.
    int secondStatus = 0;
    bool secondDone = false;
    WaitUntil([&] {
      secondDone = waitpid(second, &secondStatus, WNOHANG) == second;
      return secondDone || WaitsForLock(second);
    });
    kill(first, SIGCONT);
    if (WIFSTOPPED(status)) status = Reap(first);
    EXPECT_EQ(HowItEnded(status), "exit code 0");
    if (!secondDone) secondStatus = Reap(second);
    EXPECT_EQ(HowItEnded(secondStatus), "exit code 0");
    const std::string now = ReadFile(file);
    ASSERT_NE(std::find(whole.begin(), whole.end(), now), whole.end())
        << "torn: " << now.size() << " bytes";
  }
}

// An edit of a large hard-linked file is stopped in the middle of its write, and a run whose
// output is its input rewrites the same file meanwhile. That run reads and writes the file
// under the edit's lock: it waits for the edit (then makes its text from the edit's) or gives
// up after its wait with the reason. The file ends with one run's whole text, and every run
// that reported success has its change in it.
TEST_F(WriteRacesTest, EditAndOutputOntoItsInputTakeTurns) {
  WriteFile(root + "/a.xml", "<tokens><token name=\"A\">a</token></tokens>");
  WriteFile(root + "/b.xml", "<tokens><token name=\"B\">b</token></tokens>");
  // About 50 MB, so that the edit's write lasts long enough to be stopped in.
  std::string before, edited, both;
  for (int line = 0; line < 1500000; ++line) {
    before += "line %A% and %B% of the file\n";
    edited += "line a and %B% of the file\n";
    both += "line a and b of the file\n";
  }
  const std::string file = root + "/big.txt";
  int status = 0;
  pid_t edit = 0;
  const int caught = FirstCaught(10, [&] {
    status = SignalInWrite(before, edited.substr(0, 64), {"-t", "a.xml", "-e", "big.txt"}, SIGSTOP,
                           edit);
    return WIFSTOPPED(status);
  });
  ASSERT_NE(caught, 0) << "the edit was never stopped in its write";
  const std::string errors = root + "/output.err";
  const pid_t output =
      Start(root, {"-t", "b.xml", "-i", "big.txt", "-o", "big.txt"}, uid_t(-1), errors);
  int outputStatus = 0;
  bool outputDone = false;
  WaitUntil([&] {
    outputDone = waitpid(output, &outputStatus, WNOHANG) == output;
    return outputDone || WaitsForLock(output);
  });
  kill(edit, SIGCONT);
  EXPECT_EQ(HowItEnded(Reap(edit)), "exit code 0");
  if (!outputDone) outputStatus = Reap(output);
  const std::string now = ReadFile(file);
  if (HowItEnded(outputStatus) == "exit code 0") {
    EXPECT_TRUE(now == both) << "torn or without the output's change: " << now.size() << " bytes";
  } else {
    EXPECT_EQ(HowItEnded(outputStatus), "exit code 1");
    EXPECT_EQ(
        StripTimeStamps(ReadFile(errors)),
        "Error: Vorlandt: File big.txt cannot be written: Resource temporarily unavailable\n");
    EXPECT_TRUE(now == edited) << "torn or without the edit: " << now.size() << " bytes";
  }
  EXPECT_TRUE(ReadFile(root + "/second.txt") == now);
}

// What a run that held the lock before this one did to the file, done here by the test.
struct EarlierRewrite {
  const char* name;
  bool byRename;  // a new file put in the name's place, as the rename route does
};

void PrintTo(const EarlierRewrite& rewrite, std::ostream* out) {
  *out << rewrite.name;
}

class LockWaitTest : public WriteRacesTest, public ::testing::WithParamInterface<EarlierRewrite> {};

// A run that waits for the lock rewrites what the run before it left: a longer text written
// in place (its whole length, not the length it had when the run opened it) or the new file
// renamed into the name's place (not the old one, which no name shows any more).
TEST_P(LockWaitTest, WaitingRunRewritesTheEarlierRunsResult) {
  const std::string file = root + "/f";
  WriteFile(file, "%V% short\n");
  if (!GetParam().byRename) std::filesystem::create_hard_link(file, root + "/second");
  // Not inherited by the run, whose own lock would then wait for itself.
  const int held = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const pid_t run = Start(root, {"-t", "tok.xml", "-e", "f"});
  WaitUntil([&] { return WaitsForLock(run); });
  const std::string earlier = "%V% and a much longer text than the one the run opened\n";
  if (GetParam().byRename) {
    WriteFile(root + "/new", earlier);
    ASSERT_EQ(rename((root + "/new").c_str(), file.c_str()), 0);
  } else {
    WriteFile(file, earlier);  // in place: the same file, opened without a new name
  }
  close(held);
  EXPECT_EQ(HowItEnded(Reap(run)), "exit code 0");
  EXPECT_EQ(ReadFile(file), "NEW and a much longer text than the one the run opened\n");
}

// Anyone who may read a file may hold its lock: a run waits for it a few seconds only, then
// reports the file as not written and leaves it as it was. The upper bound is wide, for a
// busy machine; a run that waited for every name the file had took half a minute.
TEST_F(WriteRacesTest, LockHeldLongerThanARewriteEndsTheRunWithItsReason) {
  const std::string file = root + "/f";
  WriteFile(file, "%V% kept\n");
  const int held = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const auto start = std::chrono::steady_clock::now();
  const ProgramResult result =
      Run(ProgramUnderTest("VORLANDT_BIN"), {"-t", "tok.xml", "-e", "f"}, root);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(held);
  EXPECT_GE(seconds, 4.9);
  EXPECT_LT(seconds, 60);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(StripTimeStamps(result.err),
            "Error: Vorlandt: File f cannot be written: Resource temporarily unavailable\n");
  EXPECT_EQ(ReadFile(file), "%V% kept\n");
}

INSTANTIATE_TEST_SUITE_P(Earlier, LockWaitTest,
                         ::testing::Values(EarlierRewrite{"InPlace", false},
                                           EarlierRewrite{"ByRename", true}),
                         [](const ::testing::TestParamInfo<EarlierRewrite>& testCase) {
                           return std::string(testCase.param.name);
                         });

}  // namespace

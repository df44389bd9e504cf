#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// Another user, who shares directories with root, changes names in them while root writes
// there: root's files never become theirs to write, and root's runs end in their time.

namespace {

class WriteAttacksTest : public ::testing::Test {
 protected:
  WriteAttacksTest() {
    // The other user has to reach the files below.
    chmod(dir.path().c_str(), 0755);
    root = std::filesystem::canonical(dir.path()).string();
    WriteFile(root + "/tok.xml", "<tokens><token name=\"V\">NEW</token></tokens>");
  }

  ProgramResult Run(const std::vector<std::string>& args) {
    ProgramRun run;
    run.args = args;
    run.workingDirectory = root;
    ProgramResult result = RunProgram(ProgramUnderTest("VORLANDT_BIN"), run);
    result.err = StripTimeStamps(result.err);
    return result;
  }

  ScopedTempDir dir;
  std::string root;
};

// How many files of the directory nobody may write.
int WritableByNobody(const std::string& directory) {
  int status = Reap(StartAs(kNobody, [&] {
    int writable = 0;
    for (const std::string& name : Entries(directory))
      writable += access((directory + "/" + name).c_str(), W_OK) == 0;
    _exit(std::min(writable, 100));
  }));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One way of writing new files into share/adir/sub; "N" in the arguments stands for the
// number of the run, and c.xml is made for each run from `configuration`.
struct NewOutputs {
  const char* name;
  std::vector<std::string> args;
  std::string configuration;
};

void PrintTo(const NewOutputs& outputs, std::ostream* out) {
  *out << outputs.name;
}

const NewOutputs kNewOutputs[] = {
    {"Output", {"-t", "tok.xml", "-i", "in.txt", "-o", "share/adir/sub/outN.txt"}, ""},
    {"ConfigurationRewriteAndCopy",
     {"-c", "c.xml", "-s", ".", "-d", "share/adir/sub"},
     "<vorlandt><parse><tokens><token name='V'>NEW</token></tokens><parseFiles><files>"
     "<file><source>in.txt</source><destination>rewriteN.txt</destination></file>"
     "<file copyOnly='true'><source>in.txt</source><destination>copyN.txt</destination></file>"
     "</files></parseFiles></parse></vorlandt>"},
};

class NewOutputDirectoryTest : public WriteAttacksTest,
                               public ::testing::WithParamInterface<NewOutputs> {};

// The other user owns share/adir/sub, whose default access list lets them write every file
// made in it, and swaps it again and again with a link of theirs to a directory of root's.
// Root's new outputs land in one directory or the other, and none in root's that they may
// write: a file made in one directory and named in the other would be.
TEST_P(NewOutputDirectoryTest, NoFileOfRootsBecomesTheOtherUsers) {
  if (geteuid() != 0 || access("/usr/bin/setfacl", X_OK) != 0) {
    GTEST_SKIP() << "needs root, to run the other user, and setfacl";
  }
  const std::string adir = root + "/share/adir", secure = root + "/secure";
  std::filesystem::create_directories(adir + "/sub");
  std::filesystem::create_directory(secure);
  ASSERT_EQ(chmod(secure.c_str(), 0755), 0);
  ASSERT_EQ(chown(adir.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown((adir + "/sub").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(symlink(secure.c_str(), (adir + "/link").c_str()), 0);
  ASSERT_EQ(lchown((adir + "/link").c_str(), kNobody, kNobody), 0);
  ProgramRun acl;
  acl.args = {"-d", "-m", "u:nobody:rwx", adir + "/sub"};
  ASSERT_EQ(RunProgram("/usr/bin/setfacl", acl).exitCode, 0);
  WriteFile(root + "/in.txt", "new %V%\n");

  const std::string sub = adir + "/sub", link = adir + "/link";
  const pid_t other = StartAs(kNobody, [&] {
    for (;;) renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int runs = 0;
  while (runs < 200 && std::chrono::steady_clock::now() < end) {
    const std::string number = std::to_string(runs++);
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) {
      const size_t at = arg.find('N');
      if (at != std::string::npos) arg.replace(at, 1, number);
    }
    std::string configuration = GetParam().configuration;
    for (size_t at = configuration.find("N.txt"); at != std::string::npos;
         at = configuration.find("N.txt", at))
      configuration.replace(at, 1, number);
    if (!configuration.empty()) WriteFile(root + "/c.xml", configuration);
    Run(args);
  }
  Stop(other);
  EXPECT_FALSE(Entries(secure).empty()) << "no output of " << runs << " runs went there";
  EXPECT_EQ(WritableByNobody(secure), 0)
      << "of " << Entries(secure).size() << " files that " << runs << " runs left there";
}

INSTANTIATE_TEST_SUITE_P(Writers, NewOutputDirectoryTest, ::testing::ValuesIn(kNewOutputs),
                         [](const ::testing::TestParamInfo<NewOutputs>& testCase) {
                           return std::string(testCase.param.name);
                         });

// The other user, owning the file in a sticky directory, puts a new file in its place every
// few seconds, locked from before it is there, so that an edit never gets the lock of the
// file its name shows. The edit waits five seconds in all, not five for every new file, and
// reports the file as not written rather than writing one that no name shows.
TEST_F(WriteAttacksTest, EditOfAFileReplacedWhileItWaitsEndsInItsTime) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user";
  const std::string shared = root + "/shared";
  std::filesystem::create_directory(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string file = shared + "/f", fresh = shared + "/fresh";
  const std::string theirs = "the other user's %V%\n";
  const pid_t other = StartAs(kNobody, [&] {
    int held = -1;
    for (int round = 0; round < 60; ++round) {
      const int next = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (next < 0 || write(next, theirs.data(), theirs.size()) != ssize_t(theirs.size()) ||
          flock(next, LOCK_EX) != 0 || rename(fresh.c_str(), file.c_str()) != 0) {
        _exit(1);
      }
      if (held >= 0) close(held);
      held = next;
      sleep(4);
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return HoldsFileLock(other, file); }));
  const auto start = std::chrono::steady_clock::now();
  const ProgramResult result = Run({"-t", "tok.xml", "-e", "shared/f"});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Stop(other);
  EXPECT_LT(seconds, 30);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(result.err ==
                  "Error: Vorlandt: File shared/f cannot be written: Resource temporarily "
                  "unavailable\n" ||
              result.err ==
                  "Error: Vorlandt: File shared/f was replaced while it was being "
                  "rewritten\n")
      << result.err;
  EXPECT_EQ(ReadFile(file), theirs);
  for (const std::string& name : Entries(shared)) EXPECT_FALSE(StartsWith(name, ".vorlandt-"));
}

}  // namespace

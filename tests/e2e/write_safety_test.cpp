#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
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

// The group "nobody" on Debian, and a user that exists only as a number.
const gid_t kNogroup = 65534;
const uid_t kOtherUser = 1234;
const gid_t kOtherGroup = 5678;

const char kTokens[] = "<tokens><token name=\"V\">NEW</token></tokens>";
const char kBefore[] = "old %V%\n";
const char kAfter[] = "old NEW\n";

struct stat StatusOf(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status;
}

class WriteSafetyTest : public ::testing::Test {
 protected:
  WriteSafetyTest() {
    // Another user has to reach the files below.
    chmod(dir.path().c_str(), 0755);
    WriteFile(dir / "tok.xml", kTokens);
  }

  // Runs the program in the test's directory, as nobody when asked, under a file-size
  // limit (bytes) when one is given.
  ProgramResult Run(std::vector<std::string> args, bool asNobody = false, long sizeLimit = 0) {
    args.insert(args.begin(), ProgramUnderTest("VORLANDT_BIN"));
    if (sizeLimit > 0) {
      args.insert(args.begin(), "--fsize=" + std::to_string(sizeLimit));
      args.insert(args.begin(), "/usr/bin/prlimit");
    }
    if (asNobody) {
      args.insert(args.begin(),
                  {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    ProgramRun run;
    run.args.assign(args.begin() + 1, args.end());
    run.workingDirectory = dir.path();
    ProgramResult result = RunProgram(args.front(), run);
    result.err = StripTimeStamps(result.err);
    return result;
  }

  ScopedTempDir dir;
};

// One way of rewriting d/f in place, as a user runs it.
struct Writer {
  const char* what;
  std::vector<std::string> args;
};

const std::vector<Writer> kWriters = {
    {"edit mode", {"-t", "tok.xml", "-e", "d/f"}},
    {"output onto its input", {"-t", "tok.xml", "-i", "d/f", "-o", "d/f"}},
    {"configuration replace", {"-c", "c.xml", "-s", "d"}},
};

// A configuration that rewrites the files matching `source` in place.
std::string ReplaceConfiguration(const std::string& source) {
  return "<vorlandt><parse><tokens><token name='V'>NEW</token></tokens><parseFiles><files>"
         "<file replace='true'><source>" +
         source + "</source></file></files></parseFiles></parse></vorlandt>";
}

// A file d/f as the case has it, and who rewrites it.
struct KeepCase {
  const char* name;  // of the test
  mode_t directoryMode;
  uid_t directoryOwner;
  uid_t fileOwner;
  gid_t fileGroup;
  mode_t fileMode;
  bool hardLink;
  bool asNobody;
  bool rewrittenInPlace;  // else replaced by a new file under the same name
};

const KeepCase kKeepCases[] = {
    {"SetUserIdFileOfItsOwner", 0755, kNobody, kNobody, kNogroup, 04755, false, true, false},
    {"SetGroupIdFileOfItsOwner", 0755, kNobody, kNobody, kNogroup, 02775, false, true, false},
    {"AnotherUsersWritableFile", 0777, 0, kOtherUser, kOtherGroup, 0666, false, true, true},
    {"AnotherUsersFileInAStickyDirectory", 01777, 0, kOtherUser, kOtherGroup, 0666, false, true,
     true},
    {"OwnFileInADirectoryTheUserCannotWrite", 0555, 0, kNobody, kNogroup, 0644, false, true, true},
    {"FileWithASecondHardLink", 0755, 0, 0, 0, 0640, true, false, true},
    {"RootRewritingAnotherUsersSetUserIdFile", 0755, 0, kOtherUser, kOtherGroup, 04751, false,
     false, false},
};

// Test names show the case's name rather than its bytes.
void PrintTo(const KeepCase& keep, std::ostream* out) {
  *out << keep.name;
}

void MakeCaseFiles(const ScopedTempDir& dir, const KeepCase& keep) {
  const std::string directory = dir / "d";
  std::filesystem::remove_all(directory);
  WriteFile(directory + "/f", kBefore);
  ASSERT_EQ(chown((directory + "/f").c_str(), keep.fileOwner, keep.fileGroup), 0);
  // After chown, which clears the set-user-ID and set-group-ID bits.
  ASSERT_EQ(chmod((directory + "/f").c_str(), keep.fileMode), 0);
  if (keep.hardLink) std::filesystem::create_hard_link(directory + "/f", directory + "/g");
  ASSERT_EQ(chown(directory.c_str(), keep.directoryOwner, 0), 0);
  ASSERT_EQ(chmod(directory.c_str(), keep.directoryMode), 0);
}

class RewriteKeepsTheFileTest : public WriteSafetyTest,
                                public ::testing::WithParamInterface<KeepCase> {};

TEST_P(RewriteKeepsTheFileTest, ModeOwnerGroupInodeAndLinksStay) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set owners and to run as nobody";
  const KeepCase& keep = GetParam();
  WriteFile(dir / "c.xml", ReplaceConfiguration("f"));
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.what);
    MakeCaseFiles(dir, keep);
    const struct stat before = StatusOf(dir / "d/f");
    const ProgramResult result = Run(writer.args, keep.asNobody);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "d/f"), kAfter);
    const struct stat after = StatusOf(dir / "d/f");
    EXPECT_EQ(after.st_mode & 07777, keep.fileMode);
    EXPECT_EQ(after.st_uid, keep.fileOwner);
    EXPECT_EQ(after.st_gid, keep.fileGroup);
    EXPECT_EQ(after.st_ino == before.st_ino, keep.rewrittenInPlace);
    const std::vector<std::string> names =
        keep.hardLink ? std::vector<std::string>{"f", "g"} : std::vector<std::string>{"f"};
    if (keep.hardLink) {
      EXPECT_EQ(ReadFile(dir / "d/g"), kAfter);
    }
    EXPECT_EQ(Entries(dir / "d"), names);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RewriteKeepsTheFileTest, ::testing::ValuesIn(kKeepCases),
                         [](const ::testing::TestParamInfo<KeepCase>& testCase) {
                           return std::string(testCase.param.name);
                         });

// How far a rewrite stopped in its tracks has come with its temporary file in the directory.
enum class Stage {
  kOutside,      // none yet, or the new file is already in place
  kUnnamedFile,  // open without a name (O_TMPFILE): even SIGKILL leaves nothing behind
  kNamedFile,    // under a hidden name that the signal handler removes
};

// Read from the directory (a second name) and from the descriptors: once linked in, an O_TMPFILE
// file's descriptor still reads "<directory>/#<inode> (deleted)".
Stage StageOf(pid_t process, const std::string& directory) {
  if (Entries(directory).size() > 1) return Stage::kNamedFile;
  for (const std::string& target : DescriptorTargets(process)) {
    if (StartsWith(target, directory + "/.vorlandt-")) return Stage::kNamedFile;
    if (StartsWith(target, directory + "/#") && EndsWith(target, " (deleted)"))
      return Stage::kUnnamedFile;
  }
  return Stage::kOutside;
}

// Stops the child as soon as its temporary file shows; false when the child ended first
// (and was reaped into status).
bool StopAtTemporaryFile(pid_t child, const std::string& directory, int& status) {
  while (StageOf(child, directory) == Stage::kOutside) {
    if (waitpid(child, &status, WNOHANG) == child) return false;
  }
  kill(child, SIGSTOP);
  return waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status);
}

// One run of the rewrite with the signal sent while the child is stopped inside the write;
// false when the stop missed the window, and the child was let run to its end.
bool SignalInsideTheWrite(const std::string& directory, const std::vector<std::string>& args,
                          int signalNumber, int& status) {
  const pid_t child = Start(directory, args);
  if (!StopAtTemporaryFile(child, directory, status)) return false;
  const Stage stage = StageOf(child, directory);
  // A killed process removes nothing: only its unnamed file goes with it.
  const bool inside =
      signalNumber == SIGKILL ? stage == Stage::kUnnamedFile : stage != Stage::kOutside;
  // Sent before the child goes on, the signal is taken before its next instruction.
  if (inside) kill(child, signalNumber);
  kill(child, SIGCONT);
  waitpid(child, &status, 0);
  return inside;
}

class InterruptedRewriteTest : public WriteSafetyTest, public ::testing::WithParamInterface<int> {};

TEST_P(InterruptedRewriteTest, LeavesTheFileWholeAndNoTemporaryFile) {
  const int signalNumber = GetParam();
  // A few megabytes, so that the write lasts long enough to be caught in it.
  std::string before, after;
  for (int line = 0; line < 160000; ++line) {
    before += "line %V% of the long file\n";
    after += "line NEW of the long file\n";
  }
  // /proc shows the directory without symbolic links.
  const std::string directory = std::filesystem::canonical(dir.path()).string() + "/d";
  const std::string file = directory + "/big.txt";
  const std::vector<std::string> args = {"-t", "../tok.xml", "-e", "big.txt"};
  WriteFile(file, before);
  int status = 0;
  waitpid(Start(directory, args), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(ReadFile(file), after);

  // The child is stopped only once its temporary file shows, and may have passed it by then.
  const int kTries = 20;
  const int caught = FirstCaught(kTries, [&] {
    WriteFile(file, before);
    return SignalInsideTheWrite(directory, args, signalNumber, status);
  });
  ASSERT_NE(caught, 0) << "in " << kTries
                       << " runs the child was never stopped with its temporary file open";
  SCOPED_TRACE("signalled in run " + std::to_string(caught));
  EXPECT_EQ(HowItEnded(status), std::string("signal SIG") + sigabbrev_np(signalNumber));
  // Stopped before its rename, the child never put the new file in place.
  const std::string now = ReadFile(file);
  EXPECT_TRUE(now == before) << (now == after ? "the new file" : "neither file") << " is there";
  EXPECT_EQ(Entries(directory), std::vector<std::string>{"big.txt"});
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRewriteTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& testCase) {
                           return std::string(sigabbrev_np(testCase.param));
                         });

// One way of writing into out/, and what stood there before (nothing when empty).
struct OutputCase {
  const char* what;
  std::vector<std::string> args;  // run in out/
  std::string name;               // of the output
  bool existing;                  // there before, holding "previous"
  bool copied;                    // else rewritten
};

class InterruptedOutputTest : public WriteSafetyTest, public ::testing::WithParamInterface<int> {};

// Stopped with its unnamed (or, for a replacement, hidden) file open and signalled there, a
// run leaves every output as it was (or absent), or whole, and nothing beside it.
TEST_P(InterruptedOutputTest, LeavesTheOutputOldOrAbsent) {
  const int signalNumber = GetParam();
  const std::string root = std::filesystem::canonical(dir.path()).string();
  std::string big;
  for (int line = 0; line < 160000; ++line) big += "line %V% of the long file\n";
  WriteFile(root + "/src/big.txt", big);
  const std::string rewrite =
      "<vorlandt><parse><tokens><token name='V'>NEW</token></tokens><parseFiles><files>"
      "<file><source>big.txt</source></file></files></parseFiles></parse></vorlandt>";
  WriteFile(root + "/rewrite.xml", rewrite);
  std::string copy = rewrite;
  copy.replace(copy.find("<file>"), 6, "<file copyOnly='true'>");
  WriteFile(root + "/copy.xml", copy);
  std::string rewritten = big;
  for (size_t at = rewritten.find("%V%"); at != std::string::npos; at = rewritten.find("%V%", at))
    rewritten.replace(at, 3, "NEW");
  const std::vector<OutputCase> cases = {
      {"new output",
       {"-t", "../tok.xml", "-i", "../src/big.txt", "-o", "new.txt"},
       "new.txt",
       false,
       false},
      {"existing output",
       {"-t", "../tok.xml", "-i", "../src/big.txt", "-o", "old.txt"},
       "old.txt",
       true,
       false},
      {"configuration rewrite",
       {"-c", "../rewrite.xml", "-s", "../src", "-d", "."},
       "big.txt",
       false,
       false},
      {"configuration copy",
       {"-c", "../copy.xml", "-s", "../src", "-d", "."},
       "big.txt",
       true,
       true},
  };
  const std::string out = root + "/out";
  for (const OutputCase& output : cases) {
    SCOPED_TRACE(output.what);
    const std::string path = out + "/" + output.name;
    const int kTries = 20;
    int status = 0;
    const int caught = FirstCaught(kTries, [&] {
      std::filesystem::remove_all(out);
      std::filesystem::create_directory(out);
      if (output.existing) WriteFile(path, "previous\n");
      return SignalInsideTheWrite(out, output.args, signalNumber, status);
    });
    ASSERT_NE(caught, 0) << "in " << kTries
                         << " runs the child was never stopped with its temporary file open";
    SCOPED_TRACE("signalled in run " + std::to_string(caught));
    EXPECT_EQ(HowItEnded(status), std::string("signal SIG") + sigabbrev_np(signalNumber));
    // Stopped in the instant the whole output had its name already (a new output linked in,
    // or a copy whose signal waited for that), the output is the new one, whole. A SIGKILL in
    // the instant a copy's destination was removed finds it absent.
    const std::string absent = "(absent)";
    const std::string now = PathExists(path) ? ReadFile(path) : absent;
    const std::string old = output.existing ? "previous\n" : absent;
    const bool mayBeAbsent = output.copied && signalNumber == SIGKILL;
    EXPECT_TRUE(now == old || now == (output.copied ? big : rewritten) ||
                (mayBeAbsent && now == absent))
        << now.size() << " bytes";
    EXPECT_EQ(Entries(out),
              now == absent ? std::vector<std::string>() : std::vector<std::string>{output.name});
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedOutputTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& testCase) {
                           return std::string(sigabbrev_np(testCase.param));
                         });

TEST_F(WriteSafetyTest, FileSizeLimitFailsTheWriteWithItsReason) {
  std::string big;
  while (big.size() < 64 * 1024) big += "a line %V% that is long enough to grow past the limit\n";
  WriteFile(dir / "big.txt", big);
  const long limit = 16 * 1024;

  const ProgramResult edit = Run({"-t", "tok.xml", "-e", "big.txt"}, false, limit);
  EXPECT_EQ(edit.err, "Error: Vorlandt: File big.txt cannot be written: File too large\n");
  EXPECT_EQ(edit.exitCode, 1);
  EXPECT_EQ(ReadFile(dir / "big.txt"), big);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"big.txt", "tok.xml"}));

  const ProgramResult output =
      Run({"-t", "tok.xml", "-i", "big.txt", "-o", "out.txt"}, false, limit);
  EXPECT_EQ(output.err, "Error: Vorlandt: File out.txt cannot be written: File too large\n");
  EXPECT_EQ(output.exitCode, 1);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"big.txt", "tok.xml"}));

  // In a configuration run the file is reported and the next one is rewritten.
  WriteFile(dir / "src/big.txt", big);
  WriteFile(dir / "src/small.txt", kBefore);
  WriteFile(dir / "c.xml", ReplaceConfiguration("*.txt"));
  const ProgramResult configuration = Run({"-c", "c.xml", "-s", "src"}, false, limit);
  const std::string source = dir / "src/big.txt";
  EXPECT_EQ(configuration.err, "Error: Vorlandt: File " + source +
                                   " cannot be written: File too large\n"
                                   "Error: Vorlandt: ReplaceInFile with " +
                                   source + " failed with errors.\n");
  EXPECT_EQ(configuration.exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "src/big.txt"), big);
  EXPECT_EQ(ReadFile(dir / "src/small.txt"), kAfter);
  EXPECT_EQ(Entries(dir / "src"), (std::vector<std::string>{"big.txt", "small.txt"}));
}

// Rewrites and copies into new and existing outputs, each failing part-way: every output
// keeps its old content or stays absent, and nothing else shows.
std::string OutputConfiguration() {
  return "<vorlandt><parse><tokens><token name='V'>NEW</token></tokens><parseFiles>"
         "<files destinationPath='new'><file><source>big.txt</source></file></files>"
         "<files destinationPath='old'><file><source>big.txt</source></file>"
         "<file copyOnly='true'><source>big.txt</source><destination>copy.txt</destination>"
         "</file></files></parseFiles></parse></vorlandt>";
}

TEST_F(WriteSafetyTest, OutputsOverTheFileSizeLimitStayOldOrAbsent) {
  std::string big;
  while (big.size() < 64 * 1024) big += "a line %V% that is long enough to grow past the limit\n";
  WriteFile(dir / "src/big.txt", big);
  WriteFile(dir / "old.txt", "previous\n");
  const long limit = 16 * 1024;
  for (const char* output : {"new.txt", "old.txt"}) {
    SCOPED_TRACE(output);
    const ProgramResult result =
        Run({"-t", "tok.xml", "-i", "src/big.txt", "-o", output}, false, limit);
    EXPECT_EQ(result.err, "Error: Vorlandt: File " + std::string(output) +
                              " cannot be written: File too large\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"old.txt", "src", "tok.xml"}));
    EXPECT_TRUE(ReadFile(dir / "old.txt") == "previous\n");
  }

  WriteFile(dir / "c.xml", OutputConfiguration());
  WriteFile(dir / "out/old/big.txt", "previous\n");
  WriteFile(dir / "out/old/copy.txt", "previous copy\n");
  const ProgramResult configuration = Run({"-c", "c.xml", "-s", "src", "-d", "out"}, false, limit);
  const std::string source = dir / "src/big.txt";
  const std::string out = dir / "out";
  EXPECT_EQ(configuration.err, "Error: Vorlandt: File " + out +
                                   "/new/big.txt cannot be written: File too large\n"
                                   "Error: Vorlandt: ReplaceFromToFile with " +
                                   source + "," + out +
                                   "/new/big.txt failed with errors.\n"
                                   "Error: Vorlandt: File " +
                                   out +
                                   "/old/big.txt cannot be written: File too large\n"
                                   "Error: Vorlandt: ReplaceFromToFile with " +
                                   source + "," + out +
                                   "/old/big.txt failed with errors.\n"
                                   "Error: Vorlandt: Could not copy file from " +
                                   source + " to " + out +
                                   "/old/copy.txt. File too large\n"
                                   "Error: Vorlandt: Copy failed, file from " +
                                   source + " to " + out + "/old/copy.txt.\n");
  EXPECT_EQ(configuration.exitCode, 0);
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"new", "old"}));
  EXPECT_EQ(Entries(out + "/new"), std::vector<std::string>());
  EXPECT_EQ(Entries(out + "/old"), (std::vector<std::string>{"big.txt", "copy.txt"}));
  EXPECT_TRUE(ReadFile(out + "/old/big.txt") == "previous\n");
  EXPECT_TRUE(ReadFile(out + "/old/copy.txt") == "previous copy\n");
}

// A full file system (a small one of its own, in a mount namespace of the test's own): a new
// output stays absent, an existing one and a copied-over destination keep their content.
TEST_F(WriteSafetyTest, OutputsOnAFullFileSystemStayOldOrAbsent) {
  if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0) {
    GTEST_SKIP() << "needs root and unshare to mount a file system of its own";
  }
  // 128 KiB: room for the inputs, not for a 240 KB output or a second 60 KB file.
  const std::string script =
      "set -e; mount -t tmpfs -o size=128k tmpfs \"$2\"; cd \"$2\"; "
      "printf '<tokens><token name=\"V\">%4000s</token></tokens>' x > tok.xml; "
      "for n in $(seq 60); do echo '%V%'; done > in.txt; "
      "head -c 61440 /dev/zero > big.bin; echo previous > old.txt; echo previous > copy.bin; "
      "echo \"<vorlandt><parse><parseFiles><files><file copyOnly='true'><source>big.bin"
      "</source><destination>copy.bin</destination></file></files></parseFiles></parse>"
      "</vorlandt>\" > c.xml; set +e; "
      "\"$1\" -t tok.xml -i in.txt -o new.txt > /dev/null; echo \"exit $?\"; "
      "\"$1\" -t tok.xml -i in.txt -o old.txt > /dev/null; echo \"exit $?\"; "
      "\"$1\" -c c.xml -s . > /dev/null; echo \"exit $?\"; "
      "ls -A; cat old.txt copy.bin";
  std::filesystem::create_directory(dir / "small");
  ProgramRun run;
  run.args = {"-m",         "/bin/bash", "-c", script, "bash", ProgramUnderTest("VORLANDT_BIN"),
              dir / "small"};
  const ProgramResult result = RunProgram("/usr/bin/unshare", run);
  const std::string copy =
      "file from " + dir / "small" + "/big.bin to " + dir / "small" + "/copy.bin.";
  EXPECT_EQ(StripTimeStamps(result.err),
            "Error: Vorlandt: File new.txt cannot be written: No space left on device\n"
            "Error: Vorlandt: File old.txt cannot be written: No space left on device\n"
            "Error: Vorlandt: Could not copy " +
                copy +
                " No space left on device\n"
                "Error: Vorlandt: Copy failed, " +
                copy + "\n");
  EXPECT_EQ(result.out,
            "exit 1\nexit 1\nexit 0\nbig.bin\nc.xml\ncopy.bin\nin.txt\nold.txt\ntok.xml\n"
            "previous\nprevious\n");
}

// A socket file bound at the path; the descriptor is closed, the name stays.
void MakeSocketFile(const std::string& path) {
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  EXPECT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(listening);
}

TEST_F(WriteSafetyTest, WildcardPassesOverFifosSocketsAndDevices) {
  WriteFile(dir / "src/a.txt", kBefore);
  ASSERT_EQ(mkfifo((dir / "src/pipe").c_str(), 0644), 0);
  MakeSocketFile(dir / "src/socket");
  std::filesystem::create_symlink("pipe", dir / "src/link-to-pipe");
  std::filesystem::create_symlink("a.txt", dir / "src/link-to-a.txt");
  std::filesystem::create_symlink("/dev/null", dir / "src/device");
  for (const char* copyOnly : {"false", "true"}) {
    SCOPED_TRACE(std::string("copyOnly=") + copyOnly);
    std::filesystem::remove_all(dir / "out");
    WriteFile(dir / "c.xml",
              std::string("<vorlandt><parse><tokens><token name='V'>NEW</token></tokens>"
                          "<parseFiles><files><file copyOnly='") +
                  copyOnly + "'><source>*</source></file></files></parseFiles></parse></vorlandt>");
    const ProgramResult result = Run({"-c", "c.xml", "-s", "src", "-d", "out"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Entries(dir / "out"), (std::vector<std::string>{"a.txt", "link-to-a.txt"}));
    const std::string expected = std::string(copyOnly) == "true" ? kBefore : kAfter;
    EXPECT_EQ(ReadFile(dir / "out/a.txt"), expected);
  }
}

// A file the user may not read is reported with the system's reason before the tool's own
// line, for an edit and for an input alike, and is left as it was.
TEST_F(WriteSafetyTest, UnreadableFileSaysWhy) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  WriteFile(dir / "in", kBefore);
  chmod((dir / "in").c_str(), 0);
  const std::vector<std::string> runs[] = {{"-t", "tok.xml", "-e", "in"},
                                           {"-t", "tok.xml", "-i", "in", "-o", "out"}};
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[3]);
    const ProgramResult result = Run(args, true);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "Error: can't open file 'in' (error 13: Permission denied)\n"
              "Error: Vorlandt: File in does not exist\n");
  }
  EXPECT_EQ(ReadFile(dir / "in"), kBefore);
  EXPECT_FALSE(PathExists(dir / "out"));
}

}  // namespace

/*
 * Runs the tool under test against an exFAT file system, mounted through FUSE on a loop device
 * backed by an image inside the test's temporary directory. ExfatTest's SetUp builds the image,
 * attaches it, mounts it at mnt/ and writes the token and input files beside it; TearDown undoes
 * only the steps SetUp completed. Each parameterized case makes one write into mnt/, and checks
 * the printed lines, the written text and that nothing else is left there. A separate test runs
 * one configuration twice over the same destination tree.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_util.h"
#include "process_watch.h"
#include "run_program.h"
#include "scoped_temp_dir.h"
#include "vorlandt_output.h"

// Writes on a file system without hard links and without unnamed files: exFAT, through FUSE
// on a loop device of the test's own image.

namespace {

// The lines every run with -t tok.xml prints first; each case's expected output is appended to
// them.
const char kLoadedTokens[] =
    "Vorlandt: Opened token file tok.xml\n"
    "Vorlandt: 1 tokens found, 1 tokens have been added, 0 tokens replaced\n";

// Stripping time stamps from stderr lets error text be compared exactly; setup tools and the tool
// under test both go through here.
ProgramResult RunTool(const std::string& program, const std::vector<std::string>& args,
                      const std::string& directory) {
  ProgramRun run;
  run.args = args;
  run.workingDirectory = directory;
  ProgramResult result = RunProgram(program, run);
  result.err = StripTimeStamps(result.err);
  return result;
}

// The test's directory with an exFAT file system mounted at mnt/, unmounted and its loop
// device detached again whatever the test did.
class ExfatTest : public ::testing::Test {
 protected:
  // A missing device, tool or free loop device skips the test rather than failing it.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
    for (const char* needed : {"/dev/fuse", "/dev/loop-control", "/usr/sbin/losetup",
                               "/usr/sbin/mkfs.exfat", "/usr/sbin/mount.exfat-fuse"}) {
      if (access(needed, F_OK) != 0) GTEST_SKIP() << "no " << needed << " here";
    }
    const std::string image = dir / "exfat.img";
    std::filesystem::create_directory(mnt);
    WriteFile(image, "");
    // 16 << 20 is 16 MiB, grown from an empty file.
    std::filesystem::resize_file(image, 16 << 20);
    if (RunTool("/usr/sbin/mkfs.exfat", {image}, dir.path()).exitCode != 0) {
      GTEST_SKIP() << "mkfs.exfat cannot make an image";
    }
    const ProgramResult loop = RunTool("/usr/sbin/losetup", {"-f", "--show", image}, dir.path());
    if (loop.exitCode != 0) GTEST_SKIP() << "no free loop device: " << loop.err;
    // losetup --show prints the device name and a newline; only the name is kept.
    device = loop.out.substr(0, loop.out.find('\n'));
    const ProgramResult mount = RunTool("/usr/sbin/mount.exfat-fuse", {device, mnt}, dir.path());
    if (mount.exitCode != 0) GTEST_SKIP() << "exFAT does not mount: " << mount.err;
    // Set only after a successful mount, so that TearDown never unmounts what was not mounted.
    mounted = true;
    // The inputs sit beside mnt/, not in it, so mnt/ holds only what a run writes.
    WriteFile(dir / "tok.xml", "<tokens><token name=\"V\">NEW</token></tokens>");
    WriteFile(dir / "in.txt", "new %V%\n");
  }

  void TearDown() override {
    if (mounted) {
      // Unmounting comes first, since a mounted loop device cannot be detached.
      EXPECT_EQ(RunTool("/usr/bin/umount", {mnt}, dir.path()).err, "");
    }
    if (!device.empty()) {
      EXPECT_EQ(RunTool("/usr/sbin/losetup", {"-d", device}, dir.path()).err, "");
    }
  }

  ProgramResult Run(const std::vector<std::string>& args) {
    return RunTool(ProgramUnderTest("VORLANDT_BIN"), args, dir.path());
  }

  ScopedTempDir dir;
  // Members are initialized in declaration order, so dir exists before mnt is derived from its
  // path.
  const std::string mnt = dir / "mnt";
  std::string device;
  bool mounted = false;
};

// One write into mnt/: what stood there before (nothing when `before` is empty), what the
// run prints and leaves.
struct ExfatCase {
  const char* name;
  std::vector<std::string> args;
  std::string file;  // below mnt/
  // Empty means the file does not exist before the run.
  std::string before;
  // Seconds are masked to "(S.SSSs)" before the comparison.
  std::string out;  // after the token file's lines
  std::string after;
};

void PrintTo(const ExfatCase& exfat, std::ostream* out) {
  *out << exfat.name;
}

const ExfatCase kExfatCases[] = {
    {"NewOutput",
     {"-t", "tok.xml", "-i", "in.txt", "-o", "mnt/new.txt"},
     "new.txt",
     "",
     "(S.SSSs) parsed in.txt --> mnt/new.txt\n",
     "new NEW\n"},
    {"NewOutputInAMissingDirectory",
     {"-t", "tok.xml", "-i", "in.txt", "-o", "mnt/nd/new.txt"},
     "nd/new.txt",
     "",
     "Vorlandt: Created output directory mnt/nd\n(S.SSSs) parsed in.txt --> mnt/nd/new.txt\n",
     "new NEW\n"},
    {"ExistingOutput",
     {"-t", "tok.xml", "-i", "in.txt", "-o", "mnt/old.txt"},
     "old.txt",
     "previous\n",
     "(S.SSSs) parsed in.txt --> mnt/old.txt\n",
     "new NEW\n"},
    {"Edit",
     {"-t", "tok.xml", "-e", "mnt/e.txt"},
     "e.txt",
     "old %V%\n",
     "(S.SSSs)parsed (replaced) file mnt/e.txt.\n",
     "old NEW\n"},
};

class ExfatWriteTest : public ExfatTest, public ::testing::WithParamInterface<ExfatCase> {};

TEST_P(ExfatWriteTest, FileIsWrittenAndNothingElseIsLeft) {
  const ExfatCase& exfat = GetParam();
  if (!exfat.before.empty()) WriteFile(mnt + "/" + exfat.file, exfat.before);
  const ProgramResult result = Run(exfat.args);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(MaskSeconds(result.out), kLoadedTokens + exfat.out);
  EXPECT_EQ(ReadFile(mnt + "/" + exfat.file), exfat.after);
  // The path's first component: "nd/new.txt" gives "nd", and "new.txt", which has no '/', gives
  // itself because find returns npos.
  const std::string top = exfat.file.substr(0, exfat.file.find('/'));
  // A temporary file left behind by the write would show up here as an extra entry.
  EXPECT_EQ(Entries(mnt), std::vector<std::string>{top});
  if (top != exfat.file) {
    // Only "nd/new.txt" is nested, so the created directory must hold that file alone.
    EXPECT_EQ(Entries(mnt + "/" + top), std::vector<std::string>{"new.txt"});
  }
}

INSTANTIATE_TEST_SUITE_P(Writes, ExfatWriteTest, ::testing::ValuesIn(kExfatCases),
                         [](const ::testing::TestParamInfo<ExfatCase>& testCase) {
                           return std::string(testCase.param.name);
                         });

// A configuration rewrites one file and copies another into a tree there, first as new
// destinations, then over existing ones.
TEST_F(ExfatTest, ConfigurationWritesNewAndExistingDestinations) {
  WriteFile(dir / "copy.txt", "copied %V%\n");
  WriteFile(dir / "c.xml",
            "<vorlandt><parse><tokens><token name='V'>NEW</token></tokens><parseFiles><files>"
            "<file><source>in.txt</source></file>"
            "<file copyOnly='true'><source>copy.txt</source></file>"
            "</files></parseFiles></parse></vorlandt>");
  // The second round finds the destinations from the first round, overwritten with other text, and
  // must write over them.
  for (const char* round : {"new", "existing"}) {
    SCOPED_TRACE(round);
    const ProgramResult result = Run({"-c", "c.xml", "-s", ".", "-d", "mnt/tree"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
    // With a configuration, only the token count is printed, with no per-file lines.
    EXPECT_EQ(result.out,
              "Vorlandt: 1 tokens found, 1 tokens have been added, 0 tokens replaced\n");
    EXPECT_EQ(Entries(mnt), std::vector<std::string>{"tree"});
    EXPECT_EQ(Entries(mnt + "/tree"), (std::vector<std::string>{"copy.txt", "in.txt"}));
    EXPECT_EQ(ReadFile(mnt + "/tree/in.txt"), "new NEW\n");
    // The copyOnly entry keeps %V% as it is, while the other entry replaces it.
    EXPECT_EQ(ReadFile(mnt + "/tree/copy.txt"), "copied %V%\n");
    // The next round finds other texts there, and writes over them.
    WriteFile(mnt + "/tree/in.txt", "previous\n");
    WriteFile(mnt + "/tree/copy.txt", "previous\n");
  }
}

}  // namespace

/*
 * Runs vorlandt on tokens whose values refer to other tokens, so that replacement would grow a
 * page beyond the program's limit of 1073741824 bytes (2^30). A single-file run must fail with
 * exit code 1 and write nothing. A configuration run must report the file, skip it, and go on to
 * the next one with exit code 0.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_util.h"
#include "run_program.h"
#include "scoped_temp_dir.h"
#include "vorlandt_output.h"

namespace {

// T0 = %T1%%T1%, ... T39 = %T40%%T40%, T40 = x: "%T0%" would become 2^40 bytes.
std::string DoublingTokenFile() {
  // Token Ti holds two references to T(i+1), so each level doubles the text: T39 gives "xx", and
  // T0 would give 2^40 copies of x.
  std::string file = "<tokens>\n";
  for (int i = 0; i < 40; ++i) {
    const std::string next = "%T" + std::to_string(i + 1) + "%";
    file += "  <token name=\"T" + std::to_string(i) + "\">" + next + next + "</token>\n";
  }
  return file + "  <token name=\"T40\">x</token>\n</tokens>\n";
}

class ExpansionBoundTest : public ::testing::Test {
 protected:
  ProgramResult Run(const std::vector<std::string>& args) {
    ProgramRun run;
    run.args = args;
    run.workingDirectory = temp.path();
    ProgramResult result = RunProgram(ProgramUnderTest("VORLANDT_BIN"), run);
    // The scratch path becomes "T", and MaskSeconds hides timings, so the expected messages do not
    // depend on the run.
    result.out = MaskSeconds(ReplaceAll(result.out, temp.path(), "T"));
    result.err = MaskSeconds(ReplaceAll(StripTimeStamps(result.err), temp.path(), "T"));
    return result;
  }

  ScopedTempDir temp;
};

TEST_F(ExpansionBoundTest, SingleFileRunStopsAtTheBoundAndWritesNothing) {
  // Eight references per value reach 8^9 copies of the value at the default limit of 10.
  WriteFile(temp / "tokens.xml",
            "<tokens><token name=\"E\">%E%%E%%E%%E%%E%%E%%E%%E%</token></tokens>\n");
  // The 24-byte value copied 8^9 times would come to about 3.2 GB, well past the 2^30-byte bound.
  WriteFile(temp / "page.txt", "%E%\n");
  const ProgramResult result = Run({"-t", "tokens.xml", "-i", "page.txt", "-o", "out/page.txt"});
  EXPECT_EQ(result.err,
            "Error: Vorlandt: The text of file page.txt grows beyond 1073741824 bytes while its "
            "tokens are replaced\n");
  EXPECT_EQ(result.exitCode, 1);
  // The output directory is never created, so a failed run leaves no partial file behind.
  EXPECT_FALSE(PathExists(temp / "out"));
  EXPECT_EQ(ReadFile(temp / "page.txt"), "%E%\n");
}

TEST_F(ExpansionBoundTest, ConfigurationRunReportsTheFileAndGoesOn) {
  WriteFile(temp / "src/tokens.xml", DoublingTokenFile());
  WriteFile(temp / "src/pages/a.txt", "%T0%\n");
  WriteFile(temp / "src/pages/b.txt", "b %T39%\n");
  // recursion="256" lets replacement go all 40 levels, so the byte bound, not the depth limit, is
  // what stops a.txt.
  WriteFile(temp / "src/build.xml",
            "<vorlandt><parse recursion=\"256\"><tokenFiles><tokenFile>tokens.xml</tokenFile>"
            "</tokenFiles><parseFiles><files sourcePath=\"pages\"><file><source>*.txt</source>"
            "</file></files></parseFiles></parse></vorlandt>\n");
  const ProgramResult result = Run({"-c", "src/build.xml", "-d", "out"});
  EXPECT_EQ(result.err,
            "Error: Vorlandt: The text of file T/src/pages/a.txt grows beyond 1073741824 bytes "
            "while its tokens are replaced\n"
            "Error: Vorlandt: ReplaceFromToFile with T/src/pages/a.txt,T/out/a.txt failed with "
            "errors.\n");
  EXPECT_EQ(result.exitCode, 0);
  // a.txt is skipped, while b.txt, which needs only one doubling, is written as "b xx".
  EXPECT_FALSE(PathExists(temp / "out/a.txt"));
  EXPECT_EQ(ReadFile(temp / "out/b.txt"), "b xx\n");
}

}  // namespace

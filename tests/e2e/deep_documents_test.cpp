#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "deep_nesting.h"
#include "file_util.h"
#include "run_program.h"
#include "scoped_temp_dir.h"
#include "vorlandt_output.h"

namespace {

// A token, configuration or execute file nested a million levels deep is read like any
// other, and one that breaks off down there is refused like any other broken file.
class DeepDocumentsTest : public ::testing::Test {
 protected:
  ProgramResult Run(const char* program, const std::vector<std::string>& args) {
    ProgramRun run;
    run.args = args;
    run.workingDirectory = temp.path();
    run.environment = {{"PATH", "/usr/bin:/bin"}};
    ProgramResult result = RunProgram(ProgramUnderTest(program), run);
    result.out = ReplaceAll(MaskSeconds(result.out), temp.path(), "T");
    result.err = ReplaceAll(StripTimeStamps(result.err), temp.path(), "T");
    return result;
  }

  void Write(const std::string& relative, const std::string& bytes) {
    WriteFile(temp / relative, bytes);
  }
  std::string Read(const std::string& relative) { return ReadFile(temp / relative); }

  const std::string deep = NestedElements(kDeepNesting);
  const std::string broken = Repeated("<a>", kDeepNesting);
  ScopedTempDir temp;
};

TEST_F(DeepDocumentsTest, TokenFile) {
  Write("deep.xml", "<tokens><token name=\"V\">deep</token>" + deep + "</tokens>");
  Write("broken.xml", "<tokens><token name=\"V\">broken</token>" + broken);
  Write("page.txt", "value %V%\n");

  const ProgramResult read = Run("VORLANDT_BIN", {"-t", "deep.xml", "-e", "page.txt"});
  EXPECT_EQ(read.exitCode, 0);
  EXPECT_EQ(read.out,
            "Vorlandt: Opened token file deep.xml\n"
            "Vorlandt: 1 tokens found, 1 tokens have been added, 0 tokens replaced\n"
            "(S.SSSs)parsed (replaced) file page.txt.\n");
  EXPECT_EQ(read.err, "");
  EXPECT_EQ(Read("page.txt"), "value deep\n");

  const ProgramResult refused = Run("VORLANDT_BIN", {"-t", "broken.xml", "-e", "page.txt"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "Error: XML parsing error: 'no element found' at line 1\n"
            "Error: Vorlandt: LoadTokensFromFile : tokenfile (broken.xml) is not ok.\n");
  EXPECT_EQ(Read("page.txt"), "value deep\n");
}

TEST_F(DeepDocumentsTest, ConfigurationFileAndItsTokenFiles) {
  Write("page.txt", "value %V%\n");
  Write("deep.xml",
        "<vorlandt><parse><tokens><token name=\"V\">deep</token></tokens><parseFiles><files>"
        "<file><source>page.txt</source></file></files></parseFiles></parse>" +
            deep + "</vorlandt>");
  Write("broken.xml", "<vorlandt>" + broken);
  Write("tokens-broken.xml", "<tokens>" + broken);
  Write("tokens.xml", "<tokens><token name=\"V\">from a token file</token></tokens>");
  Write("sections.xml",
        "<vorlandt><parse><tokenFiles><tokenFile>tokens-broken.xml</tokenFile>"
        "<tokenFile>tokens.xml</tokenFile></tokenFiles><parseFiles><files>"
        "<file><source>page.txt</source><destination>second.txt</destination></file>"
        "</files></parseFiles></parse></vorlandt>");

  const ProgramResult read = Run("VORLANDT_BIN", {"-c", "deep.xml", "-d", "out"});
  EXPECT_EQ(read.exitCode, 0);
  EXPECT_EQ(read.out, "Vorlandt: 1 tokens found, 1 tokens have been added, 0 tokens replaced\n");
  EXPECT_EQ(read.err, "");
  EXPECT_EQ(Read("out/page.txt"), "value deep\n");

  const ProgramResult refused = Run("VORLANDT_BIN", {"-c", "broken.xml", "-d", "out"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "Error: XML parsing error: 'no element found' at line 1\n"
            "Error: Vorlandt: ParseTokenConfiguration : Vorlandt configuration file "
            "(broken.xml) is not ok.\n"
            "Error: Error(s) occurred when parsing the configuration file :broken.xml\n");

  const ProgramResult goesOn = Run("VORLANDT_BIN", {"-c", "sections.xml", "-d", "out"});
  EXPECT_EQ(goesOn.exitCode, 0);
  EXPECT_EQ(goesOn.out,
            "Vorlandt: Opened token file T/tokens.xml\n"
            "Vorlandt: 1 tokens found, 1 tokens have been added, 0 tokens replaced\n");
  EXPECT_EQ(goesOn.err,
            "Error: XML parsing error: 'no element found' at line 1\n"
            "Error: Vorlandt: LoadTokensFromFile : tokenfile (T/tokens-broken.xml) is not ok.\n");
  EXPECT_EQ(Read("out/second.txt"), "value from a token file\n");
}

TEST_F(DeepDocumentsTest, ExecuteFile) {
  Write("deep.xml",
        "<kestrune><execute><commands><command>touch ran.txt</command></commands></execute>" +
            deep + "</kestrune>");
  Write("broken.xml", "<kestrune>" + broken + "</kestrune>");

  const ProgramResult read = Run("KESTRUNE_BIN", {"-i", "deep.xml"});
  EXPECT_EQ(read.exitCode, 0);
  EXPECT_EQ(read.out, "");
  EXPECT_EQ(read.err, "");
  EXPECT_TRUE(PathExists(temp / "ran.txt"));

  const ProgramResult refused = Run("KESTRUNE_BIN", {"-i", "broken.xml"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "Error: XML parsing error: 'mismatched tag' at line 1\n"
            "Error: ReadFromXml : file (broken.xml) is not ok.\n"
            "Error: inputfile broken.xml was executed with errors\n"
            "Error: Error reading file from xml broken.xml\n");
}

}  // namespace

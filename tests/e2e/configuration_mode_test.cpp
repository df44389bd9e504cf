/*
 * End-to-end tests that run the program named by VORLANDT_BIN in configuration mode inside a fresh
 * temporary directory. Each test writes its configuration and source files, runs the program
 * through the fixture's Run, and compares standard output, standard error, the exit code and the
 * files left on disk. Run rewrites both streams so that expected text can name the temporary
 * directory as "T" and hold timings as "S.SSS". The tests cover a whole project, a section that
 * stops the run, per-file failures that do not, directory creation order, in-place output, names
 * holding tokens, and the bound on token expansion.
 */
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_util.h"
#include "run_program.h"
#include "scoped_temp_dir.h"
#include "vorlandt_output.h"

namespace {

// Ends every line with a newline, so {"a", "b"} gives "a\nb\n" and an empty list gives "", which
// is how the captured streams are compared.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A project as a user keeps it: the configuration and a shared token file at the top, the
// sources below src/.
void WriteProject(const ScopedTempDir& temp) {
  WriteFile(temp / "proj/tokens/common.xml",
            "<tokens>\n  <token name=\"NAME\">World</token>\n"
            "  <token name=\"FEATURE\">1</token>\n</tokens>\n");
  // build.xml names this file without a directory, and the expected output opens
  // T/proj/src/site.xml, so the name is resolved against the source directory.
  WriteFile(temp / "proj/src/site.xml",
            "<tokens><token name=\"SITE\">example.org</token></tokens>");
  // FEATURE is 1, so only the %IF% branch survives. VERSION is defined only in the second parse
  // section, whose replace pass over www/index.html fills it in to give "version 2".
  WriteFile(temp / "proj/src/pages/index.html",
            "Hello %NAME% at %SITE%\n%IF%%FEATURE%\nfeature on\n%ELSE%\nfeature off\n%ENDIF%\n"
            "version %VERSION%\n");
  WriteFile(temp / "proj/src/pages/about.html", "%TITLE%: %FILE_NAME%\n");
  // Matches *.html, yet ExpectProjectOutputTree requires that it is not written and kProjectRun
  // lists no line for it.
  WriteFile(temp / "proj/src/pages/.hidden.html", "not listed\n");
  // A copyOnly file, so its %NAME% must reach the output unchanged, byte for byte.
  WriteFile(temp / "proj/src/assets/logo.png", "\x89PNG\r\n%NAME%");
  // Its group's condition is false, which gives the "skipped file" line and no out/drafts
  // directory.
  WriteFile(temp / "proj/src/drafts/d.html", "draft\n");
  // recursion="5" differs from the set value of 10, which gives the "Changed recursion" line. The
  // second section reads back the first section's output through %VORLANDT_DESTINATION_DIR%.
  WriteFile(temp / "proj/build.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<vorlandt>\n"
            "  <parse recursion=\"5\">\n"
            "    <tokenFiles>\n"
            "      <tokenFile>%VORLANDT_CONFIG_DIR%tokens/*.xml</tokenFile>\n"
            "      <tokenFile>site.xml</tokenFile>\n"
            "    </tokenFiles>\n"
            "    <tokens><token name=\"TITLE\">Home</token></tokens>\n"
            "    <parseFiles>\n"
            "      <files sourcePath=\"pages\" destinationPath=\"www\">\n"
            "        <file><source>*.html</source></file>\n"
            "      </files>\n"
            "      <files>\n"
            "        <file copyOnly=\"true\"><source>assets/*</source></file>\n"
            "        <file><condition>false</condition><source>drafts/*.html</source></file>\n"
            "      </files>\n"
            "    </parseFiles>\n"
            "  </parse>\n"
            "  <parse>\n"
            "    <tokens><token name=\"VERSION\">2</token></tokens>\n"
            "    <parseFiles>\n"
            "      <files>\n"
            "        <file replace=\"true\">\n"
            "          <source parse=\"true\">%VORLANDT_DESTINATION_DIR%www/index.html</source>\n"
            "        </file>\n"
            "      </files>\n"
            "    </parseFiles>\n"
            "  </parse>\n"
            "</vorlandt>\n");
}

// verbose marks a line that is printed only with -v; the other lines are printed in every run.
struct OutputLine {
  bool verbose;
  const char* text;
};

// What the project's run prints, "T" standing for the temporary directory.
const OutputLine kProjectRun[] = {
    {true, "Vorlandt: The configuration file path is : T/proj/build.xml"},
    {true, "Vorlandt: (%VORLANDT_CONFIG_DIR%) The config path is : T/proj/."},
    {true, "Vorlandt: (%VORLANDT_SOURCE_DIR%) The source path is : T/proj/src/."},
    {true, "Vorlandt: (%VORLANDT_DESTINATION_DIR%) The destination path is : T/out/."},
    {false, "Vorlandt: Changed recursion from set 10 to 5."},
    {false, "Vorlandt: Opened token file T/proj/tokens/common.xml"},
    {false, "Vorlandt: 2 tokens found, 2 tokens have been added, 0 tokens replaced"},
    {false, "Vorlandt: Opened token file T/proj/src/site.xml"},
    {false, "Vorlandt: 1 tokens found, 1 tokens have been added, 0 tokens replaced"},
    {false, "Vorlandt: 1 tokens found, 1 tokens have been added, 0 tokens replaced"},
    {false, "Vorlandt: Created output directory T/out/www"},
    {true, "Vorlandt: (S.SSSs) parsed pages/about.html --> www/about.html"},
    {true, "Vorlandt: (S.SSSs) parsed pages/index.html --> www/index.html"},
    {false, "Vorlandt: Created output directory T/out/assets"},
    {true, "Vorlandt: Copied assets/logo.png --> assets/logo.png"},
    {true, "Vorlandt: skipped file drafts/*.html. (condition evaluated to false)"},
    {false, "Vorlandt: 1 tokens found, 1 tokens have been added, 0 tokens replaced"},
    {true, "Vorlandt: (S.SSSs)parsed (replaced) file T/out/www/index.html."},
};

// Keeps the table's order. Without verbose, the four path lines, the per-file lines and the copy
// and skip lines drop out, which leaves the recursion, token and directory lines.
std::string ProjectRunOutput(bool verbose) {
  std::vector<std::string> lines;
  for (const OutputLine& line : kProjectRun)
    if (verbose || !line.verbose) lines.push_back(line.text);
  return Lines(lines);
}

// Each test gets its own ScopedTempDir, which is both the program's working directory and the root
// of every file the test writes.
class ConfigurationModeTest : public ::testing::Test {
 protected:
  // Runs in the temporary directory; stderr without time stamps, both streams with the
  // temporary directory written "T" and the seconds masked.
  ProgramResult Run(const std::vector<std::string>& args) {
    ProgramRun run;
    run.args = args;
    run.workingDirectory = temp.path();
    // Only stderr has time stamps stripped; the expected stdout lines carry none. Both streams
    // have the temporary path replaced before the seconds are masked.
    ProgramResult result = RunProgram(ProgramUnderTest("VORLANDT_BIN"), run);
    result.out = MaskSeconds(ReplaceAll(result.out, temp.path(), "T"));
    result.err = MaskSeconds(ReplaceAll(StripTimeStamps(result.err), temp.path(), "T"));
    return result;
  }

  // about.html takes TITLE from the section's inline tokens and FILE_NAME from its own name. The
  // first 22 characters of the source index.html are exactly its unreplaced first line, which
  // shows that the source is never rewritten.
  void ExpectProjectOutputTree() {
    EXPECT_EQ(ReadFile(temp / "out/www/index.html"),
              "Hello World at example.org\nfeature on\nversion 2\n");
    EXPECT_EQ(ReadFile(temp / "out/www/about.html"), "Home: about.html\n");
    EXPECT_EQ(ReadFile(temp / "out/assets/logo.png"), "\x89PNG\r\n%NAME%");
    EXPECT_FALSE(PathExists(temp / "out/www/.hidden.html"));
    EXPECT_FALSE(PathExists(temp / "out/drafts"));
    EXPECT_EQ(ReadFile(temp / "proj/src/pages/index.html").substr(0, 22), "Hello %NAME% at %SITE%");
  }

  ScopedTempDir temp;
};

// Both the short and the long spellings of the options must give the same tree; only -v changes
// stdout.
TEST_F(ConfigurationModeTest, RunWritesTheDestinationTreeAndVerboseShowsEveryStep) {
  struct Case {
    std::vector<std::string> args;
    bool verbose;
  };
  const Case cases[] = {
      {{"-c", "proj/build.xml", "-s", "proj/src", "-d", "out", "-v"}, true},
      {{"--cfg=proj/build.xml", "--srcdir=proj/src", "--dstdir=out"}, false},
  };
  for (const Case& run : cases) {
    SCOPED_TRACE(run.verbose ? "verbose" : "quiet");
    WriteProject(temp);
    // Without this, the second case would find out/www and out/assets already made and print no
    // "Created output directory" lines, so its stdout would not match.
    std::filesystem::remove_all(temp / "out");
    const ProgramResult result = Run(run.args);
    EXPECT_EQ(result.out, ProjectRunOutput(run.verbose));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
    ExpectProjectOutputTree();
  }
}

// Section 1 writes out/a.txt and section 2 has tokens but no parseFiles. The error there stops the
// run, so section 3's third.txt is never made, even though the first file stays.
TEST_F(ConfigurationModeTest, FailingSecondSectionStopsTheRunAfterTheFirst) {
  WriteFile(temp / "a.txt", "%A%\n");
  WriteFile(temp / "c.xml",
            "<vorlandt>"
            "<parse><tokens><token name='A'>1</token></tokens><parseFiles><files>"
            "<file><source>a.txt</source></file></files></parseFiles></parse>"
            "<parse><tokens/></parse>"
            "<parse><parseFiles><files><file><source>a.txt</source><destination>third.txt"
            "</destination></file></files></parseFiles></parse>"
            "</vorlandt>");
  const ProgramResult result = Run({"-c", "c.xml", "-d", "out"});
  // One "tokens found" line per section reached; section 2's empty <tokens/> still reports 0 found
  // before its error.
  EXPECT_EQ(result.out, Lines({"Vorlandt: 1 tokens found, 1 tokens have been added, 0 tokens "
                               "replaced",
                               "Vorlandt: 0 tokens found, 0 tokens have been added, 0 tokens "
                               "replaced"}));
  EXPECT_EQ(result.err,
            Lines({"Error: Vorlandt: Configuration has no <parseFiles> section.",
                   "Error: Vorlandt: ParseTokenConfiguration : error in Vorlandt section 2",
                   "Error: Error(s) occurred when parsing the configuration file :c.xml"}));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(ReadFile(temp / "out/a.txt"), "1\n");
  EXPECT_FALSE(PathExists(temp / "out/third.txt"));
}

// Each failing file gets one error line, while the copy in the same group is still written and the
// exit code stays 0.
TEST_F(ConfigurationModeTest, FilesThatFailAreReportedAndTheRunSucceeds) {
  WriteFile(temp / "src/a.txt", "%A%\n");
  WriteFile(temp / "c.xml",
            "<vorlandt><parse><parseFiles><files sourcePath='src'>"
            "<file><source>missing.txt</source></file>"
            "<file><source>a.txt</source><destination>lib/*.txt</destination></file>"
            "<file copyOnly='true'><source>a.txt</source><destination>copy.txt</destination>"
            "</file></files></parseFiles></parse></vorlandt>");
  const ProgramResult result = Run({"-c", "c.xml", "-d", "out", "-v"});
  // The wildcard destination gives two lines: the rule broken, then the source named with its
  // resolved path.
  EXPECT_EQ(result.err,
            Lines({"Error: Vorlandt: Source file(s) could not be found (src/)missing.txt.",
                   "Error: Vorlandt: Destination (lib/*.txt) contains wildcards, not allowed.",
                   "Error: Vorlandt: Skipped file T/src/a.txt, destinationPath could not be "
                   "resolved."}));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ReadFile(temp / "out/copy.txt"), "%A%\n");
}

// The missing source directory is reported before any output is made, so out must not exist
// afterwards.
TEST_F(ConfigurationModeTest, MissingSourceDirectoryFailsBeforeAnythingIsCreated) {
  WriteFile(temp / "c.xml", "<vorlandt/>");
  const ProgramResult result = Run({"-c", "c.xml", "-s", "nosrc", "-d", "out"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            Lines({"Error: Vorlandt: Source directory is specified but does not exists : T/nosrc/",
                   "Error: Error(s) occurred when parsing the configuration file :c.xml"}));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_FALSE(PathExists(temp / "out"));
}

// The root element name is compared with case, so <Vorlandt> is rejected. out/deeper/ was already
// created by then, trailing slash included.
TEST_F(ConfigurationModeTest, DestinationIsCreatedBeforeTheDocumentIsRejected) {
  WriteFile(temp / "c.xml", "<Vorlandt><parse/></Vorlandt>");
  const ProgramResult result = Run({"-c", "c.xml", "-d", "out/deeper/", "-v"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            Lines({"Error: Vorlandt: ParseTokenConfiguration : Vorlandt configuration file (c.xml) "
                   "the root node is not <vorlandt> but <Vorlandt>.",
                   "Error: Error(s) occurred when parsing the configuration file :c.xml"}));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(PathExists(temp / "out/deeper"));
}

// "plain" is a regular file, so plain/out cannot be created below it. The first line comes from
// the directory creation, the next two from the program.
TEST_F(ConfigurationModeTest, DestinationBelowAFileCannotBeCreated) {
  WriteFile(temp / "c.xml", "<vorlandt/>");
  WriteFile(temp / "plain", "");
  const ProgramResult result = Run({"-c", "c.xml", "-d", "plain/out"});
  EXPECT_EQ(result.err,
            Lines({"Error: Directory 'T/plain' couldn't be created (error 17: File exists)",
                   "Error: Vorlandt: Could not create directory T/plain/out/ for output file",
                   "Error: Error(s) occurred when parsing the configuration file :c.xml"}));
  EXPECT_EQ(result.exitCode, 1);
}

// Without -s and -d the run works in the configuration file's own directory: a copy or a
// rewrite whose output is the matched file itself.
TEST_F(ConfigurationModeTest, OutputOntoTheMatchedFileItself) {
  WriteFile(temp / "tree/copy.txt", "%A% stays\n");
  WriteFile(temp / "tree/rewrite.txt", "%A% becomes\n");
  WriteFile(temp / "tree/c.xml",
            "<vorlandt><parse><tokens><token name='A'>1</token></tokens><parseFiles><files>"
            "<file copyOnly='true'><source>copy.txt</source></file>"
            "<file><source>rewrite.txt</source></file>"
            "</files></parseFiles></parse></vorlandt>");
  // copy.txt gets an old modification time, so an unchanged st_mtime and st_ino after the run show
  // that copying it onto itself neither rewrote nor replaced it.
  const std::string copied = temp / "tree/copy.txt";
  const utimbuf past = {946684800, 946684800};  // 2000-01-01
  ASSERT_EQ(utime(copied.c_str(), &past), 0);
  struct stat before {};
  ASSERT_EQ(stat(copied.c_str(), &before), 0);

  const ProgramResult result = Run({"-c", "tree/c.xml", "-v"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("Vorlandt: Copied copy.txt --> copy.txt\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Vorlandt: (S.SSSs) parsed rewrite.txt --> rewrite.txt\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(ReadFile(copied), "%A% stays\n");
  // The parsed file, unlike the copy, is rewritten in place with A replaced.
  EXPECT_EQ(ReadFile(temp / "tree/rewrite.txt"), "1 becomes\n");
  struct stat after {};
  ASSERT_EQ(stat(copied.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
}

// Without -d a file still keeps only its path relative to sourcePath: with sourcePath alone
// it is written at the top of the source directory, and the source is left as it was.
TEST_F(ConfigurationModeTest, WithoutDestinationASourcePathEntryWritesAtTheTopOfTheSource) {
  WriteFile(temp / "proj/src/site/index.html", "%A%\n");
  WriteFile(temp / "proj/build.xml",
            "<vorlandt><parse><tokens><token name='A'>1</token></tokens><parseFiles>"
            "<files sourcePath='src/site'><file><source>*.html</source></file></files>"
            "<files sourcePath='src/site' destinationPath='src/site'><file><source>*.html</source>"
            "</file></files></parseFiles></parse></vorlandt>");
  const ProgramResult result = Run({"-c", "proj/build.xml", "-v"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("Vorlandt: (S.SSSs) parsed src/site/index.html --> index.html\n"),
            std::string::npos)
      << result.out;
  // The first group has no destinationPath, so index.html keeps only its path below src/site and
  // lands directly in proj.
  EXPECT_EQ(ReadFile(temp / "proj/index.html"), "1\n");
  // The second group's destinationPath is its sourcePath: that file is rewritten in place.
  EXPECT_EQ(ReadFile(temp / "proj/src/site/index.html"), "1\n");
}

// Token references in matched names are replaced, and FILE_NAME names the last file rewritten
// (its value "%PRODUCT%.ini" is itself expanded).
TEST_F(ConfigurationModeTest, NamesAreTokenReplacedWithTheTablesAsTheyStand) {
  WriteFile(temp / "src/%PRODUCT%.ini", "name=%PRODUCT%\n");
  WriteFile(temp / "src/notes.txt", "notes\n");
  WriteFile(temp / "c.xml",
            "<vorlandt><parse><tokens><token name='PRODUCT'>kite</token></tokens><parseFiles>"
            "<files sourcePath='src'><file><source>*.ini</source></file>"
            "<file copyOnly='true'><source>notes.txt</source>"
            "<destination>%FILE_NAME%.notes</destination></file>"
            "</files></parseFiles></parse></vorlandt>");
  const ProgramResult result = Run({"-c", "c.xml", "-d", "out"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);
  // The source name %PRODUCT%.ini becomes kite.ini. The copy's destination %FILE_NAME%.notes then
  // expands %FILE_NAME% to "%PRODUCT%.ini" and that in turn to "kite.ini", which gives
  // kite.ini.notes.
  EXPECT_EQ(ReadFile(temp / "out/kite.ini"), "name=kite\n");
  EXPECT_EQ(ReadFile(temp / "out/kite.ini.notes"), "notes\n");
}

// T0 = %T1%%T1%, ... T39 = %T40%%T40%, T40 = x: "%T0%" would become 2^40 bytes.
std::string DoublingTokenFile() {
  // Token i holds two references to token i+1. Tracing from the end: T40 = "x", T39 = "xx", T38 =
  // "xxxx", and each step up doubles, so T0 reaches 2^40 characters.
  std::string file = "<tokens>\n";
  for (int i = 0; i < 40; ++i) {
    const std::string next = "%T" + std::to_string(i + 1) + "%";
    file += "  <token name=\"T" + std::to_string(i) + "\">" + next + next + "</token>\n";
  }
  return file + "  <token name=\"T40\">x</token>\n</tokens>\n";
}

// recursion="256" is above the 41 levels of the chain, so a.txt can grow until the size bound
// stops it. b.txt needs two levels and still succeeds, so the run exits 0.
TEST_F(ConfigurationModeTest, ExpansionBeyondTheBoundIsReportedAndTheRunGoesOn) {
  WriteFile(temp / "src/tokens.xml", DoublingTokenFile());
  WriteFile(temp / "src/pages/a.txt", "%T0%\n");
  WriteFile(temp / "src/pages/b.txt", "b %T39%\n");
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
  // The file that hit the bound is reported twice on stderr and leaves no output file behind.
  EXPECT_FALSE(PathExists(temp / "out/a.txt"));
  // %T39% expands to %T40%%T40% and then to "xx", which gives "b xx\n".
  EXPECT_EQ(ReadFile(temp / "out/b.txt"), "b xx\n");
}

}  // namespace

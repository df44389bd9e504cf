/*
 * End-to-end tests run the vorlandt binary as a child process inside a fresh temporary directory,
 * then check its exit code, its stdout and stderr text, and the files it leaves behind. The
 * fixture's Run sets that directory as the working directory and passes stderr through
 * StripTimeStamps. The file helpers resolve names against the same directory, so each test writes
 * its inputs, runs, then reads the results back. kTokens, kTemplate and Rewritten describe one
 * token file, one template and the text the template becomes, and stdout is compared after
 * MaskSeconds hides the run time.
 */
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_util.h"
#include "run_program.h"
#include "scoped_temp_dir.h"
#include "vorlandt_output.h"

namespace {

using Environment = std::map<std::string, const char*>;

// Two tokens: NAME supplies the text for %NAME%, and FEATURE set to 1 makes %IF%%FEATURE% take its
// first branch. The count of two is what kLoadedTokens reports.
const char kTokens[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<tokens>\n"
    "  <token name=\"NAME\">World</token>\n"
    "  <token name=\"FEATURE\">1</token>\n"
    "</tokens>\n";

// These are the stdout lines printed once the token file has loaded. Tests that get past loading
// expect them first, even when the run fails later.
const char kLoadedTokens[] =
    "Vorlandt: Opened token file tokens.xml\n"
    "Vorlandt: 2 tokens found, 2 tokens have been added, 0 tokens replaced\n";

// Exercises several rewrite features at once: plain replacement, an %IF%/%ELSE%/%ENDIF% block, an
// and() condition naming the undefined MISSING, the built-in FILE_NAME, and a token that has no
// definition.
const char kTemplate[] =
    "Hello %NAME%!\n"
    "%IF%%FEATURE%\n"
    "feature on\n"
    "%ELSE%\n"
    "feature off\n"
    "%ENDIF%\n"
    "%IF%%and(FEATURE, MISSING)%\n"
    "both\n"
    "%ENDIF%\n"
    "file %FILE_NAME%, left %UNKNOWN% alone\n";

// Expected rewrite of kTemplate with kTokens. NAME becomes World, the FEATURE block keeps only
// "feature on", and the and() block drops "both" because MISSING is undefined. The marker lines
// vanish together with their line breaks, and %UNKNOWN% stays. For page.txt the last line reads
// "file page.txt, left %UNKNOWN% alone".
std::string Rewritten(const std::string& fileName) {
  return "Hello World!\nfeature on\nfile " + fileName + ", left %UNKNOWN% alone\n";
}

// Full help text, compared byte for byte including its tabs and padding. Help and syntax errors
// both write it to stderr, each followed by a line of its own.
const char kUsage[] =
    "\n"
    "Vorlandt command line.\n"
    "Parse a file with tokens.\n"
    "Morvenix\n"
    "Version 1.0.0.0\n"
    "\n"
    "Usage: vorlandt [-h] [-c <str>] [-s <str>] [-d <str>] [-t <str>] [-i <str>] [-o <str>] "
    "[-e <str>] [-v]\n"
    "  -h, --help        \tshow this help message\n"
    "  -c, --cfg=<str>   \tthe Vorlandt configuration file (other options are not used: -t, "
    "-i, -o, -e)\n"
    "  -s, --srcdir=<str>\tthe source directory (used with -c)\n"
    "  -d, --dstdir=<str>\tthe destination directory (used with -c)\n"
    "  -t, --token=<str> \tthe xml token file\n"
    "  -i, --input=<str> \tinput file that will be parsed with tokens\n"
    "  -o, --output=<str>\toutput file\n"
    "  -e, --edit=<str>  \tedit file, replace tokens in existing file\n"
    "  -v, --verbose     \tshow verbose messages on stdout\n";

// Each test gets its own temporary directory, which serves as the program's working directory and
// as the base for every relative name in the helpers.
class SingleFileModesTest : public ::testing::Test {
 protected:
  // An empty environment map adds no variables. Only stderr is normalised here; stdout comes back
  // as is, and callers mask its timing mark with MaskSeconds where they compare it.
  ProgramResult Run(const std::vector<std::string>& args, const Environment& environment = {}) {
    ProgramRun run;
    run.args = args;
    run.workingDirectory = dir.path();
    run.environment = environment;
    ProgramResult result = RunProgram(ProgramUnderTest("VORLANDT_BIN"), run);
    result.err = StripTimeStamps(result.err);
    return result;
  }

  void Write(const std::string& relative, const std::string& bytes) {
    WriteFile(dir / relative, bytes);
  }
  std::string Read(const std::string& relative) { return ReadFile(dir / relative); }
  bool Exists(const std::string& relative) { return PathExists(dir / relative); }
  // Names are sorted so that comparing against an expected list does not depend on the order of
  // directory_iterator. Tests use this to prove a run created nothing.
  std::vector<std::string> DirectoryEntries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Writes both files from the constants, so a loop can restore page.txt before each case after an
  // edit run has overwritten it.
  void WriteTokensAndTemplate() {
    Write("tokens.xml", kTokens);
    Write("page.txt", kTemplate);
  }

  ScopedTempDir dir;
};

// With no -t, no -c and no -h, the program stops with the missing-token-file error and prints no
// usage.
TEST_F(SingleFileModesTest, NoArgumentsAsksForATokenFile) {
  const ProgramResult result = Run({});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: Error no token file specified.\n");
}

// Help wins over every other option. In the third case -t names a missing file and -e a missing
// edit file, yet neither is checked and the exit code is 0.
TEST_F(SingleFileModesTest, HelpShowsUsageAndRunsNothing) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"-t", "missing.xml", "-h", "-e", "missing.txt"}}) {
    SCOPED_TRACE(args.front());
    const ProgramResult result = Run(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string(kUsage) + "Help was given, terminating.\n");
  }
}

// Each parser error prints the usage, then the parser's complaint on its own line, then the abort
// line. A stray positional argument is refused even after a valid -t.
TEST_F(SingleFileModesTest, SyntaxErrorsShowUsageAndComplaint) {
  struct Case {
    std::vector<std::string> args;
    const char* complaint;
  };
  const Case cases[] = {
      {{"-x"}, "Unknown option 'x'"},
      {{"--bogus"}, "Unknown long option 'bogus'"},
      {{"-t"}, "Option 't' requires a value."},
      {{"--token"}, "Option 'token' requires a value."},
      {{"-t", "tokens.xml", "extra"}, "Unexpected parameter 'extra'"},
  };
  for (const Case& syntax : cases) {
    SCOPED_TRACE(syntax.complaint);
    const ProgramResult result = Run(syntax.args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string(kUsage) + syntax.complaint +
                              "\nError: Syntax error detected, aborting.\n");
  }
}

// An argument that is not valid in the system's encoding must not be dropped: without its
// -d, a configuration run would rewrite its source tree in place.
TEST_F(SingleFileModesTest, ArgumentThatCannotBeDecodedIsASyntaxError) {
  WriteTokensAndTemplate();
  Write("c.xml",
        "<vorlandt><parse><parseFiles><files><file><source>page.txt</source></file></files>"
        "</parseFiles></parse></vorlandt>");
  // LANG is forced to C.UTF-8, so the trailing byte in each name below is not valid in the
  // locale's encoding. LC_ALL and LC_CTYPE get null entries in the same way the locale test
  // further down uses for its absent variables.
  const Environment utf8 = {{"LANG", "C.UTF-8"}, {"LC_ALL", nullptr}, {"LC_CTYPE", nullptr}};
  // One case per mode: a configuration run whose -d would otherwise be lost, and an input/output
  // run whose output name would otherwise change.
  const std::vector<std::vector<std::string>> cases = {
      {"-c", "c.xml", "-d", "out\xFF"},
      {"-t", "tokens.xml", "-i", "page.txt", "-o", "out\xFF.txt"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.front());
    const ProgramResult result = Run(args, utf8);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    const std::string last = "Error: Syntax error detected, aborting.\n";
    // Only the last stderr line is fixed here. The ASSERT ends the case before size() -
    // last.size() could wrap around.
    ASSERT_GE(result.err.size(), last.size()) << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - last.size()), last);
  }
  // Neither mode may rewrite page.txt or create any output file or directory.
  EXPECT_EQ(Read("page.txt"), kTemplate);
  EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{"c.xml", "page.txt", "tokens.xml"}));
}

// Every case fails a check that comes after parsing and before the token file is read. That is why
// stdout stays empty and kLoadedTokens never appears.
TEST_F(SingleFileModesTest, ArgumentChecksStopBeforeAnythingRuns) {
  WriteTokensAndTemplate();
  // A directory named folder shows that each existence check needs a file, not just any existing
  // path.
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  // The order of checks follows from these cases. The token file is checked first, even -s/-d
  // without -c still need -t, and a missing input is reported before the -e combination. The
  // combination, in turn, is reported before a missing edit file, as the -e missing.txt -o out.txt
  // case shows.
  const Case cases[] = {
      {{"-s", "src", "-d", "dst"}, "Error: Error no token file specified.\n"},
      {{"-t", "missing.xml", "-e", "page.txt"}, "Error: tokenfile does not exist :missing.xml\n"},
      {{"-t", "folder", "-e", "page.txt"}, "Error: tokenfile does not exist :folder\n"},
      {{"-t", "tokens.xml", "-i", "missing.txt", "-o", "out.txt"},
       "Error: inputfile does not exist :missing.txt\n"},
      {{"-t", "tokens.xml", "-i", "folder", "-o", "out.txt"},
       "Error: inputfile does not exist :folder\n"},
      {{"-t", "tokens.xml", "-e", "page.txt", "-i", "page.txt"},
       "Error: Cannot specify -e/--edit in combination with -i/--input or -o/--output \n"},
      {{"-t", "tokens.xml", "-e", "missing.txt", "-o", "out.txt"},
       "Error: Cannot specify -e/--edit in combination with -i/--input or -o/--output \n"},
      {{"-t", "tokens.xml", "-e", "page.txt", "-i", "missing.txt"},
       "Error: inputfile does not exist :missing.txt\n"},
      {{"-t", "tokens.xml", "-e", "missing.txt"}, "Error: editfile does not exist :missing.txt\n"},
      {{"-t", "tokens.xml", "--edit=folder"}, "Error: editfile does not exist :folder\n"},
  };
  for (const Case& check : cases) {
    SCOPED_TRACE(check.err);
    const ProgramResult result = Run(check.args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, check.err);
  }
  EXPECT_EQ(Read("page.txt"), kTemplate);
  EXPECT_FALSE(Exists("out.txt"));
}

// A valid token file loads and prints its lines before the program sees that -i and -o are not
// both given and there is no -e. So stdout shows the loading, yet the exit code is 1.
TEST_F(SingleFileModesTest, TokenFileWithoutBothInputAndOutputLoadsThenFails) {
  WriteTokensAndTemplate();
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-t", "tokens.xml"},
                                             {"-t", "tokens.xml", "-i", "page.txt"},
                                             {"-t", "tokens.xml", "-o", "out.txt"}}) {
    // args.back() differs in each of the three cases, which keeps the trace labels distinct.
    SCOPED_TRACE(args.back());
    const ProgramResult result = Run(args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, kLoadedTokens);
    EXPECT_EQ(result.err, "Error: Please specify both input file and output file\n");
  }
  EXPECT_FALSE(Exists("out.txt"));
}

// The single-file operations send no verbose-level message, so -v shows the same lines.
TEST_F(SingleFileModesTest, EachModeRewritesItsFileAndVerboseChangesNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* result;     // the line after the token file's lines
    const char* rewritten;  // the file that gets the new text
  };
  // Long options with = behave like short ones, and -v may come first or last. The edit timing
  // line has no space after the mark and ends with a period, while the input/output line has a
  // space and an arrow.
  const Case cases[] = {
      {{"-t", "tokens.xml", "-e", "page.txt"},
       "(S.SSSs)parsed (replaced) file page.txt.\n",
       "page.txt"},
      {{"-v", "-t", "tokens.xml", "-e", "page.txt"},
       "(S.SSSs)parsed (replaced) file page.txt.\n",
       "page.txt"},
      {{"--token=tokens.xml", "--input=page.txt", "--output=out.txt"},
       "(S.SSSs) parsed page.txt --> out.txt\n",
       "out.txt"},
      {{"-t", "tokens.xml", "-i", "page.txt", "-o", "out.txt", "-v"},
       "(S.SSSs) parsed page.txt --> out.txt\n",
       "out.txt"},
  };
  for (const Case& mode : cases) {
    SCOPED_TRACE(mode.args.front() + " ... " + mode.args.back());
    // Restores page.txt, which the edit cases overwrite, and removes out.txt, so each Read sees
    // only what its own run produced.
    WriteTokensAndTemplate();
    std::filesystem::remove(dir / "out.txt");
    const ProgramResult result = Run(mode.args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(MaskSeconds(result.out), std::string(kLoadedTokens) + mode.result);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Read(mode.rewritten), Rewritten("page.txt"));
    // In input/output mode the template itself must stay untouched.
    if (std::string(mode.rewritten) != "page.txt") {
      EXPECT_EQ(Read("page.txt"), kTemplate);
    }
  }
}

// Missing parents of -o are created, and the whole parent path a/b is reported in one line before
// the timing line.
TEST_F(SingleFileModesTest, InputOutputModeCreatesTheOutputDirectory) {
  WriteTokensAndTemplate();
  const ProgramResult result = Run({"-t", "tokens.xml", "-i", "page.txt", "-o", "a/b/out.txt"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(MaskSeconds(result.out), std::string(kLoadedTokens) +
                                         "Vorlandt: Created output directory a/b\n"
                                         "(S.SSSs) parsed page.txt --> a/b/out.txt\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Read("a/b/out.txt"), Rewritten("page.txt"));
}

// Markers that no block claims stay as written when no %IF% follows them.
TEST_F(SingleFileModesTest, StrayMarkersWithoutAnIfAreKeptAndTheRunSucceeds) {
  WriteTokensAndTemplate();
  // Between the stray markers %NAME% is still replaced, while %ELSE% and both %ENDIF% are copied
  // through unchanged.
  const std::string text = "%ELSE%\n%NAME%\n%ENDIF% %ENDIF%\n";
  Write("stray.txt", text);
  const ProgramResult result = Run({"-t", "tokens.xml", "-e", "stray.txt"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(MaskSeconds(result.out),
            std::string(kLoadedTokens) + "(S.SSSs)parsed (replaced) file stray.txt.\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Read("stray.txt"), "%ELSE%\nWorld\n%ENDIF% %ENDIF%\n");
}

// A root element with no children loads zero tokens without error. FEATURE is then undefined, so
// the block takes its %ELSE% branch, and %NAME% stays as written, like %UNKNOWN%. FILE_NAME is
// still filled in, since no token defines it.
TEST_F(SingleFileModesTest, TokenFileWithoutEntriesIsNoFailure) {
  Write("empty.xml", "<tokens/>");
  Write("page.txt", kTemplate);
  const ProgramResult result = Run({"-t", "empty.xml", "-i", "page.txt", "-o", "out.txt"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(MaskSeconds(result.out),
            "Vorlandt: Opened token file empty.xml\n"
            "Vorlandt: 0 tokens found, 0 tokens have been added, 0 tokens replaced\n"
            "(S.SSSs) parsed page.txt --> out.txt\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Read("out.txt"), "Hello %NAME%!\nfeature off\nfile page.txt, left %UNKNOWN% alone\n");
}

// Rewriting with the tokens of a broken file would take every condition as false; the run
// stops after the loading errors instead and leaves every file as it was.
TEST_F(SingleFileModesTest, BrokenTokenFileStopsTheRun) {
  struct Case {
    const char* tokenFile;
    const char* reason;
    const char* readerError;  // the XML reader's own line before ours, when it writes one
  };
  // The file is broken in three ways: an unclosed element, an empty file, and a root element in
  // the wrong case. Only the first two make the XML reader write its own line.
  const Case cases[] = {
      {"<tokens><token name=\"A\">x</tokens>", "is not ok.", "Error: XML parsing error: "},
      {"", "is not ok.", "Error: XML parsing error: "},
      {"<Tokens><token name=\"A\">x</token></Tokens>",
       "the root node is not <tokens> but <Tokens>.", nullptr},
  };
  // Every mode must stop at the loading error, including -t alone, which would otherwise reach the
  // missing -i/-o message.
  const std::vector<std::vector<std::string>> modes = {
      {"-t", "broken.xml", "-e", "page.txt"},
      {"-t", "broken.xml", "-i", "page.txt", "-o", "out.txt"},
      {"-t", "broken.xml"},
  };
  Write("page.txt", kTemplate);
  for (const Case& broken : cases) {
    Write("broken.xml", broken.tokenFile);
    for (const std::vector<std::string>& args : modes) {
      SCOPED_TRACE(std::string(broken.tokenFile) + " with " + args.back());
      const ProgramResult result = Run(args);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.out, "");
      const std::string ours =
          std::string("Error: Vorlandt: LoadTokensFromFile : tokenfile (broken.xml) ") +
          broken.reason + "\n";
      if (broken.readerError == nullptr) {
        EXPECT_EQ(result.err, ours);
      } else {
        // rfind(prefix, 0) == 0 tests that stderr starts with the reader's prefix. The reader's
        // detail text is not fixed, so only the prefix and the final line are compared.
        EXPECT_EQ(result.err.rfind(broken.readerError, 0), 0u) << result.err;
        ASSERT_GE(result.err.size(), ours.size());
        EXPECT_EQ(result.err.substr(result.err.size() - ours.size()), ours);
      }
      EXPECT_EQ(Read("page.txt"), kTemplate);
      EXPECT_FALSE(Exists("out.txt"));
    }
  }
}

// A value keeps its leading blanks wherever it sits in the token file: here its first other
// character starts the file's second KiB, which once cost it its blanks.
TEST_F(SingleFileModesTest, TokenValueDoesNotDependOnWhereItSits) {
  // The 38-byte declaration, the 4 bytes of "<!--", the 952 c's, the 3 bytes of "-->", "<tokens>"
  // (8) and the 16-byte token tag add up to 1021 bytes. The three blanks therefore fill offsets
  // 1021 to 1023, and x sits at offset 1024.
  Write("t.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!--" + std::string(952, 'c') +
                     "--><tokens><token name=\"V\">   x\xC3\xA9</token></tokens>");
  Write("in.txt", "[%V%]");
  const ProgramResult result = Run({"-t", "t.xml", "-i", "in.txt", "-o", "out.txt"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The value must arrive with its three leading blanks and its non-ASCII bytes intact.
  EXPECT_EQ(Read("out.txt"), "[   x\xC3\xA9]");
}

// A UTF-16 token file that ends in half a character is refused, also at the length at which
// the library's reads once let it through.
TEST_F(SingleFileModesTest, Utf16TokenFileEndingInHalfACharacterIsRefused) {
  // A UTF-16 little-endian byte order mark opens the file.
  std::string bytes = "\xFF\xFE";
  const std::string tokens = "<tokens><token name='A'>v</token></tokens>";
  // Each character becomes its byte followed by a zero byte. With 42 characters in tokens, (1024 -
  // 84 - 4) / 2 gives 468 spaces. The 42 + 468 + 1 characters take 1022 bytes, and with the
  // two-byte mark that makes exactly 1024.
  for (char c : tokens + std::string((1024 - 2 * tokens.size() - 4) / 2, ' ') + "\r")
    bytes += std::string{c, '\0'};
  // The single newline byte makes the file 1025 bytes long, so its final UTF-16 unit is cut in
  // half.
  Write("odd.xml", bytes + "\n");
  Write("in.txt", "[%A%]");
  const ProgramResult result = Run({"-t", "odd.xml", "-i", "in.txt", "-o", "out.txt"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  // As with the other broken token files, both the reader's line and the loader's line appear, and
  // nothing reaches stdout.
  EXPECT_EQ(result.err,
            "Error: XML parsing error: 'unclosed token' at line 2\n"
            "Error: Vorlandt: LoadTokensFromFile : tokenfile (odd.xml) is not ok.\n");
  EXPECT_FALSE(Exists("out.txt"));
}

// A rewrite that fails is reported by the operation and ends the run with 1; the timing line
// would claim the file was parsed, so it is not printed.
TEST_F(SingleFileModesTest, FailedRewriteExitsWithOneAndNoTimingLine) {
  WriteTokensAndTemplate();
  // The byte after "caf" is not valid UTF-8, so the file's text cannot be read.
  const std::string notUtf8 = "caf\xE9 %NAME%\n";
  // An %IF% with no %ENDIF% makes the conditional preparse fail.
  const std::string unbalanced = "%IF%%FEATURE%\nno end\n";
  Write("latin1.txt", notUtf8);
  Write("unbalanced.txt", unbalanced);
  struct Case {
    std::vector<std::string> args;
    const char* lastError;
  };
  // In the last case the output's parent is page.txt, an existing regular file, so the directory
  // cannot be created.
  const Case cases[] = {
      {{"-t", "tokens.xml", "-e", "latin1.txt"},
       "Error: Vorlandt: Could not read the text of file latin1.txt\n"},
      {{"-t", "tokens.xml", "-e", "unbalanced.txt"},
       "Error: Vorlandt: Preparsing conditional tokens of file unbalanced.txt failed\n"},
      {{"-t", "tokens.xml", "-i", "latin1.txt", "-o", "out.txt"},
       "Error: Vorlandt: Could not read the text of file latin1.txt\n"},
      {{"-t", "tokens.xml", "-i", "page.txt", "-o", "page.txt/out.txt"},
       "Error: Vorlandt: Could not create directory page.txt for output file\n"},
  };
  for (const Case& failing : cases) {
    SCOPED_TRACE(failing.lastError);
    const ProgramResult result = Run(failing.args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, kLoadedTokens);
    // Only the last stderr line is fixed. The missing timing line shows in stdout, which must
    // equal kLoadedTokens exactly.
    const std::string last = failing.lastError;
    ASSERT_GE(result.err.size(), last.size()) << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - last.size()), last);
  }
  // Every failed case left its source file untouched and wrote no out.txt.
  EXPECT_EQ(Read("latin1.txt"), notUtf8);
  EXPECT_EQ(Read("unbalanced.txt"), unbalanced);
  EXPECT_EQ(Read("page.txt"), kTemplate);
  EXPECT_FALSE(Exists("out.txt"));
}

// An output named with a trailing separator names a directory, which an output cannot be:
// the run fails with the name as given, whether the name is free, an existing file or below a
// missing directory, and creates nothing.
TEST_F(SingleFileModesTest, OutputNamedAsADirectoryFailsAndCreatesNothing) {
  WriteTokensAndTemplate();
  Write("ef", "existing file\n");
  const std::vector<std::string> before = DirectoryEntries();
  // o.txt/ names a free path, ef/ an existing regular file, and nd/o.txt/ a path below a missing
  // directory; nd must not be created either.
  for (const char* output : {"o.txt/", "ef/", "nd/o.txt/"}) {
    SCOPED_TRACE(output);
    const ProgramResult result = Run({"-t", "tokens.xml", "-i", "page.txt", "-o", output});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, kLoadedTokens);
    // The message repeats the name with its trailing slash and ends with the system's error text
    // for a directory.
    EXPECT_EQ(result.err, "Error: Vorlandt: Could not create output file " + std::string(output) +
                              " for output file: Is a directory\n");
    EXPECT_EQ(DirectoryEntries(), before);
    EXPECT_EQ(Read("ef"), "existing file\n");
  }
}

// Paths containing printf-style sequences such as %n, %s and %d must come out verbatim in stdout
// and stderr alike. The edit also shows that FILE_NAME takes the name exactly as given.
TEST_F(SingleFileModesTest, PercentSignsInPathsPrintUnchanged) {
  Write("t%n.xml", kTokens);
  Write("50%s.txt", kTemplate);
  const ProgramResult edit = Run({"-t", "t%n.xml", "-e", "50%s.txt"});
  EXPECT_EQ(edit.exitCode, 0);
  EXPECT_EQ(MaskSeconds(edit.out),
            "Vorlandt: Opened token file t%n.xml\n"
            "Vorlandt: 2 tokens found, 2 tokens have been added, 0 tokens replaced\n"
            "(S.SSSs)parsed (replaced) file 50%s.txt.\n");
  EXPECT_EQ(edit.err, "");
  EXPECT_EQ(Read("50%s.txt"), Rewritten("50%s.txt"));

  const ProgramResult missing = Run({"-t", "100%d.xml"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "Error: tokenfile does not exist :100%d.xml\n");
}

// Non-ASCII names must survive the command line, the file system and the console whatever
// the locale says, also the plain C locale that a bare environment gives.
TEST_F(SingleFileModesTest, NonAsciiNamesSurviveEveryLocale) {
  // Every name is non-ASCII UTF-8, and the output sits in a non-ASCII directory that the copy run
  // must create.
  const std::string tokenFile = "jetons-\xC3\xA9.xml";
  const std::string editFile = "\xC3\xA9t\xC3\xA9.txt";
  const std::string inputFile = "\xC3\xBC.txt";
  const std::string outputFile = "dossier-\xC3\x9F/\xC3\xB6.txt";
  // Token names are non-ASCII too: one is used for plain replacement, and the other as an %IF%
  // condition whose value is 1.
  Write(tokenFile,
        "<tokens><token name=\"pr\xC3\xA9nom\">Zo\xC3\xAB</token>"
        "<token name=\"\xE2\x82\xAC\">1</token></tokens>");
  const std::string text = "%pr\xC3\xA9nom% %IF%%\xE2\x82\xAC%\neuro\n%ENDIF%\n%FILE_NAME%\n";
  const std::string loaded = "Vorlandt: Opened token file " + tokenFile +
                             "\nVorlandt: 2 tokens found, 2 tokens have been added, 0 tokens "
                             "replaced\n";
  // The three environments are: all three locale variables null, LANG set to C.UTF-8, and LC_ALL
  // set to C.
  const std::vector<Environment> locales = {
      {{"LANG", nullptr}, {"LC_ALL", nullptr}, {"LC_CTYPE", nullptr}},
      {{"LANG", "C.UTF-8"}, {"LC_ALL", nullptr}, {"LC_CTYPE", nullptr}},
      {{"LANG", nullptr}, {"LC_ALL", "C"}, {"LC_CTYPE", nullptr}},
  };
  for (const Environment& locale : locales) {
    // The label depends on which entry is non-null, matching the three environments in order.
    SCOPED_TRACE(locale.at("LANG") != nullptr     ? "LANG=C.UTF-8"
                 : locale.at("LC_ALL") != nullptr ? "LC_ALL=C"
                                                  : "no locale variables");
    // Each locale starts from the same text and with the output directory removed, so "Created
    // output directory" is expected every time.
    Write(editFile, text);
    Write(inputFile, text);
    std::filesystem::remove_all(dir / "dossier-\xC3\x9F");

    const ProgramResult edit = Run({"-t", tokenFile, "-e", editFile}, locale);
    EXPECT_EQ(edit.exitCode, 0);
    EXPECT_EQ(MaskSeconds(edit.out), loaded + "(S.SSSs)parsed (replaced) file " + editFile + ".\n");
    EXPECT_EQ(edit.err, "");
    // The first token becomes its value, the condition token is 1 so "euro" stays, and FILE_NAME
    // gives the edit file's own name.
    EXPECT_EQ(Read(editFile), "Zo\xC3\xAB euro\n" + editFile + "\n");

    const ProgramResult copy = Run({"-t", tokenFile, "-i", inputFile, "-o", outputFile}, locale);
    EXPECT_EQ(copy.exitCode, 0);
    EXPECT_EQ(MaskSeconds(copy.out),
              loaded + "Vorlandt: Created output directory dossier-\xC3\x9F\n" +
                  "(S.SSSs) parsed " + inputFile + " --> " + outputFile + "\n");
    EXPECT_EQ(copy.err, "");
    EXPECT_EQ(Read(outputFile), "Zo\xC3\xAB euro\n" + inputFile + "\n");

    // A missing non-ASCII name must also appear unchanged in stderr.
    const ProgramResult missing = Run({"-t", tokenFile, "-e", "manquant-" + editFile}, locale);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Error: editfile does not exist :manquant-" + editFile + "\n");
  }
}

// The timing line keeps its decimal point under a locale that writes numbers with a comma.
TEST_F(SingleFileModesTest, TimingLineIgnoresTheNumberFormatOfTheLocale) {
  // A German locale is compiled into the test directory with localedef, and LOCPATH points the
  // runs at it, so no installed locale is needed.
  const std::string locales = dir / "locales";
  std::filesystem::create_directory(locales);
  ProgramRun compile;
  compile.args = {"-i", "de_DE", "-f", "UTF-8", locales + "/de_DE.UTF-8"};
  // Only exit codes above 1 skip the test; an exit code of 1 is let through.
  if (RunProgram("/usr/bin/localedef", compile).exitCode > 1)
    GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
  const Environment german = {
      {"LOCPATH", locales.c_str()}, {"LC_ALL", "de_DE.UTF-8"}, {"LANG", "de_DE.UTF-8"}};
  // The probe checks that the locale really writes numbers with a comma: only if 1,5 prints as
  // 1,500 does the test mean anything.
  ProgramRun probe;
  probe.args = {"%.3f", "1,5"};
  probe.environment = german;
  if (RunProgram("/usr/bin/printf", probe).out != "1,500")
    GTEST_SKIP() << "the compiled locale does not write a decimal comma";

  WriteTokensAndTemplate();
  const ProgramResult result = Run({"-t", "tokens.xml", "-e", "page.txt"}, german);
  EXPECT_EQ(result.exitCode, 0);
  // MaskSeconds only matches a mark with a period, so a comma in the timing line would stay
  // unmasked and fail this comparison.
  EXPECT_EQ(MaskSeconds(result.out),
            std::string(kLoadedTokens) + "(S.SSSs)parsed (replaced) file page.txt.\n");
  EXPECT_EQ(result.err, "");
}

// The configuration file is checked first and overrides the single-file options. In the third case
// the missing token, input and edit files go unreported.
TEST_F(SingleFileModesTest, ConfigurationFileMustExist) {
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  const Case cases[] = {
      {{"-c", "missing.xml"}, "Error: Vorlandt configuration file does not exist :missing.xml\n"},
      {{"--cfg=folder", "-v"}, "Error: Vorlandt configuration file does not exist :folder\n"},
      {{"-c", "missing.xml", "-t", "none.xml", "-i", "none.txt", "-o", "out.txt", "-e", "x"},
       "Error: Vorlandt configuration file does not exist :missing.xml\n"},
  };
  for (const Case& check : cases) {
    SCOPED_TRACE(check.err);
    const ProgramResult result = Run(check.args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, check.err);
  }
}

// With -c anywhere on the line, -t, -e, -i and -o are ignored and their missing files are not
// reported. A configuration with nothing under its root does nothing and exits 0 silently.
TEST_F(SingleFileModesTest, ConfigurationModeIgnoresTheSingleFileOptions) {
  Write("empty.cfg", "<vorlandt/>");
  const ProgramResult result = Run(
      {"-t", "none.xml", "-e", "none.txt", "-i", "none.txt", "-o", "out.txt", "-c", "empty.cfg"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(Exists("out.txt"));
}

TEST_F(SingleFileModesTest, ExpansionBeyondTheBoundStopsTheRunAndWritesNothing) {
  // Eight references per value reach 8^9 copies of the value at the default limit of 10.
  Write("tokens.xml", "<tokens><token name=\"E\">%E%%E%%E%%E%%E%%E%%E%%E%</token></tokens>\n");
  Write("page.txt", "%E%\n");
  // Writing to out/ shows the bound is hit before any output directory is created.
  const ProgramResult result = Run({"-t", "tokens.xml", "-i", "page.txt", "-o", "out/page.txt"});
  // The message names the input file and the byte bound it exceeded.
  EXPECT_EQ(result.err,
            "Error: Vorlandt: The text of file page.txt grows beyond 1073741824 bytes while its "
            "tokens are replaced\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_FALSE(Exists("out"));
  EXPECT_EQ(Read("page.txt"), "%E%\n");
}

}  // namespace

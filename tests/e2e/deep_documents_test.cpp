/*
 * Runs the vorlandt and kestrune programs on token, configuration and execute files that are
 * nested very deeply, broken off deep inside, given a declared encoding with a deep or
 * entity-heavy body, or too large for a limited address space. A fixture runs each program in a
 * scratch directory with a fixed PATH and normalises its output. Each test writes its inputs, runs
 * the programs, and compares exit code, standard output and standard error exactly. It also checks
 * which files were rewritten or left as they were.
 */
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
  // Runs the program with the arguments, or through sh with `script` (the program is $0).
  ProgramResult Run(const char* program, const std::vector<std::string>& args,
                    const std::string& script = std::string()) {
    ProgramRun run;
    run.args = args;
    run.workingDirectory = temp.path();
    run.environment = {{"PATH", "/usr/bin:/bin"}};
    // With a script, the given arguments are dropped and sh runs `-c script` with the program as
    // $0, so the script must carry every option itself.
    if (!script.empty()) run.args = {"-c", script, ProgramUnderTest(program)};
    ProgramResult result = RunProgram(script.empty() ? ProgramUnderTest(program) : "/bin/sh", run);
    // The scratch path is replaced by "T" so that expected lines such as "Opened token file
    // T/tokens.xml" hold in any temporary directory.
    result.out = ReplaceAll(MaskSeconds(result.out), temp.path(), "T");
    result.err = ReplaceAll(StripTimeStamps(result.err), temp.path(), "T");
    return result;
  }

  void Write(const std::string& relative, const std::string& bytes) {
    WriteFile(temp / relative, bytes);
  }
  std::string Read(const std::string& relative) { return ReadFile(temp / relative); }

  // `deep` is a complete nested subtree placed after a document's own content, so what the
  // programs read comes before the nesting.
  const std::string deep = NestedElements(kDeepNesting);
  // `broken` opens elements and never closes them: a file ending in it hits end of input inside
  // them and reports 'no element found'. Followed by "</kestrune>", the innermost <a> is closed by
  // the wrong tag, which reports 'mismatched tag'.
  const std::string broken = Repeated("<a>", kDeepNesting);
  ScopedTempDir temp;
};

TEST_F(DeepDocumentsTest, TokenFileIsRead) {
  // Only the one token before the subtree counts, as the "1 tokens found" line shows; the nested
  // elements add none.
  Write("deep.xml", "<tokens><token name=\"V\">deep</token>" + deep + "</tokens>");
  Write("page.txt", "value %V%\n");
  const ProgramResult result = Run("VORLANDT_BIN", {"-t", "deep.xml", "-e", "page.txt"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out,
            "Vorlandt: Opened token file deep.xml\n"
            "Vorlandt: 1 tokens found, 1 tokens have been added, 0 tokens replaced\n"
            "(S.SSSs)parsed (replaced) file page.txt.\n");
  EXPECT_EQ(result.err, "");
  // With -e the page is rewritten in place, so the replaced text is read back from page.txt
  // itself.
  EXPECT_EQ(Read("page.txt"), "value deep\n");
}

TEST_F(DeepDocumentsTest, ConfigurationFileIsRead) {
  Write("page.txt", "value %V%\n");
  Write("deep.xml",
        "<vorlandt><parse><tokens><token name=\"V\">deep</token></tokens><parseFiles><files>"
        "<file><source>page.txt</source></file></files></parseFiles></parse>" +
            deep + "</vorlandt>");
  // With -d the replaced page goes under out/ and keeps its relative name.
  const ProgramResult result = Run("VORLANDT_BIN", {"-c", "deep.xml", "-d", "out"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "Vorlandt: 1 tokens found, 1 tokens have been added, 0 tokens replaced\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Read("out/page.txt"), "value deep\n");
}

TEST_F(DeepDocumentsTest, ExecuteFileIsRead) {
  Write("deep.xml",
        "<kestrune><execute><commands><command>touch ran.txt</command></commands></execute>" +
            deep + "</kestrune>");
  const ProgramResult result = Run("KESTRUNE_BIN", {"-i", "deep.xml"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  // The command runs in the directory of the execute file, here the scratch directory, so ran.txt
  // appears there.
  EXPECT_TRUE(PathExists(temp / "ran.txt"));
}

TEST_F(DeepDocumentsTest, BrokenOnesAreRefusedLikeAnyBrokenFile) {
  Write("page.txt", "value %V%\n");
  Write("tokens-broken.xml", "<tokens><token name=\"V\">broken</token>" + broken);
  Write("tokens.xml", "<tokens><token name=\"V\">from a token file</token></tokens>");
  Write("configuration-broken.xml", "<vorlandt>" + broken);
  // The configuration names the broken token file first and a good one second, to show that one
  // bad file in a section does not stop the rest.
  Write("sections.xml",
        "<vorlandt><parse><tokenFiles><tokenFile>tokens-broken.xml</tokenFile>"
        "<tokenFile>tokens.xml</tokenFile></tokenFiles><parseFiles><files>"
        "<file><source>page.txt</source><destination>out.txt</destination></file>"
        "</files></parseFiles></parse></vorlandt>");
  Write("execute-broken.xml", "<kestrune>" + broken + "</kestrune>");
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int exitCode;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"VORLANDT_BIN",
       {"-t", "tokens-broken.xml", "-e", "page.txt"},
       1,
       "",
       "Error: XML parsing error: 'no element found' at line 1\n"
       "Error: Vorlandt: LoadTokensFromFile : tokenfile (tokens-broken.xml) is not ok.\n"},
      {"VORLANDT_BIN",
       {"-c", "configuration-broken.xml", "-d", "out"},
       1,
       "",
       "Error: XML parsing error: 'no element found' at line 1\n"
       "Error: Vorlandt: ParseTokenConfiguration : Vorlandt configuration file "
       "(configuration-broken.xml) is not ok.\n"
       "Error: Error(s) occurred when parsing the configuration file :configuration-broken.xml\n"},
      // The section goes on with its other token file.
      {"VORLANDT_BIN",
       {"-c", "sections.xml", "-d", "out"},
       0,
       "Vorlandt: Opened token file T/tokens.xml\n"
       "Vorlandt: 1 tokens found, 1 tokens have been added, 0 tokens replaced\n",
       "Error: XML parsing error: 'no element found' at line 1\n"
       "Error: Vorlandt: LoadTokensFromFile : tokenfile (T/tokens-broken.xml) is not ok.\n"},
      {"KESTRUNE_BIN",
       {"-i", "execute-broken.xml"},
       1,
       "",
       "Error: XML parsing error: 'mismatched tag' at line 1\n"
       "Error: ReadFromXml : file (execute-broken.xml) is not ok.\n"
       "Error: inputfile execute-broken.xml was executed with errors\n"
       "Error: Error reading file from xml execute-broken.xml\n"},
  };
  for (const Case& refused : cases) {
    // args[1] is the file under test, which names each case in a failure message.
    SCOPED_TRACE(refused.args[1]);
    const ProgramResult result = Run(refused.program, refused.args);
    EXPECT_EQ(result.exitCode, refused.exitCode);
    EXPECT_EQ(result.out, refused.out);
    EXPECT_EQ(result.err, refused.err);
  }
  // No case rewrote the page, because each -e run was refused before any replacement.
  EXPECT_EQ(Read("page.txt"), "value %V%\n");
  // The section run still wrote its destination using the token from the second, intact file.
  EXPECT_EQ(Read("out/out.txt"), "value from a token file\n");
}

// A declared encoding in which a byte of the root's name is a letter, where a reading as Latin-1
// saw a document broken at the top, once let a deep document or a long chain of entities past
// the guards to crash the program.
TEST_F(DeepDocumentsTest, DeclaredEncodingsGetNothingPastTheGuards) {
  // Every file in this test starts with the same declared encoding, so its bytes are read in that
  // encoding and not as Latin-1.
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?>";
  auto deepUnder = [&](const std::string& root) {
    // The root name is followed by the byte \xD7 and then by unclosed <a> elements, so the
    // document can only end with 'no element found'.
    return declaration + "<" + root + "\xD7>" + Repeated("<a>", kDepthThatOverflowedTheLibrary);
  };
  auto chainUnder = [&](const std::string& root) {
    // The same root and byte start a chain of 100000 entities, which the parser refuses with the
    // message in chainError.
    return declaration + "\n" + EntityChain(100000, root + "\xD7");
  };
  Write("page.txt", "value %V%\n");
  Write("tokens-deep.xml", deepUnder("tokens"));
  Write("tokens-chain.xml", chainUnder("tokens"));
  Write("configuration-deep.xml", deepUnder("vorlandt"));
  Write("configuration-chain.xml", chainUnder("vorlandt"));
  Write("execute-deep.xml", deepUnder("kestrune"));
  Write("execute-chain.xml", chainUnder("kestrune"));
  const std::string deepError = "Error: XML parsing error: 'no element found' at line 1\n";
  const std::string chainError =
      "Error: XML parsing error: 'more than 1000 entities refer to other entities' at line "
      "1004\n";
  struct Case {
    const char* program;
    std::string option;
    std::string file;
    std::string parseError;
  };
  const Case cases[] = {
      {"VORLANDT_BIN", "-t", "tokens-deep.xml", deepError},
      {"VORLANDT_BIN", "-t", "tokens-chain.xml", chainError},
      {"VORLANDT_BIN", "-c", "configuration-deep.xml", deepError},
      {"VORLANDT_BIN", "-c", "configuration-chain.xml", chainError},
      {"KESTRUNE_BIN", "-i", "execute-deep.xml", deepError},
      {"KESTRUNE_BIN", "-i", "execute-chain.xml", chainError},
  };
  for (const Case& refused : cases) {
    SCOPED_TRACE(refused.file);
    std::vector<std::string> args = {refused.option, refused.file};
    std::string err = refused.parseError;
    // The tail of standard error differs by option, so it is built here from the messages each
    // reader adds after the parser's own line.
    if (refused.option == "-t") {
      args.insert(args.end(), {"-e", "page.txt"});
      err += "Error: Vorlandt: LoadTokensFromFile : tokenfile (" + refused.file + ") is not ok.\n";
    } else if (refused.option == "-c") {
      args.insert(args.end(), {"-d", "out"});
      err += "Error: Vorlandt: ParseTokenConfiguration : Vorlandt configuration file (" +
             refused.file + ") is not ok.\n" +
             "Error: Error(s) occurred when parsing the configuration file :" + refused.file + "\n";
    } else {
      err += "Error: ReadFromXml : file (" + refused.file + ") is not ok.\n" + "Error: inputfile " +
             refused.file + " was executed with errors\n" + "Error: Error reading file from xml " +
             refused.file + "\n";
    }
    const ProgramResult result = Run(refused.program, args);
    // All six files are refused, each with exit code 1 and nothing on standard output.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, err);
  }
  // The -t runs use -e, so an unchanged page shows that neither token file was applied.
  EXPECT_EQ(Read("page.txt"), "value %V%\n");
}

}  // namespace

// A token or configuration file whose tree, or whose tokens, outgrow the memory the run may
// take fails as any file that cannot be loaded, with a line that says why; at the lower
// limit the tree does not fit, at the higher one the table does not.
TEST_F(DeepDocumentsTest, DocumentsTooLargeForMemoryAreRefused) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow memory, "
                  "so it cannot start under a limit, and it reports a failed allocation as a "
                  "fatal error where a plain build throws std::bad_alloc";
#endif
  // 200000 tokens of up to 67 bytes each come to about 13 MB of XML, enough to outgrow both limits
  // once the tree and the token table are built.
  std::string tokens = "<tokens>\n";
  for (int i = 0; i < 200000; ++i) {
    tokens += "<token name=\"N" + std::to_string(i) + "\">value " + std::to_string(i) +
              " padding padding padding</token>\n";
  }
  tokens += "</tokens>\n";
  Write("big.xml", tokens);
  // The configuration holds the same tokens inside <parse> and lists no files to parse, so only
  // loading the tokens can fail.
  Write("config.xml", "<vorlandt><parse>" + tokens + "</parse></vorlandt>");
  Write("page.txt", "value %N1%\n");
  // ulimit -v caps the address space of the shell, and exec hands that cap to the program; the
  // arguments are split by the shell.
  const auto runWithin = [&](const std::string& kilobytes, const std::string& arguments) {
    return Run("VORLANDT_BIN", {}, "ulimit -v " + kilobytes + " && exec \"$0\" " + arguments);
  };
  const struct {
    const char* kilobytes;
    const char* out;  // the tree of the token file fits only at the higher limit
  } limits[] = {{"100000", ""}, {"225000", "Vorlandt: Opened token file big.xml\n"}};
  for (const auto& limit : limits) {
    SCOPED_TRACE(limit.kilobytes);
    const ProgramResult token = runWithin(limit.kilobytes, "-t big.xml -e page.txt");
    EXPECT_EQ(token.exitCode, 1);
    EXPECT_EQ(token.out, limit.out);
    EXPECT_EQ(token.err,
              "Error: Vorlandt: LoadTokensFromFile : tokenfile (big.xml) is too large to hold in "
              "memory.\n");
    // The page stays unreplaced at both limits, because the load fails before any replacement.
    EXPECT_EQ(Read("page.txt"), "value %N1%\n");

    const ProgramResult configuration = runWithin(limit.kilobytes, "-c config.xml");
    EXPECT_EQ(configuration.exitCode, 1);
    // Unlike the token run, the configuration run prints no opened-file line at either limit.
    EXPECT_EQ(configuration.out, "");
    EXPECT_EQ(configuration.err,
              "Error: Vorlandt: ParseTokenConfiguration : Vorlandt configuration file "
              "(config.xml) is too large to hold in memory.\n"
              "Error: Error(s) occurred when parsing the configuration file :config.xml\n");
  }
}

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "configuration_test_support.h"
#include "file_util.h"
#include "scoped_temp_dir.h"
#include "vorlandt.h"

namespace {

using configuration_test::CapturedMessagesBelow;
using configuration_test::ClearMessages;
using configuration_test::Configure;
using configuration_test::Message;
using configuration_test::ParseXml;
using configuration_test::ReplaceAll;
using Messages = std::vector<Message>;
using Calls = std::vector<std::string>;

// Records the rewrites that ParseFiles asks for instead of doing them; the temporary
// directory is written "T" in what it records.
class RecordingVorlandt : public Vorlandt {
 public:
  // Records the call and reports `succeed`. On success it stores 0.25 s, so the logged timing is
  // fixed.
  bool ReplaceInFile(const wxString& fileName, double* seconds) override {
    calls.push_back("in place " + Shown(fileName));
    if (succeed && seconds != nullptr) *seconds = 0.25;
    return succeed;
  }
  // Rewrites into the destination tree report 1.5 s, so their log lines can be told apart from
  // in-place ones.
  bool ReplaceFromToFile(const wxString& input, const wxString& output, double* seconds) override {
    calls.push_back(Shown(input) + " -> " + Shown(output));
    if (succeed && seconds != nullptr) *seconds = 1.5;
    return succeed;
  }
  std::string Shown(const wxString& path) const {
    // Writing the temporary path as "T" keeps the expected calls independent of the random
    // directory name.
    return ReplaceAll(std::string(path.utf8_str()), tempPath, "T");
  }

  std::string tempPath;
  bool succeed = true;
  Calls calls;
};

class ParseFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "%NAME%.txt" is a real file name. It lets a test check that the relative source name is
    // token-replaced when the destination is formed, while the input keeps its literal name.
    for (const char* file : {"src/a.txt", "src/b.txt", "src/sub/a.txt", "src/sub/b.txt",
                             "src/in/page.txt", "src/tpl/%NAME%.txt", "other/o.txt"})
      WriteFile(temp / file, "text");
    vorlandt.tempPath = temp.path();
    // With source T/src and destination T/dst, every expected call below reads "T/src/... ->
    // T/dst/...".
    ASSERT_TRUE(Configure(vorlandt, temp.path(), temp / "src", temp / "dst"));
  }

  bool Run(const std::string& filesElement) {
    // Both the calls and the messages are reset, so each Run inside a loop is checked on its own.
    ClearMessages();
    vorlandt.calls.clear();
    const auto document = ParseXml(filesElement);
    // The root is the <files> element itself, which is what ParseFiles takes.
    return vorlandt.ParseFiles(document->GetRoot());
  }

  // The captured messages with the temporary directory written "T".
  Messages Captured() const { return CapturedMessagesBelow(temp.path()); }

  ScopedTempDir temp;
  RecordingVorlandt vorlandt;
};

TEST_F(ParseFilesTest, GroupWithoutEntriesDoesNothing) {
  EXPECT_TRUE(Run("<files sourcePath='sub'><!-- none --></files>"));
  EXPECT_EQ(vorlandt.calls, Calls{});
  EXPECT_EQ(Captured(), Messages{});
}

TEST_F(ParseFilesTest, EntryWithoutSourceEndsTheGroupEvenWhenItsConditionIsFalse) {
  // The second entry has no <source>. The group stops with false before the third entry, even
  // though the entry's condition is false.
  EXPECT_FALSE(
      Run("<files><file replace='true'><source>a.txt</source></file>"
          "<file><condition>false</condition><destination>x</destination></file>"
          "<file replace='true'><source>b.txt</source></file></files>"));
  // The first entry has already run and been logged when the missing source ends the group.
  EXPECT_EQ(vorlandt.calls, Calls{"in place T/src/a.txt"});
  EXPECT_EQ(
      Captured(),
      (Messages{{300, "Vorlandt: (0.250s)parsed (replaced) file a.txt."},
                {50, "Vorlandt: Configuration has no <source> tag in a <files><file> section."}}));
}

TEST_F(ParseFilesTest, OnlyABooleanFalseConditionSkipsTheEntry) {
  struct Case {
    const char* conditionElement;
    bool runs;
  };
  // Only "false" in any letter case, "0" and "0.0" skip an entry. "yes", an empty condition or no
  // condition at all let it run. "<Condition>" shows that the element name's case does not matter.
  const Case cases[] = {
      {"<condition>false</condition>", false}, {"<condition>FALSE</condition>", false},
      {"<condition>0</condition>", false},     {"<condition>0.0</condition>", false},
      {"<Condition>0</Condition>", false},     {"<condition>true</condition>", true},
      {"<condition>yes</condition>", true},    {"<condition>%OFF%</condition>", true},
      {"<condition></condition>", true},       {"", true},
  };
  // Were conditions token-replaced, %OFF% would turn into "false" and skip the entry; the table
  // expects it to run.
  vorlandt.SetToken("OFF", "false");  // condition texts are not token-replaced
  for (const Case& c : cases) {
    // Each Run starts afresh, so a skipping case must leave both the calls and any earlier message
    // empty except its own skip line.
    EXPECT_TRUE(Run(std::string("<files><file replace='true'>") + c.conditionElement +
                    "<source>a.txt</source></file></files>"));
    if (c.runs) {
      EXPECT_EQ(vorlandt.calls, Calls{"in place T/src/a.txt"}) << c.conditionElement;
    } else {
      EXPECT_EQ(vorlandt.calls, Calls{}) << c.conditionElement;
      EXPECT_EQ(Captured(),
                (Messages{{300, "Vorlandt: skipped file a.txt. (condition evaluated to false)"}}));
    }
  }
}

TEST_F(ParseFilesTest, FlagsChooseInPlaceOrIntoTheDestinationTree) {
  struct Case {
    const char* attributes;
    const char* call;
  };
  // "true" and "1" set a flag, while "no" and "yes" do not. replace wins over copyOnly. Attribute
  // names are case sensitive, so "CopyOnly" and "Replace" are ignored and the default rewrite into
  // dst/out follows. Element names such as <File> and <SOURCE> match in any case.
  const Case cases[] = {
      {"replace='true'", "in place T/src/sub/a.txt"},
      {"replace='1' copyOnly='true'", "in place T/src/sub/a.txt"},
      {"", "T/src/sub/a.txt -> T/dst/out/sub/a.txt"},
      {"replace='no' copyOnly='yes'", "T/src/sub/a.txt -> T/dst/out/sub/a.txt"},
      {"CopyOnly='true' Replace='true'", "T/src/sub/a.txt -> T/dst/out/sub/a.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Run(std::string("<files destinationPath='out'><File ") + c.attributes +
                    "><SOURCE>sub/a.txt</SOURCE></File></files>"));
    EXPECT_EQ(vorlandt.calls, Calls{c.call}) << c.attributes;
  }
}

TEST_F(ParseFilesTest, ReportsEachRewriteWithShownNames) {
  // "*.txt" under sourcePath 'sub' matches a.txt and b.txt. The log shows names relative to the
  // source and destination directories. The in-place line has no space after the timing, unlike
  // the other form.
  EXPECT_TRUE(
      Run("<files sourcePath='sub' destinationPath='out'>"
          "<file><source>*.txt</source></file>"
          "<file replace='true'><source>b.txt</source></file></files>"));
  EXPECT_EQ(vorlandt.calls,
            (Calls{"T/src/sub/a.txt -> T/dst/out/a.txt", "T/src/sub/b.txt -> T/dst/out/b.txt",
                   "in place T/src/sub/b.txt"}));
  EXPECT_EQ(Captured(), (Messages{{300, "Vorlandt: (1.500s) parsed sub/a.txt --> out/a.txt"},
                                  {300, "Vorlandt: (1.500s) parsed sub/b.txt --> out/b.txt"},
                                  {300, "Vorlandt: (0.250s)parsed (replaced) file sub/b.txt."}}));
}

TEST_F(ParseFilesTest, EveryMatchOfAWildcardGoesToANamedDestinationInSortedOrder) {
  // Both wildcard matches are sent to the same named destination, a.txt before b.txt.
  EXPECT_TRUE(
      Run("<files><file><source>sub/*.txt</source><destination>all.txt</destination></file>"
          "</files>"));
  EXPECT_EQ(vorlandt.calls,
            (Calls{"T/src/sub/a.txt -> T/dst/all.txt", "T/src/sub/b.txt -> T/dst/all.txt"}));
}

TEST_F(ParseFilesTest, FilesOutsideTheSourceDirectoryAreShownWithTheirFullPath) {
  // An absolute sourcePath outside the source directory is shown in full rather than relative to
  // it.
  EXPECT_TRUE(Run("<files sourcePath='" + temp / "other" +
                  "'><file replace='true'><source>o.txt</source></file></files>"));
  EXPECT_EQ(Captured(),
            (Messages{{300, "Vorlandt: (0.250s)parsed (replaced) file T/other/o.txt."}}));
}

TEST_F(ParseFilesTest, PerFileFailuresAreReportedAndTheGroupGoesOn) {
  // Every faked rewrite now fails.
  vorlandt.succeed = false;
  // Sources that match nothing are reported with no call. Each failed rewrite gets its own line. A
  // wildcard destination skips its file. Run still returns true, since per-file failures do not
  // fail the group.
  EXPECT_TRUE(
      Run("<files><file><source>missing*.txt</source></file>"
          "<file><source>gone.txt</source></file>"
          "<file replace='true'><source>a.txt</source></file>"
          "<file><source>a.txt</source></file>"
          "<file><source>b.txt</source><destination>x/*.txt</destination></file></files>"));
  EXPECT_EQ(vorlandt.calls, (Calls{"in place T/src/a.txt", "T/src/a.txt -> T/dst/a.txt"}));
  EXPECT_EQ(Captured(),
            (Messages{{50, "Vorlandt: Source file(s) could not be found (/)missing*.txt."},
                      {50, "Vorlandt: Source file(s) could not be found (/)gone.txt."},
                      {50, "Vorlandt: ReplaceInFile with T/src/a.txt failed with errors."},
                      {50,
                       "Vorlandt: ReplaceFromToFile with T/src/a.txt,T/dst/a.txt failed with "
                       "errors."},
                      {50, "Vorlandt: Destination (x/*.txt) contains wildcards, not allowed."},
                      {50,
                       "Vorlandt: Skipped file T/src/b.txt, destinationPath could not be "
                       "resolved."}}));
}

TEST_F(ParseFilesTest, NotFoundLineShowsTheSourcePath) {
  // The sourcePath and "/" are joined as written, so a trailing slash shows as "sub//".
  EXPECT_TRUE(Run("<files sourcePath='sub/'><file><source>none.txt</source></file></files>"));
  EXPECT_EQ(Captured(),
            (Messages{{50, "Vorlandt: Source file(s) could not be found (sub//)none.txt."}}));
}

TEST_F(ParseFilesTest, TokensAreReplacedInPathsAndInTheSourceOnlyWhenParsed) {
  vorlandt.SetToken("SUB", "in");
  vorlandt.SetToken("OUT", "out");
  vorlandt.SetToken("NAME", "page");
  // The path attributes are always token-replaced. The source pattern is replaced only when
  // parse='true'. The second entry therefore looks for a file literally named "%NAME%.txt" in in/,
  // which does not exist.
  EXPECT_TRUE(
      Run("<files sourcePath='%SUB%' destinationPath='%OUT%'>"
          "<file><source parse='true'>%NAME%.txt</source><destination>%NAME%.txt</destination>"
          "</file>"
          "<file><source>%NAME%.txt</source></file></files>"));
  EXPECT_EQ(vorlandt.calls, Calls{"T/src/in/page.txt -> T/dst/out/page.txt"});
  EXPECT_EQ(Captured(),
            (Messages{{300, "Vorlandt: (1.500s) parsed in/page.txt --> out/page.txt"},
                      {50, "Vorlandt: Source file(s) could not be found (in/)%NAME%.txt."}}));
}

TEST_F(ParseFilesTest, SkipLineShowsTheSourcePatternAsReplacedWhenParsed) {
  vorlandt.SetToken("NAME", "page");
  // A skip line shows the source pattern after replacement only when parse is set.
  EXPECT_TRUE(
      Run("<files>"
          "<file><condition>0</condition><source parse='true'>in/%NAME%.txt</source></file>"
          "<file><condition>0</condition><source>in/%NAME%.txt</source></file></files>"));
  EXPECT_EQ(vorlandt.calls, Calls{});
  EXPECT_EQ(Captured(),
            (Messages{{300, "Vorlandt: skipped file in/page.txt. (condition evaluated to false)"},
                      {300,
                       "Vorlandt: skipped file in/%NAME%.txt. (condition evaluated to "
                       "false)"}}));
}

TEST_F(ParseFilesTest, RelativeSourceNameIsAlwaysTokenReplaced) {
  vorlandt.SetToken("NAME", "page");
  EXPECT_TRUE(Run("<files><file><source>tpl/*.txt</source></file></files>"));
  EXPECT_EQ(vorlandt.calls, Calls{"T/src/tpl/%NAME%.txt -> T/dst/tpl/page.txt"});
}

TEST_F(ParseFilesTest, RecursionZeroReplacesNothing) {
  vorlandt.SetToken("SUB", "sub");
  // Recursion 0 turns replacement off even with parse='true', so the pattern stays "%SUB%/a.txt"
  // and matches nothing.
  vorlandt.SetRecursion(0);
  EXPECT_TRUE(Run("<files><file><source parse='true'>%SUB%/a.txt</source></file></files>"));
  EXPECT_EQ(vorlandt.calls, Calls{});
  EXPECT_EQ(Captured(),
            (Messages{{50, "Vorlandt: Source file(s) could not be found (/)%SUB%/a.txt."}}));
}

TEST_F(ParseFilesTest, CopyOnlyCopiesIntoTheDestinationTree) {
  // copyOnly alone copies the bytes unchanged (the CR LF survives) without calling either rewrite.
  // The missing dst/sub is created first and logged at level 200.
  WriteFile(temp / "src/sub/a.txt", "copied bytes\r\n");
  EXPECT_TRUE(Run("<files><file copyOnly='true'><source>sub/a.txt</source></file></files>"));
  EXPECT_EQ(vorlandt.calls, Calls{});
  EXPECT_EQ(ReadFile(temp / "dst/sub/a.txt"), "copied bytes\r\n");
  EXPECT_EQ(Captured(), (Messages{{200, "Vorlandt: Created output directory T/dst/sub"},
                                  {300, "Vorlandt: Copied sub/a.txt --> sub/a.txt"}}));
}

TEST_F(ParseFilesTest, FailedCopyIsReportedAndTheGroupGoesOn) {
  // A regular file where the output's directory must go makes directory creation fail. Both
  // failures are logged and the next entry still runs.
  WriteFile(temp / "dst/blocker", "a file where a directory is needed");
  EXPECT_TRUE(
      Run("<files><file copyOnly='true'><source>a.txt</source><destination>blocker/a.txt"
          "</destination></file><file replace='true'><source>b.txt</source></file></files>"));
  EXPECT_EQ(vorlandt.calls, Calls{"in place T/src/b.txt"});
  EXPECT_EQ(Captured(),
            (Messages{{50, "Vorlandt: Could not create directory T/dst/blocker for output file"},
                      {50, "Vorlandt: Copy failed, file from T/src/a.txt to T/dst/blocker/a.txt."},
                      {300, "Vorlandt: (0.250s)parsed (replaced) file b.txt."}}));
}

}  // namespace

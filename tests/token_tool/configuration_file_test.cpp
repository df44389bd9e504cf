/*
 * Exercises Vorlandt's configuration handling, ParseTokenConfiguration and ParseSection, on files
 * written into a per-test temporary directory. RecordingVorlandt logs token-file loads and logs
 * in-place rewrites without performing them, while the fixture routes every message to the capture
 * helpers. Run clears captured messages and the call log first, so each assertion sees only that
 * run. Both logs write the temporary path as "T" so expected strings stay fixed. Levels below 100
 * are treated as errors, and 200 and 300 carry recursion changes and progress.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "configuration_test_support.h"
#include "file_util.h"
#include "scoped_temp_dir.h"
#include "vorlandt.h"

namespace {

using configuration_test::CapturedMessagesBelow;
using configuration_test::CaptureMessage;
using configuration_test::ClearMessages;
using configuration_test::Message;
using configuration_test::ParseXml;
using configuration_test::ReplaceAll;
using Messages = std::vector<Message>;
using Calls = std::vector<std::string>;

// Converts the UTF-8 test strings into the wxString arguments Vorlandt takes.
wxString Wide(const std::string& text) {
  return wxString::FromUTF8(text);
}

// Records the token files it is asked to load (then loads them) and the in-place rewrites
// (without doing them); the temporary directory is written "T".
class RecordingVorlandt : public Vorlandt {
 public:
  // Loads are logged in call order, with " clearing" only when clear is set. Delegating keeps the
  // loaded tokens visible to Token.
  int LoadTokensFromFile(const wxString& fileName, bool clear) override {
    calls.push_back(std::string("load ") + Shown(fileName) + (clear ? " clearing" : ""));
    return Vorlandt::LoadTokensFromFile(fileName, clear);
  }
  // Zeroing *seconds fixes the progress message's timing at "(0.000s)", which
  // FailingFileGroupEndsItsSectionAndTheRun matches. Returning true reports each rewrite as done.
  bool ReplaceInFile(const wxString& fileName, double* seconds) override {
    calls.push_back("in place " + Shown(fileName));
    if (seconds != nullptr) *seconds = 0;
    return true;
  }
  std::string Shown(const wxString& path) const {
    return ReplaceAll(std::string(path.utf8_str()), tempPath, "T");
  }
  // Starts from "(undefined)", so a name that FindToken leaves unresolved reads as that text, as
  // the later-tokens test expects for X.
  wxString Token(const wxString& name) const {
    wxString value = "(undefined)";
    FindToken(name, value);
    return value;
  }

  std::string tempPath;
  Calls calls;
};

class ConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vorlandt.tempPath = temp.path();
    vorlandt.SetCallback(CaptureMessage);
    ClearMessages();
  }

  // An empty source makes the source default to the configuration directory, and an empty
  // destination makes the destination default to the source, as the directory tests show.
  bool Run(const std::string& configuration, const std::string& source = "",
           const std::string& destination = "") {
    ClearMessages();
    vorlandt.calls.clear();
    return vorlandt.ParseTokenConfiguration(Wide(configuration), Wide(source), Wide(destination));
  }

  // The captured messages with the temporary directory written "T".
  Messages Captured() const { return CapturedMessagesBelow(temp.path()); }

  // Declared before vorlandt, so it is constructed first and destroyed last.
  ScopedTempDir temp;
  RecordingVorlandt vorlandt;
};

// Builds a token document holding one token; name and value are pasted in unescaped.
std::string TokenFile(const std::string& name, const std::string& value) {
  return "<tokens><token name='" + name + "'>" + value + "</token></tokens>";
}

// A missing path and an existing directory both count as a missing configuration file and are
// reported at level 1. The earlier token is gone afterwards, and the destination is never made.
TEST_F(ConfigurationTest, MissingConfigurationFileFailsFirst) {
  vorlandt.SetToken("OLD", "1");
  WriteFile(temp / "dir/inside", "");
  for (const std::string& path : {temp / "none.xml", temp / "dir"}) {
    EXPECT_FALSE(Run(path, temp / "nosrc", temp / "dst"));
    EXPECT_EQ(Captured(),
              (Messages{{1,
                         "Vorlandt: ParseTokenConfiguration : Vorlandt "
                         "configuration file (" +
                             ReplaceAll(path, temp.path(), "T") + ") does not exist."}}));
  }
  EXPECT_EQ(vorlandt.GetTokenCount(), 0u);
  EXPECT_FALSE(PathExists(temp / "dst"));
}

// The source path is shown normalised, "x/../nosrc" as "T/nosrc/", and the wording is matched
// verbatim. No destination appears, so the source is checked first.
TEST_F(ConfigurationTest, MissingSourceDirectoryFailsBeforeTheDestinationIsMade) {
  WriteFile(temp / "c.xml", "<vorlandt/>");
  EXPECT_FALSE(Run(temp / "c.xml", temp / "x/../nosrc", temp / "dst"));
  EXPECT_EQ(
      Captured(),
      (Messages{{1, "Vorlandt: Source directory is specified but does not exists : T/nosrc/"}}));
  EXPECT_FALSE(PathExists(temp / "dst"));
}

// The root element name is compared case-sensitively, yet the destination already exists after the
// rejected run.
TEST_F(ConfigurationTest, DestinationIsCreatedEvenWhenTheDocumentIsRejected) {
  WriteFile(temp / "c.xml", "<VORLANDT/>");
  EXPECT_FALSE(Run(temp / "c.xml", "", temp / "new/deeper"));
  EXPECT_TRUE(PathExists(temp / "new/deeper"));
  EXPECT_EQ(Captured(), (Messages{{50,
                                   "Vorlandt: ParseTokenConfiguration : Vorlandt configuration "
                                   "file (T/c.xml) the root node is not <vorlandt> but "
                                   "<VORLANDT>."}}));
}

// A path below a regular file cannot become a directory, so the run fails with a level-50 message.
TEST_F(ConfigurationTest, DestinationThatCannotBeCreatedFails) {
  WriteFile(temp / "c.xml", "<vorlandt/>");
  WriteFile(temp / "file.txt", "");
  EXPECT_FALSE(Run(temp / "c.xml", "", temp / "file.txt/sub"));
  EXPECT_EQ(
      Captured(),
      (Messages{{50, "Vorlandt: Could not create directory T/file.txt/sub/ for output file"}}));
}

// Unlike the progress report in the next test, this failure shows the configuration path as
// passed, "x/../x" included.
TEST_F(ConfigurationTest, DocumentThatIsNotWellFormedIsNamedAsPassed) {
  WriteFile(temp / "x/c.xml", "<vorlandt>");
  EXPECT_FALSE(Run(temp / "x/../x/c.xml"));
  EXPECT_EQ(Captured(), (Messages{{50,
                                   "Vorlandt: ParseTokenConfiguration : Vorlandt configuration "
                                   "file (T/x/../x/c.xml) is not ok."}}));
}

// With no <parse> sections the run succeeds, skipping comments and other children. The level-300
// reports give the normalised configuration path and three directory tokens, each ending in '/',
// with the destination defaulting to the source. GetTokenCount is 0 while those tokens and KEPT
// still resolve, so builtin tokens are not counted and the ordinary OLD is gone.
TEST_F(ConfigurationTest, DocumentWithoutSectionsReportsAndPublishesTheDirectories) {
  WriteFile(temp / "cfg/c.xml", "<vorlandt><!-- nothing --><other/></vorlandt>");
  WriteFile(temp / "src/keep", "");
  vorlandt.SetBuiltinToken("KEPT", "yes");
  vorlandt.SetToken("OLD", "1");
  EXPECT_TRUE(Run(temp / "cfg/../cfg/c.xml", temp / "src"));
  EXPECT_EQ(Captured(),
            (Messages{{300, "Vorlandt: The configuration file path is : T/cfg/c.xml"},
                      {300, "Vorlandt: (%VORLANDT_CONFIG_DIR%) The config path is : T/cfg/."},
                      {300, "Vorlandt: (%VORLANDT_SOURCE_DIR%) The source path is : T/src/."},
                      {300,
                       "Vorlandt: (%VORLANDT_DESTINATION_DIR%) The destination path is : "
                       "T/src/."}}));
  EXPECT_EQ(vorlandt.Token("VORLANDT_CONFIG_DIR"), Wide(temp / "cfg/"));
  EXPECT_EQ(vorlandt.Token("VORLANDT_SOURCE_DIR"), Wide(temp / "src/"));
  EXPECT_EQ(vorlandt.Token("VORLANDT_DESTINATION_DIR"), Wide(temp / "src/"));
  EXPECT_EQ(vorlandt.Token("KEPT"), "yes");
  EXPECT_EQ(vorlandt.GetTokenCount(), 0u);
}

// Without a source, both source and destination default to the configuration directory; a given
// destination changes only the destination.
TEST_F(ConfigurationTest, DirectoriesDefaultToTheConfigurationDirectory) {
  WriteFile(temp / "cfg/c.xml", "<vorlandt/>");
  EXPECT_TRUE(Run(temp / "cfg/c.xml"));
  EXPECT_EQ(vorlandt.Token("VORLANDT_SOURCE_DIR"), Wide(temp / "cfg/"));
  EXPECT_EQ(vorlandt.Token("VORLANDT_DESTINATION_DIR"), Wide(temp / "cfg/"));
  EXPECT_TRUE(Run(temp / "cfg/c.xml", "", temp / "out/"));
  EXPECT_EQ(vorlandt.Token("VORLANDT_SOURCE_DIR"), Wide(temp / "cfg/"));
  EXPECT_EQ(vorlandt.Token("VORLANDT_DESTINATION_DIR"), Wide(temp / "out/"));
}

// Sections run in order. The first rewrites a.txt, the wrongly cased <Parse> fails as section 2,
// and the third never runs, so a.txt is logged once. The last two of the seven messages are the
// element error and the section error.
TEST_F(ConfigurationTest, FailingSectionStopsTheRunAfterTheSectionsBeforeIt) {
  WriteFile(temp / "a.txt", "");
  WriteFile(temp / "c.xml",
            "<vorlandt>"
            "<parse><parseFiles><files><file replace='true'><source>a.txt</source></file></files>"
            "</parseFiles></parse>"
            "<Parse><parseFiles/></Parse>"
            "<parse><parseFiles><files><file replace='true'><source>a.txt</source></file></files>"
            "</parseFiles></parse></vorlandt>");
  EXPECT_FALSE(Run(temp / "c.xml"));
  EXPECT_EQ(vorlandt.calls, Calls{"in place T/a.txt"});
  const Messages messages = Captured();
  ASSERT_EQ(messages.size(), 7u);
  EXPECT_EQ(messages[5],
            (Message{50, "Vorlandt: Expected node <parse> but instead received <Parse>."}));
  EXPECT_EQ(messages[6],
            (Message{50, "Vorlandt: ParseTokenConfiguration : error in Vorlandt section 2"}));
}

// A group that fails ends its section there, and the section's failure ends the run: the
// later groups of the section and the later sections do not run.
TEST_F(ConfigurationTest, FailingFileGroupEndsItsSectionAndTheRun) {
  // The second group lacks <source>. Its error follows the first group's progress message.
  for (const char* file : {"a.txt", "b.txt", "c.txt"}) WriteFile(temp / file, "");
  WriteFile(temp / "c.xml",
            "<vorlandt>"
            "<parse><parseFiles>"
            "<files><file replace='true'><source>a.txt</source></file></files>"
            "<files><file replace='true'><destination>x</destination></file></files>"
            "<files><file replace='true'><source>b.txt</source></file></files>"
            "</parseFiles></parse>"
            "<parse><parseFiles><files><file replace='true'><source>c.txt</source></file>"
            "</files></parseFiles></parse></vorlandt>");
  EXPECT_FALSE(Run(temp / "c.xml"));
  EXPECT_EQ(vorlandt.calls, Calls{"in place T/a.txt"});
  const Messages messages = Captured();
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages[messages.size() - 3],
            (Message{300, "Vorlandt: (0.000s)parsed (replaced) file a.txt."}));
  EXPECT_EQ(
      messages[messages.size() - 2],
      (Message{50, "Vorlandt: Configuration has no <source> tag in a <files><file> section."}));
  EXPECT_EQ(messages.back(),
            (Message{50, "Vorlandt: ParseTokenConfiguration : error in Vorlandt section 1"}));
}

// Inline tokens are loaded before the missing <parseFiles> is noticed, and they stay defined after
// the failure.
TEST_F(ConfigurationTest, SectionWithoutParseFilesFailsAfterLoadingItsTokens) {
  WriteFile(temp / "c.xml",
            "<vorlandt><parse><tokens><token name='A'>1</token></tokens></parse></vorlandt>");
  EXPECT_FALSE(Run(temp / "c.xml"));
  EXPECT_EQ(vorlandt.Token("A"), "1");
  const Messages messages = Captured();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2],
            (Message{50, "Vorlandt: Configuration has no <parseFiles> section."}));
  EXPECT_EQ(messages.back(),
            (Message{50, "Vorlandt: ParseTokenConfiguration : error in Vorlandt section 1"}));
}

// Neither a wrongly cased root nor a null element is accepted, and only the element produces a
// message. The token and recursion limit set beforehand stay untouched, so the name check comes
// before the section sets its limit.
TEST_F(ConfigurationTest, ElementOtherThanParseIsRejectedWithoutChangingAnything) {
  const auto document = ParseXml("<PARSE recursion='5'><parseFiles/></PARSE>");
  vorlandt.SetToken("KEPT", "1");
  vorlandt.SetRecursion(3);
  ClearMessages();
  EXPECT_FALSE(vorlandt.ParseSection(document->GetRoot()));
  EXPECT_FALSE(vorlandt.ParseSection(nullptr));
  EXPECT_EQ(Captured(),
            (Messages{{50, "Vorlandt: Expected node <parse> but instead received <PARSE>."}}));
  EXPECT_EQ(vorlandt.GetTokenCount(), 1u);
  EXPECT_EQ(vorlandt.GetRecursion(), 3u);
}

TEST_F(ConfigurationTest, RecursionAttributeSetsTheSectionsLimit) {
  struct Case {
    const char* attribute;  // null: no attribute
    unsigned limit;
  };
  // From this table, values above 256 clamp to 256 and values at or below 0 become 0. Text that is
  // not a plain decimal int, such as trailing blanks, hex, exponents, words or "2147483648" beyond
  // the int range, leaves 10. Leading blanks, '+' and leading zeros are accepted, so "010" is ten.
  const Case cases[] = {
      {nullptr, 10},
      {"5", 5},
      {"10", 10},
      {"256", 256},
      {"257", 256},
      {"2147483647", 256},
      {"2147483648", 10},
      {"0", 0},
      {"-5", 0},
      {"-2147483648", 0},
      {"-2147483649", 10},
      {" 7", 7},
      {"+7", 7},
      {"010", 10},
      {"07", 7},
      {"7 ", 10},
      {"", 10},
      {"0x10", 10},
      {"1e3", 10},
      {"seven", 10},
      {"99999999999999999999", 10},
  };
  for (const Case& c : cases) {
    const std::string attribute =
        c.attribute == nullptr ? "" : std::string(" recursion='") + c.attribute + "'";
    const auto document = ParseXml("<parse" + attribute + "><parseFiles/></parse>");
    vorlandt.SetRecursion(3);  // no case ends at 3: each section starts again from 10
    ClearMessages();
    EXPECT_TRUE(vorlandt.ParseSection(document->GetRoot())) << attribute;
    EXPECT_EQ(vorlandt.GetRecursion(), c.limit) << attribute;
    // The level-200 message appears only when the limit ends other than 10, so an explicit "10" is
    // as silent as no attribute.
    const Messages expected = c.limit == 10
                                  ? Messages{}
                                  : Messages{{200, "Vorlandt: Changed recursion from set 10 to " +
                                                       std::to_string(c.limit) + "."}};
    EXPECT_EQ(Captured(), expected) << attribute;
  }
}

// Only the exact attribute name "recursion" is read; "Recursion" leaves the default of 10.
TEST_F(ConfigurationTest, AttributeNamesAreCaseSensitive) {
  const auto document = ParseXml("<parse Recursion='5'><parseFiles/></parse>");
  EXPECT_TRUE(vorlandt.ParseSection(document->GetRoot()));
  EXPECT_EQ(vorlandt.GetRecursion(), 10u);
}

// The token-files element and its tokenFile children match in any case, but the second
// <tokenFiles> is ignored, since ignored.xml never loads. Wildcards load in name order, a before
// b, without clearing. The relative "t.xml" loads the source directory's copy although the
// configuration directory has one too. Patterns matching nothing give level-50 errors showing the
// pattern with builtin tokens expanded.
TEST_F(ConfigurationTest, TokenFilesResolveAgainstTheSourceOrTheConfigurationDirectory) {
  WriteFile(temp / "cfg/tokens/b.xml", TokenFile("B", "from b"));
  WriteFile(temp / "cfg/tokens/a.xml", TokenFile("A", "from a"));
  WriteFile(temp / "src/t.xml", TokenFile("T", "from t"));
  WriteFile(temp / "cfg/t.xml", TokenFile("T", "from the configuration directory"));
  WriteFile(temp / "cfg/c.xml",
            "<vorlandt><parse><TokenFiles>"
            "<tokenFile>%VORLANDT_CONFIG_DIR%tokens/*.xml</tokenFile>"
            "<!-- a comment --><TOKENFILE>t.xml</TOKENFILE>"
            "<tokenFile>missing/*.xml</tokenFile>"
            "<tokenFile>%VORLANDT_SOURCE_DIR%none.xml</tokenFile>"
            "</TokenFiles><tokenFiles><tokenFile>ignored.xml</tokenFile></tokenFiles>"
            "<parseFiles/></parse></vorlandt>");
  EXPECT_TRUE(Run(temp / "cfg/c.xml", temp / "src"));
  EXPECT_EQ(vorlandt.calls,
            (Calls{"load T/cfg/tokens/a.xml", "load T/cfg/tokens/b.xml", "load T/src/t.xml"}));
  Messages errors;
  for (const Message& message : Captured())
    if (message.level < 100) errors.push_back(message);
  EXPECT_EQ(errors,
            (Messages{{50, "Vorlandt: Could not find any token files in missing/*.xml."},
                      {50, "Vorlandt: Could not find any token files in T/src/none.xml."}}));
  EXPECT_EQ(vorlandt.Token("T"), "from t");
}

// Within one section loads apply in order: two.xml overrides X, the inline <tokens> override Y,
// and DIR from one.xml already expands in the next tokenFile path.
TEST_F(ConfigurationTest, LaterTokensWinAndNothingCarriesIntoTheNextSection) {
  WriteFile(temp / "one.xml",
            "<tokens><token name='X'>one</token><token name='DIR'>sub</token>"
            "<token name='Y'>one</token></tokens>");
  WriteFile(temp / "sub/two.xml", TokenFile("X", "two"));
  WriteFile(temp / "c.xml",
            "<vorlandt>"
            "<parse><tokenFiles><tokenFile>one.xml</tokenFile><tokenFile>%DIR%/two.xml</tokenFile>"
            "</tokenFiles><tokens><token name='Y'>inline</token></tokens><parseFiles/></parse>"
            "</vorlandt>");
  EXPECT_TRUE(Run(temp / "c.xml"));
  EXPECT_EQ(vorlandt.calls, (Calls{"load T/one.xml", "load T/sub/two.xml"}));
  EXPECT_EQ(vorlandt.Token("X"), "two");
  EXPECT_EQ(vorlandt.Token("Y"), "inline");

  // DIR now comes only from the first section, so the second leaves %DIR% unexpanded and finds no
  // file, and X is undefined after the run. The recursion message precedes the token-file error,
  // so the attribute is read first.
  WriteFile(temp / "c.xml",
            "<vorlandt><parse><tokenFiles><tokenFile>one.xml</tokenFile></tokenFiles><parseFiles/>"
            "</parse><parse recursion='5'><tokenFiles><tokenFile>%DIR%/two.xml</tokenFile>"
            "</tokenFiles><parseFiles/></parse></vorlandt>");
  EXPECT_TRUE(Run(temp / "c.xml"));
  EXPECT_EQ(vorlandt.calls, Calls{"load T/one.xml"});
  EXPECT_EQ(vorlandt.Token("X"), "(undefined)");
  const Messages messages = Captured();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2],
            (Message{200, "Vorlandt: Changed recursion from set 10 to 5."}));
  EXPECT_EQ(messages.back(),
            (Message{50, "Vorlandt: Could not find any token files in %DIR%/two.xml."}));
}

// The name of the last file rewritten stays defined for later sections, like the directories.
TEST_F(ConfigurationTest, BuiltinTokensStayDefinedInEverySection) {
  // FILE_NAME is set as a builtin before the run and expands in the second section's tokenFile,
  // giving last.txt.xml.
  WriteFile(temp / "last.txt.xml", TokenFile("A", "1"));
  WriteFile(temp / "c.xml",
            "<vorlandt><parse><parseFiles/></parse><parse><tokenFiles>"
            "<tokenFile>%FILE_NAME%.xml</tokenFile></tokenFiles><parseFiles/></parse></vorlandt>");
  vorlandt.SetBuiltinToken("FILE_NAME", "last.txt");
  EXPECT_TRUE(Run(temp / "c.xml"));
  EXPECT_EQ(vorlandt.calls, Calls{"load T/last.txt.xml"});
  EXPECT_EQ(vorlandt.Token("A"), "1");
}

}  // namespace

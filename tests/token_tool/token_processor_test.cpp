#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_test_support.h"
#include "file_util.h"
#include "scoped_temp_dir.h"
#include "vorlandt.h"

namespace {

using file_test::CapturedMessages;
using file_test::Message;
using Calls = std::vector<std::string>;

TEST(TokenProcessorTest, NewObjectIsEmptyAtDepthTenAndSilent) {
  Vorlandt vorlandt;
  EXPECT_EQ(vorlandt.GetTokenCount(), 0u);
  EXPECT_EQ(vorlandt.GetBuiltinTokenCount(), 0u);
  EXPECT_EQ(vorlandt.GetRecursion(), 10u);
  // Without a callback a change is made, and reported to no one.
  file_test::ClearMessages();
  vorlandt.SetRecursion(0);
  EXPECT_EQ(vorlandt.GetRecursion(), 0u);
  vorlandt.SetCallback(file_test::CaptureMessage);
  vorlandt.SetCallback(nullptr);
  vorlandt.SetRecursion(5);
  EXPECT_EQ(CapturedMessages(), std::vector<Message>());
}

TEST(TokenProcessorTest, TokensAreSetByExactNameAndTheTablesClearSeparately) {
  Vorlandt vorlandt;
  vorlandt.SetToken("A", "first");
  vorlandt.SetToken("A", "second");
  vorlandt.SetToken("a", "lower");
  vorlandt.SetBuiltinToken("A", "builtin");
  EXPECT_EQ(vorlandt.GetTokenCount(), 2u);
  EXPECT_EQ(vorlandt.GetBuiltinTokenCount(), 1u);

  vorlandt.ClearBuiltinTokens();
  wxString value;
  EXPECT_TRUE(vorlandt.FindToken("A", value));
  EXPECT_EQ(value, "second");
  EXPECT_EQ(vorlandt.GetTokenCount(), 2u);

  vorlandt.SetBuiltinToken("B", "builtin");
  vorlandt.ClearTokens();
  EXPECT_EQ(vorlandt.GetTokenCount(), 0u);
  EXPECT_EQ(vorlandt.GetBuiltinTokenCount(), 1u);
}

TEST(TokenProcessorTest, SetRecursionClampsAndReportsOnlyAChange) {
  struct Case {
    std::uint32_t depth;
    unsigned stored;
  };
  const Case cases[] = {{256, 256}, {257, 256}, {4294967295u, 256}, {0, 0}, {10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    Vorlandt vorlandt;
    vorlandt.SetCallback(file_test::CaptureMessage);
    file_test::ClearMessages();
    vorlandt.SetRecursion(c.depth);
    EXPECT_EQ(vorlandt.GetRecursion(), c.stored);
    const std::vector<Message> expected =
        c.stored == 10 ? std::vector<Message>()
                       : std::vector<Message>{{200, "Vorlandt: Changed recursion from set 10 to " +
                                                        std::to_string(c.stored) + "."}};
    EXPECT_EQ(CapturedMessages(), expected);
  }
}

// Records the calls that must reach an override; each is passed on to the class's own.
class RecordingVorlandt : public Vorlandt {
 public:
  void SetBuiltinToken(const wxString& name, const wxString& value) override {
    calls.push_back("builtin " + name.utf8_string());
    Vorlandt::SetBuiltinToken(name, value);
  }
  void SetRecursion(std::uint32_t depth) override {
    calls.push_back("recursion " + std::to_string(depth));
    Vorlandt::SetRecursion(depth);
  }
  int LoadTokensFromFile(const wxString& fileName, bool clear) override {
    calls.push_back("load" + std::string(clear ? " clearing" : ""));
    return Vorlandt::LoadTokensFromFile(fileName, clear);
  }
  bool ReplaceInFile(const wxString& fileName, double* seconds) override {
    calls.push_back(std::string("in place") + (seconds == nullptr ? " untimed" : ""));
    return Vorlandt::ReplaceInFile(fileName, seconds);
  }
  bool ReplaceFromToFile(const wxString& input, const wxString& output, double* seconds) override {
    calls.push_back(std::string("from to") + (seconds == nullptr ? " untimed" : ""));
    return Vorlandt::ReplaceFromToFile(input, output, seconds);
  }

  Calls calls;
};

TEST(TokenProcessorTest, OperationsCallEachOtherThroughTheVirtualTable) {
  ScopedTempDir dir;
  const wxString tokens = wxString::FromUTF8(dir / "tokens.xml");
  const wxString page = wxString::FromUTF8(dir / "page.txt");
  const wxString output = wxString::FromUTF8(dir / "out.txt");
  WriteFile(dir / "tokens.xml", "<tokens><token name='A'>1</token></tokens>");
  WriteFile(dir / "page.txt", "%A%");
  WriteFile(dir / "c.xml",
            "<vorlandt><parse recursion='5'><tokenFiles><tokenFile>tokens.xml</tokenFile>"
            "</tokenFiles><parseFiles><files><file replace='true'><source>page.txt</source>"
            "</file><file><source>page.txt</source><destination>out.txt</destination></file>"
            "</files></parseFiles></parse></vorlandt>");
  RecordingVorlandt vorlandt;

  EXPECT_TRUE(vorlandt.ReplaceInFileWithTokenFile(tokens, page));
  EXPECT_TRUE(vorlandt.ReplaceFromToFileWithTokenFile(tokens, page, output));
  EXPECT_EQ(vorlandt.calls, (Calls{"load clearing", "in place untimed", "builtin FILE_NAME",
                                   "load clearing", "from to untimed", "builtin FILE_NAME"}));

  vorlandt.calls.clear();
  EXPECT_TRUE(vorlandt.ParseTokenConfiguration(wxString::FromUTF8(dir / "c.xml"), "", ""));
  EXPECT_EQ(vorlandt.calls,
            (Calls{"builtin VORLANDT_CONFIG_DIR", "builtin VORLANDT_SOURCE_DIR",
                   "builtin VORLANDT_DESTINATION_DIR", "recursion 5", "load", "in place",
                   "builtin FILE_NAME", "from to", "builtin FILE_NAME"}));
}

}  // namespace

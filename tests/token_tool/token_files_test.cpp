#include "token_files.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "file_test_support.h"
#include "file_util.h"

namespace {

using file_test::CapturedMessages;
using file_test::Message;

wxString Wx(const std::string& text) {
  return wxString::FromUTF8(text);
}

class TokenFilesTest : public file_test::FileTest {
 protected:
  std::vector<Message> LoadedMessages(const std::string& path, int found, int added) {
    return {{200, "Vorlandt: Opened token file " + path},
            {200, "Vorlandt: " + std::to_string(found) + " tokens found, " + std::to_string(added) +
                      " tokens have been added, " + std::to_string(found - added) +
                      " tokens replaced"}};
  }
};

TEST_F(TokenFilesTest, FilesThatCannotBeLoadedGiveMinusOne) {
  wxLogNull noParserErrors;
  WriteFile(Path("empty.xml"), "");
  WriteFile(Path("broken.xml"), "<tokens><token name='a'>x</tokens>");
  WriteFile(Path("upper.xml"), "<Tokens><token name='a'>x</token></Tokens>");
  std::filesystem::create_directory(Path("folder.xml"));
  struct FailureCase {
    std::string file;
    std::string message;
  };
  const std::vector<FailureCase> cases = {
      {"missing.xml", "LoadTokensFromFile Could not find the token file : " + Path("missing.xml")},
      {"folder.xml", "LoadTokensFromFile Could not find the token file : " + Path("folder.xml")},
      {"empty.xml", "LoadTokensFromFile : tokenfile (" + Path("empty.xml") + ") is not ok."},
      {"broken.xml", "LoadTokensFromFile : tokenfile (" + Path("broken.xml") + ") is not ok."},
      {"upper.xml", "LoadTokensFromFile : tokenfile (" + Path("upper.xml") +
                        ") the root node is not <tokens> but <Tokens>."},
  };
  for (const FailureCase& testCase : cases) {
    SCOPED_TRACE(testCase.file);
    vorlandt.SetToken("kept", "1");
    file_test::ClearMessages();
    EXPECT_EQ(vorlandt.LoadTokensFromFile(Wx(Path(testCase.file)), false), -1);
    EXPECT_EQ(vorlandt.GetTokenCount(), 1u);
    EXPECT_EQ(vorlandt.LoadTokensFromFile(Wx(Path(testCase.file)), true), -1);
    EXPECT_EQ(vorlandt.GetTokenCount(), 0u);
    const Message expected = {50, "Vorlandt: " + testCase.message};
    EXPECT_EQ(CapturedMessages(), (std::vector<Message>{expected, expected}));
  }
}

TEST_F(TokenFilesTest, EntriesAreCountedAsFoundAddedAndReplaced) {
  WriteFile(Path("tokens.xml"),
            "<?xml version='1.0'?>\n"
            "<tokens>\n"
            "  <!-- a comment -->\n"
            "  <token name='a'>1</token>\n"
            "  <Token name='b'>2</Token>\n"
            "  some text\n"
            "  <TOKEN name='a'>3</TOKEN>\n"
            "  <token Name='c'>4</token>\n"
            "  <other name='d'>5</other>\n"
            "  <group><token name='e'>6</token></group>\n"
            "  <token name=''>empty name</token>\n"
            "  <token name='with blank'>7</token>\n"
            "</tokens>\n");
  EXPECT_EQ(vorlandt.LoadTokensFromFile(Wx(Path("tokens.xml")), true), 5);
  std::vector<Message> expected = LoadedMessages(Path("tokens.xml"), 5, 4);
  expected.insert(expected.begin() + 1,
                  {50, "Vorlandt: Invalid token, no name attribute found skipping."});
  EXPECT_EQ(CapturedMessages(), expected);
  EXPECT_EQ(vorlandt.GetTokenCount(), 4u);
  EXPECT_EQ(LookUpToken("a"), "3");
  EXPECT_EQ(LookUpToken("b"), "2");
  EXPECT_EQ(LookUpToken(""), "empty name");
  EXPECT_EQ(LookUpToken("with blank"), "7");
  EXPECT_EQ(LookUpToken("c"), "(none)");
  EXPECT_EQ(LookUpToken("e"), "(none)");

  // A second file adds to the table: a name it knows counts as replaced.
  file_test::ClearMessages();
  WriteFile(Path("more.xml"), "<tokens><token name='b'>%a%</token><token name='f'/></tokens>");
  EXPECT_EQ(vorlandt.LoadTokensFromFile(Wx(Path("more.xml")), false), 2);
  EXPECT_EQ(CapturedMessages(), LoadedMessages(Path("more.xml"), 2, 1));
  EXPECT_EQ(LookUpToken("b"), "%a%");
  EXPECT_EQ(LookUpToken("a"), "3");
}

TEST_F(TokenFilesTest, WellFormedFileWithoutEntriesGivesZero) {
  WriteFile(Path("none.xml"), "<tokens><!-- nothing --></tokens>");
  EXPECT_EQ(vorlandt.LoadTokensFromFile(Wx(Path("none.xml")), true), 0);
  EXPECT_EQ(CapturedMessages(), LoadedMessages(Path("none.xml"), 0, 0));
}

TEST_F(TokenFilesTest, ValuesAreTheFirstTextOrCdataOfTheEntry) {
  struct ValueCase {
    const char* element;
    std::string value;
  };
  const std::vector<ValueCase> cases = {
      {"<token name='v'/>", ""},
      {"<token name='v'>  \n\t </token>", ""},
      {"<token name='v'>  both ends  </token>", "  both ends  "},
      {"<token name='v'>\nfirst\nsecond\n</token>", "first\nsecond\n"},
      {"<token name='v'>a &amp; &lt;b&gt; &#x41;</token>", "a & <b> A"},
      {"<token name='v'><![CDATA[<x> & %y%]]></token>", "<x> & %y%"},
      {"<token name='v'>  <![CDATA[cdata]]>  </token>", "cdata"},
      {"<token name='v'>one<!-- c -->two</token>", "one"},
      {"<token name='v'><b>bold</b>after</token>", "after"},
      {"<token name='v'><b>only</b></token>", ""},
      {"<token name='v'>line\r\nend</token>", "line\nend"},
  };
  for (const ValueCase& testCase : cases) {
    SCOPED_TRACE(testCase.element);
    WriteFile(Path("value.xml"), std::string("<tokens>") + testCase.element + "</tokens>");
    EXPECT_EQ(vorlandt.LoadTokensFromFile(Wx(Path("value.xml")), true), 1);
    EXPECT_EQ(LookUpToken("v"), testCase.value);
  }
}

TEST_F(TokenFilesTest, LoadTokensFromNodeChecksTheElementName) {
  EXPECT_EQ(vorlandt.LoadTokensFromNode(nullptr), 0);
  EXPECT_EQ(CapturedMessages(), std::vector<Message>());

  wxXmlNode element(wxXML_ELEMENT_NODE, "Tokens");
  wxXmlNode* entry = new wxXmlNode(&element, wxXML_ELEMENT_NODE, "token");
  entry->AddAttribute("name", "a");
  EXPECT_EQ(vorlandt.LoadTokensFromNode(&element), 0);
  EXPECT_EQ(CapturedMessages(),
            (std::vector<Message>{{50, "Vorlandt: The node is not <tokens> but <Tokens>."}}));
  EXPECT_EQ(vorlandt.GetTokenCount(), 0u);
}

TEST_F(TokenFilesTest, SavedFileHasTheTokenFileLayout) {
  EXPECT_TRUE(vorlandt.SaveTokensToFile(Wx(Path("none.xml")), false, false));
  EXPECT_EQ(ReadFile(Path("none.xml")), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<tokens/>\n");

  vorlandt.SetToken("user", "u");
  vorlandt.SetBuiltinToken("FILE_NAME", "a<b>.txt");
  EXPECT_TRUE(vorlandt.SaveTokensToFile(Wx(Path("both.xml")), true, true));
  EXPECT_EQ(ReadFile(Path("both.xml")),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<tokens>\n"
            "  <token name=\"FILE_NAME\">\n"
            "    <![CDATA[a<b>.txt]]>\n"
            "  </token>\n"
            "  <token name=\"user\">\n"
            "    <![CDATA[u]]>\n"
            "  </token>\n"
            "</tokens>\n");
  EXPECT_EQ(CapturedMessages(), std::vector<Message>());
}

TEST_F(TokenFilesTest, SavedValuesAndNamesReadBackUnchanged) {
  const std::vector<std::string> values = {"plain",
                                           "",
                                           "  blanks  ",
                                           "\nleading line end",
                                           "trailing line end\n",
                                           "<markup> & \"quotes\" 'apostrophes'",
                                           "]]>",
                                           "a]]>b",
                                           "]]>]]>",
                                           "x]]",
                                           "]]]>>",
                                           "a]]>\n  indented\n",
                                           "caf\xC3\xA9 %A%"};
  const std::vector<std::string> names = {"a<b&\"c'", "tab\tname", "line\nname", "", "\xC3\xA9"};
  for (size_t i = 0; i < values.size(); ++i) {
    vorlandt.SetToken(Wx("value" + std::to_string(i)), Wx(values[i]));
  }
  for (const std::string& name : names) vorlandt.SetToken(Wx(name), Wx(name));
  ASSERT_TRUE(vorlandt.SaveTokensToFile(Wx(Path("saved.xml")), false, true));

  Vorlandt reader;
  ASSERT_EQ(reader.LoadTokensFromFile(Wx(Path("saved.xml")), true),
            int(values.size() + names.size()));
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(values[i]);
    wxString value;
    EXPECT_TRUE(reader.FindToken(Wx("value" + std::to_string(i)), value));
    EXPECT_EQ(value.utf8_string(), values[i]);
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    wxString value;
    EXPECT_TRUE(reader.FindToken(Wx(name), value));
    EXPECT_EQ(value.utf8_string(), name);
  }
}

TEST_F(TokenFilesTest, BuiltinTokensReadBackIntoTheTokenTable) {
  vorlandt.SetBuiltinToken("shared", "builtin");
  vorlandt.SetToken("shared", "token");
  ASSERT_TRUE(vorlandt.SaveTokensToFile(Wx(Path("saved.xml")), true, true));
  Vorlandt reader;
  EXPECT_EQ(reader.LoadTokensFromFile(Wx(Path("saved.xml")), true), 2);
  EXPECT_EQ(reader.GetTokenCount(), 1u);
  EXPECT_EQ(reader.GetBuiltinTokenCount(), 0u);
  wxString value;
  EXPECT_TRUE(reader.FindToken("shared", value));
  EXPECT_EQ(value, "token");
}

TEST_F(TokenFilesTest, SaveReplacesAnExistingFileAndFailsWhereNoneCanBeMade) {
  wxLogNull noSystemErrors;
  WriteFile(Path("real.xml"), "old");
  std::filesystem::create_symlink("real.xml", Path("link.xml"));
  vorlandt.SetToken("a", "1");
  EXPECT_TRUE(vorlandt.SaveTokensToFile(Wx(Path("link.xml")), false, true));
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.xml")));
  EXPECT_EQ(ReadFile(Path("real.xml")).substr(0, 5), "<?xml");

  EXPECT_FALSE(vorlandt.SaveTokensToFile(Wx(Path("missing/saved.xml")), false, true));
  EXPECT_FALSE(vorlandt.SaveTokensToFile(Wx(Path("real.xml/saved.xml")), false, true));
  std::filesystem::create_directory(Path("folder.xml"));
  EXPECT_FALSE(vorlandt.SaveTokensToFile(Wx(Path("folder.xml")), false, true));
  const std::string full = file_test::FullDevice(dir.path());
  EXPECT_FALSE(vorlandt.SaveTokensToFile(Wx(full), false, true));
  EXPECT_TRUE(PathExists(full));
  EXPECT_EQ(CapturedMessages(), std::vector<Message>());
}

// The system clears the set-user-ID and set-group-ID bits when an unprivileged process
// writes a file, so the bits are set once the content is in.
TEST_F(TokenFilesTest, SaveKeepsTheSpecialModeBitsOfTheFileItReplaces) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the files to nobody";
  ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
  vorlandt.SetToken("a", "1");
  file_test::ChildSettings settings;
  settings.unprivileged = true;
  for (const unsigned mode : {04755u, 02775u}) {
    SCOPED_TRACE(mode);
    WriteFile(Path("saved.xml"), "old");
    ASSERT_EQ(chown(Path("saved.xml").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(Path("saved.xml").c_str(), mode), 0);
    const int exitCode = file_test::RunInChild(
        settings, [&] { return vorlandt.SaveTokensToFile(Wx(Path("saved.xml")), false, true); });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(ReadFile(Path("saved.xml")).substr(0, 5), "<?xml");
    EXPECT_EQ(file_test::PermissionsOf(Path("saved.xml")), mode);
  }
}

TEST_F(TokenFilesTest, ReplaceInFileWithTokenFileTouchesNothingWithoutTokens) {
  wxLogNull noParserErrors;
  WriteFile(Path("page.txt"), "%a%");
  WriteFile(Path("broken.xml"), "<tokens>");
  WriteFile(Path("none.xml"), "<tokens/>");
  WriteFile(Path("tokens.xml"), "<tokens><token name='a'>1</token></tokens>");
  vorlandt.SetToken("a", "stale");

  EXPECT_FALSE(vorlandt.ReplaceInFileWithTokenFile(Wx(Path("missing.xml")), Wx(Path("page.txt"))));
  EXPECT_EQ(vorlandt.GetTokenCount(), 0u);
  EXPECT_FALSE(vorlandt.ReplaceInFileWithTokenFile(Wx(Path("broken.xml")), Wx(Path("page.txt"))));
  EXPECT_TRUE(vorlandt.ReplaceInFileWithTokenFile(Wx(Path("none.xml")), Wx(Path("page.txt"))));
  EXPECT_EQ(ReadFile(Path("page.txt")), "%a%");
  EXPECT_EQ(LookUpToken("FILE_NAME"), "(none)");

  file_test::ClearMessages();
  EXPECT_TRUE(vorlandt.ReplaceInFileWithTokenFile(Wx(Path("tokens.xml")), Wx(Path("page.txt"))));
  EXPECT_EQ(ReadFile(Path("page.txt")), "1");
  EXPECT_EQ(CapturedMessages(), LoadedMessages(Path("tokens.xml"), 1, 1));
}

TEST_F(TokenFilesTest, ReplaceFromToFileWithTokenFileRewritesEvenWithoutTokens) {
  WriteFile(Path("in.txt"), "%a%");
  vorlandt.SetToken("a", "stale");
  EXPECT_TRUE(vorlandt.ReplaceFromToFileWithTokenFile(Wx(Path("missing.xml")), Wx(Path("in.txt")),
                                                      Wx(Path("out.txt"))));
  EXPECT_EQ(ReadFile(Path("out.txt")), "%a%");
  EXPECT_EQ(CapturedMessages(),
            (std::vector<Message>{{50,
                                   "Vorlandt: LoadTokensFromFile Could not find the token "
                                   "file : " +
                                       Path("missing.xml")}}));

  WriteFile(Path("tokens.xml"), "<tokens><token name='a'>1</token></tokens>");
  EXPECT_TRUE(vorlandt.ReplaceFromToFileWithTokenFile(Wx(Path("tokens.xml")), Wx(Path("in.txt")),
                                                      Wx(Path("out.txt"))));
  EXPECT_EQ(ReadFile(Path("out.txt")), "1");
}

}  // namespace

/*
 * Exercises Vorlandt's token files: loading XML token files into the token table, saving the token
 * and built-in tables as XML, and the helpers that load a token file and then rewrite a text file.
 * The TokenFilesTest fixture, from file_test::FileTest, provides the vorlandt object, a scratch
 * directory reached through Path, WriteFile and ReadFile, LookUpToken, and the callback messages
 * that tests compare as (number, text) pairs. Round-trip tests save a table, load it into a fresh
 * object through ReadsBackAs and require the same table back, while CanReadBack predicts which
 * tables the saver must refuse. A seeded generator widens these checks to random names and values.
 */
#include "token_files.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "file_test_support.h"
#include "file_util.h"

namespace {

using file_test::CapturedMessages;
using file_test::Message;

// Reads the bytes as UTF-8, so non-ASCII test names reach Vorlandt as the characters they spell.
wxString Wx(const std::string& text) {
  return wxString::FromUTF8(text);
}

class TokenFilesTest : public file_test::FileTest {
 protected:
  // The two messages a successful load reports, with replaced derived as found minus added: found
  // 5 and added 4 give "5 tokens found, 4 tokens have been added, 1 tokens replaced".
  std::vector<Message> LoadedMessages(const std::string& path, int found, int added) {
    return {{200, "Vorlandt: Opened token file " + path},
            {200, "Vorlandt: " + std::to_string(found) + " tokens found, " + std::to_string(added) +
                      " tokens have been added, " + std::to_string(found - added) +
                      " tokens replaced"}};
  }
};

TEST_F(TokenFilesTest, FilesThatCannotBeLoadedGiveMinusOne) {
  // Silences wxWidgets' own parser error logging, so only Vorlandt's callback messages are
  // captured.
  wxLogNull noParserErrors;
  WriteFile(Path("empty.xml"), "");
  WriteFile(Path("broken.xml"), "<tokens><token name='a'>x</tokens>");
  // The root name is compared exactly, unlike entry element names in the next test, so <Tokens> is
  // refused with its own message.
  WriteFile(Path("upper.xml"), "<Tokens><token name='a'>x</token></Tokens>");
  // A directory carrying a file name counts as not found, the same as a missing path.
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
  // Each unloadable file gives -1 either way; the second argument only decides whether the table
  // is emptied, so the token set before the call survives the first load and is gone after the
  // second, and both calls log the same message.
  for (const FailureCase& testCase : cases) {
    SCOPED_TRACE(testCase.file);
    // Set again each round because the clearing load below empties the table.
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
  // Five entries count: a, b, a again, the empty name and "with blank". Elements spelling token in
  // any case are read, but the attribute must be spelled name exactly, so Name='c' draws the skip
  // message, while the comment, loose text, <other> and the entry nested in <group> are passed
  // over silently. With a twice, four names are added and one replaced, and the later value 3
  // wins.
  EXPECT_EQ(vorlandt.LoadTokensFromFile(Wx(Path("tokens.xml")), true), 5);
  std::vector<Message> expected = LoadedMessages(Path("tokens.xml"), 5, 4);
  // The skip message sits between the "opened" and the summary messages because it is logged
  // during the walk over the entries.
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
  // Passing false keeps the table, so b, already known, counts as replaced: 2 found, 1 added (f),
  // 1 replaced.
  EXPECT_EQ(vorlandt.LoadTokensFromFile(Wx(Path("more.xml")), false), 2);
  EXPECT_EQ(CapturedMessages(), LoadedMessages(Path("more.xml"), 2, 1));
  // Values are stored as written; %a% is not expanded on load.
  EXPECT_EQ(LookUpToken("b"), "%a%");
  EXPECT_EQ(LookUpToken("a"), "3");
}

// A well-formed file without entries gives 0, not -1, and still logs both summary messages.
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
  // The value is the first text or CDATA child that is not white space only: blanks around real
  // text stay, a line end opening it is dropped, a comment ends the value so "two" is lost, and a
  // child element is skipped so the text after it counts. CR LF in the file arrives as LF through
  // XML's line end handling.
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
  // Each case rewrites value.xml and loads with clearing, so the table holds only this case's
  // entry.
  for (const ValueCase& testCase : cases) {
    SCOPED_TRACE(testCase.element);
    WriteFile(Path("value.xml"), std::string("<tokens>") + testCase.element + "</tokens>");
    EXPECT_EQ(vorlandt.LoadTokensFromFile(Wx(Path("value.xml")), true), 1);
    EXPECT_EQ(LookUpToken("v"), testCase.value);
  }
}

TEST_F(TokenFilesTest, LoadTokensFromNodeChecksTheElementName) {
  // A null node gives 0 and logs nothing.
  EXPECT_EQ(vorlandt.LoadTokensFromNode(nullptr), 0);
  EXPECT_EQ(CapturedMessages(), std::vector<Message>());

  // The element on the stack owns the child made with it as parent, so the child is freed with it.
  wxXmlNode element(wxXML_ELEMENT_NODE, "Tokens");
  wxXmlNode* entry = new wxXmlNode(&element, wxXML_ELEMENT_NODE, "token");
  entry->AddAttribute("name", "a");
  // A wrong root name gives 0 here rather than the -1 of LoadTokensFromFile, logs a message and
  // adds nothing, though the child entry is well formed.
  EXPECT_EQ(vorlandt.LoadTokensFromNode(&element), 0);
  EXPECT_EQ(CapturedMessages(),
            (std::vector<Message>{{50, "Vorlandt: The node is not <tokens> but <Tokens>."}}));
  EXPECT_EQ(vorlandt.GetTokenCount(), 0u);
}

TEST_F(TokenFilesTest, SavedFileHasTheTokenFileLayout) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  struct LayoutCase {
    Entries builtins;
    Entries tokens;
    std::string root;  // what follows the declaration
  };
  // An empty table gives a self-closed root, and each entry otherwise takes its own indented lines
  // around a CDATA section, where markup characters need no escaping. CDATA cannot keep a CR,
  // which XML turns into LF, nor "]]>", which would close the section, so such a value is written
  // as escaped text; the tab in the name becomes a character reference because an attribute value
  // would turn it into a space.
  const std::vector<LayoutCase> cases = {
      {{}, {}, "<tokens/>\n"},
      {{{"FILE_NAME", "a<b>.txt"}},
       {{"user", "u"}},
       "<tokens>\n"
       "  <token name=\"FILE_NAME\">\n"
       "    <![CDATA[a<b>.txt]]>\n"
       "  </token>\n"
       "  <token name=\"user\">\n"
       "    <![CDATA[u]]>\n"
       "  </token>\n"
       "</tokens>\n"},
      // A value a CDATA section cannot give back is escaped text beside the name.
      {{},
       {{"line\tends", "a\r\nb]]>"}},
       "<tokens>\n"
       "  <token name=\"line&#x9;ends\">a&#xD;\nb]]&gt;</token>\n"
       "</tokens>\n"},
  };
  for (const LayoutCase& layout : cases) {
    SCOPED_TRACE(layout.root);
    Vorlandt writer;
    for (const auto& entry : layout.builtins)
      writer.SetBuiltinToken(Wx(entry.first), Wx(entry.second));
    for (const auto& entry : layout.tokens) writer.SetToken(Wx(entry.first), Wx(entry.second));
    // The second argument true writes the built-in table as well.
    EXPECT_TRUE(writer.SaveTokensToFile(Wx(Path("saved.xml")), true, true));
    EXPECT_EQ(ReadFile(Path("saved.xml")),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + layout.root);
  }
}

// Code points as a wide text; a lone surrogate or a value beyond U+10FFFF stays as it is.
wxString WideText(const std::u32string& codePoints) {
  std::wstring wide;
  for (char32_t c : codePoints) wide.push_back(wchar_t(c));
  return wxString(wide.data(), wide.size());
}

std::string Visible(const std::u32string& codePoints) {
  std::string shown;
  for (char32_t c : codePoints) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += char(c);
    } else {
      shown += "\\u{" + std::to_string(unsigned(c)) + "}";
    }
  }
  return shown;
}

// A token file gives back what XML 1.0 can hold, and the reader drops white space at the start
// of escaped text, which a value holding a CR or "]]>" needs.
bool CanReadBack(const std::u32string& name, const std::u32string& value) {
  // The XML 1.0 Char production: tab, LF, CR and ranges that leave out the other controls, the
  // surrogates, FFFE and FFFF.
  const auto isXmlCharacter = [](char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
  };
  for (const std::u32string* text : {&name, &value}) {
    for (char32_t c : *text)
      if (!isXmlCharacter(c)) return false;
  }
  // A value with a CR or "]]>" cannot go into CDATA, as the layout test shows, and must be written
  // as escaped text.
  const bool escaped = value.find(U'\r') != value.npos || value.find(U"]]>") != value.npos;
  const bool leadingWhiteSpace =
      !value.empty() && std::u32string(U" \t\n\r").find(value[0]) != std::u32string::npos;
  // " \r" is escaped and opens with a blank, so it is refused; "\nleading line end" has no CR or
  // "]]>", goes into CDATA and reads back.
  return !(escaped && leadingWhiteSpace);
}

using CodePointTable = std::map<std::u32string, std::u32string>;

// Loads the file into a fresh object and says how it differs from the table, if it does.
::testing::AssertionResult ReadsBackAs(const std::string& path, const CodePointTable& table) {
  Vorlandt reader;
  const int found = reader.LoadTokensFromFile(Wx(path), true);
  // found counts entries while GetTokenCount counts distinct names; matching the count and then
  // finding every table name also rules out extra or merged names.
  if (found < 0 || reader.GetTokenCount() != table.size()) {
    return ::testing::AssertionFailure()
           << "loaded " << found << " entries into " << reader.GetTokenCount() << " names, not "
           << table.size();
  }
  for (const auto& entry : table) {
    wxString value;
    // Looks up by the exact name, so a name changed by the round trip shows up as missing.
    if (!reader.FindToken(WideText(entry.first), value)) {
      return ::testing::AssertionFailure() << "no entry " << Visible(entry.first);
    }
    if (value != WideText(entry.second)) {
      std::u32string got;
      // Converted to code points only to print the value in the failure.
      for (wxUniChar c : value) got.push_back(char32_t(c.GetValue()));
      return ::testing::AssertionFailure() << "entry " << Visible(entry.first) << " is "
                                           << Visible(got) << ", not " << Visible(entry.second);
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(TokenFilesTest, SavedValuesAndNamesReadBackUnchanged) {
  // Every value here and every "named " value below passes CanReadBack, so the save must succeed
  // and the reload must give the whole table back.
  const std::vector<std::u32string> values = {U"plain",
                                              U"",
                                              U"  blanks  ",
                                              U" ",
                                              U"\t",
                                              U"\n",
                                              U"\nleading line end",
                                              U"trailing line end\n",
                                              U"<markup> & \"quotes\" 'apostrophes'",
                                              U"]]>",
                                              U"a]]>b",
                                              U"]]>]]>",
                                              U"x]]",
                                              U"]]]>>",
                                              U"a]]>\n  indented\n",
                                              U"a\rb",
                                              U"a\r\nb\r\n",
                                              U"x\r",
                                              U"x\r\r\n\n\r",
                                              U"]]>\r",
                                              U"a&#13;b <![CDATA[",
                                              U"caf\u00e9 %A% \u20ac \U0001F600",
                                              U"\u0085\u2028\uFEFF\x7F"};
  const std::vector<std::u32string> names = {U"a<b&\"c'>", U"tab\tname", U"line\nname",
                                             U"cr\rname",  U"\r\n",      U"  both ends  ",
                                             U"",          U"\u00e9",    U"a&#13;b"};
  CodePointTable table;
  for (size_t i = 0; i < values.size(); ++i) {
    // One letter per index from 'a' keeps these names distinct as long as there are fewer than 26
    // values.
    table[U"value" + std::u32string(1, char32_t('a' + i))] = values[i];
  }
  // Each name maps to "named " plus itself, the empty name included.
  for (const std::u32string& name : names) table[name] = U"named " + name;
  for (const auto& entry : table) vorlandt.SetToken(WideText(entry.first), WideText(entry.second));
  ASSERT_TRUE(vorlandt.SaveTokensToFile(Wx(Path("saved.xml")), false, true));
  EXPECT_TRUE(ReadsBackAs(Path("saved.xml"), table));
}

// What the reader could not give back is not written: the file keeps its old content, and
// nothing else appears beside it.
TEST_F(TokenFilesTest, SaveWritesNothingThatWouldNotReadBack) {
  struct RefusedCase {
    std::u32string name;
    std::u32string value;
  };
  // Each value is outside XML's characters or is escaped text opening with white space, as
  // CanReadBack defines; the last two put the bad character in the name instead.
  const std::vector<RefusedCase> cases = {
      {U"v", U"\r"},
      {U"v", U" \r"},
      {U"v", U"\tx\r"},
      {U"v", U"\r\nx"},
      {U"v", U"\nx]]>"},
      {U"v", U" ]]>"},
      {U"v", std::u32string(U"a\0b", 3)},
      {U"v", U"bell\x07"},
      {U"v", U"\x0B\x0C"},
      {U"v", U"\x1F"},
      {U"v", U"\uFFFE"},
      {U"v", U"\uFFFF"},
      {U"v", std::u32string(1, char32_t(0xD800))},
      {U"v", std::u32string(1, char32_t(0x110000))},
      {U"\x01", U"v"},
      {std::u32string(1, char32_t(0xDFFF)), U"v"},
  };
  for (const RefusedCase& refused : cases) {
    SCOPED_TRACE(Visible(refused.name) + " = " + Visible(refused.value));
    WriteFile(Path("saved.xml"), "old");
    vorlandt.ClearTokens();
    vorlandt.SetToken("plain", "1");
    // The refused entry sits beside a plain one, so the whole save must fail rather than leave the
    // entry out.
    vorlandt.SetToken(WideText(refused.name), WideText(refused.value));
    EXPECT_FALSE(vorlandt.SaveTokensToFile(Wx(Path("saved.xml")), false, true));
    // A path with no file yet must not be created either.
    EXPECT_FALSE(vorlandt.SaveTokensToFile(Wx(Path("new.xml")), false, true));
    EXPECT_EQ(ReadFile(Path("saved.xml")), "old");
    // The listing shows that no temporary or partial file is left beside the target.
    EXPECT_EQ(file_test::DirectoryEntries(dir.path()), std::vector<std::string>{"saved.xml"});
  }
  // Only the tables that are written count.
  vorlandt.ClearTokens();
  vorlandt.SetToken("plain", "1");
  // A CR value in the built-in table does not block a save that leaves built-ins out, and it does
  // block one that writes them.
  vorlandt.SetBuiltinToken("FILE_NAME", "\r");
  EXPECT_TRUE(vorlandt.SaveTokensToFile(Wx(Path("saved.xml")), false, true));
  EXPECT_TRUE(ReadsBackAs(Path("saved.xml"), {{U"plain", U"1"}}));
  EXPECT_FALSE(vorlandt.SaveTokensToFile(Wx(Path("saved.xml")), true, true));
  EXPECT_EQ(CapturedMessages(), std::vector<Message>());
}

// Names and values made of pieces that XML treats apart: white space and line ends, markup
// and CDATA characters, references, characters beyond ASCII and, now and then, one that XML
// cannot hold.
class TokenTextGenerator {
 public:
  // Seeded, so every run draws the same texts.
  explicit TokenTextGenerator(std::uint32_t seed) : random(seed) {}

  // Joins 0 to maxPieces pieces, each taken from kNotXml one time in 60 and otherwise from
  // kPieces; Next(4) can give "" or up to four pieces such as "a\r\n]]>".
  std::u32string Next(int maxPieces) {
    static const std::vector<std::u32string> kPieces = {
        U"a",      U"Z",      U"%",          U" ",      U"  ",     U"\t",     U"\n",
        U"\r",     U"\r\n",   U"\n\r",       U"]]>",    U"]]",     U"]",      U">",
        U"<",      U"&",      U"\"",         U"'",      U"&#13;",  U"&amp;",  U"<![CDATA[",
        U"\u00e9", U"\u20ac", U"\U0001F600", U"\u0085", U"\u2028", U"\uFEFF", U"\x7F"};
    // Characters outside XML 1.0's Char range, so a table holding one must be refused.
    static const std::vector<std::u32string> kNotXml = {std::u32string(1, 0),
                                                        U"\x01",
                                                        U"\x0B",
                                                        U"\x1F",
                                                        U"\uFFFE",
                                                        U"\uFFFF",
                                                        std::u32string(1, char32_t(0xDC00)),
                                                        std::u32string(1, char32_t(0x110000))};
    std::u32string text;
    // Pick(maxPieces + 1) is uniform over 0..maxPieces, so empty text occurs.
    const int pieces = Pick(maxPieces + 1);
    for (int i = 0; i < pieces; ++i) {
      text +=
          Pick(60) == 0 ? kNotXml[Pick(int(kNotXml.size()))] : kPieces[Pick(int(kPieces.size()))];
    }
    return text;
  }

  // Uniform over 0..count-1; count must be at least 1.
  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }

 private:
  std::mt19937 random;
};

TEST_F(TokenFilesTest, GeneratedTablesReadBackUnchangedOrAreNotWritten) {
  TokenTextGenerator generator(20250612);
  int savedCount = 0;
  int refusedCount = 0;
  int savedWithCarriageReturn = 0;
  for (int trial = 0; trial < 1000; ++trial) {
    Vorlandt writer;
    CodePointTable builtins;
    CodePointTable tokens;
    // Built-ins appear in about one trial in four, and only those trials write them; Pick(3) gives
    // 0 to 2 draws.
    const bool withBuiltins = generator.Pick(4) == 0;
    const int builtinCount = withBuiltins ? generator.Pick(3) : 0;
    for (int i = 0; i < builtinCount; ++i) builtins[generator.Next(3)] = generator.Next(6);
    // One to four draws; equal names collapse, so the table can end up smaller.
    const int tokenCount = 1 + generator.Pick(4);
    for (int i = 0; i < tokenCount; ++i) tokens[generator.Next(4)] = generator.Next(8);
    for (const auto& entry : builtins)
      writer.SetBuiltinToken(WideText(entry.first), WideText(entry.second));
    for (const auto& entry : tokens) writer.SetToken(WideText(entry.first), WideText(entry.second));

    // The file holds both tables, the token table's entry winning over a built-in one.
    CodePointTable expected = tokens;
    // map::insert skips keys already present, so a token's value beats a built-in of the same
    // name, as BuiltinTokensReadBackIntoTheTokenTable also checks.
    expected.insert(builtins.begin(), builtins.end());
    bool readable = true;
    bool carriageReturn = false;
    // Built-ins are checked even when they are not written, which is harmless because builtinCount
    // is then 0.
    for (const CodePointTable* table : {&builtins, &tokens}) {
      for (const auto& entry : *table) {
        readable = readable && CanReadBack(entry.first, entry.second);
        carriageReturn = carriageReturn || entry.second.find(U'\r') != std::u32string::npos;
      }
    }
    WriteFile(Path("saved.xml"), "old");
    const bool saved = writer.SaveTokensToFile(Wx(Path("saved.xml")), withBuiltins, true);
    // Success must match the prediction exactly: refusing readable tables fails the test as surely
    // as writing unreadable ones.
    ASSERT_EQ(saved, readable) << "trial " << trial;
    if (saved) {
      ASSERT_TRUE(ReadsBackAs(Path("saved.xml"), expected)) << "trial " << trial;
      ++savedCount;
      if (carriageReturn) ++savedWithCarriageReturn;
    } else {
      ASSERT_EQ(ReadFile(Path("saved.xml")), "old") << "trial " << trial;
      ++refusedCount;
    }
  }
  // The generator must keep producing both outcomes, and values that CDATA cannot hold.
  EXPECT_GT(savedCount, 300);
  EXPECT_GT(refusedCount, 150);
  EXPECT_GT(savedWithCarriageReturn, 120);
}

TEST_F(TokenFilesTest, BuiltinTokensReadBackIntoTheTokenTable) {
  vorlandt.SetBuiltinToken("shared", "builtin");
  vorlandt.SetToken("shared", "token");
  ASSERT_TRUE(vorlandt.SaveTokensToFile(Wx(Path("saved.xml")), true, true));
  Vorlandt reader;
  // The file holds two entries that load as one name, the later entry winning as with "a" above,
  // so the token entry follows the built-in one; nothing reaches the reader's built-in table.
  EXPECT_EQ(reader.LoadTokensFromFile(Wx(Path("saved.xml")), true), 2);
  EXPECT_EQ(reader.GetTokenCount(), 1u);
  EXPECT_EQ(reader.GetBuiltinTokenCount(), 0u);
  wxString value;
  EXPECT_TRUE(reader.FindToken("shared", value));
  EXPECT_EQ(value, "token");
}

TEST_F(TokenFilesTest, SaveReplacesAnExistingFileAndFailsWhereNoneCanBeMade) {
  // Silences wxWidgets' logging of the failed system calls below.
  wxLogNull noSystemErrors;
  WriteFile(Path("real.xml"), "old");
  std::filesystem::create_symlink("real.xml", Path("link.xml"));
  vorlandt.SetToken("a", "1");
  // Saving through a symbolic link rewrites the file it points to and leaves the link a link.
  EXPECT_TRUE(vorlandt.SaveTokensToFile(Wx(Path("link.xml")), false, true));
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.xml")));
  EXPECT_EQ(ReadFile(Path("real.xml")).substr(0, 5), "<?xml");

  // A missing parent directory and a file used as a directory both fail.
  EXPECT_FALSE(vorlandt.SaveTokensToFile(Wx(Path("missing/saved.xml")), false, true));
  EXPECT_FALSE(vorlandt.SaveTokensToFile(Wx(Path("real.xml/saved.xml")), false, true));
  std::filesystem::create_directory(Path("folder.xml"));
  // A directory as target fails as well.
  EXPECT_FALSE(vorlandt.SaveTokensToFile(Wx(Path("folder.xml")), false, true));
  const std::string full = file_test::FullDevice(dir.path());
  // The save to the path FullDevice gives fails, and the path is still there after it.
  EXPECT_FALSE(vorlandt.SaveTokensToFile(Wx(full), false, true));
  EXPECT_TRUE(PathExists(full));
  // These failures are only returned, never reported through the callback.
  EXPECT_EQ(CapturedMessages(), std::vector<Message>());
}

// The system clears the set-user-ID and set-group-ID bits when an unprivileged process
// writes a file, so the bits are set once the content is in.
TEST_F(TokenFilesTest, SaveKeepsTheSpecialModeBitsOfTheFileItReplaces) {
  // Skipped unless running as root, which the ownership changes need.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the files to nobody";
  // Hands the directory to the unprivileged user, so the child can create files in it.
  ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
  vorlandt.SetToken("a", "1");
  file_test::ChildSettings settings;
  settings.unprivileged = true;
  // One set-user-ID mode and one set-group-ID mode.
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

  // A missing token file fails and still empties the table first.
  EXPECT_FALSE(vorlandt.ReplaceInFileWithTokenFile(Wx(Path("missing.xml")), Wx(Path("page.txt"))));
  EXPECT_EQ(vorlandt.GetTokenCount(), 0u);
  EXPECT_FALSE(vorlandt.ReplaceInFileWithTokenFile(Wx(Path("broken.xml")), Wx(Path("page.txt"))));
  // A valid file without entries succeeds yet leaves page.txt as it was and sets no FILE_NAME
  // built-in.
  EXPECT_TRUE(vorlandt.ReplaceInFileWithTokenFile(Wx(Path("none.xml")), Wx(Path("page.txt"))));
  EXPECT_EQ(ReadFile(Path("page.txt")), "%a%");
  EXPECT_EQ(LookUpToken("FILE_NAME"), "(none)");

  file_test::ClearMessages();
  EXPECT_TRUE(vorlandt.ReplaceInFileWithTokenFile(Wx(Path("tokens.xml")), Wx(Path("page.txt"))));
  EXPECT_EQ(ReadFile(Path("page.txt")), "1");
  // One found and one added: the stale "a" was cleared by the load.
  EXPECT_EQ(CapturedMessages(), LoadedMessages(Path("tokens.xml"), 1, 1));
}

TEST_F(TokenFilesTest, ReplaceFromToFileWithTokenFileRewritesEvenWithoutTokens) {
  WriteFile(Path("in.txt"), "%a%");
  vorlandt.SetToken("a", "stale");
  // Unlike the in-place variant, a missing token file only logs its message and the text is copied
  // out unreplaced; the stale "a" is not applied, so the table was cleared.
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

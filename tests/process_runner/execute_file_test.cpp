/*
 * Tests ReadFromXml, which reads an XML document of execute blocks into a list of ExecuteBlock and
 * logs each error it meets. Each table case writes its document to a fresh temporary file and
 * reads it into a list holding one sentinel block. It then checks the result, the list and every
 * logged error. Setting, Block, Plain and PrintTo turn the wxString records into std::string
 * copies, so expectations can be written as literals and a failed comparison prints readably. The
 * other tests cover a path with no file, a path with a format sequence in it, and how the default
 * working directory follows the given path.
 */
#include "execute_file.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "file_util.h"
#include "log_capture.h"
#include "scoped_temp_dir.h"

namespace {

// Plain copies of the records, so that expectations read as literals and failures print.
struct Setting {
  // In the cases, false only for the texts "false", "FALSE", "0" and "0.0". Any other text, an
  // empty one, or a missing attribute gives true.
  bool override;
  std::string variable;
  std::string value;
  bool operator==(const Setting& o) const {
    // std::tie compares the fields in order, so equality is member-wise.
    return std::tie(override, variable, value) == std::tie(o.override, o.variable, o.value);
  }
};

struct Block {
  std::string workingDirectory;
  std::vector<Setting> environments;
  std::vector<std::string> commands;
  // The vectors compare element by element, using Setting::operator== for the settings.
  bool operator==(const Block& o) const {
    return std::tie(workingDirectory, environments, commands) ==
           std::tie(o.workingDirectory, o.environments, o.commands);
  }
};

// gtest finds this overload by argument-dependent lookup, so failing comparisons of Blocks, and of
// vectors of them, print in this form.
void PrintTo(const Block& block, std::ostream* os) {
  *os << "{dir \"" << block.workingDirectory << "\", settings";
  for (const Setting& s : block.environments)
    *os << " (" << s.override << " \"" << s.variable << "\"=\"" << s.value << "\")";
  *os << ", commands";
  for (const std::string& c : block.commands) *os << " \"" << c << "\"";
  *os << "}";
}

std::string Utf8(const wxString& text) {
  // Converted as UTF-8, so the result compares byte for byte with the UTF-8 literals in the
  // expectations.
  return text.ToStdString(wxConvUTF8);
}

std::vector<Block> Plain(const std::vector<ExecuteBlock>& blocks) {
  std::vector<Block> plain;
  for (const ExecuteBlock& b : blocks) {
    Block block{Utf8(b.workingDirectory), {}, {}};
    for (const EnvironmentSetting& s : b.environments)
      block.environments.push_back({s.override, Utf8(s.variable), Utf8(s.value)});
    for (const wxString& c : b.commands) block.commands.push_back(Utf8(c));
    plain.push_back(block);
  }
  return plain;
}

// A block no document produces, with working directory "sentinel", so the list shows whether a
// read replaced it.
ExecuteBlock Sentinel() {
  ExecuteBlock block;
  block.workingDirectory = "sentinel";
  return block;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a `to` containing `from` is not replaced again.
  // For example, Replace("<dir>/<dir>", "<dir>", "/t") gives "/t//t".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// In expectations "<dir>" stands for the directory of the execute file and "<path>" for its
// path; every read starts with one sentinel block in the list, which a failure before the
// first `execute` element must leave there.
struct ReadCase {
  const char* name;
  const char* xml;
  bool result;
  // The list expected after the read, with "<dir>" standing for the directory of the execute file.
  std::vector<Block> blocks;
  const char* error;             // the reader's one error, "" for none
  // The parser's report is logged before the reader's error, and is empty where the parser reports
  // nothing.
  const char* parserError = "";  // the XML library's own report, which comes before it
};

// The plain form of Sentinel(), expected wherever the read must leave the list as it was.
const Block kSentinel{"sentinel", {}, {}};
// Also expected when an environment lacks both variable and value, since the variable is checked
// first.
const char* const kVariableMissing =
    "ReadFromXml : file (<path>) no <variable> node in environment.";

// The cases show the following. A well-formed document with the root kestrune replaces the list,
// even when it has no execute element. Element names below the root match in any case, but the
// root name must match exactly. Texts are kept untrimmed. Within an execute element, only the
// first workingDirectory, environments and commands count, and within an environment only the
// first variable and value. An environment that fails drops its own block and every later one, but
// keeps the blocks before it.
const ReadCase kReadCases[] = {
    {"root without execute elements", "<kestrune><other/></kestrune>", true, {}, ""},
    {"root name in other case",
     "<Kestrune><execute/></Kestrune>",
     false,
     {kSentinel},
     "ReadFromXml : file (<path>) the root node is not <kestrune> but <Kestrune>."},
    {"another root",
     "<vorlandt/>",
     false,
     {kSentinel},
     "ReadFromXml : file (<path>) the root node is not <kestrune> but <vorlandt>."},
    {"not well-formed",
     "<kestrune><execute></kestrune>",
     false,
     {kSentinel},
     "ReadFromXml : file (<path>) is not ok.",
     "XML parsing error: 'mismatched tag' at line 1"},
    {"empty file",
     "",
     false,
     {kSentinel},
     "ReadFromXml : file (<path>) is not ok.",
     "XML parsing error: 'no element found' at line 1"},
    {"element names in any case",
     "<kestrune><EXECUTE><WorkingDirectory>/w</WorkingDirectory><ENVIRONMENTS>"
     "<Environment Override='false'><VARIABLE>A</VARIABLE><Value>1</Value></Environment>"
     "</ENVIRONMENTS><Commands><COMMAND>c1</COMMAND><Command>c2</Command></Commands>"
     "</EXECUTE></kestrune>",
     true,
     {{"/w", {{true, "A", "1"}}, {"c1", "c2"}}},
     ""},
    {"each block holds only its own",
     "<kestrune><execute><workingDirectory>/one</workingDirectory><environments>"
     "<environment><variable>A</variable><value>1</value></environment></environments>"
     "<commands><command>c1</command></commands></execute>"
     "<execute><commands><command>c2</command></commands></execute></kestrune>",
     true,
     {{"/one", {{true, "A", "1"}}, {"c1"}}, {"<dir>", {}, {"c2"}}},
     ""},
    {"override texts",
     "<kestrune><execute><environments>"
     "<environment override='false'><variable>a</variable><value/></environment>"
     "<environment override='FALSE'><variable>b</variable><value/></environment>"
     "<environment override='0'><variable>c</variable><value/></environment>"
     "<environment override='0.0'><variable>d</variable><value/></environment>"
     "<environment override='true'><variable>e</variable><value/></environment>"
     "<environment override='TRUE'><variable>f</variable><value/></environment>"
     "<environment override='1'><variable>g</variable><value/></environment>"
     "<environment override='2'><variable>h</variable><value/></environment>"
     "<environment override='yes'><variable>i</variable><value/></environment>"
     "<environment override='no'><variable>j</variable><value/></environment>"
     "<environment override=''><variable>k</variable><value/></environment>"
     "</environments></execute></kestrune>",
     true,
     {{"<dir>",
       {{false, "a", ""},
        {false, "b", ""},
        {false, "c", ""},
        {false, "d", ""},
        {true, "e", ""},
        {true, "f", ""},
        {true, "g", ""},
        {true, "h", ""},
        {true, "i", ""},
        {true, "j", ""},
        {true, "k", ""}},
       {}}},
     ""},
    {"empty elements give empty texts",
     "<kestrune><execute><workingDirectory/><environments><environment><variable/><value/>"
     "</environment></environments><commands><command/><command></command></commands>"
     "</execute></kestrune>",
     true,
     {{"", {{true, "", ""}}, {"", ""}}},
     ""},
    {"nothing is trimmed",
     "<kestrune><execute><workingDirectory> /w </workingDirectory><environments><environment>"
     "<variable> V </variable><value>a b\n c </value></environment></environments>"
     "<commands><command>  echo  x \n</command></commands></execute></kestrune>",
     true,
     {{" /w ", {{true, " V ", "a b\n c "}}, {"  echo  x \n"}}},
     ""},
    {"CDATA and comments",
     "<kestrune><!--a--><execute><!--b--><commands><!--c-->"
     "<command><![CDATA[echo <a> & b]]></command><!--d--><command><!--e-->text</command>"
     "</commands><!--f--></execute><!--g--></kestrune>",
     true,
     {{"<dir>", {}, {"echo <a> & b", "text"}}},
     ""},
    {"elements elsewhere are ignored",
     "<kestrune junk='1'>text<other><command>x</command></other>"
     "<execute extra='y'><workingDirectory>/first</workingDirectory>"
     "<workingDirectory>/second</workingDirectory><command>stray</command>"
     "<environment><variable>S</variable><value>s</value></environment>"
     "<environments><environment><variable>A</variable><variable>B</variable>"
     "<value>1</value><value>2</value><unknown/></environment></environments>"
     "<environments><environment><variable>C</variable><value>3</value></environment>"
     "</environments><commands><command>c1</command></commands>"
     "<commands><command>c2</command></commands></execute></kestrune>",
     true,
     {{"/first", {{true, "A", "1"}}, {"c1"}}},
     ""},
    {"missing variable keeps the blocks before",
     "<kestrune><execute><commands><command>c1</command></commands></execute>"
     "<execute><environments><environment><variable>A</variable><value>1</value></environment>"
     "<environment><value>2</value></environment></environments></execute>"
     "<execute><commands><command>c3</command></commands></execute></kestrune>",
     false,
     {{"<dir>", {}, {"c1"}}},
     kVariableMissing},
    {"missing variable and value reports the variable",
     "<kestrune><execute><environments><environment/></environments></execute></kestrune>",
     false,
     {},
     kVariableMissing},
    {"missing value",
     "<kestrune><execute><environments><environment><variable>A</variable></environment>"
     "</environments></execute></kestrune>",
     false,
     {},
     "ReadFromXml : file (<path>) no <value> node in environment."},
};

TEST(ReadFromXmlTest, Documents) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, so "<dir>" and "<path>" resolve to this case's file.
    ScopedTempDir temp;
    const std::string path = temp / "run.xml";
    WriteFile(path, c.xml);
    std::vector<ExecuteBlock> blocks{Sentinel()};
    // Collects what the read logs while it is in scope, split into errors and messages.
    LogCapture log;
    EXPECT_EQ(ReadFromXml(wxString::FromUTF8(path), blocks), c.result);

    std::vector<Block> expected = c.blocks;
    // Only the working directory can hold "<dir>", so only it is substituted.
    for (Block& block : expected)
      block.workingDirectory = Replace(block.workingDirectory, "<dir>", temp.path());
    EXPECT_EQ(Plain(blocks), expected);
    std::vector<std::string> expectedErrors;
    // The order matters: the parser's report comes first, then the reader's own error.
    if (*c.parserError != '\0') expectedErrors.push_back(c.parserError);
    if (*c.error != '\0') expectedErrors.push_back(Replace(c.error, "<path>", path));
    EXPECT_EQ(log.errors, expectedErrors);
    // No case logs anything but errors.
    EXPECT_TRUE(log.messages.empty());
  }
}

TEST(ReadFromXmlTest, NoFileAtThePathLeavesTheListUntouched) {
  ScopedTempDir temp;
  // Both a missing file and a directory at the path give the same "does not exist" error.
  for (const std::string& path : {temp / "missing.xml", temp.path()}) {
    std::vector<ExecuteBlock> blocks{Sentinel()};
    LogCapture log;
    EXPECT_FALSE(ReadFromXml(wxString::FromUTF8(path), blocks));
    EXPECT_EQ(Plain(blocks), std::vector<Block>{kSentinel});
    EXPECT_EQ(log.errors,
              std::vector<std::string>{"ReadFromXml : file (" + path + ") does not exist."});
  }
}

TEST(ReadFromXmlTest, PathIsPrintedUnchangedInMessages) {
  ScopedTempDir temp;
  // A "%s" in the name would be altered if the path went through a format string; the message must
  // show it unchanged.
  const std::string path = temp / "100%s done.xml";
  WriteFile(path, "<other/>");
  std::vector<ExecuteBlock> blocks;
  LogCapture log;
  EXPECT_FALSE(ReadFromXml(wxString::FromUTF8(path), blocks));
  EXPECT_EQ(log.errors, std::vector<std::string>{"ReadFromXml : file (" + path +
                                                 ") the root node is not <kestrune> but <other>."});
}

// The default working directory is the directory part of the path as written, not made
// absolute.
TEST(ReadFromXmlTest, DefaultWorkingDirectoryFollowsThePathAsGiven) {
  ScopedTempDir temp;
  WriteFile(temp / "jobs/build.xml", "<kestrune><execute/></kestrune>");
  const wxString previous = wxGetCwd();
  // The relative paths below resolve against the temporary directory.
  ASSERT_TRUE(wxSetWorkingDirectory(wxString::FromUTF8(temp.path())));
  const struct {
    std::string path;
    std::string directory;
  } cases[] = {
      {temp / "jobs/build.xml", temp / "jobs"},
      {"jobs/build.xml", "jobs"},
      {"./jobs/build.xml", "./jobs"},
  };
  for (const auto& c : cases) {
    std::vector<ExecuteBlock> blocks;
    // The execute element has no workingDirectory, so the block takes the directory part of the
    // path as given.
    ASSERT_TRUE(ReadFromXml(wxString::FromUTF8(c.path), blocks)) << c.path;
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(Utf8(blocks[0].workingDirectory), c.directory) << c.path;
  }
  // From inside jobs, a bare file name has no directory part.
  ASSERT_TRUE(wxSetWorkingDirectory(wxString::FromUTF8(temp.path() + "/jobs")));
  std::vector<ExecuteBlock> blocks;
  ASSERT_TRUE(ReadFromXml("build.xml", blocks));
  ASSERT_EQ(blocks.size(), 1u);
  // The default is then the empty string, not "." or the absolute directory.
  EXPECT_EQ(blocks[0].workingDirectory, "");
  wxSetWorkingDirectory(previous);
}

}  // namespace

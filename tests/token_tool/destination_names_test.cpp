/*
 * Tests Vorlandt::ResolveDestinationFileName, which builds one output path from a group's
 * destination path, an entry's destination and the source name relative to the source directory.
 * The fixture configures the object with the temporary directory as source and its "dst"
 * subdirectory as destination. Expand turns the table's "D" and "T" prefixes into those real
 * paths. The table is run once per call, then through one shared OutputDirectoryMemo in both
 * orders; the failing inputs must leave the output untouched and log one level-50 message each.
 */
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "configuration_test_support.h"
#include "destination_names.h"
#include "scoped_temp_dir.h"
#include "vorlandt.h"

namespace {

using configuration_test::CapturedMessages;
using configuration_test::ClearMessages;
using configuration_test::Configure;
using configuration_test::Message;

// In the texts, "D" stands for the destination directory (T/dst) and "T" for the temporary
// directory that holds it.
class ResolveDestinationFileNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Configure(vorlandt, temp.path(), temp.path(), temp / "dst"));
  }

  // Only the first character is tested, so "D/out" becomes the destination directory followed by
  // "/out". Rows that start with "/" are absolute and pass through unchanged.
  std::string Expand(const std::string& text) const {
    if (text.compare(0, 1, "D") == 0) return temp / "dst" + text.substr(1);
    if (text.compare(0, 1, "T") == 0) return temp.path() + text.substr(1);
    return text;
  }

  ScopedTempDir temp;
  Vorlandt vorlandt;
};

// One row of the table: the group's destinationPath attribute, the entry's destination text, the
// source name relative to the source directory, and the expected output in D/T form.
struct NameCase {
  const char* destinationPath;
  const char* destination;
  const char* relativeSourceName;
  const char* output;
};

// A destination that ends in "/" is a directory and the source name is appended to it. A
// destination with a name part ignores the source. An absolute part overrides whatever stands
// before it. "." and ".." are folded only in directory components, so "../up.txt" climbs from D to
// T.
const NameCase kNameCases[] = {
    {"", "", "sub/a.txt", "D/sub/a.txt"},
    {"out", "", "sub/a.txt", "D/out/sub/a.txt"},
    {"/out", "", "sub/a.txt", "/out/sub/a.txt"},
    {"", "", "a.txt", "D/a.txt"},
    {"", "", "/a.txt", "D/a.txt"},  // what a pattern "*.txt" gives: no absolute source
    {"", "", "/b.txt", "D/b.txt"},
    {"", "new/", "sub/a.txt", "D/new/sub/a.txt"},
    {"", "new\\", "sub/a.txt", "D/new\\"},  // a backslash is part of the name
    {"out", "/abs/", "sub/a.txt", "/abs/sub/a.txt"},
    {"", "x.txt", "sub/*.txt", "D/x.txt"},  // with a name part the source is not looked at
    {"", "x.txt", "/src/a.txt", "D/x.txt"},
    {"out", "x.txt", "sub/a.txt", "D/out/x.txt"},
    {"/out", "/abs/y.txt", "sub/a.txt", "/abs/y.txt"},
    {"", "out", "sub/a.txt", "D/out"},
    {"", "../up.txt", "sub/a.txt", "T/up.txt"},
    {"", "/top/z.txt", "sub/a.txt", "/top/z.txt"},
    {"", "/z.txt", "sub/a.txt", "/z.txt"},
    {"", "a*/b.txt", "sub/a.txt", "D/a*/b.txt"},
    {"", "./x/./y.txt", "sub/a.txt", "D/x/y.txt"},
    {"../side", "", "sub/a.txt", "T/side/sub/a.txt"},
    // Normalising touches the directories only: dots as a name stay as they are.
    {"", "x/..", "sub/a.txt", "D/x/.."},
    {"", "", "sub/a.", "D/sub/a."},
    {"", "", "sub/x/../.b", "D/sub/.b"},
};

TEST_F(ResolveDestinationFileNameTest, CombinesPathDestinationAndSourceName) {
  for (const NameCase& c : kNameCases) {
    // Preset so that a call which never assigned the output would show up as "untouched" in the
    // comparison.
    wxString output = "untouched";
    EXPECT_TRUE(vorlandt.ResolveDestinationFileName(c.destinationPath, c.destination,
                                                    c.relativeSourceName, output))
        << c.destinationPath << " | " << c.destination << " | " << c.relativeSourceName;
    EXPECT_EQ(std::string(output.utf8_str()), Expand(c.output))
        << c.destinationPath << " | " << c.destination << " | " << c.relativeSourceName;
  }
  // Successful resolutions log nothing, at any level.
  EXPECT_EQ(CapturedMessages(), std::vector<Message>{});
}

// The memo keeps one directory: every case in turn, forwards and back (so that each follows
// a case with another directory, base path or the same one), through one memo.
TEST_F(ResolveDestinationFileNameTest, OneMemoForManyNamesGivesWhatEachGivesAlone) {
  // Pointers into the static array stay valid for the whole loop. Running it forwards and then
  // backwards makes every row follow two different neighbours through the same memo.
  std::vector<const NameCase*> order;
  for (const NameCase& c : kNameCases) order.push_back(&c);
  for (auto c = std::rbegin(kNameCases); c != std::rend(kNameCases); ++c) order.push_back(&*c);
  OutputDirectoryMemo memo;
  for (const NameCase* c : order) {
    wxString output;
    EXPECT_TRUE(vorlandt.ResolveDestinationFileName(c->destinationPath, c->destination,
                                                    c->relativeSourceName, memo, output));
    EXPECT_EQ(std::string(output.utf8_str()), Expand(c->output))
        << c->destinationPath << " | " << c->destination << " | " << c->relativeSourceName;
  }
  // The same directory names another place once the run's destination is another.
  ASSERT_TRUE(Configure(vorlandt, temp.path(), temp.path(), temp / "dst2"));
  wxString output;
  EXPECT_TRUE(vorlandt.ResolveDestinationFileName("", "", "/b.txt", memo, output));
  EXPECT_EQ(std::string(output.utf8_str()), temp / "dst2/b.txt");
}

TEST_F(ResolveDestinationFileNameTest, ReportsWhatCannotBeResolvedAndLeavesTheOutput) {
  struct Case {
    const char* destination;
    const char* relativeSourceName;
    const char* message;
  };
  const Case cases[] = {
      {"lib/*.dll", "sub/a.txt",
       "Vorlandt: Destination (lib/*.dll) contains wildcards, not allowed."},
      {"", "sub/*.txt",
       "Vorlandt: ResolveDestinationFileName source contains wildcards. Destination , source "
       "sub/*.txt"},
      {"", "/src/a.txt",
       "Vorlandt: Cannot determine destination name, destination() has no filepart and the "
       "source is an absolute path(/src/a.txt)"},
      {"out/", "sub/",
       "Vorlandt: Cannot determine destination name, destination(out/) has no filepart and "
       "neither has the source(sub/)"},
      {"", "",
       "Vorlandt: Cannot determine destination name, destination() has no filepart and neither "
       "has the source()"},
  };
  for (const Case& c : cases) {
    ClearMessages();
    wxString output = "untouched";
    EXPECT_FALSE(
        vorlandt.ResolveDestinationFileName("", c.destination, c.relativeSourceName, output))
        << c.destination << " | " << c.relativeSourceName;
    // On failure the out-parameter is not assigned.
    EXPECT_EQ(output, "untouched");
    // Each failing input produces exactly one level-50 message. In the source-wildcard text the
    // empty destination leaves "Destination ," with nothing between the words.
    EXPECT_EQ(CapturedMessages(), (std::vector<Message>{{50, c.message}}));
  }
}

// Only the temporary directory is given to Configure, with no source or destination options. The
// output of the relative name then lands on the matched file in that directory itself.
TEST(ResolveDestinationFileNameInSourceTreeTest, OutputOfARelativePatternIsTheMatchedFile) {
  ScopedTempDir temp;
  Vorlandt vorlandt;
  ASSERT_TRUE(Configure(vorlandt, temp.path()));
  wxString output;
  ASSERT_TRUE(vorlandt.ResolveDestinationFileName("", "", "sub/a.txt", output));
  EXPECT_EQ(std::string(output.utf8_str()), temp / "sub/a.txt");
}

}  // namespace

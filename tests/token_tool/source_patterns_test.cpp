/*
 * Tests the source path helpers and Vorlandt::FindFiles. SplitWildcardPath cuts a pattern at its
 * last slash and reports a wildcard only for a star in the name part. RootedDirectoryPart turns
 * the empty directory part of a root path into "/". MakeRelativeSourceName and FileNamePart derive
 * names from a found path. The FindFiles tests build a tree in a temporary directory, configure a
 * Vorlandt with "src" as the source directory, and compare the listed files with the temporary
 * root written as "T".
 */
#include "source_patterns.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/filename.h>

#include "configuration_test_support.h"
#include "file_util.h"
#include "scoped_temp_dir.h"
#include "vorlandt.h"

namespace {

using configuration_test::Configure;

// UTF-8 copy of a wxString, for comparing with byte literals.
std::string Utf8(const wxString& text) {
  return std::string(text.utf8_str());
}

TEST(SplitWildcardPathTest, SplitsAtTheLastSlashAndLooksForAStarInTheName) {
  struct Case {
    const char* path;
    const char* directoryPart;
    const char* namePart;
    bool wildcard;
  };
  // "/a.txt" splits into an empty directory part; RootedDirectoryPart later turns that into the
  // root.
  const Case cases[] = {
      {"a/b/c*.txt", "a/b", "c*.txt", true},
      {"a/b\\c*.txt", "a", "b\\c*.txt", true},  // a backslash is part of a name
      {"name", "", "name", false},
      {"", "", "", false},
      {"dir*/a.txt", "dir*", "a.txt", false},  // a star in the directory part is no wildcard
      {"a?.txt", "", "a?.txt", false},         // nor is a question mark
      {"a?*.txt", "", "a?*.txt", true},
      {"sub/", "sub", "", false},
      {"/data/*.xml", "/data", "*.xml", true},
      {"/a.txt", "", "a.txt", false},
  };
  for (const Case& c : cases) {
    // Preset values show that both outputs are overwritten, even with empty text.
    wxString directoryPart = "stale", namePart = "stale";
    EXPECT_EQ(SplitWildcardPath(c.path, directoryPart, namePart), c.wildcard) << c.path;
    EXPECT_EQ(Utf8(directoryPart), c.directoryPart) << c.path;
    EXPECT_EQ(Utf8(namePart), c.namePart) << c.path;
  }
}

TEST(RootedDirectoryPartTest, AnEmptyDirectoryPartOfAPathAtTheRootIsTheRoot) {
  // Only a path that starts with '/' gains the root.
  EXPECT_EQ(RootedDirectoryPart("/a.txt", ""), "/");
  EXPECT_EQ(RootedDirectoryPart("a.txt", ""), "");
  EXPECT_EQ(RootedDirectoryPart("", ""), "");
  EXPECT_EQ(RootedDirectoryPart("/x/a.txt", "/x"), "/x");
}

TEST(MakeRelativeSourceNameTest, KeepsTheDirectoryPartOfAWildcardPatternOnly) {
  // A wildcard pattern keeps its own directory part joined to the found file's name; "*.txt" has
  // none, so the result starts with the slash.
  EXPECT_EQ(MakeRelativeSourceName("sub/*.txt", "/src/sub/a.txt"), "sub/a.txt");
  EXPECT_EQ(MakeRelativeSourceName("*.txt", "/src/a.txt"), "/a.txt");
  EXPECT_EQ(MakeRelativeSourceName("in/sub/a*", "/elsewhere/abc"), "in/sub/abc");
  // With no wildcard in the name part, the pattern is returned unchanged whatever was found.
  EXPECT_EQ(MakeRelativeSourceName("sub/a.txt", "/anything/else.txt"), "sub/a.txt");
  EXPECT_EQ(MakeRelativeSourceName("dir*/a.txt", "/src/dir*/a.txt"), "dir*/a.txt");
}

TEST(FileNamePartTest, GivesWhatAPathObjectGivesAsTheFullName) {
  // Checks both overloads against wxFileName, including a trailing slash, "..", a backslash and
  // doubled slashes.
  for (const char* path : {"/src/a.txt", "a.txt", "/src/a.", "/src/.hidden", "/src/..", "/", "",
                           "/src/dir/", "rel/x.y.z", "/a\\b.txt", "//double//slash.txt"}) {
    EXPECT_EQ(FileNamePart(wxString(path)), wxFileName(path).GetFullName()) << path;
    EXPECT_EQ(FileNamePart(std::string(path)), wxFileName(path).GetFullName().ToStdString())
        << path;
  }
}

class FindFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"src/a.txt", "src/b.txt", "src/C.txt", "src/ab.txt", "src/a?.txt",
                             "src/.hidden.txt", "src/sub/s.txt", "src/in/sub/i.txt",
                             "src/dir*/a.txt", "src/rootcheck.txt", "other/o.xml", "base/x/y.txt"})
      WriteFile(temp / file, "text");
    // Makes x.txt a directory whose name looks like a file's.
    WriteFile(temp / "src/x.txt/inside", "a directory named like a file");
    ASSERT_TRUE(Configure(vorlandt, temp.path(), temp / "src"));
  }

  // The list that FindFiles gives, with the temporary directory written as "T".
  std::vector<std::string> Find(const std::string& pattern, const std::string& basePath,
                                bool expectedResult) {
    wxArrayString files;
    // The expected lists never hold this entry, so FindFiles clears the array, even when it
    // returns false.
    files.Add("an entry from before");
    EXPECT_EQ(vorlandt.FindFiles(wxString::FromUTF8(pattern), files, wxString::FromUTF8(basePath)),
              expectedResult)
        << pattern << " in " << basePath;
    std::vector<std::string> found;
    for (const wxString& file : files) {
      std::string path = Utf8(file);
      // Writes the temporary root as "T" so the expected paths are fixed.
      if (path.compare(0, temp.path().size(), temp.path()) == 0)
        path = "T" + path.substr(temp.path().size());
      found.push_back(path);
    }
    return found;
  }

  ScopedTempDir temp;
  Vorlandt vorlandt;
};

using Files = std::vector<std::string>;

TEST_F(FindFilesTest, NamedFileIsLookedUpInTheSourceDirectory) {
  EXPECT_EQ(Find("a.txt", "", true), Files{"T/src/a.txt"});
  EXPECT_EQ(Find("missing.txt", "", false), Files{});
  // A directory with a file-like name is not found as a file.
  EXPECT_EQ(Find("x.txt", "", false), Files{});  // a directory is no file
  EXPECT_EQ(Find("sub/", "", false), Files{});
  // Named explicitly, a hidden file is found; only the wildcard listing leaves hidden files out.
  EXPECT_EQ(Find(".hidden.txt", "", true), Files{"T/src/.hidden.txt"});
}

TEST_F(FindFilesTest, WildcardListsOneDirectorySortedWithoutHiddenFilesOrDirectories) {
  // Byte order puts "C" before lowercase; .hidden.txt and the directories x.txt, dir* and sub are
  // left out.
  EXPECT_EQ(Find("*.txt", "", true), (Files{"T/src/C.txt", "T/src/a.txt", "T/src/a?.txt",
                                            "T/src/ab.txt", "T/src/b.txt", "T/src/rootcheck.txt"}));
  EXPECT_EQ(Find("*.none", "", false), Files{});
  // A missing directory gives false and no files, like a pattern without matches.
  EXPECT_EQ(Find("nodir/*.txt", "", false), Files{});
}

// Names beyond ASCII take the file name converter, the others a shortcut; the order is that of
// the characters either way.
TEST_F(FindFilesTest, NamesBeyondAsciiAreListedInTheOrderOfTheirCharacters) {
  // The names are written in UTF-8.
  for (const char* name : {"\xCE\xA9.txt", "z.txt", "\xC3\xA9.txt", "e.txt", "\xC3\xA9z.txt"})
    WriteFile(temp / "src/wide/" + name, "text");
  EXPECT_EQ(Find("wide/*.txt", "", true),
            (Files{"T/src/wide/e.txt", "T/src/wide/z.txt", "T/src/wide/\xC3\xA9.txt",
                   "T/src/wide/\xC3\xA9z.txt", "T/src/wide/\xCE\xA9.txt"}));
}

// Opening a FIFO or a device would block the run or read without end.
TEST_F(FindFilesTest, WildcardListsRegularFilesAndLinksToThemOnly) {
  WriteFile(temp / "src/special/plain.txt", "text");
  ASSERT_EQ(mkfifo((temp / "src/special/pipe.txt").c_str(), 0644), 0);
  std::filesystem::create_symlink("plain.txt", temp / "src/special/link.txt");
  std::filesystem::create_symlink("pipe.txt", temp / "src/special/link-to-pipe.txt");
  std::filesystem::create_symlink("missing", temp / "src/special/dangling.txt");
  std::filesystem::create_symlink("/dev/null", temp / "src/special/device.txt");
  // Making a device node needs root, so that case runs only as root.
  if (geteuid() == 0) {
    ASSERT_EQ(mknod((temp / "src/special/node.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  // The FIFO, the link to it, the dangling link and the link to a device are all left out.
  EXPECT_EQ(Find("special/*.txt", "", true),
            (Files{"T/src/special/link.txt", "T/src/special/plain.txt"}));
}

TEST_F(FindFilesTest, QuestionMarkIsAWildcardOnlyInAWildcardPattern) {
  // Without a star the pattern is a plain name, so "?" matches only itself.
  EXPECT_EQ(Find("a?.txt", "", true), Files{"T/src/a?.txt"});
  // With a star, "?" matches one character, giving "a?.txt" and "ab.txt" but not "a.txt".
  EXPECT_EQ(Find("a?*.txt", "", true), (Files{"T/src/a?.txt", "T/src/ab.txt"}));
  EXPECT_EQ(Find("dir*/a.txt", "", true), Files{"T/src/dir*/a.txt"});
}

TEST_F(FindFilesTest, BasePathAndAbsolutePatterns) {
  // A relative base path is taken inside the source directory.
  EXPECT_EQ(Find("sub/*.txt", "in", true), Files{"T/src/in/sub/i.txt"});
  // An absolute base path is used as it stands.
  EXPECT_EQ(Find("x/y.txt", temp / "base", true), Files{"T/base/x/y.txt"});
  // An absolute pattern ignores the base path.
  EXPECT_EQ(Find(temp / "other/*.xml", "in", true), Files{"T/other/o.xml"});
  // Not normalised: the ".." stays in the paths found.
  EXPECT_EQ(Find("../other/*.xml", "", true), Files{"T/src/../other/o.xml"});
  // A pattern at the root looks in the root directory, not in the source directory.
  EXPECT_EQ(Find("/rootcheck.txt", "", false), Files{});
}

}  // namespace

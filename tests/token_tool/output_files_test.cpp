/*
 * Tests how a Vorlandt prepares output files and copies source files, using the FileTest fixture
 * and its captured messages. PrepareOutputFile makes any missing parent directories, reports them
 * once and leaves an empty file. CopySourceFile copies the bytes and the permission bits,
 * replacing the destination. A failed step gives one message and a false result. A copy whose
 * source and destination are the same file leaves that file untouched. Messages build up across
 * calls, so each step clears them before it checks its own.
 */
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "file_test_support.h"
#include "file_util.h"

namespace {

using file_test::CapturedMessages;
using file_test::Message;
using file_test::StampOf;
using namespace std::string_literals;

// Converts from UTF-8 so that paths with bytes beyond ASCII reach the wx API unchanged.
wxString Wx(const std::string& text) {
  return wxString::FromUTF8(text);
}

class OutputFilesTest : public file_test::FileTest {};

TEST_F(OutputFilesTest, PrepareOutputFileCreatesMissingDirectoriesOnceAndEmptiesTheFile) {
  std::filesystem::create_directory(Path("a"));
  // Only "a" exists, so b and c are both made, yet the single message names only the deepest
  // directory, a/b/c.
  EXPECT_TRUE(vorlandt.PrepareOutputFile(Wx(Path("a/b/c/out.txt"))));
  EXPECT_EQ(ReadFile(Path("a/b/c/out.txt")), "");
  EXPECT_EQ(CapturedMessages(),
            (std::vector<Message>{{200, "Vorlandt: Created output directory " + Path("a/b/c")}}));

  file_test::ClearMessages();
  WriteFile(Path("a/b/c/out.txt"), "old content");
  // The doubled slash and the "." name the same existing directory, so no message comes, and the
  // old content is truncated.
  EXPECT_TRUE(vorlandt.PrepareOutputFile(Wx(Path("a//b/./c/out.txt"))));
  EXPECT_EQ(ReadFile(Path("a/b/c/out.txt")), "");
  EXPECT_EQ(CapturedMessages(), std::vector<Message>());
}

TEST_F(OutputFilesTest, BareFileNameIsMadeInTheCurrentDirectory) {
  const wxString previous = wxFileName::GetCwd();
  // The calls below use bare names, so the temporary directory must be current; the results are
  // kept and checked only after the old directory is back.
  ASSERT_TRUE(wxFileName::SetCwd(Wx(dir.path())));
  const bool prepared = vorlandt.PrepareOutputFile("out.txt");
  WriteFile(Path("source.txt"), "bytes");
  const bool copied = vorlandt.CopySourceFile("source.txt", "copy.txt");
  wxFileName::SetCwd(previous);
  EXPECT_TRUE(prepared);
  EXPECT_TRUE(copied);
  EXPECT_EQ(ReadFile(Path("out.txt")), "");
  EXPECT_EQ(ReadFile(Path("copy.txt")), "bytes");
  EXPECT_EQ(CapturedMessages(), std::vector<Message>());
}

TEST_F(OutputFilesTest, PathsThatCannotBeMadeAreReported) {
  // Keeps wx from logging its own system errors for the failing calls while this object lives.
  wxLogNull noSystemErrors;
  WriteFile(Path("file"), "a file");
  std::filesystem::create_directory(Path("folder"));
  struct FailureCase {
    std::string output;
    std::string message;
  };
  // In the first case the output path is an existing directory, so no file can be opened there; in
  // the second, a regular file stands where a directory must be made.
  const std::vector<FailureCase> cases = {
      {Path("folder"), "Could not create output file " + Path("folder") + " for output file"},
      {Path("file/sub/out.txt"),
       "Could not create directory " + Path("file/sub") + " for output file"},
  };
  for (const FailureCase& testCase : cases) {
    SCOPED_TRACE(testCase.output);
    file_test::ClearMessages();
    EXPECT_FALSE(vorlandt.PrepareOutputFile(Wx(testCase.output)));
    EXPECT_EQ(CapturedMessages(), (std::vector<Message>{{50, "Vorlandt: " + testCase.message}}));
  }
  // The failed directory creation under "file" must not have touched that file.
  EXPECT_EQ(ReadFile(Path("file")), "a file");
}

TEST_F(OutputFilesTest, CopySourceFileCopiesBytesAndReplacesTheDestination) {
  // A byte beyond ASCII, CR LF and an embedded NUL (kept by the s suffix), so a text-mode or
  // C-string copy would not match.
  const std::string bytes = "caf\xE9\r\n\0binary"s;
  WriteFile(Path("src/data.bin"), bytes);
  // Mode 0640 on the source is expected again on the copy.
  ASSERT_EQ(chmod(Path("src/data.bin").c_str(), 0640), 0);
  EXPECT_TRUE(vorlandt.CopySourceFile(Wx(Path("src/data.bin")), Wx(Path("dst/sub/data.bin"))));
  EXPECT_EQ(ReadFile(Path("dst/sub/data.bin")), bytes);
  EXPECT_EQ(file_test::PermissionsOf(Path("dst/sub/data.bin")), 0640u);
  EXPECT_EQ(CapturedMessages(),
            (std::vector<Message>{{200, "Vorlandt: Created output directory " + Path("dst/sub")}}));

  file_test::ClearMessages();
  WriteFile(Path("src/other.txt"), "other");
  // The destination exists now and is replaced; dst/sub already exists, so no message.
  EXPECT_TRUE(vorlandt.CopySourceFile(Wx(Path("src/other.txt")), Wx(Path("dst/sub/data.bin"))));
  EXPECT_EQ(ReadFile(Path("dst/sub/data.bin")), "other");
  EXPECT_EQ(CapturedMessages(), std::vector<Message>());
}

TEST_F(OutputFilesTest, CopyFailuresAreReported) {
  wxLogNull noSystemErrors;
  WriteFile(Path("file"), "a file");
  struct FailureCase {
    std::string source;
    std::string destination;
    std::vector<Message> messages;
  };
  // In the first case the directory is made and reported before the missing source fails, giving
  // two messages; in the second, the copy stops at the directory step.
  const std::vector<FailureCase> cases = {
      {Path("missing.txt"),
       Path("made/out.txt"),
       {{200, "Vorlandt: Created output directory " + Path("made")},
        {50, "Vorlandt: Could not copy file from " + Path("missing.txt") + " to " +
                 Path("made/out.txt") + ". No such file or directory"}}},
      {Path("file"),
       Path("file/sub/out.txt"),
       {{50, "Vorlandt: Could not create directory " + Path("file/sub") + " for output file"}}},
  };
  for (const FailureCase& testCase : cases) {
    SCOPED_TRACE(testCase.destination);
    file_test::ClearMessages();
    EXPECT_FALSE(vorlandt.CopySourceFile(Wx(testCase.source), Wx(testCase.destination)));
    EXPECT_EQ(CapturedMessages(), testCase.messages);
  }
  // The directory from the first case stays, but no partial destination file is left in it.
  EXPECT_TRUE(PathExists(Path("made")));
  EXPECT_FALSE(PathExists(Path("made/out.txt")));
}

TEST_F(OutputFilesTest, CopyOntoItselfLeavesTheFileExactlyAsItWas) {
  WriteFile(Path("tree/page.txt"), "content");
  // The link target is relative, so it resolves inside tree.
  std::filesystem::create_symlink("page.txt", Path("tree/link.txt"));
  const file_test::FileStamp before = StampOf(Path("tree/page.txt"));
  // Four spellings of one file: plain, with ".", with "..", and through the symlink.
  const std::vector<std::string> destinations = {Path("tree/page.txt"), Path("tree/./page.txt"),
                                                 Path("tree/../tree/page.txt"),
                                                 Path("tree/link.txt")};
  for (const std::string& destination : destinations) {
    SCOPED_TRACE(destination);
    EXPECT_TRUE(vorlandt.CopySourceFile(Wx(Path("tree/page.txt")), Wx(destination)));
    // The reverse direction: the source is reached through the link and the destination is the
    // real file.
    EXPECT_TRUE(vorlandt.CopySourceFile(Wx(Path("tree/link.txt")), Wx(Path("tree/page.txt"))));
    // An equal stamp shows the file was not rewritten.
    EXPECT_EQ(StampOf(Path("tree/page.txt")), before);
    EXPECT_EQ(ReadFile(Path("tree/page.txt")), "content");
    EXPECT_TRUE(std::filesystem::is_symlink(Path("tree/link.txt")));
  }
  EXPECT_EQ(CapturedMessages(), std::vector<Message>());
}

}  // namespace

/*
 * Tests Vorlandt::ReplaceInFile and ReplaceFromToFile on real files. It covers the encoding and
 * line ends of the rewritten text, the FILE_NAME token, and the messages for unreadable,
 * unwritable or unconvertible files, which must leave files and directories as they were. It also
 * checks that an in-place rewrite keeps permissions, owner, links, extended attributes, access
 * lists and capabilities. Cases that need a size or address limit, lowered privileges or failing
 * closes run through RunInChild, so the test process itself is unaffected. The fixture sets token
 * A to "x".
 */
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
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
using file_test::ChildSettings;
using file_test::DirectoryEntries;
using file_test::Message;
using file_test::MessagesAre;
using file_test::PermissionsOf;
using file_test::RunInChild;
using namespace std::string_literals;

wxString Wx(const std::string& text) {
  return wxString::FromUTF8(text);
}

class FileRewritingTest : public file_test::FileTest {
 protected:
  // Every case expects %A% to become "x" unless the test sets A again.
  FileRewritingTest() { vorlandt.SetToken("A", "x"); }
};

struct RewriteCase {
  const char* what;
  std::string before;
  std::string after;
};

// Byte-order marks are dropped and UTF-16 and UTF-32 input is written back as UTF-8, while CR LF
// pairs stay. The "s" suffix makes std::string literals, so the embedded NUL bytes are kept
// instead of ending the string.
const std::vector<RewriteCase> kRewriteCases = {
    {"LF stays LF", "a %A%\nb\n", "a x\nb\n"},
    {"CR LF stays CR LF", "a %A%\r\nb\r\n", "a x\r\nb\r\n"},
    {"UTF-8 mark is lost", "\xEF\xBB\xBF%A%\xC3\xA9", "x\xC3\xA9"},
    {"UTF-16 LE becomes UTF-8", "\xFF\xFE%\0A\0%\0\r\0\n\0\xE9\0"s, "x\r\n\xC3\xA9"},
    {"UTF-16 BE becomes UTF-8", "\xFE\xFF\0%\0A\0%"s, "x"},
    {"UTF-32 BE becomes UTF-8", "\0\0\xFE\xFF\0\0\0%\0\0\0A\0\0\0%"s, "x"},
    {"empty file", "", ""},
    {"only a mark", "\xEF\xBB\xBF", ""},
};

TEST_F(FileRewritingTest, ReplaceInFileRewritesAsUtf8KeepingLineEnds) {
  for (const RewriteCase& testCase : kRewriteCases) {
    SCOPED_TRACE(testCase.what);
    file_test::ClearMessages();
    WriteFile(Path("page.txt"), testCase.before);
    // -1 shows whether the call wrote a time; a success must store a non-negative duration.
    double seconds = -1;
    EXPECT_TRUE(vorlandt.ReplaceInFile(Wx(Path("page.txt")), &seconds));
    EXPECT_EQ(ReadFile(Path("page.txt")), testCase.after);
    EXPECT_GE(seconds, 0.0);
    EXPECT_EQ(CapturedMessages(), std::vector<Message>());
    // Only the rewritten file remains, so no temporary file is left beside it.
    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"page.txt"});
  }
}

TEST_F(FileRewritingTest, ReplaceFromToFileWritesTheSameTextIntoTheOutput) {
  for (const RewriteCase& testCase : kRewriteCases) {
    SCOPED_TRACE(testCase.what);
    file_test::ClearMessages();
    WriteFile(Path("in.txt"), testCase.before);
    // The longer old output must be cut to the new length, not partly overwritten.
    WriteFile(Path("out.txt"), "an older and longer output");
    double seconds = -1;
    EXPECT_TRUE(vorlandt.ReplaceFromToFile(Wx(Path("in.txt")), Wx(Path("out.txt")), &seconds));
    EXPECT_EQ(ReadFile(Path("out.txt")), testCase.after);
    // The input is never modified by ReplaceFromToFile.
    EXPECT_EQ(ReadFile(Path("in.txt")), testCase.before);
    EXPECT_GE(seconds, 0.0);
    EXPECT_EQ(CapturedMessages(), std::vector<Message>());
  }
}

TEST_F(FileRewritingTest, FileNameHoldsTheNameOfTheFileRead) {
  // FILE_NAME receives the input's name without its directory, with the full "page.html.in" kept.
  WriteFile(Path("src/page.html.in"), "%FILE_NAME%");
  EXPECT_TRUE(vorlandt.ReplaceInFile(Wx(Path("src/page.html.in")), nullptr));
  EXPECT_EQ(ReadFile(Path("src/page.html.in")), "page.html.in");

  WriteFile(Path("in.txt"), "%FILE_NAME%");
  EXPECT_TRUE(vorlandt.ReplaceFromToFile(Wx(Path("in.txt")), Wx(Path("out.txt")), nullptr));
  EXPECT_EQ(ReadFile(Path("out.txt")), "in.txt");
  // The token still holds the last input's name after the call returns.
  EXPECT_EQ(LookUpToken("FILE_NAME"), "in.txt");

  // A relative name is resolved against the current directory. This name, with a non-ASCII letter
  // and a "%", comes through unchanged. The previous directory is restored before the
  // absolute-path checks that follow.
  const wxString previous = wxFileName::GetCwd();
  ASSERT_TRUE(wxFileName::SetCwd(Wx(dir.path())));
  WriteFile(Path("\xC3\xA9 50%.txt"), "%FILE_NAME%");
  EXPECT_TRUE(vorlandt.ReplaceInFile(Wx("\xC3\xA9 50%.txt"), nullptr));
  wxFileName::SetCwd(previous);
  EXPECT_EQ(ReadFile(Path("\xC3\xA9 50%.txt")), "\xC3\xA9 50%.txt");
  EXPECT_EQ(CapturedMessages(), std::vector<Message>());
}

TEST_F(FileRewritingTest, UnreadableFilesAreReportedAndLeftAsTheyWere) {
  // wxLogNull keeps wxWidgets' own error logging quiet during the failing opens, so only
  // Vorlandt's messages are captured.
  wxLogNull noSystemErrors;
  WriteFile(Path("latin1.txt"), "caf\xE9 %A%");
  WriteFile(Path("truncated.txt"), "\xFF\xFE%\0A\0%"s);
  std::filesystem::create_directory(Path("folder"));
  struct FailureCase {
    std::string file;
    std::string message;
  };
  // A directory counts as not existing. Latin-1 text is not valid UTF-8, and UTF-16 with an odd
  // number of bytes cannot be read; both give the read message.
  const std::vector<FailureCase> cases = {
      {"missing.txt", "File %s does not exist"},
      {"folder", "File %s does not exist"},
      {"latin1.txt", "Could not read the text of file %s"},
      {"truncated.txt", "Could not read the text of file %s"},
  };
  for (const FailureCase& testCase : cases) {
    SCOPED_TRACE(testCase.file);
    const std::string path = Path(testCase.file);
    // The message templates hold %s and are filled with the full path by wxString::Format.
    const std::string message =
        "Vorlandt: " + wxString::Format(Wx(testCase.message), Wx(path)).utf8_string();
    const std::vector<std::string> entries = DirectoryEntries(dir.path());
    const std::string before = std::filesystem::is_regular_file(path) ? ReadFile(path) : "";
    double seconds = -1;

    file_test::ClearMessages();
    EXPECT_FALSE(vorlandt.ReplaceInFile(Wx(path), &seconds));
    EXPECT_EQ(CapturedMessages(), (std::vector<Message>{{50, message}}));

    file_test::ClearMessages();
    // The output lies in a directory that does not exist; a failed read must not create it.
    EXPECT_FALSE(vorlandt.ReplaceFromToFile(Wx(path), Wx(Path("new/out.txt")), &seconds));
    EXPECT_EQ(CapturedMessages(), (std::vector<Message>{{50, message}}));

    // Neither call stores a time on failure.
    EXPECT_EQ(seconds, -1);
    EXPECT_EQ(DirectoryEntries(dir.path()), entries);
    if (!before.empty()) {
      EXPECT_EQ(ReadFile(path), before);
    }
  }
  // None of these failed reads set FILE_NAME.
  EXPECT_EQ(LookUpToken("FILE_NAME"), "(none)");
}

TEST_F(FileRewritingTest, FailedPreparseLeavesTheFileButNamesIt) {
  // "%IF%" with no matching end makes the conditional preparse fail.
  const std::string text = "%IF%%A%\nno end\n";
  WriteFile(Path("open.txt"), text);
  EXPECT_FALSE(vorlandt.ReplaceInFile(Wx(Path("open.txt")), nullptr));
  EXPECT_FALSE(vorlandt.ReplaceFromToFile(Wx(Path("open.txt")), Wx(Path("out/o.txt")), nullptr));
  const std::string message =
      "Vorlandt: Preparsing conditional tokens of file " + Path("open.txt") + " failed";
  EXPECT_EQ(CapturedMessages(), (std::vector<Message>{{50, message}, {50, message}}));
  EXPECT_EQ(ReadFile(Path("open.txt")), text);
  EXPECT_FALSE(PathExists(Path("out")));
  // Unlike an unreadable file, a file that was read has already set FILE_NAME before the preparse
  // fails.
  EXPECT_EQ(LookUpToken("FILE_NAME"), "open.txt");
}

TEST_F(FileRewritingTest, TextWithoutUtf8FormIsNotWritten) {
  wxString surrogate;
  // A lone low surrogate has no UTF-8 form, so the replaced text cannot be converted and nothing
  // is written.
  surrogate += wxUniChar(0xDC00);
  vorlandt.SetToken("A", surrogate);
  WriteFile(Path("page.txt"), "%A%");
  EXPECT_FALSE(vorlandt.ReplaceInFile(Wx(Path("page.txt")), nullptr));
  EXPECT_FALSE(vorlandt.ReplaceFromToFile(Wx(Path("page.txt")), Wx(Path("out.txt")), nullptr));
  EXPECT_EQ(
      CapturedMessages(),
      (std::vector<Message>{{50, "Vorlandt: File " + Path("page.txt") + " cannot be written"},
                            {50, "Vorlandt: File " + Path("out.txt") + " cannot be written"}}));
  EXPECT_EQ(ReadFile(Path("page.txt")), "%A%");
  // The output file is not created either.
  EXPECT_FALSE(PathExists(Path("out.txt")));
}

TEST_F(FileRewritingTest, InPlaceRewriteKeepsPermissionsOwnerAndLinks) {
  WriteFile(Path("real/page.txt"), "%A%");
  // Only root may change a file's owner, so the owner checks run only then.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(Path("real/page.txt").c_str(), 1234, 5678), 0);
  }
  // After chown, which clears the set-group-ID bit.
  ASSERT_EQ(chmod(Path("real/page.txt").c_str(), 02751), 0);
  // The link target is relative, resolved from the link's own directory.
  std::filesystem::create_symlink("real/page.txt", Path("link.txt"));

  // Rewriting through the link changes the target, and the link stays a link with the same target
  // text.
  EXPECT_TRUE(vorlandt.ReplaceInFile(Wx(Path("link.txt")), nullptr));
  EXPECT_EQ(ReadFile(Path("real/page.txt")), "x");
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.txt")));
  EXPECT_EQ(std::filesystem::read_symlink(Path("link.txt")), "real/page.txt");
  EXPECT_EQ(PermissionsOf(Path("real/page.txt")), 02751u);
  if (root) {
    struct stat status = {};
    ASSERT_EQ(stat(Path("real/page.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 1234u);
    EXPECT_EQ(status.st_gid, 5678u);
  }
  EXPECT_EQ(DirectoryEntries(Path("real")), std::vector<std::string>{"page.txt"});
  EXPECT_EQ(CapturedMessages(), std::vector<Message>());
}

// Each way of naming one file as both input and output of ReplaceFromToFile.
std::vector<std::string> SameFileOutputs(const std::string& directory) {
  // A plain path, one with "./", a symbolic link and a hard link all name one file.
  return {directory + "/page.txt", directory + "/./page.txt", directory + "/link.txt",
          directory + "/hard.txt"};
}

TEST_F(FileRewritingTest, ReplaceFromToFileOntoItsInputRewritesInPlace) {
  WriteFile(Path("page.txt"), "%A%\r\n");
  ASSERT_EQ(chmod(Path("page.txt").c_str(), 0604), 0);
  std::filesystem::create_symlink("page.txt", Path("link.txt"));
  for (const std::string& output : SameFileOutputs(dir.path())) {
    SCOPED_TRACE(output);
    WriteFile(Path("page.txt"), "%A%\r\n");
    // A file with two names is rewritten in place, so that both see the new text.
    std::filesystem::remove(Path("hard.txt"));
    std::filesystem::create_hard_link(Path("page.txt"), Path("hard.txt"));
    EXPECT_TRUE(vorlandt.ReplaceFromToFile(Wx(Path("page.txt")), Wx(output), nullptr));
    EXPECT_EQ(ReadFile(output), "x\r\n");
    EXPECT_EQ(ReadFile(Path("hard.txt")), "x\r\n");
    // The mode 0604 set above survives every form of the rewrite.
    EXPECT_EQ(PermissionsOf(output), 0604u);
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.txt")));
  }
  EXPECT_EQ(CapturedMessages(), std::vector<Message>());
}

// Disk space runs out part-way through the new text: the former content must survive.
TEST_F(FileRewritingTest, WriteFailingPartWayKeepsTheFormerContent) {
  const std::string before = "%A% was here\n";
  // The 64 KiB value makes the new text pass the child's 4096-byte file-size limit.
  vorlandt.SetToken("A", wxString('y', 64 * 1024));
  ChildSettings settings;
  settings.fileSizeLimit = 4096;
  std::filesystem::create_directory(Path("d"));
  std::filesystem::create_symlink("page.txt", Path("d/link.txt"));
  std::vector<std::string> targets = SameFileOutputs(Path("d"));
  targets.pop_back();                   // no hard link: it would be a second entry of the directory
  targets.insert(targets.begin(), "");  // ReplaceInFile
  for (const std::string& output : targets) {
    SCOPED_TRACE(output.empty() ? "ReplaceInFile" : output);
    const std::string file = Path("d/page.txt");
    WriteFile(file, before);
    const int exitCode = RunInChild(settings, [&] {
      wxLogNull noSystemErrors;
      if (output.empty()) {
        return !vorlandt.ReplaceInFile(Wx(file), nullptr) &&
               MessagesAre({{50, "Vorlandt: File " + file + " cannot be written: File too large"}});
      }
      return !vorlandt.ReplaceFromToFile(Wx(file), Wx(output), nullptr) &&
             MessagesAre({{50, "Vorlandt: File " + output + " cannot be written: File too large"}});
    });
    EXPECT_EQ(exitCode, 0);
    // The former content survives.
    EXPECT_EQ(ReadFile(file), before);
    // The directory holds just the two names, so no temporary file is left.
    EXPECT_EQ(DirectoryEntries(Path("d")), (std::vector<std::string>{"link.txt", "page.txt"}));
  }
}

// A file with a second name is written in place; room for its longer text is asked for
// first, so the file-size limit leaves both names with the former content.
TEST_F(FileRewritingTest, InPlaceWriteOverTheLimitKeepsTheFormerContent) {
  const std::string before = "%A% was here\n";
  vorlandt.SetToken("A", wxString('y', 64 * 1024));
  ChildSettings settings;
  settings.fileSizeLimit = 4096;
  const std::string file = Path("page.txt");
  WriteFile(file, before);
  std::filesystem::create_hard_link(file, Path("second.txt"));
  const int exitCode = RunInChild(settings, [&] {
    wxLogNull noSystemErrors;
    return !vorlandt.ReplaceInFile(Wx(file), nullptr) &&
           MessagesAre({{50, "Vorlandt: File " + file + " cannot be written: File too large"}});
  });
  EXPECT_EQ(exitCode, 0);
  // Both names of the file keep the old content, since room was asked for before any byte was
  // written.
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(ReadFile(Path("second.txt")), before);
}

// An access control list in the form the system keeps it: a header, then one entry of tag,
// permissions and id for the owner, one named user, the group, the mask and the others.
std::string AccessList(unsigned ownerBits, unsigned userBits, unsigned groupBits) {
  std::string list("\x02\0\0\0", 4);
  // Each entry is a 2-byte tag, 2-byte permissions and 4-byte id, each written low byte first.
  auto entry = [&](std::uint16_t tag, std::uint16_t bits, std::uint32_t id) {
    for (int byte = 0; byte < 2; ++byte) list += char(tag >> (8 * byte));
    for (int byte = 0; byte < 2; ++byte) list += char(bits >> (8 * byte));
    for (int byte = 0; byte < 4; ++byte) list += char(id >> (8 * byte));
  };
  const std::uint32_t none = 0xFFFFFFFF;
  entry(0x01, std::uint16_t(ownerBits), none);
  entry(0x02, std::uint16_t(userBits), 65534);
  entry(0x04, std::uint16_t(groupBits), none);
  // The mask is the union of the named user's and group's bits, so neither is cut back by it.
  entry(0x10, std::uint16_t(userBits | groupBits), none);
  // Others get no permissions.
  entry(0x20, 0, none);
  return list;
}

std::string AttributeOf(const std::string& path, const char* name) {
  char value[256];
  // getxattr gives the value's length or a negative number; a missing attribute and any other
  // error both read as "(none)".
  const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? "(none)" : std::string(value, size_t(size));
}

// A replaced file keeps its own extended attributes and access control list, and takes none
// that its directory would give a new file.
TEST_F(FileRewritingTest, RewriteKeepsExtendedAttributesAndTakesNoDefaultList) {
  const std::string file = Path("page.txt");
  WriteFile(file, "%A%\n");
  vorlandt.SetToken("A", "new");
  // user.note is set first, as a probe: a file system without extended attributes skips the test
  // here.
  if (setxattr(file.c_str(), "user.note", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "this file system keeps no extended attributes: " << std::strerror(errno);
  }
  const std::string access = AccessList(6, 6, 4);
  ASSERT_EQ(setxattr(file.c_str(), "system.posix_acl_access", access.data(), access.size(), 0), 0)
      << std::strerror(errno);
  // A default list on the directory is given to files created there afterwards; the rewritten
  // files must not pick it up.
  const std::string defaults = AccessList(7, 7, 5);
  ASSERT_EQ(
      setxattr(dir.path().c_str(), "system.posix_acl_default", defaults.data(), defaults.size(), 0),
      0);
  const std::string plain = Path("plain.txt");
  WriteFile(plain, "%A%\n");
  // plain.txt was created after the default list was set and inherited it. Removing it, then
  // setting mode 0640, leaves a file with no list of its own.
  ASSERT_EQ(removexattr(plain.c_str(), "system.posix_acl_access"), 0);
  chmod(plain.c_str(), 0640);

  ASSERT_TRUE(vorlandt.ReplaceInFile(Wx(file), nullptr));
  ASSERT_TRUE(vorlandt.ReplaceInFile(Wx(plain), nullptr));
  EXPECT_EQ(ReadFile(file), "new\n");
  EXPECT_EQ(AttributeOf(file, "user.note"), "kept");
  // The file's own list is kept byte for byte.
  EXPECT_EQ(AttributeOf(file, "system.posix_acl_access"), access);
  EXPECT_EQ(ReadFile(plain), "new\n");
  // plain.txt still has no list and keeps its mode, so the directory default was not applied to
  // it.
  EXPECT_EQ(AttributeOf(plain, "system.posix_acl_access"), "(none)");
  EXPECT_EQ(PermissionsOf(plain), 0640u);
}

// The system removes a file's capabilities at its first write: a file rewritten in place (a
// second name keeps it there) has them set again, as one replaced by a new file keeps them.
TEST_F(FileRewritingTest, RewriteKeepsFileCapabilities) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "only root may set file capabilities";
  }
  // Version 2 capabilities: CAP_NET_RAW (13) permitted and effective.
  std::string capability(20, '\0');
  capability[0] = 0x01;
  capability[3] = 0x02;
  capability[5] = 0x20;
  // A text that grows makes room for itself first, which removes the capability too.
  for (const std::string value : {"new", "a value much longer than the reference"}) {
    vorlandt.SetToken("A", Wx(value));
    for (const bool hardLink : {true, false}) {
      SCOPED_TRACE((hardLink ? "in place, " : "by rename, ") + value);
      const std::string file = Path(hardLink ? "linked.txt" : "single.txt");
      // The linked case leaves second.txt behind; removing it gives the single-name case a file
      // with one name, so it is replaced by rename.
      std::filesystem::remove(Path("second.txt"));
      WriteFile(file, "%A%\n");
      if (hardLink) {
        ASSERT_EQ(link(file.c_str(), Path("second.txt").c_str()), 0);
      }
      // Setting a capability needs a file system that keeps it; if it refuses, the test is
      // skipped.
      if (setxattr(file.c_str(), "security.capability", capability.data(), capability.size(), 0) !=
          0) {
        GTEST_SKIP() << "this file system keeps no capabilities: " << std::strerror(errno);
      }
      ASSERT_TRUE(vorlandt.ReplaceInFile(Wx(file), nullptr));
      EXPECT_EQ(ReadFile(file), value + "\n");
      // The capability value is read back unchanged after the rewrite.
      EXPECT_EQ(AttributeOf(file, "security.capability"), capability);
    }
  }
}

TEST_F(FileRewritingTest, FileThatCannotBeWrittenIsReportedAndUnchanged) {
  // As root every file is writable; nobody is bound by the permissions.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  WriteFile(Path("open/read-only.txt"), "%A%");
  ASSERT_EQ(chmod(Path("open/read-only.txt").c_str(), 0444), 0);
  ASSERT_EQ(chmod(Path("open").c_str(), 0777), 0);
  ChildSettings settings;
  settings.unprivileged = true;
  const std::string file = Path("open/read-only.txt");
  const int exitCode = RunInChild(settings, [&] {
    // If the child cannot even read the file, the lambda fails, so the test only passes on a write
    // refusal.
    if (access(file.c_str(), R_OK) != 0) return false;
    // With the same file as input and output, ReplaceFromToFile fails when opening the output,
    // giving a different message from ReplaceInFile.
    return !vorlandt.ReplaceInFile(Wx(file), nullptr) &&
           !vorlandt.ReplaceFromToFile(Wx(file), Wx(file), nullptr) &&
           MessagesAre({{50, "Vorlandt: File " + file + " cannot be written: Permission denied"},
                        {50, "Vorlandt: Could not create output file " + file +
                                 " for output file: Permission denied"}}) &&
           LookUpToken("FILE_NAME") == "read-only.txt";
  });
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(ReadFile(file), "%A%");
  // No temporary file is left in the directory.
  EXPECT_EQ(DirectoryEntries(Path("open")), std::vector<std::string>{"read-only.txt"});
}

// A close that fails (a file system that reports a lost write there) is reported with the
// system's reason; a file replaced by rename keeps its former content, and no output shows.
TEST_F(FileRewritingTest, FailedClosesAreReported) {
  if (!file_test::CanFailCloses()) GTEST_SKIP() << "no seccomp filter for this machine";
  struct CloseCase {
    const char* what;
    std::vector<int> failingCloses;  // counted from the lowest free descriptor
    bool inPlace;                    // else into out.txt
    bool hardLink;                   // a second name, so that the file is written in place
    std::string left;                // in the file afterwards
    std::string message;
  };
  const std::string file = Path("page.txt");
  const std::string output = Path("out.txt");
  const std::vector<CloseCase> cases = {
      // The directory of the file takes the lowest descriptor, the file read the next, the
      // new file the one after.
      {"the new file of a replacement",
       {2},
       true,
       false,
       "%A%",
       "Vorlandt: File " + file + " could not be closed: Input/output error"},
      // Written through the descriptor it was read from: the bytes are there as far as the
      // system took them.
      {"the file written in place",
       {1},
       true,
       true,
       "x",
       "Vorlandt: File " + file + " could not be closed: Input/output error"},
      // The output's directory, the input, then the output: all stay open until the output
      // is written.
      {"the output",
       {2},
       false,
       false,
       "%A%",
       "Vorlandt: File " + output + " could not be closed: Input/output error"},
  };
  // Whatever the libraries open once, on first use, is opened here, so that the child's
  // descriptors are the rewrite's own.
  WriteFile(file, "%A%");
  // Both calls are also checked to succeed normally before closes are made to fail.
  ASSERT_TRUE(vorlandt.ReplaceFromToFile(Wx(file), Wx(output), nullptr));
  ASSERT_TRUE(vorlandt.ReplaceInFile(Wx(output), nullptr));
  // out.txt is removed so that each case starts with page.txt alone.
  std::filesystem::remove(output);
  for (const CloseCase& testCase : cases) {
    SCOPED_TRACE(testCase.what);
    WriteFile(file, "%A%");
    // A second name makes ReplaceInFile write into the file itself instead of replacing it by
    // rename.
    if (testCase.hardLink) std::filesystem::create_hard_link(file, Path("hard.txt"));
    ChildSettings settings;
    settings.failingCloses = testCase.failingCloses;
    const int exitCode = RunInChild(settings, [&] {
      wxLogNull noSystemErrors;
      const bool rewritten = testCase.inPlace
                                 ? vorlandt.ReplaceInFile(Wx(file), nullptr)
                                 : vorlandt.ReplaceFromToFile(Wx(file), Wx(output), nullptr);
      return !rewritten && MessagesAre({{50, testCase.message}});
    });
    EXPECT_EQ(exitCode, 0);
    // When written in place, "x" is already in the file before the failed close; in the other
    // cases the former "%A%" stays.
    EXPECT_EQ(ReadFile(file), testCase.left);
    std::filesystem::remove(output);
    std::filesystem::remove(Path("hard.txt"));
    // hard.txt and out.txt are removed before the check, so any other entry would be a left-over
    // temporary file.
    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"page.txt"});
  }
}

TEST_F(FileRewritingTest, ReplaceFromToFileCreatesTheOutputDirectory) {
  WriteFile(Path("in.txt"), "%A%");
  const std::string output = Path("a/b/out.txt");
  EXPECT_TRUE(vorlandt.ReplaceFromToFile(Wx(Path("in.txt")), Wx(output), nullptr));
  EXPECT_EQ(ReadFile(output), "x");
  // One level-200 message names the deepest directory, though both a and a/b were created.
  EXPECT_EQ(CapturedMessages(),
            (std::vector<Message>{{200, "Vorlandt: Created output directory " + Path("a/b")}}));
}

TEST_F(FileRewritingTest, OutputThatCannotBeWrittenIsReported) {
  wxLogNull noSystemErrors;
  WriteFile(Path("in.txt"), "%A%");
  std::filesystem::create_directory(Path("folder"));
  // FullDevice gives a path whose writes run out of space, as its expected message shows.
  const std::string full = file_test::FullDevice(dir.path());
  struct OutputCase {
    std::string output;
    std::string message;
  };
  // A directory as output fails at open with "Is a directory". A regular file in the output's path
  // makes directory creation fail, and that message carries no system reason.
  const std::vector<OutputCase> cases = {
      {Path("folder"), "Vorlandt: Could not create output file " + Path("folder") +
                           " for output file: Is a directory"},
      {Path("in.txt/out.txt"),
       "Vorlandt: Could not create directory " + Path("in.txt") + " for output file"},
      {full, "Vorlandt: File " + full + " cannot be written: No space left on device"},
  };
  for (const OutputCase& testCase : cases) {
    SCOPED_TRACE(testCase.output);
    file_test::ClearMessages();
    double seconds = -1;
    EXPECT_FALSE(vorlandt.ReplaceFromToFile(Wx(Path("in.txt")), Wx(testCase.output), &seconds));
    EXPECT_EQ(CapturedMessages(), (std::vector<Message>{{50, testCase.message}}));
    // No time is stored on failure.
    EXPECT_EQ(seconds, -1);
  }
  // The input is unchanged after all three failures.
  EXPECT_EQ(ReadFile(Path("in.txt")), "%A%");
}

}  // namespace

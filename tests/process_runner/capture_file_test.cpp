/*
 * Tests that a CaptureFile gives a descriptor that sits above the standard streams, is
 * close-on-exec, and can be written and read back. With no directory it is a memfd whatever TMPDIR
 * says; with a directory it is a file there that leaves no name behind. A directory that cannot
 * hold one makes IsOk false, and Problem says why. LinkTarget reads the descriptor's /proc entry
 * to tell which kind it is.
 */
#include "capture_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_util.h"
#include "scoped_temp_dir.h"

namespace {

// What the descriptor's entry in /proc names: the file, or for an unlinked one its former
// path with " (deleted)".
std::string LinkTarget(int fd) {
  // readlink does not add a terminating NUL, so the returned length bounds the string.
  char target[4096];
  const ssize_t length =
      readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
  // On failure readlink returns -1, and the empty result then fails every prefix check below.
  return length > 0 ? std::string(target, size_t(length)) : std::string();
}

void ExpectUsableDescriptor(const CaptureFile& file) {
  ASSERT_TRUE(file.IsOk()) << file.Problem();
  // Above descriptor 2, so the file never takes the place of a standard stream.
  EXPECT_GT(file.Descriptor(), STDERR_FILENO);
  EXPECT_EQ(fcntl(file.Descriptor(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(write(file.Descriptor(), "abc", 3), 3);
  char back[3];
  // pread at offset 0 reads back what was written, although the write left the file offset at 3.
  EXPECT_EQ(pread(file.Descriptor(), back, 3, 0), 3);
  EXPECT_EQ(std::string(back, 3), "abc");
}

TEST(CaptureFileTest, LivesInMemoryWhateverTmpdirSays) {
  ScopedTempDir temp;
  // A TMPDIR that does not exist; the memfd check below shows the default constructor does not
  // need it.
  setenv("TMPDIR", (temp / "missing").c_str(), 1);
  const CaptureFile file;
  unsetenv("TMPDIR");
  ExpectUsableDescriptor(file);
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(LinkTarget(file.Descriptor()).rfind("/memfd:", 0), 0u);
}

TEST(CaptureFileTest, InADirectoryLeavesNoName) {
  ScopedTempDir temp;
  const CaptureFile file(wxString::FromUTF8(temp.path()));
  ExpectUsableDescriptor(file);
  EXPECT_EQ(LinkTarget(file.Descriptor()).rfind(temp.path() + "/", 0), 0u);
  // The descriptor names a path in the directory, yet the directory is empty, so the file has no
  // name there.
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST(CaptureFileTest, DirectoryThatCannotHoldOneSaysWhy) {
  ScopedTempDir temp;
  WriteFile(temp / "plain", "");
  // This path runs through a regular file, so creating anything under it fails with "Not a
  // directory".
  const std::string below = temp / "plain/dir";
  const CaptureFile file(wxString::FromUTF8(below));
  EXPECT_FALSE(file.IsOk());
  EXPECT_EQ(file.Problem().ToStdString(wxConvUTF8),
            "Cannot create a capture file in " + below + ": Not a directory");
}

}  // namespace

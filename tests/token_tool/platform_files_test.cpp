/*
 * Tests PendingFile through its path-based Create and Commit. An unnamed file shows in the
 * directory only once committed. A named one shows at once and is removed when it is destroyed
 * uncommitted, or when SIGINT, SIGTERM or SIGHUP ends the process. Signal cases run in forked
 * children, so the test process itself is never killed.
 */
#include "platform_files.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_test_support.h"
#include "file_util.h"
#include "scoped_temp_dir.h"

namespace {

using file_test::DirectoryEntries;

// Runs `body` in a forked child and gives its wait status.
int StatusOfChild(const std::function<void()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    body();
    // _exit ends the child without running the copied process's exit handlers and static
    // destructors.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(PendingFileTest, UnnamedFileShowsOnlyOnceCommitted) {
  ScopedTempDir dir;
  {
    PendingFile file;
    ASSERT_TRUE(file.Create(dir.path()));
    ASSERT_TRUE(WriteAll(file.Descriptor(), "new", 3));
    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>());
    // Commit puts the file under the given name; only then does "target" appear.
    ASSERT_EQ(file.Commit(dir / "target"), PendingFile::CommitResult::kCommitted);
  }
  EXPECT_EQ(ReadFile(dir / "target"), "new");
  {
    PendingFile file;
    // The false argument asks for a named file, so it shows at once beside "target" and is gone
    // once it leaves scope uncommitted.
    ASSERT_TRUE(file.Create(dir.path(), false));
    EXPECT_EQ(DirectoryEntries(dir.path()).size(), 2u);
  }
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"target"});
}

// Where the file system has no unnamed files, the named one goes with the signal.
TEST(PendingFileTest, NamedFileIsRemovedWhenASignalEndsTheProcess) {
  ScopedTempDir dir;
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    const int status = StatusOfChild([&] {
      PendingFile file;
      if (!file.Create(dir.path(), false)) _exit(2);
      WriteAll(file.Descriptor(), "part", 4);
      raise(signalNumber);
      // Reached only if the signal did not end the process; exit code 3 then fails the status
      // check.
      _exit(3);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>());
  }
}

TEST(PendingFileTest, IgnoredSignalStaysIgnored) {
  ScopedTempDir dir;
  const int status = StatusOfChild([&] {
    // Ignored before Create, so the raise below must not remove the file; it goes only when the
    // lambda returns and the file is destroyed.
    signal(SIGHUP, SIG_IGN);
    PendingFile file;
    if (!file.Create(dir.path(), false)) _exit(2);
    raise(SIGHUP);
    if (DirectoryEntries(dir.path()).size() != 1) _exit(3);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>());
}

}  // namespace

#include "pending_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_test_support.h"
#include "file_util.h"
#include "platform_files.h"
#include "scoped_temp_dir.h"
#include "stop_signals.h"

namespace {

using file_test::DirectoryEntries;

// The directory, open for *at calls, closed when it goes.
struct OpenDirectory {
  explicit OpenDirectory(const std::string& path)
      : descriptor(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  ~OpenDirectory() { close(descriptor); }
  int descriptor;
};

// Runs `body` in a forked child and gives its wait status.
int StatusOfChild(const std::function<void()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

struct stat StatusOf(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

// Both kinds of file, unnamed and named, show under the name only once they are put there.
TEST(PendingFileTest, FileShowsOnlyOncePlaced) {
  ScopedTempDir dir;
  for (const bool unnamedFirst : {true, false}) {
    SCOPED_TRACE(unnamedFirst ? "unnamed" : "named");
    std::remove((dir / "new").c_str());
    {
      const OpenDirectory directory(dir.path());
      PendingFile file;
      ASSERT_TRUE(file.Create(directory.descriptor, 0600, unnamedFirst));
      ASSERT_TRUE(WriteAll(file.Descriptor(), "new", 3));
      EXPECT_EQ(DirectoryEntries(dir.path()).size(), unnamedFirst ? 0u : 1u);
      ASSERT_TRUE(file.PlaceAsNew("new").Written());
    }
    EXPECT_EQ(ReadFile(dir / "new"), "new");
    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"new"});
  }
}

// A name that exists is not taken over by PlaceAsNew; ReplaceName then puts the file there.
TEST(PendingFileTest, ExistingNameIsReplacedOnlyWhenAsked) {
  ScopedTempDir dir;
  const OpenDirectory directory(dir.path());
  for (const bool unnamedFirst : {true, false}) {
    SCOPED_TRACE(unnamedFirst ? "unnamed" : "named");
    WriteFile(dir / "target", "old");
    PendingFile file;
    ASSERT_TRUE(file.Create(directory.descriptor, 0600, unnamedFirst));
    ASSERT_TRUE(WriteAll(file.Descriptor(), "new", 3));
    ASSERT_EQ(file.PlaceAsNew("target").status, WriteStatus::kNameExists);
    EXPECT_EQ(ReadFile(dir / "target"), "old");
    const struct stat before = StatusOf(dir / "target");
    ASSERT_TRUE(file.ReplaceName("target", &before).Written());
    EXPECT_EQ(ReadFile(dir / "target"), "new");
    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>{"target"});
  }
}

// The name was given to another file (here: a link to elsewhere) after it was checked: the
// rename is refused, the new file goes, and neither file changes.
TEST(PendingFileTest, NameThatIsNoLongerTheFileIsLeftAlone) {
  ScopedTempDir dir;
  WriteFile(dir / "target", "old");
  WriteFile(dir / "elsewhere", "other");
  const struct stat expected = StatusOf(dir / "target");
  {
    const OpenDirectory directory(dir.path());
    PendingFile file;
    ASSERT_TRUE(file.Create(directory.descriptor, 0600));
    ASSERT_TRUE(WriteAll(file.Descriptor(), "new", 3));
    // Moved, not removed: a removed file's inode may be given to the link.
    ASSERT_EQ(std::rename((dir / "target").c_str(), (dir / "moved").c_str()), 0);
    ASSERT_EQ(symlink("elsewhere", (dir / "target").c_str()), 0);
    EXPECT_EQ(file.ReplaceName("target", &expected).status, WriteStatus::kReplaced);
  }
  EXPECT_TRUE(S_ISLNK(StatusOf(dir / "target").st_mode));
  EXPECT_EQ(ReadFile(dir / "elsewhere"), "other");
  EXPECT_EQ(ReadFile(dir / "moved"), "old");
  EXPECT_EQ(DirectoryEntries(dir.path()),
            (std::vector<std::string>{"elsewhere", "moved", "target"}));
}

// Where the file system has no unnamed files, the named one goes with the signal; it is
// found through the directory's descriptor, whatever the current directory is.
TEST(PendingFileTest, NamedFileIsRemovedWhenASignalEndsTheProcess) {
  ScopedTempDir dir;
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    const int status = StatusOfChild([&] {
      const int directory = open(dir.path().c_str(), O_PATH | O_DIRECTORY);
      PendingFile file;
      if (directory < 0 || !file.Create(directory, 0600, false) || chdir("/") != 0) {
        _exit(2);
      }
      WriteAll(file.Descriptor(), "part", 4);
      raise(signalNumber);
      _exit(3);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
    EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>());
  }
}

TEST(PendingFileTest, IgnoredSignalStaysIgnored) {
  ScopedTempDir dir;
  const int status = StatusOfChild([&] {
    signal(SIGHUP, SIG_IGN);
    const OpenDirectory directory(dir.path());
    PendingFile file;
    if (!file.Create(directory.descriptor, 0600, false)) _exit(2);
    raise(SIGHUP);
    if (DirectoryEntries(dir.path()).size() != 1) _exit(3);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(DirectoryEntries(dir.path()), std::vector<std::string>());
}

// A stop signal that arrives while it is held ends the process when the hold ends, with
// what was done inside the hold complete.
TEST(StopSignalsHeldTest, SignalIsTakenWhenTheHoldEnds) {
  ScopedTempDir dir;
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    const int status = StatusOfChild([&] {
      {
        const StopSignalsHeld held;
        raise(signalNumber);
        WriteFile(dir / "done", "whole");
      }
      _exit(3);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
    EXPECT_EQ(ReadFile(dir / "done"), "whole");
  }
}

}  // namespace

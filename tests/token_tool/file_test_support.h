#pragma once

#include <sys/resource.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scoped_temp_dir.h"
#include "vorlandt.h"

namespace file_test {

/// One message that a Vorlandt object handed to its callback.
struct Message {
  int level;
  std::string text;
  bool operator==(const Message& other) const { return level == other.level && text == other.text; }
};
std::ostream& operator<<(std::ostream& out, const Message& message);

/// The messages captured since the last ClearMessages, in the order they were sent.
std::vector<Message>& CapturedMessages();
void ClearMessages();
/// A MessageCallback that appends to CapturedMessages.
void CaptureMessage(int level, const char* text);

/// A fresh Vorlandt object with CaptureMessage installed and no messages captured yet, and a
/// temporary directory for the files of one test.
class FileTest : public ::testing::Test {
 protected:
  FileTest() {
    ClearMessages();
    vorlandt.SetCallback(CaptureMessage);
  }
  std::string Path(const std::string& relative) const { return dir / relative; }
  /// The value FindToken gives for the name, "(none)" when there is none.
  std::string LookUpToken(const std::string& name);

  ScopedTempDir dir;
  Vorlandt vorlandt;
};

/// How to run a piece of a test in a child process.
struct ChildSettings {
  /// Drop root's privileges (to nobody) first, so that file permissions take effect.
  bool unprivileged = false;
  /// The largest file the child may write; writing beyond it fails (SIGXFSZ is ignored).
  rlim_t fileSizeLimit = RLIM_INFINITY;
  /// Descriptors, counted from the lowest free one (0 is that one, 1 the next), whose close
  /// fails with EIO (and leaves them open), as a file system may report a lost write.
  std::vector<int> failingCloses;
  /// The most address space the child may hold; allocations beyond it fail.
  rlim_t addressSpaceLimit = RLIM_INFINITY;
};

/// True when the settings' failing closes can be arranged on this machine.
bool CanFailCloses();

/// Runs `body` in a forked child and gives its exit code: 0 when it returned true, 1 when it
/// returned false, 2 when the settings could not be applied. A body reports details on stderr.
int RunInChild(const ChildSettings& settings, const std::function<bool()>& body);

/// True when the messages are the expected ones; prints both on stderr otherwise (for bodies
/// that run in a child, where gtest assertions do not reach the parent).
bool MessagesAre(const std::vector<Message>& expected);

/// The names in the directory, sorted, hidden ones included.
std::vector<std::string> DirectoryEntries(const std::string& directory);

/// Inode and modification time of a file (links followed), to tell whether it was replaced.
struct FileStamp {
  unsigned long long inode = 0;
  long long modifiedSeconds = 0;
  long long modifiedNanoseconds = 0;
  bool operator==(const FileStamp& other) const {
    return inode == other.inode && modifiedSeconds == other.modifiedSeconds &&
           modifiedNanoseconds == other.modifiedNanoseconds;
  }
};
FileStamp StampOf(const std::string& path);

/// A device that refuses every write for lack of space, as /dev/full does: a node of our own
/// in `directory` where one can be made and used there, /dev/full otherwise.
std::string FullDevice(const std::string& directory);

/// The permission bits of a file (links followed).
unsigned PermissionsOf(const std::string& path);

}  // namespace file_test

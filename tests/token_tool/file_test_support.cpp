#include "file_test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>

namespace file_test {

namespace {

// The user and group "nobody" on Debian.
const uid_t kUnprivilegedUser = 65534;
const gid_t kUnprivilegedGroup = 65534;

bool ApplySettings(const ChildSettings& settings) {
  if (settings.unprivileged && geteuid() == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedGroup) != 0 ||
        setuid(kUnprivilegedUser) != 0) {
      return false;
    }
  }
  if (settings.fileSizeLimit != RLIM_INFINITY) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {settings.fileSizeLimit, settings.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  }
  if (settings.addressSpaceLimit != RLIM_INFINITY) {
    const rlimit limit = {settings.addressSpaceLimit, settings.addressSpaceLimit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return false;
  }
  return true;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Message& message) {
  return out << "{" << message.level << ", \"" << message.text << "\"}";
}

std::vector<Message>& CapturedMessages() {
  static std::vector<Message> messages;
  return messages;
}

void ClearMessages() {
  CapturedMessages().clear();
}

void CaptureMessage(int level, const char* text) {
  CapturedMessages().push_back({level, text == nullptr ? std::string("(null)") : text});
}

std::string FileTest::LookUpToken(const std::string& name) {
  wxString value;
  if (!vorlandt.FindToken(wxString::FromUTF8(name), value)) return "(none)";
  return value.utf8_string();
}

int RunInChild(const ChildSettings& settings, const std::function<bool()>& body) {
  std::cout.flush();
  std::cerr.flush();
  const pid_t child = fork();
  if (child < 0) return 3;
  if (child == 0) {
    if (!ApplySettings(settings)) _exit(2);
    const bool passed = body();
    std::cerr.flush();
    _exit(passed ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 4;
  return WEXITSTATUS(status);
}

bool MessagesAre(const std::vector<Message>& expected) {
  if (CapturedMessages() == expected) return true;
  std::cerr << "messages differ; expected:\n";
  for (const Message& message : expected) std::cerr << "  " << message << "\n";
  std::cerr << "captured:\n";
  for (const Message& message : CapturedMessages()) std::cerr << "  " << message << "\n";
  return false;
}

std::vector<std::string> DirectoryEntries(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

FileStamp StampOf(const std::string& path) {
  struct stat status = {};
  FileStamp stamp;
  if (stat(path.c_str(), &status) != 0) return stamp;
  stamp.inode = status.st_ino;
  stamp.modifiedSeconds = status.st_mtim.tv_sec;
  stamp.modifiedNanoseconds = status.st_mtim.tv_nsec;
  return stamp;
}

std::string FullDevice(const std::string& directory) {
  // A node of our own keeps the system's /dev/full out of reach of the code under test.
  const std::string node = directory + "/full";
  if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
    const int descriptor = open(node.c_str(), O_WRONLY);
    const bool refuses = descriptor >= 0 && write(descriptor, "x", 1) < 0 && errno == ENOSPC;
    if (descriptor >= 0) close(descriptor);
    if (refuses) return node;
    unlink(node.c_str());
  }
  return "/dev/full";
}

unsigned PermissionsOf(const std::string& path) {
  struct stat status = {};
  if (stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

}  // namespace file_test

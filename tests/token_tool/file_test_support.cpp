/*
 * Test helpers for file-handling tests: a process-wide list records messages sent to a callback,
 * and RunInChild forks so that a test body can run under dropped privileges, resource limits or a
 * seccomp filter without affecting the test runner. ApplySettings installs those restrictions in
 * the child before the body runs. The child reports only through its exit code and stderr. The
 * remaining helpers read file system state (directory listings, inode and modification time,
 * permission bits) so that tests can compare it before and after an operation.
 */
#include "file_test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <iostream>

namespace file_test {

namespace {

#if defined(__x86_64__)
const unsigned kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
const unsigned kAuditArch = AUDIT_ARCH_AARCH64;
#endif

// The user and group "nobody" on Debian.
const uid_t kUnprivilegedUser = 65534;
const gid_t kUnprivilegedGroup = 65534;

// open returns the lowest unused descriptor, so opening and at once closing /dev/null reports
// which number the next open will get. For example, with 0 to 2 in use this returns 3, and it
// returns -1 when the open fails.
int LowestFreeDescriptor() {
  const int descriptor = open("/dev/null", O_RDONLY);
  if (descriptor >= 0) close(descriptor);
  return descriptor;
}

// A seccomp filter: close of one of the descriptors returns EIO without closing it.
bool FailCloses(const std::vector<int>& offsets) {
#if defined(__x86_64__) || defined(__aarch64__)
  // The offsets count from the descriptor found now, so the filter must be installed just before
  // the body opens its files. With lowest 3 and offsets {0, 1}, closes of 3 and 4 fail.
  const int lowest = LowestFreeDescriptor();
  if (lowest < 0) return false;
  // The filter allows every syscall from another architecture and every syscall except close, then
  // loads close's first argument, which is the descriptor, for the comparisons below.
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
  };
  for (const int offset : offsets) {
    // On a match, execution falls through to the EIO return; otherwise it skips that return and
    // tests the next offset, ending at the final allow.
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(lowest + offset), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter = {static_cast<unsigned short>(program.size()), program.data()};
  // The kernel refuses a seccomp filter from a process without CAP_SYS_ADMIN unless no_new_privs
  // is set first. Neither setting can be undone, which is why this runs only in a forked child.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
#else
  (void)offsets;
  return false;
#endif
}

bool ApplySettings(const ChildSettings& settings) {
  if (settings.unprivileged && geteuid() == 0) {
    // The supplementary groups and the gid are dropped while still root, because after setuid the
    // process may no longer change them.
    if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedGroup) != 0 ||
        setuid(kUnprivilegedUser) != 0) {
      return false;
    }
  }
  if (settings.fileSizeLimit != RLIM_INFINITY) {
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the child.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {settings.fileSizeLimit, settings.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  }
  if (settings.addressSpaceLimit != RLIM_INFINITY) {
    const rlimit limit = {settings.addressSpaceLimit, settings.addressSpaceLimit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return false;
  }
  // The filter goes in last, after the privilege drop and limits, so that it governs only the
  // body's closes.
  return settings.failingCloses.empty() || FailCloses(settings.failingCloses);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Message& message) {
  return out << "{" << message.level << ", \"" << message.text << "\"}";
}

std::vector<Message>& CapturedMessages() {
  // A function-local static shared by every test in the process. A forked child changes only its
  // own copy, so its captures never reach the parent.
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

bool CanFailCloses() {
#if defined(__x86_64__) || defined(__aarch64__)
  return true;
#else
  return false;
#endif
}

int RunInChild(const ChildSettings& settings, const std::function<bool()>& body) {
  // Flushing before fork keeps buffered output from being written twice, once by each process.
  std::cout.flush();
  std::cerr.flush();
  const pid_t child = fork();
  // 3 and 4 are this function's own codes, kept apart from the body's 0 to 2: 3 for a failed fork,
  // 4 for a failed wait or a child that ended without exiting, such as by a signal.
  if (child < 0) return 3;
  if (child == 0) {
    if (!ApplySettings(settings)) _exit(2);
    const bool passed = body();
    std::cerr.flush();
    // _exit skips static destructors and stdio flushing in the child, so stderr is flushed
    // explicitly first.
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
  // The error_code overload makes a missing or unreadable directory give an empty list instead of
  // throwing. The iterator never yields "." or "..".
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

FileStamp StampOf(const std::string& path) {
  struct stat status = {};
  FileStamp stamp;
  // On a failed stat the stamp stays all zero, so two missing files compare equal.
  if (stat(path.c_str(), &status) != 0) return stamp;
  stamp.inode = status.st_ino;
  stamp.modifiedSeconds = status.st_mtim.tv_sec;
  stamp.modifiedNanoseconds = status.st_mtim.tv_nsec;
  return stamp;
}

std::string FullDevice(const std::string& directory) {
  // A node of our own keeps the system's /dev/full out of reach of the code under test.
  const std::string node = directory + "/full";
  // mknod usually needs privilege. When creation fails, or the node cannot be opened (for example
  // on a nodev mount), or a one-byte write does not fail with ENOSPC, the node is removed and
  // /dev/full is used instead.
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
  // 07777 keeps the setuid, setgid and sticky bits with the rwx bits. A failed stat gives 0, the
  // same as a file with mode 0000.
  return status.st_mode & 07777;
}

}  // namespace file_test

/*
 * Helpers for end-to-end tests that fork the program under test, optionally as another user, and
 * watch it from outside through /proc: its open descriptors, its flock locks in /proc/locks and
 * the system call it is waiting in. Start and StartAs return a child that the caller must end with
 * Reap or Stop. Reap polls through WaitUntil, so it waits at most kHangGuardSeconds before killing
 * the child.
 */
#include "process_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_program.h"

std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

bool BecomeUser(uid_t uid) {
  // Supplementary groups are dropped first and setuid comes last, because once the uid is
  // unprivileged the setgroups and setgid calls would fail. The gid is given the uid's number, so
  // kNobody serves as both.
  return setgroups(0, nullptr) == 0 && setgid(uid) == 0 && setuid(uid) == 0;
}

}  // namespace

pid_t Start(const std::string& directory, const std::vector<std::string>& args, uid_t uid,
            const std::string& errorLog) {
  const std::string program = ProgramUnderTest("VORLANDT_BIN");
  const pid_t child = fork();
  if (child != 0) return child;
  const int devNull = open("/dev/null", O_RDWR);
  dup2(devNull, 1);
  // Standard error goes to the log, truncated on each start, or to /dev/null when no log is named.
  // Standard input stays inherited.
  dup2(errorLog.empty() ? devNull : open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
  // Exit codes 126, 125 and 127 tell a failed chdir, user switch and exec apart in the status the
  // caller reaps.
  if (chdir(directory.c_str()) != 0) _exit(126);
  if (uid != uid_t(-1) && !BecomeUser(uid)) _exit(125);
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> DescriptorTargets(pid_t process) {
  std::vector<std::string> targets;
  DIR* fds = opendir(("/proc/" + std::to_string(process) + "/fd").c_str());
  if (fds == nullptr) return targets;
  // "." and ".." are no links and read as nothing.
  while (const dirent* entry = readdir(fds)) {
    char target[PATH_MAX];
    // readlinkat writes no terminating NUL, so the string is built from the returned length.
    const ssize_t size = readlinkat(dirfd(fds), entry->d_name, target, sizeof target);
    if (size > 0) targets.emplace_back(target, size_t(size));
  }
  closedir(fds);
  return targets;
}

int FirstCaught(int tries, const std::function<bool()>& attempt) {
  // Tries are numbered from 1, so a result of 0 can mean that none caught it.
  for (int current = 1; current <= tries; ++current) {
    if (attempt()) return current;
  }
  return 0;
}

std::string HowItEnded(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  // sigabbrev_np gives the name without its prefix, so status 9 reads "signal SIGKILL".
  if (WIFSIGNALED(status)) return std::string("signal SIG") + sigabbrev_np(WTERMSIG(status));
  return "status " + std::to_string(status);
}

pid_t StartAs(uid_t uid, const std::function<void()>& body) {
  const pid_t child = fork();
  if (child != 0) return child;
  if (!BecomeUser(uid)) _exit(125);
  // If body hangs, the alarm's default action ends the child, and its reaped status reads "signal
  // SIGALRM".
  alarm(kHangGuardSeconds);
  body();
  _exit(0);
}

void Stop(pid_t child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

int Reap(pid_t child) {
  int status = 0;
  // A child still running when WaitUntil gives up is killed and reaped, so no zombie is left
  // behind.
  const bool ended = WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; });
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  return status;
}

bool HoldsFileLock(pid_t process, const std::string& path) {
  struct stat status = {};
  if (stat(path.c_str(), &status) != 0) return false;
  // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF", the file named by device:inode.
  std::ifstream locks("/proc/locks");
  std::string line;
  // Only the inode suffix is compared, not the device. The leading colon keeps st_ino 5678 from
  // matching "08:01:15678".
  const std::string inode = ":" + std::to_string(status.st_ino);
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, file;
    pid_t holder = 0;
    if (fields >> number >> kind >> advisory >> access >> holder >> file && kind == "FLOCK" &&
        holder == process && EndsWith(file, inode)) {
      return true;
    }
  }
  return false;
}

namespace {

// Whether the process waits inside the system call `number` (/proc shows it only then).
bool WaitsIn(pid_t process, long number) {
  std::ifstream syscall("/proc/" + std::to_string(process) + "/syscall");
  long current = -1;
  // Only the first field, the call number, is read. A process that is running shows "running"
  // there, which fails the parse.
  return syscall >> current && current == number;
}

}  // namespace

// A run waits for a lock another holds by trying it again after a pause, or in the call.
bool WaitsForLock(pid_t process) {
  return WaitsIn(process, SYS_clock_nanosleep) || WaitsIn(process, SYS_nanosleep) ||
         WaitsIn(process, SYS_flock);
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(kHangGuardSeconds);
  // done is called once before the deadline is checked, and the loop then spins without sleeping.
  bool result = done();
  while (!result && std::chrono::steady_clock::now() < giveUp) result = done();
  return result;
}

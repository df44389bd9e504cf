#include "process_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "run_program.h"

std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

pid_t Start(const std::string& directory, const std::vector<std::string>& args, uid_t uid) {
  const std::string program = ProgramUnderTest("VORLANDT_BIN");
  const pid_t child = fork();
  if (child != 0) return child;
  const int devNull = open("/dev/null", O_RDWR);
  dup2(devNull, 1);
  dup2(devNull, 2);
  if (chdir(directory.c_str()) != 0) _exit(126);
  if (uid != uid_t(-1) && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) {
    _exit(125);
  }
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
    const ssize_t size = readlinkat(dirfd(fds), entry->d_name, target, sizeof target);
    if (size > 0) targets.emplace_back(target, size_t(size));
  }
  closedir(fds);
  return targets;
}

int FirstCaught(int tries, const std::function<bool()>& attempt) {
  for (int current = 1; current <= tries; ++current) {
    if (attempt()) return current;
  }
  return 0;
}

std::string HowItEnded(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal SIG") + sigabbrev_np(WTERMSIG(status));
  return "status " + std::to_string(status);
}

#include "platform_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

// The one named temporary file that exists at a time, for the signal handler to remove. The
// handler reads the flag and the bytes only, so both are set before it can look at them.
char pendingPath[PATH_MAX];
volatile sig_atomic_t pendingArmed = 0;
bool handlersInstalled = false;
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemovePendingFileAndStop(int signalNumber) {
  if (pendingArmed) unlink(pendingPath);
  // With the default action back, the signal ends the process as it would have.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Only signals that would end the process get the handler: one that is ignored (nohup) or
// handled by someone else stays so.
void InstallCleanupHandlers() {
  if (handlersInstalled) return;
  handlersInstalled = true;
  for (const int signalNumber : kCleanupSignals) {
    struct sigaction current = {};
    if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction handler = {};
    handler.sa_handler = RemovePendingFileAndStop;
    sigemptyset(&handler.sa_mask);
    for (const int other : kCleanupSignals) sigaddset(&handler.sa_mask, other);
    sigaction(signalNumber, &handler, nullptr);
  }
}

// Holds the cleanup signals back while a name and the handler's knowledge of it change
// together: a signal between the two would remove another's file or leave ours behind.
class CleanupSignalsHeld {
 public:
  CleanupSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signalNumber : kCleanupSignals) sigaddset(&held, signalNumber);
    sigprocmask(SIG_BLOCK, &held, &previous);
  }
  ~CleanupSignalsHeld() {
    const int saved = errno;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = saved;
  }
  CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
  CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

 private:
  sigset_t previous;
};

void Disarm() {
  pendingArmed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void Arm() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  pendingArmed = 1;
}

// Copies the path where the handler finds it; false when it does not fit.
bool SetPendingPath(const std::string& path) {
  if (path.size() >= sizeof pendingPath) return false;
  InstallCleanupHandlers();
  Disarm();
  std::memcpy(pendingPath, path.c_str(), path.size() + 1);
  return true;
}

void RemoveQuietly(const std::string& path) {
  const int saved = errno;
  unlink(path.c_str());
  errno = saved;
}

// Gives an unnamed file a hidden name in the directory: through /proc, or through the
// descriptor itself where the process may do that.
bool LinkDescriptor(int descriptor, const std::string& name) {
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", descriptor);
  if (linkat(AT_FDCWD, procPath, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  return linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

const char kTemporaryPrefix[] = "/.vorlandt-";

}  // namespace

void IgnoreFileSizeSignal() {
  signal(SIGXFSZ, SIG_IGN);
}

bool WriteAll(int descriptor, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = write(descriptor, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= size_t(written);
  }
  return true;
}

bool CloseDescriptor(int descriptor) {
  return close(descriptor) == 0;
}

void CloseQuietly(int descriptor) {
  const int saved = errno;
  close(descriptor);
  errno = saved;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

PendingFile::~PendingFile() {
  Discard();
}

bool PendingFile::Create(const std::string& directory, bool unnamedFirst) {
  if (unnamedFirst) descriptor = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (descriptor >= 0) {
    unnamed = true;
    return true;
  }
  // No unnamed files here: a hidden name that the signal handler knows.
  if (!SetPendingPath(directory + kTemporaryPrefix + "XXXXXX")) return false;
  const CleanupSignalsHeld held;
  descriptor = mkostemp(pendingPath, O_CLOEXEC);
  if (descriptor < 0) return false;
  name = pendingPath;
  Arm();
  unnamed = false;
  return true;
}

bool PendingFile::NameUnnamedFile(const std::string& directory) {
  const std::string stem = directory + kTemporaryPrefix + std::to_string(getpid()) + "-";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = stem + std::to_string(attempt);
    if (!SetPendingPath(candidate)) return false;
    const CleanupSignalsHeld held;
    Arm();
    if (LinkDescriptor(descriptor, candidate)) {
      name = candidate;
      return true;
    }
    Disarm();
    if (errno != EEXIST) return false;
  }
  return false;
}

PendingFile::CommitResult PendingFile::Commit(const std::string& target) {
  if (unnamed && !NameUnnamedFile(DirectoryOf(target))) return CommitResult::kNotPlaced;
  const bool closed = CloseDescriptor(descriptor);
  descriptor = -1;
  if (!closed) return CommitResult::kNotClosed;
  if (rename(name.c_str(), target.c_str()) != 0) return CommitResult::kNotPlaced;
  Disarm();
  name.clear();
  return CommitResult::kCommitted;
}

void PendingFile::Discard() {
  if (descriptor >= 0) CloseQuietly(descriptor);
  descriptor = -1;
  if (name.empty()) return;
  RemoveQuietly(name);
  Disarm();
  name.clear();
}

namespace {

// The names of the descriptor's extended attributes; an empty set where the file system
// keeps none.
bool ListAttributes(int descriptor, std::set<std::string>& names) {
  for (;;) {
    const ssize_t size = flistxattr(descriptor, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::string list(size_t(size), '\0');
    const ssize_t got = size == 0 ? 0 : flistxattr(descriptor, &list[0], list.size());
    if (got < 0 && errno == ERANGE) continue;  // it grew meanwhile
    if (got < 0) return false;
    for (size_t at = 0; at < size_t(got); at += std::strlen(&list[at]) + 1) names.insert(&list[at]);
    return true;
  }
}

bool ReadAttribute(int descriptor, const std::string& name, std::string& value) {
  for (;;) {
    const ssize_t size = fgetxattr(descriptor, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.assign(size_t(size), '\0');
    const ssize_t got =
        size == 0 ? 0 : fgetxattr(descriptor, name.c_str(), &value[0], value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return false;
    value.resize(size_t(got));
    return true;
  }
}

}  // namespace

bool TakeExtendedAttributes(int original, int copy) {
  std::set<std::string> wanted;
  std::set<std::string> present;
  if (!ListAttributes(original, wanted) || !ListAttributes(copy, present)) return false;
  for (const std::string& name : present) {
    if (wanted.count(name) == 0 && fremovexattr(copy, name.c_str()) != 0) return false;
  }
  for (const std::string& name : wanted) {
    std::string value;
    if (!ReadAttribute(original, name, value)) return false;
    // An attribute the new file already holds as it should (a security label given by its
    // directory, say) is left alone: setting some of them takes privileges.
    std::string current;
    if (present.count(name) != 0 && ReadAttribute(copy, name, current) && current == value) {
      continue;
    }
    if (fsetxattr(copy, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

bool ReserveGrowth(int descriptor, off_t oldSize, off_t newSize) {
  if (newSize <= oldSize) return true;
  rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      rlim_t(newSize) > limit.rlim_cur) {
    errno = EFBIG;
    return false;
  }
  // Blocks beyond the end with the size unchanged, so a run stopped before the write leaves
  // the file as it was; only a refusal of room counts, elsewhere the write will tell.
  if (fallocate(descriptor, FALLOC_FL_KEEP_SIZE, oldSize, newSize - oldSize) == 0) return true;
  return errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
}

bool CopyDescriptor(int source, int destination, off_t size) {
  off_t copied = 0;
  bool inKernel = true;
  char buffer[64 * 1024];
  while (size == 0 || copied < size) {
    ssize_t moved;
    if (inKernel) {
      const size_t chunk = size == 0 ? size_t(1) << 30 : size_t(size - copied);
      moved = copy_file_range(source, nullptr, destination, nullptr, chunk, 0);
      // Across file systems on older kernels, or where the file systems do not offer it.
      // A file whose size the system makes up as it is read (procfs, sysfs) may give nothing
      // at all on some kernels: read and write settle that.
      if ((moved < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                         errno == EOPNOTSUPP || errno == EPERM)) ||
          (moved == 0 && copied == 0)) {
        inKernel = false;
        continue;
      }
    } else {
      moved = read(source, buffer, sizeof buffer);
      if (moved > 0 && !WriteAll(destination, buffer, size_t(moved))) return false;
    }
    if (moved < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (moved == 0) return true;
    copied += moved;
  }
  return true;
}

bool ListRegularFiles(const std::string& directory, std::vector<std::string>& names) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return false;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat status;
      if (fstatat(dirfd(listing), entry->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode)) {
        continue;
      }
    } else if (entry->d_type != DT_REG) {
      continue;
    }
    names.emplace_back(entry->d_name);
  }
  closedir(listing);
  return true;
}

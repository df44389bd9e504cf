#include "pending_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The one named temporary file that exists at a time, for the signal handler to remove. The
// handler reads the flag, the descriptor and the bytes only, so all are set before it can
// look at them.
char pendingName[PATH_MAX];
volatile sig_atomic_t pendingDirectory = AT_FDCWD;
volatile sig_atomic_t pendingArmed = 0;
bool handlersInstalled = false;
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Random names cannot be planted in advance; a few tries cover a chance collision, and more
// failures than that mean something else is wrong.
const int kNameTries = 8;
const char kTemporaryPrefix[] = ".vorlandt-";

extern "C" void RemovePendingFileAndStop(int signalNumber) {
  if (pendingArmed) unlinkat(pendingDirectory, pendingName, 0);
  // With the default action back, the signal ends the process as it would have.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Only signals that would end the process get the handler: one that is ignored (nohup) or
// handled by someone else stays so.
void InstallCleanupHandlers() {
  if (handlersInstalled) return;
  handlersInstalled = true;
  for (const int signalNumber : kStopSignals) {
    struct sigaction current = {};
    if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction handler = {};
    handler.sa_handler = RemovePendingFileAndStop;
    sigemptyset(&handler.sa_mask);
    for (const int other : kStopSignals) sigaddset(&handler.sa_mask, other);
    sigaction(signalNumber, &handler, nullptr);
  }
}

void Disarm() {
  pendingArmed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void Arm() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  pendingArmed = 1;
}

// Copies the name where the handler finds it; false when it does not fit.
bool SetPendingName(int directory, const std::string& name) {
  if (name.size() >= sizeof pendingName) {
    errno = ENAMETOOLONG;
    return false;
  }
  InstallCleanupHandlers();
  Disarm();
  pendingDirectory = directory;
  std::memcpy(pendingName, name.c_str(), name.size() + 1);
  return true;
}

// A hidden name nobody can guess, from the system's random source.
bool RandomName(std::string& name) {
  unsigned char bytes[8];
  ssize_t got;
  do {
    got = getrandom(bytes, sizeof bytes, 0);
  } while (got < 0 && errno == EINTR);
  if (got != ssize_t(sizeof bytes)) {
    if (got >= 0) errno = EIO;
    return false;
  }
  static const char kDigits[] = "0123456789abcdef";
  name = kTemporaryPrefix;
  for (const unsigned char byte : bytes) {
    name += kDigits[byte >> 4];
    name += kDigits[byte & 15];
  }
  return true;
}

// The file system (or a kernel before O_TMPFILE, which takes the flag for O_DIRECTORY) has no
// unnamed files; any other error would refuse a named file as well.
bool LacksUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// Gives an unnamed file a name in the directory: through /proc, or through the descriptor
// itself where the process may do that.
bool LinkDescriptor(int descriptor, int directory, const std::string& name) {
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", descriptor);
  if (linkat(AT_FDCWD, procPath, directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  return linkat(descriptor, "", directory, name.c_str(), AT_EMPTY_PATH) == 0;
}

}  // namespace

StopSignalsHeld::StopSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signalNumber : kStopSignals) sigaddset(&held, signalNumber);
  sigprocmask(SIG_BLOCK, &held, &previous);
}

StopSignalsHeld::~StopSignalsHeld() {
  const int saved = errno;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = saved;
}

std::string DirectoryPlace::Join(const std::string& name) const {
  if (path == ".") return name;
  if (!path.empty() && path.back() == '/') return path + name;
  return path + "/" + name;
}

bool SameIdentity(const struct stat& status, const struct stat& expected) {
  return status.st_dev == expected.st_dev && status.st_ino == expected.st_ino;
}

PendingFile::~PendingFile() {
  Discard();
}

bool PendingFile::Create(const DirectoryPlace& directory, mode_t mode, bool unnamedFirst) {
  place = directory;
  if (unnamedFirst) {
    descriptor =
        openat(place.descriptor, place.path.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (descriptor >= 0) {
      unnamed = true;
      return true;
    }
    if (!LacksUnnamedFiles(errno)) return false;
  }
  // No unnamed files here: a hidden name that the signal handler knows.
  unnamed = false;
  return TakeRandomName([&](const std::string& candidate) {
    descriptor =
        openat(place.descriptor, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    return descriptor >= 0;
  });
}

bool PendingFile::GiveRandomName() {
  return TakeRandomName([&](const std::string& candidate) {
    return LinkDescriptor(descriptor, place.descriptor, candidate);
  });
}

// The name and the handler's knowledge of it change together, with the stop signals held:
// a signal between the two would remove another's file or leave ours behind.
bool PendingFile::TakeRandomName(const std::function<bool(const std::string&)>& make) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::string candidate;
    if (!RandomName(candidate)) return false;
    candidate = place.Join(candidate);
    if (!SetPendingName(place.descriptor, candidate)) return false;
    const StopSignalsHeld held;
    if (make(candidate)) {
      name = candidate;
      Arm();
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool PendingFile::Close() {
  const bool closed = close(descriptor) == 0;
  descriptor = -1;
  return closed;
}

PendingFile::PlaceResult PendingFile::LinkAsNew(const std::string& target) {
  const std::string targetPath = place.Join(target);
  if (unnamed) {
    if (!LinkDescriptor(descriptor, place.descriptor, targetPath)) {
      return errno == EEXIST ? PlaceResult::kNameExists : PlaceResult::kNotPlaced;
    }
    // In place now; the file is done with even when the system reports a lost write here.
    unnamed = false;
    return Close() ? PlaceResult::kPlaced : PlaceResult::kNotClosed;
  }
  if (descriptor >= 0 && !Close()) return PlaceResult::kNotClosed;
  if (linkat(place.descriptor, name.c_str(), place.descriptor, targetPath.c_str(), 0) != 0) {
    return errno == EEXIST ? PlaceResult::kNameExists : PlaceResult::kNotPlaced;
  }
  Discard();
  return PlaceResult::kPlaced;
}

PendingFile::PlaceResult PendingFile::ReplaceName(const std::string& target,
                                                  const struct stat* expected) {
  if (unnamed && name.empty() && !GiveRandomName()) {
    return errno == EEXIST ? PlaceResult::kNameTaken : PlaceResult::kNotPlaced;
  }
  if (descriptor >= 0 && !Close()) return PlaceResult::kNotClosed;
  const std::string targetPath = place.Join(target);
  if (expected != nullptr) {
    struct stat current;
    if (fstatat(place.descriptor, targetPath.c_str(), &current, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameIdentity(current, *expected)) {
      return PlaceResult::kNameChanged;
    }
  }
  if (renameat(place.descriptor, name.c_str(), place.descriptor, targetPath.c_str()) != 0) {
    return PlaceResult::kNotPlaced;
  }
  Disarm();
  name.clear();
  unnamed = false;
  return PlaceResult::kPlaced;
}

void PendingFile::Discard() {
  const int saved = errno;
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
  if (!name.empty()) {
    unlinkat(place.descriptor, name.c_str(), 0);
    Disarm();
    name.clear();
  }
  errno = saved;
}

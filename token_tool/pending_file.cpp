#include "pending_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform_files.h"
#include "stop_signals.h"

namespace {

// The one hidden name that exists at a time, for the signal handler to remove. The handler
// reads the flag, the descriptor and the bytes only, so all are set before it can look at them.
char pendingName[32];
volatile sig_atomic_t pendingDirectory = AT_FDCWD;
volatile sig_atomic_t pendingArmed = 0;
bool handlersInstalled = false;

// Random names cannot be planted in advance; a few tries cover a chance collision, and more
// failures than that mean something else is wrong.
const int kNameTries = 8;
const char kHiddenPrefix[] = ".vorlandt-";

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

// A hidden name nobody can guess, from the system's random source.
bool RandomName(char (&name)[sizeof pendingName]) {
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
  char* at = std::strcpy(name, kHiddenPrefix) + sizeof kHiddenPrefix - 1;
  for (const unsigned char byte : bytes) {
    *at++ = kDigits[byte >> 4];
    *at++ = kDigits[byte & 15];
  }
  *at = '\0';
  return true;
}

// The file system (or a kernel before O_TMPFILE, which takes the flag for O_DIRECTORY) has no
// unnamed files; any other error would refuse a named file as well.
bool LacksUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// The file system (many FUSE ones) or the kernel has no rename that keeps an existing name.
bool LacksNoReplaceRename(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Gives an unnamed file a name in the directory: through /proc, or through the descriptor
// itself where the process may do that.
bool LinkDescriptor(int descriptor, int directory, const char* name) {
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", descriptor);
  if (linkat(AT_FDCWD, procPath, directory, name, AT_SYMLINK_FOLLOW) == 0) return true;
  const int error = errno;
  if (error == EEXIST) return false;
  if (linkat(descriptor, "", directory, name, AT_EMPTY_PATH) == 0) return true;
  // Without /proc the second way tells; otherwise the first one's reason is the one that counts.
  if (error != ENOENT) errno = error;
  return false;
}

}  // namespace

PendingFile::~PendingFile() {
  Discard();
}

bool PendingFile::Create(int inDirectory, mode_t mode, bool unnamedFirst) {
  directory = inDirectory;
  if (unnamedFirst) {
    descriptor = openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (descriptor >= 0) return true;
    if (!LacksUnnamedFiles(errno)) return false;
  }
  return TakeHiddenName(false, mode);
}

// The name and the handler's knowledge of it change together, with the stop signals held:
// a signal between the two would remove another's file or leave ours behind. The file is
// made with the name, or the unnamed one (`linkDescriptor`) is given it.
bool PendingFile::TakeHiddenName(bool linkDescriptor, mode_t mode) {
  InstallCleanupHandlers();
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    char candidate[sizeof pendingName];
    if (!RandomName(candidate)) return false;
    const StopSignalsHeld held;
    Disarm();
    pendingDirectory = directory;
    std::memcpy(pendingName, candidate, sizeof candidate);
    bool made;
    if (linkDescriptor) {
      made = LinkDescriptor(descriptor, directory, candidate);
    } else {
      descriptor = openat(directory, candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      made = descriptor >= 0;
    }
    if (made) {
      std::memcpy(hiddenName, candidate, sizeof candidate);
      Arm();
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

WriteResult PendingFile::Close() {
  const int closing = descriptor;
  descriptor = -1;
  return close(closing) == 0 ? WriteResult() : Failure(WriteStatus::kNotClosed);
}

WriteResult PendingFile::MoveHiddenName(const std::string& name, unsigned flags) {
  int moved = renameat2(directory, hiddenName, directory, name.c_str(), flags);
  if (moved != 0 && flags == RENAME_NOREPLACE && LacksNoReplaceRename(errno)) {
    // The name is looked at first instead; a file made there in the instant between the two
    // is replaced.
    struct stat status;
    if (fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) errno = EEXIST;
    moved = errno == ENOENT ? renameat(directory, hiddenName, directory, name.c_str()) : -1;
  }
  if (moved != 0) {
    return Failure(errno == EEXIST && flags == RENAME_NOREPLACE ? WriteStatus::kNameExists
                                                                : WriteStatus::kNotWritten);
  }
  Disarm();
  hiddenName[0] = '\0';
  return WriteResult();
}

WriteResult PendingFile::PlaceAsNew(const std::string& name) {
  if (hiddenName[0] == '\0') {
    if (!LinkDescriptor(descriptor, directory, name.c_str())) {
      return Failure(errno == EEXIST ? WriteStatus::kNameExists : WriteStatus::kNotWritten);
    }
    // In place now; the file is done with even when the system reports a lost write here.
    return Close();
  }
  if (descriptor >= 0) {
    const WriteResult closed = Close();
    if (!closed.Written()) return closed;
  }
  return MoveHiddenName(name, RENAME_NOREPLACE);
}

WriteResult PendingFile::ReplaceName(const std::string& name, const struct stat* expected) {
  if (hiddenName[0] == '\0' && !TakeHiddenName(true, 0)) return Failure(WriteStatus::kNotWritten);
  if (descriptor >= 0) {
    const WriteResult closed = Close();
    if (!closed.Written()) return closed;
  }
  if (expected != nullptr) {
    struct stat current;
    if (fstatat(directory, name.c_str(), &current, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameIdentity(current, *expected)) {
      return {WriteStatus::kReplaced, 0};
    }
  }
  return MoveHiddenName(name, 0);
}

void PendingFile::Discard() {
  const int saved = errno;
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
  if (hiddenName[0] != '\0') {
    unlinkat(directory, hiddenName, 0);
    Disarm();
    hiddenName[0] = '\0';
  }
  errno = saved;
}

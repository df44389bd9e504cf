#include "platform_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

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

void CloseQuietly(int descriptor) {
  const int saved = errno;
  close(descriptor);
  errno = saved;
}

bool LockWholeFile(int descriptor, std::chrono::steady_clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    // Where the file system has no such locks, the rewrite goes on without.
    if (errno != EWOULDBLOCK) return true;
    if (std::chrono::steady_clock::now() >= deadline) {
      errno = EWOULDBLOCK;
      return false;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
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

FileCapabilities::FileCapabilities(int descriptor)
    : held(ReadAttribute(descriptor, kName, value)) {}

void FileCapabilities::Restore(int descriptor) const {
  if (held) fsetxattr(descriptor, kName, value.data(), value.size(), 0);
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

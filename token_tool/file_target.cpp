#include "file_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "path_parts.h"
#include "platform_files.h"

FileTarget::~FileTarget() {
  if (file.descriptor >= 0) CloseQuietly(file.descriptor);
  if (directory >= 0) CloseQuietly(directory);
}

WriteResult FileTarget::OpenDirectory(const std::string& path, bool newFile) {
  if (path.empty()) {
    errno = ENOENT;
    return Failure(WriteStatus::kNotOpened);
  }
  name = FileNamePart(path);
  if (name.empty() && newFile) {
    errno = EISDIR;
    return Failure(WriteStatus::kNotOpened);
  }
  directory = open(DirectoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    return Failure(DirectoryIsMissing(errno) ? WriteStatus::kDirectoryMissing
                                             : WriteStatus::kNotOpened);
  }
  if (name.empty()) {
    errno = EISDIR;
    return Failure(WriteStatus::kNotOpened);
  }
  return WriteResult();
}

bool FileTarget::OpenOnce(FileAccess access) {
  file.refusal = WriteResult();
  const char* const at = name.c_str();
  if (access == FileAccess::kReadWrite) {
    // Without blocking, so that a FIFO put there meanwhile cannot hold the run.
    const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    file.descriptor = openat(directory, at, O_RDWR | flags);
    if (file.descriptor < 0 &&
        (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
      // Readable but not writable: read, rewrite, then report why it cannot be written.
      file.refusal = Failure(WriteStatus::kNotOpened);
      file.descriptor = openat(directory, at, O_RDONLY | flags);
    }
    return file.descriptor >= 0;
  }
  const int flags =
      O_WRONLY | O_NOCTTY | O_CLOEXEC | (access == FileAccess::kWriteCreating ? O_CREAT : 0);
  file.descriptor = openat(directory, at, flags | O_NONBLOCK, 0666);
  // A FIFO without a reader yet is waited on, as a write to it always was.
  if (file.descriptor < 0 && errno == ENXIO) file.descriptor = openat(directory, at, flags, 0666);
  return file.descriptor >= 0;
}

WriteResult FileTarget::OpenFile(FileAccess access) {
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    const bool opened = OpenOnce(access);
    nameAbsent = !opened && errno == ENOENT;
    if (!opened) return Failure(WriteStatus::kNotOpened);
    const bool known = fstat(file.descriptor, &file.status) == 0;
    if (!known || S_ISDIR(file.status.st_mode)) {
      if (known) errno = EISDIR;
      const WriteResult failed = Failure(WriteStatus::kNotOpened);
      CloseFile();
      return failed;
    }
    if (!S_ISREG(file.status.st_mode) || !file.refusal.Written()) return WriteResult();
    // Held from before the text is read until the file is closed: a second run that rewrites
    // the file at the same time reads it only once this one's text is whole. Anyone who may
    // read the file may hold its lock, so the wait for it is bounded.
    if (!LockWholeFile(file.descriptor, deadline)) {
      file.refusal = Failure(WriteStatus::kNotWritten);
      return WriteResult();
    }
    // The length that the run before this one left is known only now.
    if (fstat(file.descriptor, &file.status) != 0) {
      const WriteResult failed = Failure(WriteStatus::kNotOpened);
      CloseFile();
      return failed;
    }
    if (Shows(file.status)) return WriteResult();
    if (std::chrono::steady_clock::now() >= deadline) {
      file.refusal = {WriteStatus::kReplaced, 0};
      return WriteResult();
    }
    CloseFile();
  }
}

bool FileTarget::Shows(const struct stat& status) const {
  struct stat current;
  return fstatat(directory, name.c_str(), &current, 0) == 0 && SameIdentity(current, status);
}

bool FileTarget::CloseFile() {
  const int closing = file.descriptor;
  file.descriptor = -1;
  return closing < 0 || close(closing) == 0;
}

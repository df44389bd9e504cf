#include "text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <wx/log.h>
#include <wx/strconv.h>

#include "memory_guard.h"
#include "pending_file.h"
#include "platform_files.h"
#include "text_decoding.h"

namespace {

// A regular file's length is its size; elsewhere (a device) the end is sought, as a stream
// would, and a FIFO, which has none, cannot be read as a whole text.
off_t LengthOf(int descriptor, const struct stat& status) {
  if (S_ISREG(status.st_mode)) return status.st_size;
  const off_t end = lseek(descriptor, 0, SEEK_END);
  if (end < 0 || lseek(descriptor, 0, SEEK_SET) != 0) return -1;
  return end;
}

// One buffer sized from the file, filled from its start; the decoding works in place.
bool ReadAndDecode(int descriptor, const struct stat& status, std::string& text) {
  const off_t length = LengthOf(descriptor, status);
  if (length < 0) return false;
  const size_t size = size_t(length);
  if (!TryReserve(text, size)) return false;
  AdviseLargePages(&text[0], size);
  text.resize(size);
  size_t got = 0;
  while (got < size) {
    const ssize_t read = pread(descriptor, &text[got], size - got, off_t(got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return false;
    if (read == 0) break;  // a file that shrank meanwhile gives what it still holds
    got += size_t(read);
  }
  text.resize(got);
  return DecodeTextToUtf8(text);
}

bool ReadOrForget(int descriptor, const struct stat& status, std::string& text) {
  text.clear();
  if (ReadAndDecode(descriptor, status, text)) return true;
  std::string().swap(text);
  return false;
}

// A run that had the lock while this one waited for it may have put a new file in the
// name's place (the rename route): the text to rewrite is that file's then, not the one it
// replaced, so the name is opened again. Past a few tries the last file opened is rewritten.
const int kOpenTries = 8;

bool OpenOnce(const std::string& name, OpenedFile& file) {
  // Without blocking, so that a FIFO put there meanwhile cannot hold the run.
  const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  file.writeError = 0;
  file.descriptor = open(name.c_str(), O_RDWR | flags);
  if (file.descriptor < 0 &&
      (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
    // Readable but not writable: read, rewrite, then report why it cannot be written.
    file.writeError = errno;
    file.descriptor = open(name.c_str(), O_RDONLY | flags);
  }
  return file.descriptor >= 0;
}

// The line the library's file classes log when a file does not open; a directory, which
// holds no text, is passed over without one.
void LogOpenFailure(const wxString& path, int error) {
  if (error != EISDIR) wxLogSysError(error, "can't open file '%s'", path);
}

bool NameLeadsTo(const std::string& name, const struct stat& status) {
  struct stat current;
  return stat(name.c_str(), &current) == 0 && SameIdentity(current, status);
}

void Forget(OpenedFile& file) {
  CloseQuietly(file.descriptor);
  file.descriptor = -1;
}

}  // namespace

bool OpenForRewrite(const std::string& name, OpenedFile& file) {
  for (int attempt = 1;; ++attempt) {
    if (!OpenOnce(name, file)) {
      LogOpenFailure(wxString(name.c_str(), *wxConvFileName), errno);
      return false;
    }
    if (fstat(file.descriptor, &file.status) != 0 || S_ISDIR(file.status.st_mode)) {
      Forget(file);
      return false;
    }
    // Held from before the text is read until the file is closed: a second run that rewrites
    // the file at the same time reads it only once this one's text is whole. A file that
    // cannot be written waits for nobody; where the file system has no such locks, the run
    // goes on without. One whose lock stays held is read, and then reported as not written.
    if (!S_ISREG(file.status.st_mode) || file.writeError != 0) return true;
    if (LockWholeFile(file.descriptor) == FileLock::kBusy) {
      file.writeError = errno;
      return true;
    }
    // The size the run before this one gave the file is known only now.
    if (fstat(file.descriptor, &file.status) != 0) {
      Forget(file);
      return false;
    }
    if (attempt == kOpenTries || NameLeadsTo(name, file.status)) return true;
    Forget(file);
  }
}

bool ReadOpenedText(const OpenedFile& file, std::string& text) {
  return ReadOrForget(file.descriptor, file.status, text);
}

TextReadResult ReadTextFile(const wxString& path, std::string& text) {
  text.clear();
  const int descriptor = open(FileSystemName(path).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    LogOpenFailure(path, errno);
    return TextReadResult::kNotOpened;
  }
  struct stat status;
  // A directory opens for reading here, but it holds no text.
  if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    CloseQuietly(descriptor);
    return TextReadResult::kNotOpened;
  }
  const bool decoded = ReadOrForget(descriptor, status, text);
  const bool closed = CloseDescriptor(descriptor);
  if (!decoded) return TextReadResult::kNotDecoded;
  return closed ? TextReadResult::kRead : TextReadResult::kReadButNotClosed;
}

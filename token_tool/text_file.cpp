#include "text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <wx/log.h>

#include "memory_guard.h"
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

}  // namespace

void LogOpenFailure(const wxString& path, int error) {
  if (error != EISDIR) wxLogSysError(error, "can't open file '%s'", path);
}

bool ReadOpenedText(int descriptor, const struct stat& status, std::string& text) {
  text.clear();
  if (ReadAndDecode(descriptor, status, text)) return true;
  std::string().swap(text);
  return false;
}

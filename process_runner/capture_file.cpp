#include "capture_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Where a file-backed capture goes: $TMPDIR as the user set it, else /tmp.
wxString TemporaryDirectory() {
  const char* directory = std::getenv("TMPDIR");
  return directory != nullptr && *directory != '\0' ? wxString(directory) : wxString("/tmp");
}

// An unlinked file in `directory`: O_TMPFILE where the file system knows it, else a named file
// removed at once. -1 with errno set when neither can be made.
int OpenUnlinkedFile(const std::string& directory) {
  const int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = directory + "/kestrune-capture-XXXXXX";
  const int named = mkostemp(&name[0], O_CLOEXEC);
  if (named >= 0) unlink(name.c_str());
  return named;
}

}  // namespace

CaptureFile::CaptureFile() {
  if (!MakeInMemory()) MakeInDirectory(TemporaryDirectory());
}

CaptureFile::CaptureFile(const wxString& directory) {
  MakeInDirectory(directory);
}

CaptureFile::~CaptureFile() {
  if (descriptor >= 0) close(descriptor);
}

bool CaptureFile::MakeInMemory() {
#ifdef MFD_CLOEXEC
  const int fd = memfd_create("kestrune-capture", MFD_CLOEXEC);
  return fd >= 0 && Adopt(fd);
#else
  return false;
#endif
}

void CaptureFile::MakeInDirectory(const wxString& directory) {
  const int fd = OpenUnlinkedFile(std::string(directory.fn_str()));
  if (fd < 0 || !Adopt(fd)) {
    const int error = errno;
    problem = wxString::Format("Cannot create a capture file in %s: %s", directory,
                               wxString(std::strerror(error)));
  }
}

bool CaptureFile::Adopt(int fd) {
  // Redirecting the standard streams can then never replace it (a program started without
  // standard input would otherwise get it as 0).
  descriptor = fd > STDERR_FILENO ? fd : fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (descriptor != fd) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return descriptor >= 0;
}

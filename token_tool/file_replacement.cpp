#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <wx/filefn.h>

#include "platform_files.h"
#include "text_file.h"

namespace {

FileWriteResult Failed(FileWriteResult result, int* systemError) {
  if (systemError != nullptr) *systemError = errno;
  return result;
}

// A new file renamed over the old one would detach the other names of a hard link, and it
// can only be a regular file.
bool RenameCanKeep(const struct stat& original) {
  return S_ISREG(original.st_mode) && original.st_nlink == 1;
}

// Only a privileged process may give a file to another user, or to a group it is not in.
bool TakeOwnerAndGroup(int descriptor, const struct stat& original) {
  struct stat current;
  if (fstat(descriptor, &current) != 0) return false;
  if (current.st_uid == original.st_uid && current.st_gid == original.st_gid) return true;
  return fchown(descriptor, original.st_uid, original.st_gid) == 0;
}

// After the content and the owner: a chown, and a write by an unprivileged process, clear
// the set-user-ID and set-group-ID bits. True when the file ends with exactly the bits.
bool TakePermissions(int descriptor, const struct stat& original) {
  if (fchmod(descriptor, original.st_mode & 07777) != 0) return false;
  struct stat current;
  return fstat(descriptor, &current) == 0 &&
         (current.st_mode & 07777) == (original.st_mode & 07777);
}

enum class RenameRoute { kReplaced, kUnavailable, kNotWritten, kNotClosed };

// kUnavailable when the new file cannot be made, cannot be made the same as the original or
// cannot be put in its place; the target is untouched then.
RenameRoute ReplaceByRename(const std::string& target, int originalDescriptor,
                            const struct stat& original, const char* bytes, size_t size,
                            int* systemError) {
  PendingFile file;
  if (!file.Create(DirectoryOf(target))) return RenameRoute::kUnavailable;
  if (!TakeOwnerAndGroup(file.Descriptor(), original)) return RenameRoute::kUnavailable;
  if (!WriteAll(file.Descriptor(), bytes, size)) {
    Failed(FileWriteResult::kNotWritten, systemError);
    return RenameRoute::kNotWritten;
  }
  // After the write, which clears file capabilities, and before the mode, which would set
  // the mask of an access control list taken after it.
  if (!TakeExtendedAttributes(originalDescriptor, file.Descriptor()) ||
      !TakePermissions(file.Descriptor(), original)) {
    return RenameRoute::kUnavailable;
  }
  switch (file.Commit(target)) {
    case PendingFile::CommitResult::kCommitted:
      return RenameRoute::kReplaced;
    case PendingFile::CommitResult::kNotClosed:
      // The system may have lost some of the bytes; the old file is still whole.
      Failed(FileWriteResult::kNotClosed, systemError);
      return RenameRoute::kNotClosed;
    case PendingFile::CommitResult::kNotPlaced:
      break;
  }
  return RenameRoute::kUnavailable;
}

// Writes over the old content from the start and cuts what is left of it.
FileWriteResult RewriteInPlace(int descriptor, const struct stat& original, const char* bytes,
                               size_t size, int* systemError) {
  const bool regular = S_ISREG(original.st_mode);
  if (!regular) {
    // Opened without blocking so that a FIFO without a reader fails; writes may block.
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags >= 0) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  }
  if ((regular && !ReserveGrowth(descriptor, original.st_size, off_t(size))) ||
      !WriteAll(descriptor, bytes, size) ||
      (regular && original.st_size > off_t(size) && ftruncate(descriptor, off_t(size)) != 0)) {
    CloseQuietly(descriptor);
    return Failed(FileWriteResult::kNotWritten, systemError);
  }
  // The owner may set again what the write cleared; for anyone else the system refuses.
  if ((original.st_mode & (S_ISUID | S_ISGID)) != 0) fchmod(descriptor, original.st_mode & 07777);
  if (!CloseDescriptor(descriptor)) return Failed(FileWriteResult::kNotClosed, systemError);
  return FileWriteResult::kWritten;
}

FileWriteResult WriteResultOf(RenameRoute route) {
  if (route == RenameRoute::kReplaced) return FileWriteResult::kWritten;
  return route == RenameRoute::kNotClosed ? FileWriteResult::kNotClosed
                                          : FileWriteResult::kNotWritten;
}

std::string ResolvedName(const std::string& name) {
  char* resolved = realpath(name.c_str(), nullptr);
  if (resolved == nullptr) return std::string();
  const std::string target(resolved);
  std::free(resolved);
  return target;
}

}  // namespace

std::string FileSystemName(const wxString& path) {
  const wxCharBuffer name = path.fn_str();
  return name.data() == nullptr ? std::string() : std::string(name.data());
}

FileWriteResult WriteAndClose(int descriptor, const char* bytes, size_t size, int* systemError) {
  if (!WriteAll(descriptor, bytes, size)) {
    CloseQuietly(descriptor);
    return Failed(FileWriteResult::kNotWritten, systemError);
  }
  if (!CloseDescriptor(descriptor)) return Failed(FileWriteResult::kNotClosed, systemError);
  return FileWriteResult::kWritten;
}

FileWriteResult WriteFileContent(const wxString& path, const char* bytes, size_t size,
                                 int* systemError) {
  const int descriptor =
      open(FileSystemName(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) return Failed(FileWriteResult::kNotOpened, systemError);
  return WriteAndClose(descriptor, bytes, size, systemError);
}

FileWriteResult ReplaceFileContent(const wxString& path, const char* bytes, size_t size,
                                   int* systemError) {
  const std::string name = FileSystemName(path);
  // The file must be writable, as for a write in place, whichever route is taken; the
  // in-place route writes through this descriptor.
  const int descriptor = open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return Failed(FileWriteResult::kNotOpened, systemError);
  struct stat original;
  if (fstat(descriptor, &original) != 0) {
    CloseQuietly(descriptor);
    return Failed(FileWriteResult::kNotWritten, systemError);
  }
  const std::string target = RenameCanKeep(original) ? ResolvedName(name) : std::string();
  if (!target.empty()) {
    const RenameRoute route =
        ReplaceByRename(target, descriptor, original, bytes, size, systemError);
    if (route != RenameRoute::kUnavailable) {
      CloseQuietly(descriptor);
      return WriteResultOf(route);
    }
  }
  return RewriteInPlace(descriptor, original, bytes, size, systemError);
}

bool IsSameFile(const wxString& first, const wxString& second) {
  wxStructStat firstStatus;
  wxStructStat secondStatus;
  return wxStat(first, &firstStatus) == 0 && wxStat(second, &secondStatus) == 0 &&
         firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "pending_file.h"
#include "platform_files.h"
#include "text_file.h"

namespace {

template <typename Result>
Result Failed(Result result, int* systemError) {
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

std::string ResolvedName(const std::string& name) {
  char* resolved = realpath(name.c_str(), nullptr);
  if (resolved == nullptr) return std::string();
  const std::string target(resolved);
  std::free(resolved);
  return target;
}

// The directory that holds an opened file, open itself, and the file's name in it.
struct FileLocation {
  int directory = -1;
  std::string name;

  FileLocation() = default;
  ~FileLocation() { Close(); }
  FileLocation(const FileLocation&) = delete;
  FileLocation& operator=(const FileLocation&) = delete;

  void Close() {
    if (directory >= 0) CloseQuietly(directory);
    directory = -1;
  }
  bool Open(const std::string& path) {
    Close();
    name = BaseNameOf(path);
    directory = open(DirectoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return directory >= 0 && !name.empty();
  }
  // The name itself, a link not followed, is the file opened.
  bool Holds(const struct stat& original, bool& isLink) const {
    struct stat status;
    if (fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    isLink = S_ISLNK(status.st_mode);
    return SameIdentity(status, original);
  }
};

// Finds the directory entry of the file opened by `name`: the name itself, or once resolved
// when it is a symbolic link, so that the link stays and its target is replaced. False when
// neither is the file opened (the name was changed meanwhile).
bool Locate(const std::string& name, const struct stat& original, FileLocation& location) {
  bool isLink = false;
  if (!location.Open(name)) return false;
  if (location.Holds(original, isLink)) return true;
  if (!isLink) return false;
  const std::string target = ResolvedName(name);
  return !target.empty() && location.Open(target) && location.Holds(original, isLink);
}

enum class RenameRoute { kReplaced, kUnavailable, kNotWritten, kNotClosed };

// kUnavailable when the new file cannot be made, cannot be made the same as the original or
// cannot be put in its place; the target is untouched then.
RenameRoute ReplaceByRename(const std::string& name, int descriptor, const struct stat& original,
                            const char* bytes, size_t size, int* systemError) {
  FileLocation location;
  if (!Locate(name, original, location)) return RenameRoute::kUnavailable;
  PendingFile pending;
  if (!pending.Create({location.directory, "."}, 0600)) {
    // Every random name taken is reported, as below; any other refusal means this directory
    // takes no new files.
    if (errno != EEXIST) return RenameRoute::kUnavailable;
    Failed(0, systemError);
    return RenameRoute::kNotWritten;
  }
  if (!TakeOwnerAndGroup(pending.Descriptor(), original)) return RenameRoute::kUnavailable;
  if (!WriteAll(pending.Descriptor(), bytes, size)) {
    Failed(0, systemError);
    return RenameRoute::kNotWritten;
  }
  // After the write, which clears file capabilities, and before the mode, which would set
  // the mask of an access control list taken after it.
  if (!TakeExtendedAttributes(descriptor, pending.Descriptor()) ||
      !TakePermissions(pending.Descriptor(), original)) {
    return RenameRoute::kUnavailable;
  }
  switch (pending.ReplaceName(location.name, &original)) {
    case PendingFile::PlaceResult::kPlaced:
      return RenameRoute::kReplaced;
    case PendingFile::PlaceResult::kNotClosed:
      // The system may have lost some of the bytes; the old file is still whole.
      Failed(0, systemError);
      return RenameRoute::kNotClosed;
    case PendingFile::PlaceResult::kNameTaken:
      // Not a reason to take the other route: nobody can plant random names, so this is
      // reported rather than passed over.
      Failed(0, systemError);
      return RenameRoute::kNotWritten;
    case PendingFile::PlaceResult::kNameExists:
    case PendingFile::PlaceResult::kNameChanged:
    case PendingFile::PlaceResult::kNotPlaced:
      break;
  }
  return RenameRoute::kUnavailable;
}

// A FIFO or a device takes the bytes as they come; writes may block.
FileWriteResult WriteSpecialFile(int descriptor, const char* bytes, size_t size, int* systemError) {
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  if (!WriteAll(descriptor, bytes, size)) {
    CloseQuietly(descriptor);
    return Failed(FileWriteResult::kNotWritten, systemError);
  }
  if (!CloseDescriptor(descriptor)) return Failed(FileWriteResult::kNotClosed, systemError);
  return FileWriteResult::kWritten;
}

// Writes over the old content from the start and cuts what is left of it. The lock (taken
// already when the text was read through this descriptor) makes a second run wait until this
// one's text is whole; the stop signals wait likewise.
bool OverwriteRegularFile(int descriptor, const struct stat& original, const char* bytes,
                          size_t size) {
  // Where the file system has no locks, the write goes on as before such locks.
  if (LockWholeFile(descriptor) == FileLock::kBusy) return false;
  struct stat current;
  if (fstat(descriptor, &current) != 0 ||
      !ReserveGrowth(descriptor, current.st_size, off_t(size))) {
    return false;
  }
  const FileCapabilities capabilities(descriptor);
  const StopSignalsHeld held;
  if (lseek(descriptor, 0, SEEK_SET) != 0 || !WriteAll(descriptor, bytes, size) ||
      (current.st_size > off_t(size) && ftruncate(descriptor, off_t(size)) != 0)) {
    return false;
  }
  // The owner may set again what the write cleared; for anyone else the system refuses.
  if ((original.st_mode & (S_ISUID | S_ISGID)) != 0) fchmod(descriptor, original.st_mode & 07777);
  capabilities.Restore(descriptor);
  return true;
}

FileWriteResult RewriteInPlace(int descriptor, const struct stat& original, const char* bytes,
                               size_t size, int* systemError) {
  if (!S_ISREG(original.st_mode)) return WriteSpecialFile(descriptor, bytes, size, systemError);
  if (!OverwriteRegularFile(descriptor, original, bytes, size)) {
    CloseQuietly(descriptor);
    return Failed(FileWriteResult::kNotWritten, systemError);
  }
  if (!CloseDescriptor(descriptor)) return Failed(FileWriteResult::kNotClosed, systemError);
  return FileWriteResult::kWritten;
}

FileWriteResult WriteResultOf(RenameRoute route) {
  if (route == RenameRoute::kReplaced) return FileWriteResult::kWritten;
  return route == RenameRoute::kNotClosed ? FileWriteResult::kNotClosed
                                          : FileWriteResult::kNotWritten;
}

// Opens an existing file to be written; a FIFO is waited on until it has a reader. With
// `create`, a dangling link gets its target, as a write through it always did.
int OpenExisting(const std::string& name, bool create) {
  const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0);
  const int descriptor = open(name.c_str(), flags | O_NONBLOCK, 0666);
  if (descriptor >= 0 || errno != ENXIO) return descriptor;
  return open(name.c_str(), flags, 0666);
}

FileWriteResult ReplaceExisting(const std::string& name, int descriptor, const char* bytes,
                                size_t size, int* systemError) {
  OpenedFile file;
  file.descriptor = descriptor;
  if (fstat(descriptor, &file.status) != 0) {
    CloseQuietly(descriptor);
    return Failed(FileWriteResult::kNotOpened, systemError);
  }
  return ReplaceOpenedFile(name, file, bytes, size, systemError);
}

}  // namespace

std::string FileSystemName(const wxString& path) {
  // Every file name encoding leaves ASCII as it is, and most paths are ASCII: their bytes
  // need none of the two conversions through the C library that the converter makes.
  if (path.IsAscii()) {
    std::string name;
    name.reserve(path.length());
    for (const wxUniChar character : path) name += char(character.GetValue());
    return name;
  }
  const wxCharBuffer name = path.fn_str();
  return name.data() == nullptr ? std::string() : std::string(name.data());
}

FileWriteResult ReplaceOpenedFile(const std::string& name, OpenedFile& file, const char* bytes,
                                  size_t size, int* systemError) {
  const int descriptor = file.descriptor;
  file.descriptor = -1;  // closed on every path below
  if (file.writeError != 0) {
    CloseQuietly(descriptor);
    errno = file.writeError;
    return Failed(FileWriteResult::kNotOpened, systemError);
  }
  if (RenameCanKeep(file.status)) {
    const RenameRoute route =
        ReplaceByRename(name, descriptor, file.status, bytes, size, systemError);
    if (route != RenameRoute::kUnavailable) {
      CloseQuietly(descriptor);
      return WriteResultOf(route);
    }
  }
  return RewriteInPlace(descriptor, file.status, bytes, size, systemError);
}

FileWriteResult PutFileContent(const std::string& name, const char* bytes, size_t size,
                               int* systemError) {
  int existing = OpenExisting(name, false);
  if (existing >= 0) return ReplaceExisting(name, existing, bytes, size, systemError);
  // A missing name, or a missing directory on the way: a new file, or the directory's case.
  if (!DirectoryIsMissing(errno)) return Failed(FileWriteResult::kNotOpened, systemError);
  PendingFile file;
  if (!file.Create({AT_FDCWD, DirectoryOf(name)}, 0666)) {
    return Failed(DirectoryIsMissing(errno) ? FileWriteResult::kDirectoryMissing
                                            : FileWriteResult::kNotOpened,
                  systemError);
  }
  if (!WriteAll(file.Descriptor(), bytes, size))
    return Failed(FileWriteResult::kNotWritten, systemError);
  switch (file.LinkAsNew(BaseNameOf(name))) {
    case PendingFile::PlaceResult::kPlaced:
      return FileWriteResult::kWritten;
    case PendingFile::PlaceResult::kNotClosed:
      return Failed(FileWriteResult::kNotClosed, systemError);
    case PendingFile::PlaceResult::kNameExists:
      break;
    default:
      return Failed(FileWriteResult::kNotWritten, systemError);
  }
  // The name appeared meanwhile (or is a dangling link): it is an existing file now.
  file.Discard();
  existing = OpenExisting(name, true);
  if (existing < 0) return Failed(FileWriteResult::kNotOpened, systemError);
  return ReplaceExisting(name, existing, bytes, size, systemError);
}

FileWriteResult WriteFileContent(const wxString& path, const char* bytes, size_t size,
                                 int* systemError) {
  const FileWriteResult written = PutFileContent(FileSystemName(path), bytes, size, systemError);
  return written == FileWriteResult::kDirectoryMissing ? FileWriteResult::kNotOpened : written;
}

#include "whole_file.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>

#include "path_parts.h"
#include "pending_file.h"
#include "platform_files.h"
#include "stop_signals.h"

namespace {

bool IsCopy(const FileContent& content) {
  return content.source >= 0;
}

bool WriteContent(int descriptor, const FileContent& content) {
  if (!IsCopy(content)) return WriteAll(descriptor, content.bytes, content.size);
  return CopyDescriptor(content.source, descriptor, content.sourceStatus->st_size);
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

// True when the name itself, a link not followed, is the file described.
bool NameIsTheFile(const FileTarget& place, const struct stat& file) {
  struct stat status;
  return fstatat(place.directory, place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameIdentity(status, file);
}

// Where the target's name is a symbolic link to the file opened, the place of the file's own
// name: the link read once more, and the name it gives checked to be that file.
bool LocateLinkedFile(const FileTarget& target, FileTarget& linked) {
  char link[PATH_MAX];
  const ssize_t length = readlinkat(target.directory, target.name.c_str(), link, sizeof link);
  if (length <= 0 || size_t(length) == sizeof link) return false;
  const std::string path(link, size_t(length));
  linked.name = FileNamePart(path);
  linked.directory =
      openat(target.directory, DirectoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return linked.directory >= 0 && NameIsTheFile(linked, target.file.status);
}

// Nothing when no new file can be exactly the old one, or be put in its place: the file is
// then rewritten in place, untouched so far.
std::optional<WriteResult> ReplaceByRename(const FileTarget& target, const FileContent& content) {
  const struct stat& original = target.file.status;
  FileTarget linked;
  if (!NameIsTheFile(target, original) && !LocateLinkedFile(target, linked)) return std::nullopt;
  const FileTarget& place = linked.directory >= 0 ? linked : target;
  PendingFile pending;
  if (!pending.Create(place.directory, 0600)) {
    // Every random name taken is reported, as below; any other refusal means this directory
    // takes no new files.
    if (errno != EEXIST) return std::nullopt;
    return Failure(WriteStatus::kNotWritten);
  }
  if (!TakeOwnerAndGroup(pending.Descriptor(), original)) return std::nullopt;
  if (!WriteContent(pending.Descriptor(), content)) return Failure(WriteStatus::kNotWritten);
  // After the write, which clears file capabilities, and before the mode, which would set
  // the mask of an access control list taken after it.
  if (!TakeExtendedAttributes(target.file.descriptor, pending.Descriptor()) ||
      !TakePermissions(pending.Descriptor(), original)) {
    return std::nullopt;
  }
  const WriteResult placed = pending.ReplaceName(place.name, &original);
  // Random names cannot be planted, so every one taken is reported rather than passed over.
  if (placed.status == WriteStatus::kNotWritten && placed.error != EEXIST) return std::nullopt;
  return placed;
}

// Writes over the old content from the start and cuts what is left of it. The lock taken when
// the file was opened makes a second run wait until this one's text is whole; the stop
// signals wait likewise.
WriteResult RewriteInPlace(FileTarget& target, const FileContent& content) {
  const int descriptor = target.file.descriptor;
  const struct stat& original = target.file.status;
  if (!target.Shows(original)) return {WriteStatus::kReplaced, 0};
  struct stat current;
  if (fstat(descriptor, &current) != 0) return Failure(WriteStatus::kNotWritten);
  const off_t size = off_t(content.size);
  // Read before the room is made, which removes them as the first write does.
  const FileCapabilities capabilities(descriptor);
  if (!ReserveGrowth(descriptor, current.st_size, size)) {
    const WriteResult refused = Failure(WriteStatus::kNotWritten);
    capabilities.Restore(descriptor);
    return refused;
  }
  {
    const StopSignalsHeld held;
    if (lseek(descriptor, 0, SEEK_SET) != 0 || !WriteContent(descriptor, content) ||
        (current.st_size > size && ftruncate(descriptor, size) != 0)) {
      return Failure(WriteStatus::kNotWritten);
    }
    // The owner may set again what the write cleared; for anyone else the system refuses.
    if ((original.st_mode & (S_ISUID | S_ISGID)) != 0) fchmod(descriptor, original.st_mode & 07777);
    capabilities.Restore(descriptor);
  }
  return target.CloseFile() ? WriteResult() : Failure(WriteStatus::kNotClosed);
}

// A FIFO or a device takes the bytes as they come; writes may block.
WriteResult WriteSpecialFile(FileTarget& target, const FileContent& content) {
  const int descriptor = target.file.descriptor;
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  if (!WriteContent(descriptor, content)) return Failure(WriteStatus::kNotWritten);
  return target.CloseFile() ? WriteResult() : Failure(WriteStatus::kNotClosed);
}

WriteResult ReplaceOpenedFile(FileTarget& target, const FileContent& content) {
  if (!target.file.refusal.Written()) return target.file.refusal;
  if (!S_ISREG(target.file.status.st_mode)) return WriteSpecialFile(target, content);
  if (RenameCanKeep(target.file.status)) {
    if (const std::optional<WriteResult> renamed = ReplaceByRename(target, content)) {
      return *renamed;
    }
  }
  return RewriteInPlace(target, content);
}

// The new file, whole, beside the name: kNotOpened when the directory takes no new file.
WriteResult MakeNewFile(PendingFile& pending, const FileTarget& target,
                        const FileContent& content) {
  if (!pending.Create(target.directory, IsCopy(content) ? 0600 : 0666)) {
    return Failure(WriteStatus::kNotOpened);
  }
  if (!WriteContent(pending.Descriptor(), content) ||
      (IsCopy(content) &&
       fchmod(pending.Descriptor(), content.sourceStatus->st_mode & 07777) != 0)) {
    return Failure(WriteStatus::kNotWritten);
  }
  return WriteResult();
}

// A copy always makes its name anew, and a copy onto its source is where it belongs already.
WriteResult PutCopy(FileTarget& target, const FileContent& content) {
  PendingFile pending;
  WriteResult placed = MakeNewFile(pending, target, content);
  if (placed.status == WriteStatus::kNotOpened) {
    return target.Shows(*content.sourceStatus) ? WriteResult() : placed;
  }
  if (placed.Written()) placed = pending.PlaceAsNew(target.name);
  if (placed.status != WriteStatus::kNameExists) return placed;
  if (target.Shows(*content.sourceStatus)) return WriteResult();
  // The copy is whole already, so the name is never partial: the old destination goes and
  // the copy takes its name. A rename over it would keep the name there throughout, but
  // some file systems (ext4) then write the copy out first, at many times the cost.
  // A stop signal waits for the name to be taken again; only SIGKILL can find it absent.
  const StopSignalsHeld held;
  if (unlinkat(target.directory, target.name.c_str(), 0) != 0 && errno != ENOENT) {
    return Failure(WriteStatus::kNotWritten);
  }
  placed = pending.PlaceAsNew(target.name);
  // Made again meanwhile by someone else: replaced after all.
  if (placed.status == WriteStatus::kNameExists) placed = pending.ReplaceName(target.name, nullptr);
  return placed;
}

// PutWholeFile, which catches what the standard containers throw.
WriteResult PutContent(FileTarget& target, const FileContent& content) {
  if (IsCopy(content)) return PutCopy(target, content);
  if (target.file.descriptor >= 0) return ReplaceOpenedFile(target, content);
  if (!target.nameAbsent) {
    const WriteResult opened = target.OpenFile(FileAccess::kWrite);
    if (opened.Written()) return ReplaceOpenedFile(target, content);
    if (!target.nameAbsent) return opened;
  }
  PendingFile pending;
  WriteResult placed = MakeNewFile(pending, target, content);
  if (placed.Written()) placed = pending.PlaceAsNew(target.name);
  if (placed.status != WriteStatus::kNameExists) return placed;
  // The name appeared meanwhile, or is a dangling link: an existing file now.
  pending.Discard();
  const WriteResult reopened = target.OpenFile(FileAccess::kWriteCreating);
  return reopened.Written() ? ReplaceOpenedFile(target, content) : reopened;
}

}  // namespace

WriteResult PutWholeFile(FileTarget& target, const FileContent& content) {
  // Nothing irreversible has happened when an allocation fails (the attributes and names of
  // a replacement): the file is as it was, and the write is reported as such.
  try {
    return PutContent(target, content);
  } catch (const std::bad_alloc&) {
    return {WriteStatus::kNotWritten, ENOMEM};
  }
}

WriteResult PutWholeFileAt(const std::string& path, const FileContent& content) {
  FileTarget target;
  const WriteResult opened = target.OpenDirectory(path, true);
  return opened.Written() ? PutWholeFile(target, content) : opened;
}

#include "text_file.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/ffile.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "memory_guard.h"
#include "text_decoding.h"

namespace {

// wxFFile::Close keeps its stream when fclose fails, and its destructor would then close the
// freed stream a second time.
bool CloseFile(wxFFile& file) {
  if (file.Close()) return true;
  file.Detach();
  return false;
}

// One buffer sized from the file, filled by one read; the decoding works in place.
bool ReadAndDecode(wxFFile& file, std::string& text) {
  const wxFileOffset length = file.Length();
  if (length < 0) return false;
  const size_t size = size_t(length);
  if (!TryReserve(text, size)) return false;
  AdviseLargePages(&text[0], size);
  text.resize(size);
  const size_t got = text.empty() ? 0 : file.Read(&text[0], text.size());
  if (file.Error()) return false;
  // A file that shrank meanwhile gives what it still holds.
  text.resize(got);
  return DecodeTextToUtf8(text);
}

// A full disk may show only when the buffer is flushed, so the flush is part of the write.
FileWriteResult WriteAndClose(wxFFile& file, const char* bytes, size_t size) {
  bool written = size == 0 || file.Write(bytes, size) == size;
  written = written && file.Flush();
  if (!CloseFile(file)) return written ? FileWriteResult::kNotClosed : FileWriteResult::kNotWritten;
  return written ? FileWriteResult::kWritten : FileWriteResult::kNotWritten;
}

bool ResolveLinks(const wxString& path, wxString& target) {
  char* resolved = realpath(path.fn_str(), nullptr);
  if (resolved == nullptr) return false;
  target = wxString(resolved, *wxConvFileName);
  std::free(resolved);
  return !target.empty();
}

void KeepOwner(int descriptor, const wxStructStat& original) {
  wxStructStat current;
  if (fstat(descriptor, &current) != 0) return;
  if (current.st_uid == original.st_uid && current.st_gid == original.st_gid) return;
  // Only a privileged process may hand the file to another owner; otherwise it stays ours.
  if (fchown(descriptor, original.st_uid, original.st_gid) != 0) return;
}

void Discard(wxFFile& file, const wxString& path) {
  if (file.IsOpened()) CloseFile(file);
  wxRemoveFile(path);
}

}  // namespace

TextReadResult ReadTextFile(const wxString& path, std::string& text) {
  text.clear();
  // A directory opens for reading here, but it holds no text.
  if (wxFileName::DirExists(path)) return TextReadResult::kNotOpened;
  wxFFile file;
  if (!file.Open(path, "r")) return TextReadResult::kNotOpened;
  const bool decoded = ReadAndDecode(file, text);
  const bool closed = CloseFile(file);
  if (!decoded) {
    std::string().swap(text);
    return TextReadResult::kNotDecoded;
  }
  return closed ? TextReadResult::kRead : TextReadResult::kReadButNotClosed;
}

FileWriteResult WriteFileContent(const wxString& path, const char* bytes, size_t size) {
  wxFFile file;
  if (!file.Open(path, "w")) return FileWriteResult::kNotOpened;
  return WriteAndClose(file, bytes, size);
}

FileWriteResult ReplaceFileContent(const wxString& path, const char* bytes, size_t size) {
  {
    // Renaming over a file needs only a writable directory; the file itself must be writable
    // too, as it would be for a write in place. Opening it to append changes nothing.
    wxFile probe;
    if (!probe.Open(path, wxFile::write_append)) return FileWriteResult::kNotOpened;
  }
  wxString target;
  wxStructStat original;
  if (!ResolveLinks(path, target) || wxStat(target, &original) != 0) {
    return FileWriteResult::kNotWritten;
  }

  // Next to the target, so that the rename stays on one file system and replaces it at once.
  const wxFileName prefix(wxFileName(target).GetPath(), ".vorlandt-");
  wxFFile temporary;
  const wxString temporaryPath = wxFileName::CreateTempFileName(prefix.GetFullPath(), &temporary);
  if (temporaryPath.empty()) return FileWriteResult::kNotWritten;
  const int descriptor = fileno(temporary.fp());
  KeepOwner(descriptor, original);
  if (fchmod(descriptor, original.st_mode & 07777) != 0) {
    Discard(temporary, temporaryPath);
    return FileWriteResult::kNotWritten;
  }

  const FileWriteResult written = WriteAndClose(temporary, bytes, size);
  if (written != FileWriteResult::kWritten) {
    Discard(temporary, temporaryPath);
    return written;
  }
  if (wxRename(temporaryPath, target) != 0) {
    Discard(temporary, temporaryPath);
    return FileWriteResult::kNotWritten;
  }
  return FileWriteResult::kWritten;
}

bool IsSameFile(const wxString& first, const wxString& second) {
  wxStructStat firstStatus;
  wxStructStat secondStatus;
  return wxStat(first, &firstStatus) == 0 && wxStat(second, &secondStatus) == 0 &&
         firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
}

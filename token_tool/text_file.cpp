#include "text_file.h"

#include <string>

#include <wx/ffile.h>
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

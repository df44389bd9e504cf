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

#include "text_decoding.h"

namespace {

// wxFFile::Close keeps its stream when fclose fails, and its destructor would then close the
// freed stream a second time.
bool CloseFile(wxFFile& file) {
  if (file.Close()) return true;
  file.Detach();
  return false;
}

bool ReadAndDecode(wxFFile& file, wxString& text) {
  const wxFileOffset length = file.Length();
  if (length < 0) return false;
  const size_t size = size_t(length);
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[size + 1]);
  if (!bytes) return false;
  const size_t got = size == 0 ? 0 : file.Read(bytes.get(), size);
  if (file.Error()) return false;
  return DecodeTextBytes(bytes.get(), got, text);
}

}  // namespace

TextReadResult ReadTextFile(const wxString& path, wxString& text) {
  text.clear();
  // A directory opens for reading here, but it holds no text.
  if (wxFileName::DirExists(path)) return TextReadResult::kNotOpened;
  wxFFile file;
  if (!file.Open(path, "r")) return TextReadResult::kNotOpened;
  const bool decoded = ReadAndDecode(file, text);
  const bool closed = CloseFile(file);
  if (!decoded) {
    text.clear();
    return TextReadResult::kNotDecoded;
  }
  return closed ? TextReadResult::kRead : TextReadResult::kReadButNotClosed;
}

#include "path_parts.h"

#include <wx/filename.h>

const char* NativeSeparators() {
  static const std::string separators = wxFileName::GetPathSeparators(wxPATH_NATIVE).ToStdString();
  return separators.c_str();
}

std::string DirectoryOf(const std::string& path) {
  const size_t last = path.find_last_of(NativeSeparators());
  if (last == std::string::npos) return ".";
  if (last == 0) return path.substr(0, 1);
  return path.substr(0, last);
}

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

#include "source_patterns.h"

#include <algorithm>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "platform_files.h"
#include "vorlandt.h"

namespace {

// ASCII bytes mean the same in every code page the system can use, and most names are ASCII:
// the file name converter would cost more than the rest of listing them.
wxString NameFromFileSystem(const std::string& name) {
  const bool ascii =
      std::all_of(name.begin(), name.end(), [](unsigned char byte) { return byte < 0x80; });
  if (!ascii) return wxString(name.c_str(), *wxConvFileName);
  const std::wstring wide(name.begin(), name.end());
  return wxString(wide.c_str(), wide.size());
}

// Lists one directory, never its subdirectories; hidden names are left out, and so is
// everything but regular files and links to them: opening a FIFO or a device would block the
// run or read without end. The listing comes in the file system's own order, which differs
// between machines, and a later match may overwrite an earlier one's output, so it is sorted.
// A wxString has no move, so the names are sorted as pointers and copied into place once.
bool ListMatchingFiles(const wxFileName& directory, const wxString& nameSpec,
                       wxArrayString& files) {
  const wxString path = directory.GetPath(wxPATH_GET_VOLUME);
  std::vector<std::string> names;
  // A directory that cannot be read matches nothing.
  ListRegularFiles(FileSystemName(path), names);
  std::vector<wxString> matched;
  matched.reserve(names.size());
  for (const std::string& name : names) {
    const wxString converted = NameFromFileSystem(name);
    if (!converted.empty() && wxMatchWild(nameSpec, converted, false)) matched.push_back(converted);
  }
  if (matched.empty()) {
    files.Clear();
    return false;
  }
  std::vector<const wxString*> sorted;
  sorted.reserve(matched.size());
  for (const wxString& name : matched) sorted.push_back(&name);
  // Sorting the names alone gives the order of the paths: they share the directory.
  std::sort(sorted.begin(), sorted.end(),
            [](const wxString* first, const wxString* second) { return *first < *second; });
  const wxString prefix = path.EndsWith(NativeSeparator()) ? path : path + NativeSeparator();
  files.Alloc(sorted.size());
  for (const wxString* name : sorted) files.Add(prefix + *name);
  return true;
}

bool LookUpSingleFile(wxFileName& directory, const wxString& fullName, wxArrayString& files) {
  directory.SetFullName(fullName);
  if (!directory.FileExists()) {
    files.Clear();
    return false;
  }
  files.Add(directory.GetFullPath(wxPATH_NATIVE));
  return true;
}

}  // namespace

bool SplitWildcardPath(const wxString& path, wxString& directoryPart, wxString& namePart) {
  const wxUniChar separator = wxFileName::GetPathSeparator(wxPATH_NATIVE);
  static const wxString separators = wxString(wxS("/")) + separator;
  const size_t last = path.find_last_of(separators);
  if (last == wxString::npos) {
    directoryPart.clear();
    namePart = path;
  } else {
    directoryPart = path.substr(0, last);
    namePart = path.substr(last + 1);
    if (separator != '/') directoryPart.Replace("/", wxString(separator));
  }
  return namePart.Find('*') != wxNOT_FOUND;
}

wxString RootedDirectoryPart(const wxString& path, const wxString& directoryPart) {
  if (!directoryPart.empty() || path.empty()) return directoryPart;
  const wxUniChar first = path[0];
  if (first == '/' || first == wxFileName::GetPathSeparator(wxPATH_NATIVE))
    return NativeSeparator();
  return directoryPart;
}

bool IsAbsoluteDirectory(const wxString& directory) {
  // The directory part of most patterns is empty.
  if (directory.empty()) return false;
  wxFileName name;
  name.AssignDir(directory, wxPATH_NATIVE);
  return name.IsAbsolute(wxPATH_NATIVE);
}

wxString NativeSeparator() {
  return wxString(wxFileName::GetPathSeparator(wxPATH_NATIVE));
}

wxString DirectoryBelowBase(const wxString& directory, const wxString& basePath,
                            const wxString& rootDirectory) {
  if (IsAbsoluteDirectory(directory)) return directory;
  // The empty component that a join may leave ("/src//x") is dropped when a path object
  // parses the text.
  const wxString belowBase = basePath + NativeSeparator() + directory;
  return IsAbsoluteDirectory(basePath) ? belowBase : rootDirectory + belowBase;
}

wxString MakeRelativeSourceName(const wxString& pattern, const wxString& file) {
  wxString directoryPart, namePart;
  if (!SplitWildcardPath(pattern, directoryPart, namePart)) return pattern;
  return directoryPart + NativeSeparator() + FileNamePart(file);
}

bool Vorlandt::FindFiles(const wxString& pattern, wxArrayString& files,
                         const wxString& basePath) const {
  wxString directoryPart, namePart;
  const bool wildcard = SplitWildcardPath(pattern, directoryPart, namePart);
  directoryPart = RootedDirectoryPart(pattern, directoryPart);

  wxFileName directory;
  directory.AssignDir(DirectoryBelowBase(directoryPart, basePath, sourceDir), wxPATH_NATIVE);

  files.Empty();
  if (wildcard) return ListMatchingFiles(directory, namePart, files);
  return LookUpSingleFile(directory, namePart, files);
}

#pragma once

#include <string>

#include <wx/string.h>

/// The separators of a path on this platform ("/" here; "\\/" where either separates).
const char* NativeSeparators();

/// What follows the last native separator of a path (all of it when it has none, nothing after
/// a trailing one): for a path without a volume, what wxFileName::GetFullName gives, without
/// building a path object. For a wide path and for the bytes the system takes alike.
template <typename Path>
Path FileNamePart(const Path& path) {
  const size_t last = path.find_last_of(NativeSeparators());
  return last == Path::npos ? path : path.substr(last + 1);
}

/// The directory part of a path as the system takes it ("." for a bare name).
std::string DirectoryOf(const std::string& path);

/// The path as the file system takes it (wxConvFileName); empty when it does not convert.
std::string FileSystemName(const wxString& path);

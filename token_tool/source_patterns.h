#pragma once

#include <wx/string.h>

#include "path_parts.h"

/// Splits a path at its last separator ("/" counts as one everywhere): the directory part
/// before it (empty when there is none) and the name part after it (the whole path when
/// there is none); true when the name part holds a '*'.
bool SplitWildcardPath(const wxString& path, wxString& directoryPart, wxString& namePart);

/// The directory that a split's directory part stands for: the root directory when the path
/// starts at the root and names no directory before its name part ("/a.txt"), else the
/// directory part unchanged.
wxString RootedDirectoryPart(const wxString& path, const wxString& directoryPart);

/// True when the text, taken as a directory in the native format, is an absolute path.
bool IsAbsoluteDirectory(const wxString& directory);

/// The native path separator as a text.
wxString NativeSeparator();

/// Where a directory lies: itself when absolute, else `basePath`, a separator and the
/// directory, with a relative `basePath` taken inside `rootDirectory` (which ends with a
/// separator). Joined as text; nothing is normalised.
wxString DirectoryBelowBase(const wxString& directory, const wxString& basePath,
                            const wxString& rootDirectory);

/// The name under which a file that FindFiles matched for `pattern` goes below a destination:
/// for a wildcard pattern its directory part, a separator and the file's name; otherwise the
/// pattern unchanged.
wxString MakeRelativeSourceName(const wxString& pattern, const wxString& file);

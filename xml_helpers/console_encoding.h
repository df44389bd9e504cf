#pragma once

#include <wx/string.h>

#include <vector>

/// Makes the character type of the process follow the user's environment, and UTF-8 where
/// that is the plain "C" or "POSIX" locale (or names one that is not installed), so that file
/// names, XML texts and console lines with non-ASCII characters convert without loss. Only
/// LC_CTYPE changes: number formats, collation and messages stay those of the C locale.
void UseNativeConsoleEncoding();

/// The program's arguments decoded with the converter that file names and messages use, for
/// wxCmdLineParser::SetCmdLine; call UseNativeConsoleEncoding first. (The parser's own
/// conversion takes every byte as Latin-1 in the plain C locale.)
class DecodedArguments {
 public:
  DecodedArguments(int argc, char** argv);
  DecodedArguments(const DecodedArguments&) = delete;
  DecodedArguments& operator=(const DecodedArguments&) = delete;

  /// The number of arguments, the program's name included.
  int Count() const { return int(texts.size()); }
  /// The arguments, followed by a null entry; they live as long as this object.
  wxChar** Values() { return pointers.data(); }
  /// False when an argument is not valid text in the system's encoding; it is then empty.
  bool AllDecoded() const { return allDecoded; }

 private:
  std::vector<wxString> texts;
  std::vector<wxChar*> pointers;
  bool allDecoded = true;
};

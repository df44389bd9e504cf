#pragma once

#include <cstddef>
#include <string_view>

/// A run of text as the parser reported it, with where its bytes lie in the file.
struct ReportedText {
  std::string_view text;      // UTF-8, as the parser reports it
  unsigned long long offset;  // of its first byte in the file
  size_t fileBytes;           // that it takes in the file
  size_t unitBytes;           // that one ASCII character takes in the file: 2 in UTF-16, else 1
};

/// How many leading bytes of `run`, which would open a text node, the library's loader drops:
/// all of them when the run holds only blanks. The library drops every piece of text that
/// opens a node and holds only blanks, and it hands the file to the parser 1024 bytes at a
/// time, which cuts a run of text where a read ends; so the blanks of a run that lie in an
/// earlier read than its first other character go too. The run is one the parser reported whole;
/// its first `knownBlanks` bytes are known to be blanks, so a long run growing piece by piece is
/// not scanned again from its start each time.
size_t BlanksTheLibraryDrops(const ReportedText& run, size_t knownBlanks = 0);

/// True when `next` is the rest of the run that `blanks` began, whose last piece had
/// `lastPieceBytes`: the parser hands a run of text that it converts from the file's encoding
/// on in pieces that fill its buffer.
bool ContinuesRun(const ReportedText& blanks, size_t lastPieceBytes, const ReportedText& next);

/// How many CR LF pairs in `blanks`, blanks after the root element, a read of the library
/// cuts in two: the parser then counts each half as a line end of its own.
size_t LineEndsSplitByLibraryReads(const ReportedText& blanks);

/// True when the library's loader takes the text for blanks only (space, tab, CR and LF).
bool IsLibraryBlank(std::string_view text);

#include "library_text_pieces.h"

namespace {

// The size of the library's reads from the file.
constexpr unsigned long long kLibraryRead = 1024;
// The parser's buffer for converted text, in bytes of UTF-8.
constexpr size_t kParserTextBuffer = 1024;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  return lead < 0xF0 ? 3 : 4;
}

// The bytes in the file of the character that starts `text`. A run that takes as many bytes
// in the file as in UTF-8 is UTF-8 in the file, or ASCII in a single-byte encoding.
size_t FileLengthOfFirst(const ReportedText& run, std::string_view text) {
  const size_t utf8 = Utf8Length(static_cast<unsigned char>(text[0]));
  if (run.unitBytes == 2) return utf8 == 4 ? 4 : 2;
  return run.fileBytes == run.text.size() ? utf8 : 1;
}

// The parser ends a piece of text in front of a ']' that ends a read, or of "]]" that does, to
// see whether "]]>" follows.
bool HeldBackBracket(std::string_view rest, unsigned long long at, size_t unit) {
  if (rest[0] != ']') return false;
  if ((at + unit) % kLibraryRead == 0) return true;
  return rest.size() > 1 && rest[1] == ']' && (at + 2 * unit) % kLibraryRead == 0;
}

}  // namespace

// A line end and a reference each come as a piece of their own, of one character; a
// reference takes at least four characters in the file.
bool ContinuesRun(const ReportedText& blanks, size_t lastPieceBytes, const ReportedText& next) {
  // Full, but for room for a character of up to four bytes.
  if (lastPieceBytes + 4 <= kParserTextBuffer) return false;
  if (next.offset != blanks.offset + blanks.fileBytes || next.text.empty()) return false;
  if (next.text[0] == '\n') return false;
  const bool oneCharacter =
      Utf8Length(static_cast<unsigned char>(next.text[0])) == next.text.size();
  return !(oneCharacter && next.fileBytes >= 4 * next.unitBytes);
}

size_t LineEndsSplitByLibraryReads(const ReportedText& blanks) {
  size_t split = 0;
  for (size_t at = blanks.text.find("\r\n"); at != std::string_view::npos;
       at = blanks.text.find("\r\n", at + 1))
    if ((blanks.offset + (at + 1) * blanks.unitBytes) % kLibraryRead == 0) ++split;
  return split;
}

bool IsLibraryBlank(std::string_view text) {
  for (char c : text)
    if (!IsBlank(c)) return false;
  return true;
}

size_t BlanksTheLibraryDrops(const ReportedText& run, size_t knownBlanks) {
  const std::string_view text = run.text;
  size_t blanks = knownBlanks;
  while (blanks < text.size() && IsBlank(text[blanks])) ++blanks;
  if (blanks == 0 || blanks == text.size()) return blanks;
  const std::string_view rest = text.substr(blanks);
  const unsigned long long first = run.offset + blanks * run.unitBytes;
  // A read that ends inside the first other character hands the parser only the blanks.
  const unsigned long long nextReadEnd = (first / kLibraryRead + 1) * kLibraryRead;
  if (nextReadEnd < first + FileLengthOfFirst(run, rest)) return blanks;
  if (HeldBackBracket(rest, first, run.unitBytes)) return blanks;
  const unsigned long long readStart = first / kLibraryRead * kLibraryRead;
  // Text converted from a single-byte encoding reaches the handler in pieces that fill the
  // parser's buffer, counted from where the run starts in that read: when the blanks there
  // leave no room for the first other character's UTF-8, they come as a piece of their own.
  const bool converted = run.unitBytes == 1 && run.fileBytes != run.text.size();
  const unsigned long long pieceStart = readStart > run.offset ? readStart : run.offset;
  if (converted &&
      first - pieceStart + Utf8Length(static_cast<unsigned char>(rest[0])) > kParserTextBuffer)
    return blanks;
  if (readStart <= run.offset) return 0;
  return size_t((readStart - run.offset) / run.unitBytes);
}

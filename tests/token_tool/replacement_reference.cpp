/*
 * Replaces %name% references and decodes text bytes through wx converters, as a model for tests to
 * compare the engine with. ReplaceTokens finds references with FindReference, resolves each name
 * with FindToken, and expands the value by a recursive call one level deeper. DecodeTextBytes
 * chooses a converter from a leading byte order mark, or strict UTF-8 if there is none, and
 * accepts the result only if every character is a Unicode scalar value.
 */
#include "replacement_reference.h"

#include <cstring>
#include <memory>
#include <new>

#include <wx/strconv.h>

namespace reference {

namespace {

const wxUniChar kPercent = '%';
const wxUniChar kBlank = ' ';

struct Reference {
  size_t open;
  size_t close;
};

// The leftmost '%' + one or more characters other than '%' and blank + '%' at or after
// `start`, visiting every character: a candidate is dropped as soon as a blank follows it.
bool FindReference(const wxString& text, size_t start, Reference& found) {
  const size_t length = text.length();
  const wxStringCharType* chars = text.wx_str();
  bool haveCandidate = false;
  size_t candidate = 0;
  for (size_t i = start; i < length; ++i) {
    // A '%' closes the candidate if at least one character lies between; otherwise it becomes the
    // new candidate, so in "%%a%" the second '%' opens the reference.
    if (chars[i] == kPercent) {
      if (haveCandidate && i - candidate > 1) {
        found.open = candidate;
        found.close = i;
        return true;
      }
      haveCandidate = true;
      candidate = i;
    }
    // A blank after the current character drops the candidate: in "%a b%" the candidate is dropped
    // at 'a', and the final '%' finds nothing to close.
    if (haveCandidate && i + 1 < length && chars[i + 1] == kBlank) haveCandidate = false;
  }
  return false;
}

// Built-ins are searched first, so they win over a user token with the same name.
bool FindToken(const WideTables& tables, const wxString& name, wxString& value) {
  TokenMap::const_iterator builtin = tables.builtins.find(name);
  if (builtin != tables.builtins.end()) {
    value = builtin->second;
    return true;
  }
  TokenMap::const_iterator user = tables.tokens.find(name);
  if (user == tables.tokens.end()) return false;
  value = user->second;
  return true;
}

struct ByteOrderMark {
  const char* bytes;
  size_t size;
  const wxMBConv& converter;
};

const wxMBConvUTF32BE kUtf32Be;
const wxMBConvUTF32LE kUtf32Le;
const wxMBConvUTF16LE kUtf16Le;
const wxMBConvUTF16BE kUtf16Be;
const wxMBConvStrictUTF8 kUtf8;
// The first matching mark is taken, so a longer mark must come before any shorter mark that is its
// prefix.
const ByteOrderMark kMarks[] = {
    {"\x00\x00\xFE\xFF", 4, kUtf32Be}, {"\xFF\xFE\x00\x00", 4, kUtf32Le}, {"\xFF\xFE", 2, kUtf16Le},
    {"\xFE\xFF", 2, kUtf16Be},         {"\xEF\xBB\xBF", 3, kUtf8},
};

bool HoldsOnlyScalarValues(const wxString& text) {
  for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
    const wxUint32 value = (*it).GetValue();
    // Rejects values past the Unicode range and surrogate halves, which a converter may let
    // through.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  }
  return true;
}

bool DecodeStrictly(const wxMBConv& converter, const char* bytes, size_t size, wxString& text) {
  // Empty input succeeds with empty text.
  if (size == 0) return true;
  // The first call only measures; the second fills a buffer of that length.
  const size_t length = converter.ToWChar(nullptr, 0, bytes, size);
  if (length == wxCONV_FAILED) return false;
  std::unique_ptr<wchar_t[]> characters(new (std::nothrow) wchar_t[length + 1]);
  if (!characters) return false;
  if (converter.ToWChar(characters.get(), length, bytes, size) == wxCONV_FAILED) return false;
  text.assign(characters.get(), length);
  return HoldsOnlyScalarValues(text);
}

}  // namespace

wxString ReplaceTokens(const WideTables& tables, const wxString& text, unsigned depth) {
  // At the limit the text is kept literally, references and all.
  if (depth >= tables.recursion) return text;
  Reference reference;
  if (!FindReference(text, 0, reference)) return text;
  wxString result;
  size_t copied = 0;
  wxString value;
  do {
    // Copies the plain text between the last copied point and the opening '%'.
    result.append(text, copied, reference.open - copied);
    const wxString name = text.substr(reference.open + 1, reference.close - reference.open - 1);
    if (FindToken(tables, name, value)) {
      // Only the value is expanded deeper; the result is not rescanned together with the text that
      // follows.
      result += ReplaceTokens(tables, value, depth + 1);
      copied = reference.close + 1;
    } else {
      // The closing '%' stays unread: it may open the next reference.
      result.append(text, reference.open, reference.close - reference.open);
      // In "%x%y%" with x unknown, "%x" is copied and the second '%' then opens "%y%".
      copied = reference.close;
    }
  } while (FindReference(text, copied, reference));
  // Copies what follows the last reference.
  result.append(text, copied, wxString::npos);
  return result;
}

bool DecodeTextBytes(const char* bytes, size_t size, wxString& text) {
  text.clear();
  // With no mark, the whole input is read as strict UTF-8.
  const wxMBConv* converter = &kUtf8;
  for (const ByteOrderMark& mark : kMarks) {
    if (size >= mark.size && std::memcmp(bytes, mark.bytes, mark.size) == 0) {
      converter = &mark.converter;
      bytes += mark.size;
      size -= mark.size;
      break;
    }
  }
  if (DecodeStrictly(*converter, bytes, size, text)) return true;
  // A failed decode leaves empty text rather than a partial result.
  text.clear();
  return false;
}

}  // namespace reference

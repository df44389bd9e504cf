#include "text_decoding.h"

#include <cstring>
#include <memory>

#include <wx/strconv.h>

namespace {

struct ByteOrderMark {
  const char* bytes;
  size_t size;
  const wxMBConv& converter;
};

// The order matters: the UTF-32 LE mark starts with the UTF-16 LE one.
const wxMBConvUTF32BE kUtf32Be;
const wxMBConvUTF32LE kUtf32Le;
const wxMBConvUTF16LE kUtf16Le;
const wxMBConvUTF16BE kUtf16Be;
const wxMBConvStrictUTF8 kUtf8;
const ByteOrderMark kMarks[] = {
    {"\x00\x00\xFE\xFF", 4, kUtf32Be}, {"\xFF\xFE\x00\x00", 4, kUtf32Le}, {"\xFF\xFE", 2, kUtf16Le},
    {"\xFE\xFF", 2, kUtf16Be},         {"\xEF\xBB\xBF", 3, kUtf8},
};

bool IsUnicodeScalarValue(wxUniChar character) {
  const wxUint32 value = character.GetValue();
  return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

// The UTF-32 converters copy every value, and the UTF-8 one passes encoded surrogates.
bool HoldsOnlyScalarValues(const wxString& text) {
  for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
    if (!IsUnicodeScalarValue(*it)) return false;
  }
  return true;
}

bool DecodeStrictly(const wxMBConv& converter, const char* bytes, size_t size, wxString& text) {
  if (size == 0) return true;
  const size_t length = converter.ToWChar(nullptr, 0, bytes, size);
  if (length == wxCONV_FAILED) return false;
  std::unique_ptr<wchar_t[]> characters(new (std::nothrow) wchar_t[length + 1]);
  if (!characters) return false;
  if (converter.ToWChar(characters.get(), length, bytes, size) == wxCONV_FAILED) return false;
  text.assign(characters.get(), length);
  return HoldsOnlyScalarValues(text);
}

}  // namespace

bool DecodeTextBytes(const char* bytes, size_t size, wxString& text) {
  text.clear();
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
  text.clear();
  return false;
}

bool EncodeTextAsUtf8(const wxString& text, wxCharBuffer& bytes) {
  if (!HoldsOnlyScalarValues(text)) return false;
  // utf8_str may point into a cache of the string; the copy outlives it.
  bytes = wxCharBuffer(text.utf8_str());
  return text.empty() || bytes.length() != 0;
}

#include "captured_stream_conv.h"

#include <cstdint>

namespace {

bool IsWithinUnicode(wchar_t c) {
  return static_cast<std::uint32_t>(c) <= 0x10FFFF;
}

}  // namespace

size_t CapturedStreamConv::ToWChar(wchar_t* dst, size_t dstLen, const char* src,
                                   size_t srcLen) const {
  const size_t count = decoder.ToWChar(dst, dstLen, src, srcLen);
  // The library's UTF-8 decoder, too, gives values beyond U+10FFFF, but from the bytes that
  // also print them again, as they were; the check is for UTF-32 alone.
  const wxBOM bom = decoder.GetBOM();
  const bool utf32 = bom == wxBOM_UTF32LE || bom == wxBOM_UTF32BE;
  if (!utf32 || dst == nullptr || count == wxCONV_FAILED) return count;
  for (size_t i = 0; i < count && i < dstLen; ++i)
    if (!IsWithinUnicode(dst[i])) return wxCONV_FAILED;
  return count;
}

size_t CapturedStreamConv::FromWChar(char* dst, size_t dstLen, const wchar_t* src,
                                     size_t srcLen) const {
  return decoder.FromWChar(dst, dstLen, src, srcLen);
}

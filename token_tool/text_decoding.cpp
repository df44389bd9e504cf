#include "text_decoding.h"

#include <cstdint>
#include <cstring>

#include "memory_guard.h"
#include "utf8_validation.h"
#include "wide_text.h"

namespace {

enum class Encoding { kUtf8, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };

struct ByteOrderMark {
  const char* bytes;
  size_t size;
  Encoding encoding;
};

// The order matters: the UTF-32 LE mark starts with the UTF-16 LE one.
const ByteOrderMark kMarks[] = {
    {"\x00\x00\xFE\xFF", 4, Encoding::kUtf32Be}, {"\xFF\xFE\x00\x00", 4, Encoding::kUtf32Le},
    {"\xFF\xFE", 2, Encoding::kUtf16Le},         {"\xFE\xFF", 2, Encoding::kUtf16Be},
    {"\xEF\xBB\xBF", 3, Encoding::kUtf8},
};

std::uint32_t Unit(const unsigned char* at, size_t size, bool bigEndian) {
  std::uint32_t value = 0;
  for (size_t i = 0; i < size; ++i) {
    value |= std::uint32_t(at[bigEndian ? size - 1 - i : i]) << (8 * i);
  }
  return value;
}

// A high surrogate must be followed by a low one; everything else must be a scalar value.
bool ConvertUtf16(const unsigned char* at, size_t size, bool bigEndian, std::string& out) {
  if (size % 2 != 0) return false;
  for (size_t i = 0; i < size; i += 2) {
    std::uint32_t value = Unit(at + i, 2, bigEndian);
    if (value >= 0xD800 && value <= 0xDBFF) {
      if (i + 4 > size) return false;
      const std::uint32_t low = Unit(at + i + 2, 2, bigEndian);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (value >= 0xDC00 && value <= 0xDFFF) {
      return false;
    }
    AppendCodePoint(value, out);
  }
  return true;
}

bool ConvertUtf32(const unsigned char* at, size_t size, bool bigEndian, std::string& out) {
  if (size % 4 != 0) return false;
  for (size_t i = 0; i < size; i += 4) {
    const std::uint32_t value = Unit(at + i, 4, bigEndian);
    if (!IsScalarValue(value)) return false;
    AppendCodePoint(value, out);
  }
  return true;
}

// The converted text goes to a buffer of its own, reserved for the longest UTF-8 form, so
// it is never reallocated; the file's bytes are released as soon as it is complete.
bool ConvertToUtf8(Encoding encoding, std::string& bytes, size_t skip) {
  const unsigned char* at = reinterpret_cast<const unsigned char*>(bytes.data()) + skip;
  const size_t size = bytes.size() - skip;
  const bool utf16 = encoding == Encoding::kUtf16Le || encoding == Encoding::kUtf16Be;
  const bool bigEndian = encoding == Encoding::kUtf16Be || encoding == Encoding::kUtf32Be;
  std::string converted;
  // Two UTF-16 bytes give at most three UTF-8 bytes; four UTF-32 bytes at most four.
  if (!TryReserve(converted, utf16 ? size / 2 * 3 : size)) return false;
  const bool valid = utf16 ? ConvertUtf16(at, size, bigEndian, converted)
                           : ConvertUtf32(at, size, bigEndian, converted);
  if (!valid) return false;
  bytes.swap(converted);
  return true;
}

}  // namespace

bool DecodeTextToUtf8(std::string& bytes) {
  Encoding encoding = Encoding::kUtf8;
  size_t skip = 0;
  for (const ByteOrderMark& mark : kMarks) {
    if (bytes.size() >= mark.size && std::memcmp(bytes.data(), mark.bytes, mark.size) == 0) {
      encoding = mark.encoding;
      skip = mark.size;
      break;
    }
  }
  if (encoding != Encoding::kUtf8) return ConvertToUtf8(encoding, bytes, skip);
  if (!IsValidUtf8(bytes.data() + skip, bytes.size() - skip)) return false;
  bytes.erase(0, skip);
  return true;
}

#include "utf8_validation.h"

#include <cstdint>
#include <cstring>

namespace {

const std::uint64_t kHighBits = 0x8080808080808080ULL;

// The word as it stands in memory, first byte lowest.
std::uint64_t LittleEndian(std::uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return __builtin_bswap64(word);
#else
  return word;
#endif
}

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the sequence that starts at `bytes` (a lead byte of 0x80 or above), 0 when
// it is not a well-formed one. The ranges of the second byte are those of RFC 3629: they
// rule out overlong forms (C0, C1, E0 80-9F, F0 80-8F), surrogates (ED A0-BF) and code
// points beyond U+10FFFF (F4 90-BF, F5-FF).
size_t SequenceLength(const unsigned char* bytes, size_t left) {
  const unsigned char lead = bytes[0];
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || bytes[1] < low || bytes[1] > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!IsContinuation(bytes[i])) return 0;
  }
  return length;
}

}  // namespace

bool IsValidUtf8(const char* bytes, size_t size) {
  const unsigned char* at = reinterpret_cast<const unsigned char*>(bytes);
  const unsigned char* end = at + size;
  while (at < end) {
    // Most text is ASCII: eight bytes at a time while none has its high bit set, and
    // straight to the first byte that has it.
    if (size_t(end - at) >= sizeof(std::uint64_t)) {
      std::uint64_t word;
      std::memcpy(&word, at, sizeof word);
      const std::uint64_t high = LittleEndian(word) & kHighBits;
      if (high == 0) {
        at += sizeof word;
        continue;
      }
      at += __builtin_ctzll(high) / 8;
    }
    if (*at < 0x80) {
      ++at;
      continue;
    }
    const size_t length = SequenceLength(at, size_t(end - at));
    if (length == 0) return false;
    at += length;
  }
  return true;
}

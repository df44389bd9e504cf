#include "utf8_validation.h"

#include <cstdint>
#include <cstring>

#include "utf8_sequence.h"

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
    const int length = Utf8SequenceLength(at, size_t(end - at));
    if (length <= 0) return false;
    at += length;
  }
  return true;
}

#include "utf8_sequence.h"

// The ranges of the second byte are those of RFC 3629: they rule out overlong forms (C0, C1,
// E0 80-9F, F0 80-8F), surrogates (ED A0-BF) and code points beyond U+10FFFF (F4 90-BF,
// F5-FF); every later byte is a plain continuation byte.
int Utf8SequenceLength(const unsigned char* bytes, size_t left) {
  const unsigned char lead = bytes[0];
  int length;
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
  for (int i = 1; i < length; ++i) {
    if (size_t(i) == left) return -1;
    if (bytes[i] < low || bytes[i] > high) return 0;
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

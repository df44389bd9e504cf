#include "xml_encoding_map.h"

#include <wx/strconv.h>
#include <wx/string.h>

void FillLibraryEncodingMap(const XML_Char* name, XML_Encoding* info) {
  // An encoding wxWidgets does not know either is converted as Latin-1 by wxCSConv. A byte it
  // cannot convert keeps the character of the byte before, as it does in the library, whose
  // loop stores the last converted character whatever the conversion returned.
  const wxCSConv converter{wxString(name)};
  // One byte and its terminating zero; the zeros after them are room for glibc's iconv, which
  // reads whole words (AddressSanitizer's check of iconv flags a two-byte buffer).
  char oneByte[16] = {};
  wchar_t converted[10] = {};
  info->map[0] = 0;
  for (int byte = 1; byte < 256; ++byte) {
    oneByte[0] = char(byte);
    converter.MB2WC(converted, oneByte, 2);
    info->map[byte] = int(converted[0]);
  }
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
}

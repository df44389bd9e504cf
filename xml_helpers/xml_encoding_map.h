#pragma once

#include <expat.h>

/// For an encoding the parser does not know itself, the map of the 256 bytes to characters
/// that the library's document loader builds, byte by byte through wxCSConv, so a document in
/// a single-byte encoding reads exactly as the library reads it.
void FillLibraryEncodingMap(const XML_Char* name, XML_Encoding* info);

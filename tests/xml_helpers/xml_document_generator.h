#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

/// How a generated document is written as bytes.
struct DocumentEncoding {
  enum class Form { Utf8, Utf8WithBom, Utf16LeWithBom, Utf16BeWithBom, SingleByte };
  Form form;
  std::string declared;                     // the name the declaration gives; "" for no declaration
  std::map<char32_t, unsigned char> bytes;  // of a single-byte encoding, beyond ASCII
};

/// The single-byte encoding of this name as wxCSConv converts it, byte by byte.
DocumentEncoding SingleByteEncoding(const std::string& name);
/// The document's characters in the encoding's bytes, after its declaration (if any).
std::string Encode(const std::u32string& body, const DocumentEncoding& encoding,
                   const std::string& declarationStyle);

/// Random documents with the parts a loader must carry over: nested elements, attributes,
/// texts with references, blank texts and runs of blanks long enough to cross the library's
/// reads, line ends of all three kinds, CDATA, comments, processing instructions, a doctype
/// with entities, and now and then a fault.
class DocumentGenerator {
 public:
  DocumentGenerator(uint32_t seed, std::vector<char32_t> characters);
  /// A document without its declaration.
  std::u32string Next();

 private:
  size_t Below(size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(random); }
  bool OneIn(size_t n) { return Below(n) == 0; }
  std::u32string Word();
  std::u32string Blanks();
  std::u32string Reference();
  std::u32string Text();
  std::u32string AttributeValue();
  void Element(std::u32string& out, size_t depth);
  void Content(std::u32string& out, size_t depth);
  void Corrupt(std::u32string& document);

  std::mt19937 random;
  std::vector<char32_t> characters;  // beyond ASCII, that the encoding can write
  bool entities = false;             // the document declares e1 and e2
};

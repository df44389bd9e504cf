/*
 * Builds random XML documents as UTF-32 text and writes them out as bytes in a chosen encoding.
 * DocumentGenerator::Next draws every choice from one Mersenne Twister seeded in the constructor.
 * Element and Content call each other to build the tree, and Word, Blanks, Reference, Text and
 * AttributeValue supply the pieces. The entities flag, set at the start of Next, decides whether
 * Reference may name the declared entities. Encode then puts an optional XML declaration in front
 * and converts the characters to UTF-8, to UTF-16 with a byte order mark, or to a single-byte
 * encoding whose table SingleByteEncoding builds.
 */
#include "xml_document_generator.h"

#include <utility>

#include <wx/strconv.h>
#include <wx/string.h>

namespace {

// Encodes one character as UTF-8: one byte below 0x80, two below 0x800, three below 0x10000, four
// otherwise. For example, U+00E9 gives 0xC0|0x03 and 0x80|0x29, that is C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Characters above U+FFFF become a surrogate pair. U+1D11E minus 0x10000 is 0xD11E; its top ten
// bits give 0xD834 and its low ten bits give 0xDD1E.
void AppendUtf16(std::string& out, char32_t c, bool bigEndian) {
  // Writes one 16-bit unit, high byte first only for big-endian.
  auto unit = [&](unsigned u) {
    const char high = char(u >> 8), low = char(u & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  };
  if (c < 0x10000) {
    unit(unsigned(c));
  } else {
    unit(0xD800 + unsigned((c - 0x10000) >> 10));
    unit(0xDC00 + unsigned((c - 0x10000) & 0x3FF));
  }
}

// Widens each char to one character unchanged, so it suits ASCII text such as markup and numbers.
std::u32string Ascii(const std::string& text) {
  return std::u32string(text.begin(), text.end());
}

}  // namespace

// Decodes each byte from 0x80 to 0xFF on its own and keys the table by the character it yields. A
// byte that fails to convert, or that yields ASCII, stays out of the table.
DocumentEncoding SingleByteEncoding(const std::string& name) {
  DocumentEncoding encoding{DocumentEncoding::Form::SingleByte, name, {}};
  const wxCSConv converter{wxString(name)};
  for (int byte = 0x80; byte < 0x100; ++byte) {
    const char in[16] = {char(byte)};  // room for iconv, which reads whole words
    wchar_t out[4] = {};
    if (converter.MB2WC(out, in, 4) == 1 && out[0] >= 0x80)
      encoding.bytes.emplace(char32_t(out[0]), static_cast<unsigned char>(byte));
  }
  return encoding;
}

// The declaration style "single" quotes with apostrophes, "standalone" adds standalone='no', and
// "newline" puts CR LF after the declaration. Any other style gives plain double quotes. An empty
// declared name writes no declaration at all.
std::string Encode(const std::u32string& body, const DocumentEncoding& encoding,
                   const std::string& declarationStyle) {
  std::u32string document;
  if (!encoding.declared.empty()) {
    const char q = declarationStyle == "single" ? '\'' : '"';
    document =
        Ascii(std::string("<?xml version=") + q + "1.0" + q + " encoding=" + q + encoding.declared +
              q + (declarationStyle == "standalone" ? " standalone='no'" : "") + "?>");
    if (declarationStyle == "newline") document += U"\r\n";
  }
  document += body;
  std::string out;
  switch (encoding.form) {
    case DocumentEncoding::Form::Utf8WithBom:
      // The byte order mark goes before the declaration; falling through encodes everything after
      // it as plain UTF-8 does.
      out = "\xEF\xBB\xBF";
      [[fallthrough]];
    case DocumentEncoding::Form::Utf8:
      for (char32_t c : document) AppendUtf8(out, c);
      break;
    case DocumentEncoding::Form::Utf16LeWithBom:
    case DocumentEncoding::Form::Utf16BeWithBom: {
      const bool bigEndian = encoding.form == DocumentEncoding::Form::Utf16BeWithBom;
      // U+FEFF in the chosen byte order is the mark: FF FE for little-endian, FE FF for
      // big-endian.
      AppendUtf16(out, 0xFEFF, bigEndian);
      for (char32_t c : document) AppendUtf16(out, c, bigEndian);
      break;
    }
    case DocumentEncoding::Form::SingleByte:
      // at throws std::out_of_range for a character beyond ASCII that is not in the table, so the
      // generator's extra characters must be ones the table holds.
      for (char32_t c : document) out += c < 0x80 ? char(c) : char(encoding.bytes.at(c));
      break;
  }
  return out;
}

DocumentGenerator::DocumentGenerator(uint32_t seed, std::vector<char32_t> extra)
    : random(seed), characters(std::move(extra)) {}

// One to eight characters. While extras were given, each one is an extra with chance one in four,
// and otherwise a lowercase letter.
std::u32string DocumentGenerator::Word() {
  std::u32string word;
  for (size_t n = 1 + Below(8); n > 0; --n) {
    if (!characters.empty() && OneIn(4))
      word += characters[Below(characters.size())];
    else
      word += char32_t('a' + Below(26));
  }
  return word;
}

// Long runs of spaces reach across the library's 1024-byte reads.
std::u32string DocumentGenerator::Blanks() {
  switch (Below(8)) {
    case 0:
      return U"\n";
    case 1:
      return U"\r\n";
    case 2:
      return U"\r";
    case 3:
      return U"\t";
    case 4:
      // From 0 to 2599 spaces, so it may also be empty.
      return std::u32string(Below(2600), U' ');
    case 5: {
      // A line end, then blanks (built in place: GCC 12 warns about the sum at -O3).
      std::u32string blanks(1 + Below(40), U' ');
      blanks[0] = U'\n';
      return blanks;
    }
    case 6:
      return U"\r\n\t\t";
    default:
      return U" ";
  }
}

std::u32string DocumentGenerator::Reference() {
  static const char* const kReferences[] = {"&amp;",  "&lt;",  "&gt;",     "&quot;",
                                            "&apos;", "&#32;", "&#x9;",    "&#65;",
                                            "&#xE9;", "&#10;", "&#x1D11E;"};
  // Only after Next has declared e1 and e2 can a reference name them; otherwise only the fixed
  // list is used.
  if (entities && OneIn(3)) return OneIn(2) ? U"&e1;" : U"&e2;";
  return Ascii(kReferences[Below(std::size(kReferences))]);
}

std::u32string DocumentGenerator::Text() {
  std::u32string text;
  for (size_t n = 1 + Below(6); n > 0; --n) {
    switch (Below(6)) {
      case 0:
        text += Blanks();
        break;
      case 1:
        text += Reference();
        break;
      case 2:
        text += OneIn(2) ? U"]" : U"]]";
        break;
      default:
        text += Word();
        break;
    }
  }
  return text;
}

std::u32string DocumentGenerator::AttributeValue() {
  std::u32string value;
  // Zero to four pieces, so a value may be empty.
  for (size_t n = Below(5); n > 0; --n) {
    switch (Below(4)) {
      case 0:
        value += OneIn(2) ? U"\r\n\t " : U"  ";
        break;
      case 1:
        value += Reference();
        break;
      default:
        value += Word();
        break;
    }
  }
  return value;
}

void DocumentGenerator::Element(std::u32string& out, size_t depth) {
  // Mostly ASCII, so that few documents fail on a character that is no letter.
  std::u32string name = Ascii(std::string(1, char('a' + Below(26))));
  if (OneIn(8)) name += Word();
  out += U"<" + name;
  // Names count down from n, so they never repeat within one element: with n = 3 they are a3, a2
  // and a1.
  for (size_t n = Below(4); n > 0; --n)
    out += (OneIn(3) ? U"\n  " : U" ") + Ascii("a" + std::to_string(n)) + U"=\"" +
           AttributeValue() + U"\"";
  // One element in six is written as an empty-element tag with no content.
  if (OneIn(6)) {
    out += U"/>";
    return;
  }
  out += U">";
  Content(out, depth + 1);
  out += U"</" + name + U">";
}

void DocumentGenerator::Content(std::u32string& out, size_t depth) {
  // Elements are only made below depth 6, so at most six elements nest. At depth 6 and beyond, a
  // content gets at most one piece.
  for (size_t n = Below(depth < 6 ? 7 : 2); n > 0; --n) {
    switch (Below(9)) {
      case 0:
      case 1:
        if (depth < 6) Element(out, depth);
        break;
      case 2:
        out += Blanks();
        break;
      case 3:
        // The optional ']' makes the end ']]]>', whose first bracket is still part of the CDATA
        // content.
        out += U"<![CDATA[" + Text() + (OneIn(2) ? U"]" : U"") + U"]]>";
        break;
      case 4:
        out += U"<!--" + Word() + Blanks() + U"-->";
        break;
      case 5:
        out += U"<?" + Word() + (OneIn(2) ? U" " + Word() + Blanks() : U"") + U"?>";
        break;
      default:
        out += Text();
        break;
    }
  }
}

// The position runs from 0 to the size. Erasing at the size does nothing, so a document passed
// here may come out unchanged.
void DocumentGenerator::Corrupt(std::u32string& document) {
  const size_t at = Below(document.size() + 1);
  switch (Below(3)) {
    case 0:
      document.resize(at);
      break;
    case 1:
      if (at < document.size()) document.erase(at, 1);
      break;
    default:
      document.insert(at, OneIn(2) ? U"<" : U"&");
      break;
  }
}

std::u32string DocumentGenerator::Next() {
  std::u32string document;
  // Set before anything is generated, because Reference reads it while the body is built.
  entities = OneIn(3);
  if (OneIn(4)) document += U"<!-- before -->" + Blanks();
  if (entities)
    document +=
        U"<!DOCTYPE root [\n<!ENTITY e1 \"one &#38;amp; more\">\n"
        U"<!ENTITY e2 \"&e1; two\">\n]>" +
        Blanks();
  else if (OneIn(6))
    document += U"<!DOCTYPE root SYSTEM \"none.dtd\">\n";
  if (OneIn(5)) document += U"<?style sheet?>" + Blanks();
  Element(document, 0);
  if (OneIn(4)) document += Blanks() + U"<!-- after -->";
  if (OneIn(5)) Corrupt(document);
  return document;
}

#include <gtest/gtest.h>
#include <wx/string.h>  // before wx/fontmap.h, which needs it and wxUSE_FONTMAP

#include <wx/fontmap.h>
#include <wx/mstream.h>
#include <wx/strconv.h>
#include <wx/xml/xml.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "deep_nesting.h"
#include "file_util.h"
#include "log_capture.h"
#include "scoped_temp_dir.h"
#include "xml_document.h"

namespace {

// Every encoding wxWidgets converts that ends a text with one zero byte, keeps ASCII as it is
// and gives most bytes beyond it a character of their own: the ones that the loader reads through a
// map of the 256 bytes. Beside the names wxWidgets lists come a few that it hands on to iconv.
std::vector<std::string> SingleByteEncodings() {
  std::vector<wxString> candidates = {"cp850", "CP852", "cp855", "IBM437", "latin1", "cp1252"};
  for (size_t n = 0; n < wxFontMapperBase::GetSupportedEncodingsCount(); ++n)
    candidates.push_back(wxFontMapperBase::GetEncodingName(wxFontMapperBase::GetEncoding(n)));
  std::vector<std::string> names;
  for (const wxString& name : candidates) {
    const wxCSConv converter(name);
    if (!converter.IsOk() || converter.GetMBNulLen() != 1) continue;
    size_t ascii = 0, beyond = 0;
    for (int byte = 1; byte < 256; ++byte) {
      const char in[16] = {char(byte)};  // room for iconv, which reads whole words
      wchar_t out[4] = {};
      if (converter.MB2WC(out, in, 4) != 1) continue;
      if (byte < 0x80 && out[0] == wchar_t(byte)) ++ascii;
      if (byte >= 0x80 && out[0] >= 0x80) ++beyond;
    }
    if (ascii == 127 && beyond >= 80) names.push_back(name.ToStdString());
  }
  return names;
}

bool LibraryTakesAsName(const std::string& declaration, char byte) {
  const std::string document = declaration + "<r" + byte + "/>";
  wxMemoryInputStream stream(document.data(), document.size());
  LogCapture quiet;
  wxXmlDocument library;
  return library.Load(stream);
}

// A byte that is a letter in the encoding, for the library, and preferably none in Latin-1,
// as which an earlier loader read an encoding it did not know.
char LetterByte(const std::string& declaration) {
  std::vector<int> preferred;
  for (int byte = 0x80; byte < 0xC0; ++byte) preferred.push_back(byte);
  preferred.insert(preferred.end(), {0xD7, 0xF7});
  for (int byte = 0xC0; byte < 0x100; ++byte) preferred.push_back(byte);
  for (int byte : preferred)
    if (LibraryTakesAsName(declaration, char(byte))) return char(byte);
  return 'x';
}

TEST(XmlDocumentEncodingsTest, TheCommonSingleByteEncodingsAreAmongThem) {
  const std::vector<std::string> encodings = SingleByteEncodings();
  for (const char* expected : {"ISO-8859-1", "ISO-8859-5", "ISO-8859-6", "ISO-8859-15", "KOI8-R",
                               "WINDOWS-1251", "WINDOWS-1252", "WINDOWS-437", "cp850"})
    EXPECT_NE(std::find(encodings.begin(), encodings.end(), expected), encodings.end()) << expected;
}

// Whatever the encoding declared, a document broken off deep down and a chain of entities
// beyond the bound are refused with the library's line, and nothing crashes.
class SingleByteEncodingTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SingleByteEncodingTest, IsJudgedAsTheLibraryReadsIt) {
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"" + GetParam() + "\"?>";
  const std::string root = std::string("tokens") + LetterByte(declaration);
  struct Case {
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {declaration + "<" + root + ">" + Repeated("<a>", kDepthThatOverflowedTheLibrary),
       "XML parsing error: 'no element found' at line 1"},
      {declaration + EntityChain(1001, root),
       "XML parsing error: 'more than 1000 entities refer to other entities' at line 1003"},
  };
  const ScopedTempDir temp;
  const std::string path = temp / "doc.xml";
  for (const Case& refused : cases) {
    WriteFile(path, refused.bytes);
    LogCapture log;
    const LoadedXmlDocument document(wxString::FromUTF8(path), "UTF-8");
    EXPECT_FALSE(document.IsOk());
    EXPECT_EQ(log.errors, std::vector<std::string>{refused.error});
  }
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(All, SingleByteEncodingTest, ::testing::ValuesIn(SingleByteEncodings()),
                         TestName);

}  // namespace

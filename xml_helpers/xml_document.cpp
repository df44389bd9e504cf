#include "xml_document.h"

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include <wx/file.h>
#include <wx/log.h>

#include "xml_tree_builder.h"
#include "xml_tree_free.h"

namespace {

// The parser re-reads a token that a read cuts from its start each time more of it comes; with
// each read as large as all before it, that costs at most as much again as the file. A file
// of known size comes in one read. The parser keeps its buffer within 1 GiB (it doubles an int
// size), and what it has not parsed yet stays in it beside the next read: reads of half that
// leave room for a token of up to as much again.
constexpr size_t kSmallestRead = size_t(64) << 10;
constexpr size_t kLargestRead = size_t(1) << 29;

size_t FirstRead(const wxFile& file) {
  // A pipe has no length, which wxFile would log; the library's loader never asks for one.
  wxLogNull quiet;
  const wxFileOffset length = file.Length();
  if (length == wxInvalidOffset || length < wxFileOffset(kSmallestRead)) return kSmallestRead;
  return std::min(size_t(length) + 1, kLargestRead);
}

struct ParserFreer {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

// Fills the buffer unless the file ends or fails first (wxFile has then logged why), as the
// library's stream does: a pipe may give less at a time without having ended.
size_t ReadSome(wxFile& file, void* buffer, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got = file.Read(static_cast<char*>(buffer) + filled, size - filled);
    if (got == wxInvalidOffset || got == 0) break;
    filled += size_t(got);
  }
  return filled;
}

// UTF-16 is what the parser finds in a byte order mark or in a first '<' beside a zero byte.
size_t UnitBytes(const unsigned char* start, size_t size) {
  if (size < 2) return 1;
  const bool utf16 = (start[0] == 0xFE && start[1] == 0xFF) ||
                     (start[0] == 0xFF && start[1] == 0xFE) || start[0] == 0 || start[1] == 0;
  return utf16 ? 2 : 1;
}

// The parser takes a CR that ends what it was given after the root element for a line end at
// once, and a LF that starts the next part for another: a part that would end in a CR leaves
// it to the next, so a line end counts once wherever a read ends.
size_t CarriedCr(const char* bytes, size_t size, size_t unitBytes) {
  if (size < unitBytes) return 0;
  const char* last = bytes + size - unitBytes;
  const bool cr = unitBytes == 1
                      ? last[0] == '\r'
                      : (last[0] == '\r' && last[1] == 0) || (last[0] == 0 && last[1] == '\r');
  return cr ? unitBytes : 0;
}

// In UTF-16 a byte after the last whole unit is half a character. The parser refuses it when it
// gets that byte on its own, but behind a CR that ends what it is given it takes the byte for
// the start of a line end's LF and drops it: so the byte goes to the parser alone.
bool ParseLast(XML_Parser parser, const char* bytes, size_t size, size_t unitBytes) {
  if (unitBytes == 1 || size % 2 == 0)
    return XML_ParseBuffer(parser, int(size), XML_TRUE) == XML_STATUS_OK;
  const char half = bytes[size - 1];
  if (XML_ParseBuffer(parser, int(size - 1), XML_FALSE) != XML_STATUS_OK) return false;
  return XML_Parse(parser, &half, 1, XML_TRUE) == XML_STATUS_OK;
}

// Hands the whole file to the parser; false when the parse failed or was stopped. A read that
// gives less than it asked for is the last, as in the library's loader. The file is closed
// before that last part is parsed, so the tree is built with its descriptor free again: a run
// at a low limit of open files may need it for what it does while the tree is built.
bool ParseFile(wxFile& file, XML_Parser parser) {
  size_t readSize = FirstRead(file);
  size_t unitBytes = 0;  // not known before the first read
  char carried[2];
  size_t carriedBytes = 0;
  for (;;) {
    char* buffer = static_cast<char*>(XML_GetBuffer(parser, int(carriedBytes + readSize)));
    if (buffer == nullptr) return false;
    std::memcpy(buffer, carried, carriedBytes);
    const size_t got = ReadSome(file, buffer + carriedBytes, readSize);
    const size_t size = carriedBytes + got;
    if (unitBytes == 0) unitBytes = UnitBytes(reinterpret_cast<unsigned char*>(buffer), size);
    if (got < readSize) {
      file.Close();
      return ParseLast(parser, buffer, size, unitBytes);
    }
    carriedBytes = CarriedCr(buffer, size, unitBytes);
    std::memcpy(carried, buffer + size - carriedBytes, carriedBytes);
    if (XML_ParseBuffer(parser, int(size - carriedBytes), XML_FALSE) != XML_STATUS_OK) return false;
    readSize = std::min(readSize * 2, kLargestRead);
  }
}

// The line the library logs for a document that does not parse.
void LogParseError(const wxString& error, int line) {
  wxLogError("XML parsing error: '%s' at line %d", error, line);
}

wxString StopMessage(XML_Parser parser, XmlTreeBuilder::Stop stop) {
  if (stop == XmlTreeBuilder::Stop::TooManyReferringEntities)
    return wxString::Format("more than %zu entities refer to other entities",
                            EntityChainGuard::kMostReferringEntities);
  return XML_ErrorString(XML_GetErrorCode(parser));
}

}  // namespace

LoadedXmlDocument::LoadedXmlDocument(const wxString& fileName, const wxString&) {
  Load(fileName);
}

void LoadedXmlDocument::Load(const wxString& fileName) {
  wxFile file(fileName, wxFile::read);  // logs, as the library's file stream does
  if (!file.IsOpened()) return;
  std::unique_ptr<XML_ParserStruct, ParserFreer> parser(XML_ParserCreate(nullptr));
  if (!parser) throw std::bad_alloc();
  XmlTreeBuilder builder(parser.get());
  const bool parsed = ParseFile(file, parser.get());
  // Thrown, not logged: unwinding frees the parser and the tree before the caller reports,
  // and a line logged now could fail in turn.
  if (builder.StoppedFor() == XmlTreeBuilder::Stop::OutOfMemory ||
      XML_GetErrorCode(parser.get()) == XML_ERROR_NO_MEMORY)
    throw std::bad_alloc();
  document.SetDoctype(builder.Doctype());
  if (!parsed) {
    LogParseError(StopMessage(parser.get(), builder.StoppedFor()), builder.CurrentLine());
    return;
  }
  if (!builder.Version().empty()) document.SetVersion(builder.Version());
  if (!builder.FileEncoding().empty()) document.SetFileEncoding(builder.FileEncoding());
  document.SetDocumentNode(builder.TakeDocumentNode());
}

LoadedXmlDocument::~LoadedXmlDocument() {
  FreeXmlTree(document.DetachDocumentNode());
}

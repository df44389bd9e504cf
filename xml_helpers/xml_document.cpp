#include "xml_document.h"

#include <expat.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include <wx/log.h>

namespace {

// The parser expands an entity whose text refers to another entity recursively, on the
// stack (some 300 bytes a level; the library expands those in attribute values), so a
// chain of such entities is bounded by their number.
constexpr size_t kMostReferringEntities = 1000;

// What a first reading of the file found: whether it is well-formed, and how deep its
// elements nest, counted the way the library's reader builds its tree.
struct NestingScan {
  XML_Parser parser = nullptr;
  size_t depth = 0;
  size_t deepest = 0;
  size_t referringEntities = 0;
  bool read = false;  // the whole file was read and parsed, or the parse stopped
  XML_Error error = XML_ERROR_NONE;
  XML_Size errorLine = 0;
};

void XMLCALL StartElement(void* data, const XML_Char*, const XML_Char**) {
  NestingScan* scan = static_cast<NestingScan*>(data);
  if (++scan->depth > scan->deepest) scan->deepest = scan->depth;
}

void XMLCALL EndElement(void* data, const XML_Char*) {
  --static_cast<NestingScan*>(data)->depth;
}

// Stops the parse before the first expansion: the declarations stand in front of the root.
void XMLCALL EntityDeclaration(void* data, const XML_Char*, int, const XML_Char* value, int length,
                               const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
  NestingScan* scan = static_cast<NestingScan*>(data);
  if (value == nullptr) return;  // an external entity, which is not read
  const std::string_view text(value, size_t(length));
  if (text.find_first_of("&%") == std::string_view::npos) return;
  if (++scan->referringEntities > kMostReferringEntities) XML_StopParser(scan->parser, XML_FALSE);
}

// The library passes references in text on, unexpanded, to a default handler of its own;
// with one set, this reader expands what the library expands: references in attributes.
void XMLCALL PassOver(void*, const XML_Char*, int) {}

// The library maps an encoding the parser does not know byte by byte; every byte taken as
// one character keeps the markup where it is, which is all the nesting depends on.
int XMLCALL AnySingleByteEncoding(void*, const XML_Char*, XML_Encoding* info) {
  for (int byte = 0; byte < 256; ++byte) info->map[byte] = byte;
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
struct ParserFreer {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

// Reads the file with the parser that the library uses, building nothing. A file that
// cannot be opened or read is left for the library to report.
NestingScan ScanNesting(const wxString& fileName) {
  NestingScan scan;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.fn_str(), "rb"));
  std::unique_ptr<XML_ParserStruct, ParserFreer> parser(XML_ParserCreate(nullptr));
  if (!file || !parser) return scan;
  scan.parser = parser.get();
  XML_SetUserData(parser.get(), &scan);
  XML_SetElementHandler(parser.get(), StartElement, EndElement);
  XML_SetEntityDeclHandler(parser.get(), EntityDeclaration);
  XML_SetDefaultHandler(parser.get(), PassOver);
  XML_SetUnknownEncodingHandler(parser.get(), AnySingleByteEncoding, nullptr);
  char buffer[65536];
  bool last = false;
  while (!last) {
    const size_t length = std::fread(buffer, 1, sizeof buffer, file.get());
    if (std::ferror(file.get())) return scan;
    last = std::feof(file.get()) != 0;
    if (XML_Parse(parser.get(), buffer, int(length), last) != XML_STATUS_OK) {
      scan.error = XML_GetErrorCode(parser.get());
      scan.errorLine = XML_GetCurrentLineNumber(parser.get());
      break;
    }
  }
  scan.read = true;
  return scan;
}

// Frees a detached tree node by node: every node's children are moved into the list of
// nodes still to free before the node itself goes, so no destructor finds a child.
void FreeTree(wxXmlNode* top) {
  wxXmlNode* pending = top;
  while (pending != nullptr) {
    wxXmlNode* node = pending;
    pending = node->GetNext();
    wxXmlNode* children = node->GetChildren();
    if (children != nullptr) {
      wxXmlNode* lastChild = children;
      while (lastChild->GetNext() != nullptr) lastChild = lastChild->GetNext();
      lastChild->SetNext(pending);
      pending = children;
      node->SetChildren(nullptr);
    }
    delete node;
  }
}

}  // namespace

LoadedXmlDocument::LoadedXmlDocument(const wxString& fileName, const wxString& encoding) {
  const NestingScan scan = ScanNesting(fileName);
  // Refused with the line the library writes for a document that does not parse.
  if (scan.referringEntities > kMostReferringEntities) {
    wxLogError(
        "XML parsing error: '%s' at line %d",
        wxString::Format("more than %zu entities refer to other entities", kMostReferringEntities),
        int(scan.errorLine));
    return;
  }
  if (scan.read && scan.error != XML_ERROR_NONE && scan.deepest > kDeepestBrokenDocument) {
    wxLogError("XML parsing error: '%s' at line %d", XML_ErrorString(scan.error),
               int(scan.errorLine));
    return;
  }
  document.Load(fileName, encoding);
}

LoadedXmlDocument::~LoadedXmlDocument() {
  FreeTree(document.DetachDocumentNode());
}

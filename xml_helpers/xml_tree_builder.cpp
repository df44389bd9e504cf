#include "xml_tree_builder.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "library_text_pieces.h"
#include "xml_encoding_map.h"
#include "xml_tree_free.h"

namespace {

// The parser's text is valid UTF-8, which the library takes as it is. The library's own
// converter object is used, not a fresh one as wxString::FromUTF8Unchecked makes: that one is
// built in this code, where UndefinedBehaviorSanitizer checks its type with a pipe, which a
// low limit of open files refuses.
wxString FromParser(const XML_Char* text, size_t length = wxString::npos) {
  if (text == nullptr) return wxString();
  return wxString(text, wxConvUTF8, length);
}

}  // namespace

XmlTreeBuilder::XmlTreeBuilder(XML_Parser expat)
    : parser(expat),
      document(new wxXmlNode(wxXML_DOCUMENT_NODE, wxEmptyString)),
      current(document),
      lastChild(nullptr) {
  XML_SetUserData(parser, this);
  XML_SetElementHandler(parser, StartElement, EndElement);
  XML_SetCharacterDataHandler(parser, Text);
  XML_SetCdataSectionHandler(parser, StartCdata, EndCdata);
  XML_SetCommentHandler(parser, Comment);
  XML_SetProcessingInstructionHandler(parser, ProcessingInstruction);
  XML_SetDoctypeDeclHandler(parser, StartDoctype, EndDoctype);
  // Being the default handler, as the library's is, keeps the parser from expanding references
  // to declared entities in text: it passes them here, where they are dropped.
  XML_SetDefaultHandler(parser, Default);
  XML_SetEntityDeclHandler(parser, EntityDeclaration);
  XML_SetUnknownEncodingHandler(parser, UnknownEncoding, this);
}

XmlTreeBuilder::~XmlTreeBuilder() {
  FreeXmlTree(document);
}

wxXmlNode* XmlTreeBuilder::TakeDocumentNode() {
  CloseText();
  wxXmlNode* taken = document;
  document = current = lastChild = nullptr;
  return taken;
}

template <typename Work>
void XmlTreeBuilder::Handle(void* data, Work work) {
  XmlTreeBuilder* builder = static_cast<XmlTreeBuilder*>(data);
  if (builder->stop != Stop::None) return;
  try {
    work(*builder);
  } catch (const std::bad_alloc&) {
    builder->StopParse(Stop::OutOfMemory);
  }
}

void XmlTreeBuilder::StopParse(Stop reason) {
  stop = reason;
  XML_StopParser(parser, XML_FALSE);
}

int XmlTreeBuilder::LibraryLine() const {
  return int(XML_GetCurrentLineNumber(parser) + extraLines);
}

wxXmlNode* XmlTreeBuilder::NewNode(wxXmlNodeType type, const wxString& name,
                                   const wxString& content) const {
  return new wxXmlNode(type, name, content, LibraryLine());
}

void XmlTreeBuilder::Append(wxXmlNode* node) {
  current->InsertChildAfter(node, lastChild);
  lastChild = node;
}

void XmlTreeBuilder::CloseText() {
  blanks.clear();
  if (openText == nullptr) return;
  openText->SetContent(FromParser(openTextContent.data(), openTextContent.size()));
  openTextContent.clear();
  openText = nullptr;
}

void XmlTreeBuilder::OnStartElement(const XML_Char* name, const XML_Char** attributes) {
  CloseText();
  std::unique_ptr<wxXmlNode> element(NewNode(wxXML_ELEMENT_NODE, FromParser(name), wxEmptyString));
  // Linked here in order: the library's AddAttribute walks the whole list for each one.
  wxXmlAttribute* last = nullptr;
  for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
    wxXmlAttribute* next =
        new wxXmlAttribute(FromParser(attribute[0]), FromParser(attribute[1]), nullptr);
    if (last == nullptr)
      element->SetAttributes(next);
    else
      last->SetNext(next);
    last = next;
  }
  Append(element.get());
  current = element.release();
  lastChild = nullptr;
}

void XMLCALL XmlTreeBuilder::StartElement(void* data, const XML_Char* name,
                                          const XML_Char** attributes) {
  Handle(data, [&](XmlTreeBuilder& builder) { builder.OnStartElement(name, attributes); });
}

void XMLCALL XmlTreeBuilder::EndElement(void* data, const XML_Char*) {
  Handle(data, [](XmlTreeBuilder& builder) {
    builder.CloseText();
    builder.lastChild = builder.current;
    builder.current = builder.current->GetParent();
    builder.afterRoot = builder.current == builder.document;
  });
}

void XmlTreeBuilder::OnText(const XML_Char* text, int length) {
  const std::string_view piece(text, size_t(length));
  if (openText != nullptr) {
    openTextContent.append(piece);
    return;
  }
  ReportedText run{piece, static_cast<unsigned long long>(XML_GetCurrentByteIndex(parser)),
                   size_t(XML_GetCurrentByteCount(parser)), unitBytes};
  size_t knownBlanks = 0;  // `blanks` holds nothing else
  if (!blanks.empty() &&
      ContinuesRun(ReportedText{blanks, blanksOffset, blanksFileBytes, unitBytes}, blanksLastPiece,
                   run)) {
    knownBlanks = blanks.size();
    blanks.append(piece);
    run = ReportedText{blanks, blanksOffset, blanksFileBytes + run.fileBytes, unitBytes};
  }
  const size_t dropped = BlanksTheLibraryDrops(run, knownBlanks);
  if (dropped == run.text.size()) {
    if (run.text.data() != blanks.data()) blanks.assign(run.text);
    blanksOffset = run.offset;
    blanksFileBytes = run.fileBytes;
    blanksLastPiece = piece.size();
    return;
  }
  openText = NewNode(wxXML_TEXT_NODE, "text", wxEmptyString);
  Append(openText);
  openTextContent.assign(run.text.substr(dropped));
  blanks.clear();
}

void XMLCALL XmlTreeBuilder::Text(void* data, const XML_Char* text, int length) {
  Handle(data, [&](XmlTreeBuilder& builder) { builder.OnText(text, length); });
}

void XMLCALL XmlTreeBuilder::StartCdata(void* data) {
  Handle(data, [](XmlTreeBuilder& builder) {
    builder.CloseText();
    builder.openText = builder.NewNode(wxXML_CDATA_SECTION_NODE, "cdata", wxEmptyString);
    builder.Append(builder.openText);
  });
}

// A text after the section opens a node of its own.
void XMLCALL XmlTreeBuilder::EndCdata(void* data) {
  Handle(data, [](XmlTreeBuilder& builder) { builder.CloseText(); });
}

void XMLCALL XmlTreeBuilder::Comment(void* data, const XML_Char* text) {
  Handle(data, [&](XmlTreeBuilder& builder) {
    builder.CloseText();
    builder.Append(builder.NewNode(wxXML_COMMENT_NODE, "comment", FromParser(text)));
  });
}

void XMLCALL XmlTreeBuilder::ProcessingInstruction(void* data, const XML_Char* target,
                                                   const XML_Char* text) {
  Handle(data, [&](XmlTreeBuilder& builder) {
    builder.CloseText();
    builder.Append(builder.NewNode(wxXML_PI_NODE, FromParser(target), FromParser(text)));
  });
}

void XMLCALL XmlTreeBuilder::StartDoctype(void* data, const XML_Char* name,
                                          const XML_Char* systemId, const XML_Char* publicId, int) {
  Handle(data, [&](XmlTreeBuilder& builder) {
    builder.doctype = wxXmlDoctype(FromParser(name), FromParser(systemId), FromParser(publicId));
  });
}

void XMLCALL XmlTreeBuilder::EndDoctype(void*) {}

// The library reads the version and the encoding from the declaration as text: the first
// "encoding=" and "version=" in it, up to the quote that follows them.
void XmlTreeBuilder::OnXmlDeclaration(const XML_Char* text, int length) {
  const wxString declaration = FromParser(text, size_t(length));
  int at = declaration.Find("encoding=");
  if (at != wxNOT_FOUND && size_t(at) + 9 < declaration.length())
    fileEncoding = declaration.Mid(size_t(at) + 10).BeforeFirst(declaration[size_t(at) + 9]);
  at = declaration.Find("version=");
  if (at != wxNOT_FOUND && size_t(at) + 8 < declaration.length())
    version = declaration.Mid(size_t(at) + 9).BeforeFirst(declaration[size_t(at) + 8]);
}

// After the root element, the parser takes a CR at the end of what it was given for a line end
// at once; the library gives it 1024 bytes at a time, this loader far more.
void XmlTreeBuilder::OnBlanksAfterRoot(const XML_Char* text, int length) {
  extraLines += LineEndsSplitByLibraryReads(
      ReportedText{std::string_view(text, size_t(length)),
                   static_cast<unsigned long long>(XML_GetCurrentByteIndex(parser)),
                   size_t(XML_GetCurrentByteCount(parser)), unitBytes});
}

void XMLCALL XmlTreeBuilder::Default(void* data, const XML_Char* text, int length) {
  Handle(data, [&](XmlTreeBuilder& builder) {
    if (length > 6 && std::memcmp(text, "<?xml ", 6) == 0)
      builder.OnXmlDeclaration(text, length);
    else if (builder.afterRoot)
      builder.OnBlanksAfterRoot(text, length);
  });
}

void XMLCALL XmlTreeBuilder::EntityDeclaration(void* data, const XML_Char*, int,
                                               const XML_Char* value, int length, const XML_Char*,
                                               const XML_Char*, const XML_Char*, const XML_Char*) {
  if (value == nullptr) return;  // an external entity, which is not read
  Handle(data, [&](XmlTreeBuilder& builder) {
    if (!builder.entityGuard.Admit(std::string_view(value, size_t(length))))
      builder.StopParse(Stop::TooManyReferringEntities);
  });
}

int XMLCALL XmlTreeBuilder::UnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info) {
  int status = XML_STATUS_ERROR;
  Handle(data, [&](XmlTreeBuilder&) {
    FillLibraryEncodingMap(name, info);
    status = XML_STATUS_OK;
  });
  return status;
}

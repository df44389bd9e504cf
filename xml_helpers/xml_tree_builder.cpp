#include "xml_tree_builder.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "xml_encoding_map.h"
#include "xml_tree_free.h"
#include "xml_white_space.h"

namespace {

// The parser's text is valid UTF-8, which the library takes as it is. The library's own
// converter object is used, not a fresh one as wxString::FromUTF8Unchecked makes: that one is
// built in this code, where UndefinedBehaviorSanitizer checks its type with a pipe, which a
// low limit of open files refuses.
wxString FromParser(const XML_Char* text, size_t length = wxString::npos) {
  if (text == nullptr) return wxString();
  return wxString(text, wxConvUTF8, length);
}

size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  return lead < 0xF0 ? 3 : 4;
}

// The parser hands on a line end as "\n" and a reference as its one character, each on its own;
// a run of character data between them comes whole or, where its buffers cut it, in several
// parts. A reference takes at least four bytes in the file and more than its character takes
// in UTF-8; one character of data takes as many (in UTF-8, and in UTF-16 beyond the Basic
// Multilingual Plane) or fewer than four (in UTF-16 otherwise, and in single-byte encodings).
bool IsPieceOfItsOwn(std::string_view text, int fileBytes) {
  if (text == "\n") return true;
  const bool oneCharacter = Utf8Length(static_cast<unsigned char>(text[0])) == text.size();
  return oneCharacter && fileBytes >= 4 && size_t(fileBytes) != text.size();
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

int XmlTreeBuilder::CurrentLine() const {
  return int(XML_GetCurrentLineNumber(parser));
}

wxXmlNode* XmlTreeBuilder::NewNode(wxXmlNodeType type, const wxString& name,
                                   const wxString& content) const {
  return new wxXmlNode(type, name, content, CurrentLine());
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
  });
}

// The library drops each piece of text that would open a node and holds only blanks: a line
// end, a reference, or a run of character data between them. A run is taken whole, however
// many parts the parser hands it on in.
void XmlTreeBuilder::OnText(const XML_Char* text, int length) {
  const std::string_view piece(text, size_t(length));
  if (openText != nullptr) {
    openTextContent.append(piece);
    return;
  }
  if (piece.empty()) return;
  if (IsPieceOfItsOwn(piece, XML_GetCurrentByteCount(parser))) {
    blanks.clear();
    if (!IsXmlWhiteSpaceOnly(piece)) OpenText(piece);
    return;
  }
  if (IsXmlWhiteSpaceOnly(piece)) {
    blanks.append(piece);
    return;
  }
  if (blanks.empty()) {
    OpenText(piece);
    return;
  }
  blanks.append(piece);
  OpenText(blanks);
  blanks.clear();
}

void XmlTreeBuilder::OpenText(std::string_view content) {
  openText = NewNode(wxXML_TEXT_NODE, "text", wxEmptyString);
  Append(openText);
  openTextContent.assign(content);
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

void XMLCALL XmlTreeBuilder::Default(void* data, const XML_Char* text, int length) {
  Handle(data, [&](XmlTreeBuilder& builder) {
    // What comes here between two parts of character data, a reference to a declared
    // entity, ends the run they belong to.
    builder.blanks.clear();
    if (length > 6 && std::memcmp(text, "<?xml ", 6) == 0) builder.OnXmlDeclaration(text, length);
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

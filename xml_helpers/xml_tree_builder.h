#pragma once

#include <expat.h>

#include <string>
#include <string_view>

#include <wx/string.h>
#include <wx/xml/xml.h>

#include "xml_entity_guard.h"

/// Builds, from one parse, the tree that wxXmlDocument::Load builds from the same bytes (same
/// nodes, names, contents, attributes in order and line numbers, blank texts dropped), and
/// the document's version, encoding and doctype; it joins the pieces of a text in one buffer.
/// A text is cut into pieces only where the document cuts it, at line ends and references,
/// never where the parser's buffers end: so the leading blanks it drops, as the library does,
/// depend on the document alone (the library's 1024-byte reads drop more of them, depending on
/// where they fall). It stops the parse when too many declared entities refer to others, and
/// when memory runs out.
class XmlTreeBuilder {
 public:
  enum class Stop { None, TooManyReferringEntities, OutOfMemory };

  /// Installs the handlers on the parser, which must outlive the builder.
  explicit XmlTreeBuilder(XML_Parser expat);
  /// Frees whatever was built and not taken, without recursion.
  ~XmlTreeBuilder();
  XmlTreeBuilder(const XmlTreeBuilder&) = delete;
  XmlTreeBuilder& operator=(const XmlTreeBuilder&) = delete;

  /// The document node with all that was built; the caller owns it from now on.
  wxXmlNode* TakeDocumentNode();
  /// From the XML declaration, as the library reads it: empty when there is none.
  const wxString& Version() const { return version; }
  /// From the XML declaration, as the library reads it: "UTF-8" when there is none.
  const wxString& FileEncoding() const { return fileEncoding; }
  const wxXmlDoctype& Doctype() const { return doctype; }
  /// The line the parser is at.
  int CurrentLine() const;
  /// Why the builder stopped the parse, if it did.
  Stop StoppedFor() const { return stop; }

 private:
  static void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes);
  static void XMLCALL EndElement(void* data, const XML_Char* name);
  static void XMLCALL Text(void* data, const XML_Char* text, int length);
  static void XMLCALL StartCdata(void* data);
  static void XMLCALL EndCdata(void* data);
  static void XMLCALL Comment(void* data, const XML_Char* text);
  static void XMLCALL ProcessingInstruction(void* data, const XML_Char* target,
                                            const XML_Char* text);
  static void XMLCALL StartDoctype(void* data, const XML_Char* name, const XML_Char* systemId,
                                   const XML_Char* publicId, int hasInternalSubset);
  static void XMLCALL EndDoctype(void* data);
  static void XMLCALL Default(void* data, const XML_Char* text, int length);
  static int XMLCALL UnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info);
  static void XMLCALL EntityDeclaration(void* data, const XML_Char* name, int isParameter,
                                        const XML_Char* value, int length, const XML_Char* base,
                                        const XML_Char* systemId, const XML_Char* publicId,
                                        const XML_Char* notation);

  // Runs one handler's work unless the parse is being stopped; a failed allocation stops it.
  template <typename Work>
  static void Handle(void* data, Work work);

  void OnStartElement(const XML_Char* name, const XML_Char** attributes);
  void OnText(const XML_Char* text, int length);
  void OnXmlDeclaration(const XML_Char* text, int length);
  void OpenText(std::string_view content);
  void Append(wxXmlNode* node);
  wxXmlNode* NewNode(wxXmlNodeType type, const wxString& name, const wxString& content) const;
  void CloseText();
  void StopParse(Stop reason);

  XML_Parser parser;
  wxXmlNode* document;
  wxXmlNode* current;             // the element whose children are being parsed
  wxXmlNode* lastChild;           // of `current`, the node after which the next one goes
  wxXmlNode* openText = nullptr;  // a text or CDATA node that the next text joins
  std::string openTextContent;    // in UTF-8, set into openText when it closes
  // Character data that would open a text and holds only blanks so far, kept in case the
  // parser hands on the rest of the same piece.
  std::string blanks;
  wxString version;
  wxString fileEncoding = "UTF-8";
  wxXmlDoctype doctype;
  EntityChainGuard entityGuard;
  Stop stop = Stop::None;
};

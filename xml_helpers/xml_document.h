#pragma once

#include <wx/string.h>
#include <wx/xml/xml.h>

/// A wxXmlDocument loaded from a file into the tree that wxXmlDocument::Load builds, with the
/// same lines logged when it fails, but safe at any depth of nesting that memory allows and in
/// time linear in the file's size. Unlike the library's, the tree and the line numbers depend
/// on the document alone, not on where its parts fall in the library's 1024-byte reads (see
/// XmlTreeBuilder), and a UTF-16 document that ends in half a character is refused whatever
/// its length. A document that declares more than 1000 entities referring to other entities
/// is refused with the library's error line, because the parser expands such a chain
/// recursively. The library frees a tree recursively, so the tree is freed without
/// recursion, and the document is not copyable, because the library copies a tree recursively.
class LoadedXmlDocument {
 public:
  /// Loads the file as wxXmlDocument::Load does; like the library's Unicode build, it reads
  /// the encoding from the file and not from `encoding`. A failed allocation throws
  /// std::bad_alloc, as in the library's loader, once what was built is freed.
  LoadedXmlDocument(const wxString& fileName, const wxString& encoding);
  ~LoadedXmlDocument();
  LoadedXmlDocument(const LoadedXmlDocument&) = delete;
  LoadedXmlDocument& operator=(const LoadedXmlDocument&) = delete;

  /// True when the document was read and has a root element.
  bool IsOk() const { return document.IsOk(); }
  /// The root element; none when the document could not be read.
  wxXmlNode* GetRoot() const { return document.GetRoot(); }

 private:
  void Load(const wxString& fileName);

  wxXmlDocument document;
};

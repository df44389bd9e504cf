#pragma once

#include <cstddef>

#include <wx/string.h>
#include <wx/xml/xml.h>

/// The deepest nesting at which a document that is not well-formed is still handed to the
/// library, which frees what it has built on the stack: well inside the stack of any thread.
constexpr size_t kDeepestBrokenDocument = 10000;

/// A wxXmlDocument loaded from a file, safe at any depth of nesting that memory allows. The
/// library frees a tree recursively, on the stack: a document that is not well-formed and
/// nests deeper than kDeepestBrokenDocument levels is therefore refused before the library
/// loads it, with the library's own error line, and the tree of a loaded document is freed
/// without recursion.
/// Not copyable, because the library copies a tree recursively too.
class LoadedXmlDocument {
 public:
  /// Loads the file as the wxXmlDocument constructor does with this encoding argument.
  LoadedXmlDocument(const wxString& fileName, const wxString& encoding);
  ~LoadedXmlDocument();
  LoadedXmlDocument(const LoadedXmlDocument&) = delete;
  LoadedXmlDocument& operator=(const LoadedXmlDocument&) = delete;

  /// True when the document was read and has a root element.
  bool IsOk() const { return document.IsOk(); }
  /// The root element; none when the document could not be read.
  wxXmlNode* GetRoot() const { return document.GetRoot(); }

 private:
  wxXmlDocument document;
};

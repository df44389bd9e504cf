#pragma once

#include <wx/string.h>

class wxXmlNode;

/// The first child of `node` whose name matches `name` (only A-Z folded), comments skipped
/// when `skipComments` is set; none when `node` is none or nothing matches.
wxXmlNode* FindChildElement(wxXmlNode* node, const wxString& name, bool skipComments);

/// Walks, in document order, the children of one element whose name matches a given name.
/// Call Next until it gives none; once it has, it never starts again.
class XmlChildIterator {
 public:
  XmlChildIterator(wxXmlNode* parentNode, const wxString& name, bool skipCommentNodes);
  ~XmlChildIterator();

  /// The next matching child after the last one returned, or none at the end.
  wxXmlNode* Next();

 private:
  wxXmlNode* parent;
  wxXmlNode* current;
  wxString childName;
  bool skipComments;
};

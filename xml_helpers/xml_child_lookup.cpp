/*
 * Finds children of a node by name with only A to Z folded: FindChildElement returns the first
 * match, while XmlChildIterator remembers its last match and resumes the sibling scan after it.
 */
#include "xml_child_lookup.h"

#include <wx/xml/xml.h>

#include "ascii_case.h"

namespace {

// The first node from `node` on (itself included) whose name matches, comments skipped.
wxXmlNode* FirstMatchFrom(wxXmlNode* node, const wxString& name, bool skipComments) {
  for (; node != nullptr; node = node->GetNext()) {
    if (skipComments && node->GetType() == wxXML_COMMENT_NODE) continue;
    if (EqualsIgnoringAsciiCase(node->GetName(), name)) return node;
  }
  return nullptr;
}

}  // namespace

wxXmlNode* FindChildElement(wxXmlNode* node, const wxString& name, bool skipComments) {
  if (node == nullptr) return nullptr;
  return FirstMatchFrom(node->GetChildren(), name, skipComments);
}

XmlChildIterator::XmlChildIterator(wxXmlNode* parentNode, const wxString& name,
                                   bool skipCommentNodes)
    : parent(parentNode), current(nullptr), childName(name), skipComments(skipCommentNodes) {}

XmlChildIterator::~XmlChildIterator() {
  parent = nullptr;
  current = nullptr;
  childName.clear();
}

wxXmlNode* XmlChildIterator::Next() {
  if (parent == nullptr) return nullptr;
  // The first call starts from the first child, and later ones from the sibling after the last
  // match.
  wxXmlNode* start = current != nullptr ? current->GetNext() : parent->GetChildren();
  current = FirstMatchFrom(start, childName, skipComments);
  // Clearing parent makes every later call return none at once, without scanning the children
  // again.
  if (current == nullptr) parent = nullptr;
  return current;
}

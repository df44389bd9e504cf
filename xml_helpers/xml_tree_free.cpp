#include "xml_tree_free.h"

// Every node's children are moved into the list of nodes still to free before the node itself
// goes, so no destructor finds a child.
void FreeXmlTree(wxXmlNode* top) {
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

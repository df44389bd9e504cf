#pragma once

#include <wx/xml/xml.h>

/// Deletes a detached node, its children and the nodes that follow it, without recursion:
/// the library's own destructor recurses once per level and overflows the stack on a deep tree.
void FreeXmlTree(wxXmlNode* top);

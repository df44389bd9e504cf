#pragma once

#include <string>

#include <wx/xml/xml.h>

/// The first difference between two root elements and all below them (what the programs read
/// of a document), walked without recursion: in a node's type, name, content, line number,
/// attributes (in order) or children; "" when there is none. Either root may be null.
std::string FirstDifference(const wxXmlNode* first, const wxXmlNode* second);

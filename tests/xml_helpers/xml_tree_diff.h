#pragma once

#include <string>

#include <wx/xml/xml.h>

/// The first difference between two documents, walked without recursion: in their version,
/// encoding or doctype, or in a node's type, name, content, line number, attributes (in
/// order) or children; "" when there is none.
std::string FirstDifference(const wxXmlDocument& ours, const wxXmlDocument& library);

#pragma once

#include <cstddef>

#include "vorlandt.h"

class wxXmlNode;

/// Appends one `token` element per entry of the table to the element, in the table's order,
/// each with its `name` attribute and the value as its only child: a CDATA section, or escaped
/// text for a value that holds a CR or "]]>"; the number of entries, 0 when there is no element.
size_t AppendTokenElements(const TokenMap& tokenTable, wxXmlNode* parentElement);

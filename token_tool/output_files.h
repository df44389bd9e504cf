#pragma once

#include <cstddef>

#include <wx/string.h>

#include "text_file.h"

class Vorlandt;

/// Reports a write that did not complete ("File %s cannot be written", "File %s could not be
/// closed"), the system's error text after ": " when there is one; true when it completed.
bool ReportWrite(const Vorlandt& processor, FileWriteResult written, int systemError,
                 const wxString& fileName);

/// Writes the rewritten text to `outputFileName` (PutFileContent: a new output shows only
/// once complete, an existing one is replaced whole, an output that is the input included),
/// making its missing directory first. False after the messages that say why.
bool WriteOutputFile(const Vorlandt& processor, const wxString& outputFileName, const char* bytes,
                     size_t size);

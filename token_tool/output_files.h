#pragma once

#include <cstddef>

#include <wx/string.h>

#include "text_file.h"

class Vorlandt;

/// Reports a write that did not complete ("File %s cannot be written", "File %s could not be
/// closed"), the system's error text after ": " when there is one; true when it completed.
bool ReportWrite(const Vorlandt& processor, FileWriteResult written, int systemError,
                 const wxString& fileName);

/// Writes the rewritten text of `inputFileName` to `outputFileName` through one open that
/// creates or empties the output, making its missing directory first; an output that is the
/// input itself is replaced whole (ReplaceFileContent). False after the messages that say why.
bool WriteOutputFile(const Vorlandt& processor, const wxString& inputFileName,
                     const wxString& outputFileName, const char* bytes, size_t size);

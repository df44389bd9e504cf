#pragma once

#include <wx/string.h>

#include "whole_file.h"
#include "write_result.h"

class Vorlandt;

/// Reports a write that did not complete ("File %s cannot be written", "File %s could not be
/// closed", "File %s was replaced while it was being rewritten"), the system's error text
/// after ": " when there is one; true when it completed.
bool ReportWrite(const Vorlandt& processor, const WriteResult& written, const wxString& fileName);

/// Puts the content at `outputFileName` (PutWholeFile) through `target`, opening its directory
/// first unless the target holds it already, and making that directory when it is missing.
/// False after the messages that say why.
bool WriteOutputFile(const Vorlandt& processor, const wxString& outputFileName, FileTarget& target,
                     const FileContent& content);

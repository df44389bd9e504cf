#include <wx/buffer.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/longlong.h>

#include "text_decoding.h"
#include "text_file.h"
#include "vorlandt.h"

namespace {

const char kFileNameToken[] = "FILE_NAME";

wxLongLong ReadClock() {
  return wxDateTime::UNow().GetValue();
}

double SecondsSince(const wxLongLong& start) {
  return (ReadClock() - start).ToDouble() / 1000.0;
}

// Reads and decodes the file, names it in FILE_NAME, resolves its conditional blocks and
// replaces its tokens; false after the message that says why. `closed` is false when the
// file was read but did not close.
bool MakeRewrittenText(Vorlandt& processor, const wxString& fileName, wxString& result,
                       bool& closed) {
  wxString text;
  const TextReadResult read = ReadTextFile(fileName, text);
  if (read == TextReadResult::kNotOpened) {
    processor.LogMessage(50, "File %s does not exist", fileName);
    return false;
  }
  if (read == TextReadResult::kNotDecoded) {
    processor.LogMessage(50, "Could not read the text of file %s", fileName);
    return false;
  }
  processor.SetBuiltinToken(kFileNameToken, wxFileName(fileName).GetFullName());
  if (!processor.PreparseConditionalTokens(text)) {
    processor.LogMessage(50, "Preparsing conditional tokens of file %s failed", fileName);
    return false;
  }
  result = processor.ReplaceTokens(text, 0);
  closed = read != TextReadResult::kReadButNotClosed;
  return true;
}

// Reports a write that did not complete; true when it did.
bool ReportWrite(const Vorlandt& processor, FileWriteResult written, const wxString& fileName) {
  if (written == FileWriteResult::kWritten) return true;
  if (written == FileWriteResult::kNotClosed) {
    processor.LogMessage(50, "File %s could not be closed", fileName);
  } else {
    processor.LogMessage(50, "File %s cannot be written", fileName);
  }
  return false;
}

}  // namespace

bool Vorlandt::ReplaceInFile(const wxString& fileName, double* seconds) {
  const wxLongLong start = seconds != nullptr ? ReadClock() : wxLongLong(0);
  wxString result;
  bool closed = true;
  if (!MakeRewrittenText(*this, fileName, result, closed)) return false;
  if (!closed) {
    LogMessage(50, "File %s could not be closed", fileName);
    return false;
  }
  wxCharBuffer bytes;
  const FileWriteResult written = EncodeTextAsUtf8(result, bytes)
                                      ? ReplaceFileContent(fileName, bytes.data(), bytes.length())
                                      : FileWriteResult::kNotWritten;
  if (!ReportWrite(*this, written, fileName)) return false;
  if (seconds != nullptr) *seconds = SecondsSince(start);
  return true;
}

bool Vorlandt::ReplaceFromToFile(const wxString& inputFileName, const wxString& outputFileName,
                                 double* seconds) {
  const wxLongLong start = seconds != nullptr ? ReadClock() : wxLongLong(0);
  wxString result;
  bool closed = true;
  if (!MakeRewrittenText(*this, inputFileName, result, closed)) return false;
  wxCharBuffer bytes;
  if (!EncodeTextAsUtf8(result, bytes)) {
    return ReportWrite(*this, FileWriteResult::kNotWritten, outputFileName);
  }

  FileWriteResult written;
  if (IsSameFile(inputFileName, outputFileName)) {
    // The output is the input (by name, through a link or under another spelling): emptying
    // it before its new text is in place could lose it, so it is replaced as a whole.
    written = ReplaceFileContent(outputFileName, bytes.data(), bytes.length());
    if (written == FileWriteResult::kNotOpened) {
      LogMessage(50, "Could not create output file %s for output file", outputFileName);
      return false;
    }
  } else {
    if (!PrepareOutputFile(outputFileName)) return false;
    written = WriteFileContent(outputFileName, bytes.data(), bytes.length());
    if (written == FileWriteResult::kNotOpened) {
      LogMessage(50, "File %s cannot be created", outputFileName);
      return false;
    }
  }
  if (!ReportWrite(*this, written, outputFileName)) return false;
  if (seconds != nullptr) *seconds = SecondsSince(start);
  return true;
}

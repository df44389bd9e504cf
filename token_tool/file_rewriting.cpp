#include <wx/buffer.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/longlong.h>

#include "output_files.h"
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
  int systemError = 0;
  const FileWriteResult written =
      EncodeTextAsUtf8(result, bytes)
          ? ReplaceFileContent(fileName, bytes.data(), bytes.length(), &systemError)
          : FileWriteResult::kNotWritten;
  if (!ReportWrite(*this, written, systemError, fileName)) return false;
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
    return ReportWrite(*this, FileWriteResult::kNotWritten, 0, outputFileName);
  }
  if (!WriteOutputFile(*this, inputFileName, outputFileName, bytes.data(), bytes.length())) {
    return false;
  }
  if (seconds != nullptr) *seconds = SecondsSince(start);
  return true;
}

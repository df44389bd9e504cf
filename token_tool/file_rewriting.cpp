#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <new>
#include <string>

#include <wx/datetime.h>
#include <wx/longlong.h>

#include "byte_replacement.h"
#include "conditional_blocks.h"
#include "output_files.h"
#include "path_parts.h"
#include "platform_files.h"
#include "text_file.h"
#include "utf8_validation.h"
#include "vorlandt.h"
#include "whole_file.h"

namespace {

// A wide name made once: the table is keyed by wide names, and this one is set for every file.
const wxString& FileNameToken() {
  static const wxString name("FILE_NAME");
  return name;
}

wxLongLong ReadClock() {
  return wxDateTime::UNow().GetValue();
}

double SecondsSince(const wxLongLong& start) {
  return (ReadClock() - start).ToDouble() / 1000.0;
}

enum class BlockResult { kResolved, kMalformed, kNoMemory };

// The standard containers report a failed allocation only by throwing; it ends here as a
// result, so that a file too large for the memory is reported instead of ending the run.
BlockResult ResolveBlocks(std::string& text, const TokenMap& tokens) {
  try {
    return ProcessConditionalBlocks(text, tokens) ? BlockResult::kResolved
                                                  : BlockResult::kMalformed;
  } catch (const std::bad_alloc&) {
    return BlockResult::kNoMemory;
  }
}

}  // namespace

/// The new text of a rewrite: the text as read (by the caller, `read` saying how that went)
/// with its blocks resolved, and beside it the text with its tokens replaced (no bytes when
/// that changed nothing).
struct RewrittenText {
  std::string text;
  TextReadResult read = TextReadResult::kNotOpened;
  ReplacedText replaced;

  const char* Data() const { return replaced.bytes ? replaced.bytes.get() : text.data(); }
  size_t Size() const { return replaced.bytes ? replaced.size : text.size(); }
  // The text read is valid UTF-8, so only a value without a UTF-8 form can spoil the result.
  bool Encodable() const { return replaced.encodable || IsValidUtf8(Data(), Size()); }
};

bool Vorlandt::MakeRewrittenText(const wxString& fileName, RewrittenText& rewritten) {
  const TextReadResult read = rewritten.read;
  if (read == TextReadResult::kNotOpened) {
    LogMessage(50, "File %s does not exist", fileName);
    return false;
  }
  if (read == TextReadResult::kNotDecoded) {
    LogMessage(50, "Could not read the text of file %s", fileName);
    return false;
  }
  SetBuiltinToken(FileNameToken(), FileNamePart(fileName));
  const std::uint64_t bound = ReplacementBound(rewritten.text.size());
  const BlockResult blocks = ResolveBlocks(rewritten.text, userTokens);
  if (blocks == BlockResult::kMalformed) {
    LogMessage(50, "Preparsing conditional tokens of file %s failed", fileName);
    return false;
  }
  const ReplacementResult replaced =
      blocks == BlockResult::kNoMemory
          ? ReplacementResult::kNoMemory
          : ReplaceTokenBytes(rewritten.text, 0, bound, rewritten.replaced);
  if (replaced == ReplacementResult::kTooLarge) {
    LogMessage(50, "The text of file %s grows beyond %llu bytes while its tokens are replaced",
               fileName, static_cast<unsigned long long>(bound));
    return false;
  }
  if (replaced == ReplacementResult::kNoMemory) {
    LogMessage(50, "Not enough memory to rewrite file %s", fileName);
    return false;
  }
  // The new text stands on its own: the old one goes before anything is written.
  if (rewritten.replaced.bytes) std::string().swap(rewritten.text);
  return true;
}

namespace {

TextReadResult NotOpened(const wxString& fileName, const WriteResult& opened) {
  LogOpenFailure(fileName, opened.error);
  return TextReadResult::kNotOpened;
}

TextReadResult ReadText(const OpenedFile& file, std::string& text) {
  return ReadOpenedText(file.descriptor, file.status, text) ? TextReadResult::kRead
                                                            : TextReadResult::kNotDecoded;
}

// Opens the file that is read and then rewritten once, in the target's open directory, before
// it is read: the text read, the file checked and the file written are one, whatever becomes
// of its name meanwhile.
TextReadResult ReadForRewrite(const wxString& fileName, FileTarget& target, std::string& text) {
  const WriteResult opened = target.OpenFile(FileAccess::kReadWrite);
  return opened.Written() ? ReadText(target.file, text) : NotOpened(fileName, opened);
}

// True when the input's path names an entry of the output's directory: the same last
// component, in that very directory.
bool NamesEntryOf(const std::string& inputName, const FileTarget& output) {
  if (FileNamePart(inputName) != output.name) return false;
  struct stat inputDirectory, outputDirectory;
  return stat(DirectoryOf(inputName).c_str(), &inputDirectory) == 0 &&
         fstat(output.directory, &outputDirectory) == 0 &&
         SameIdentity(inputDirectory, outputDirectory);
}

// Reads the input of a rewrite into an output. An output that names the input's own entry,
// however it is spelled, is that file, read and rewritten as an edit's is; so is an output
// that leads to the input file otherwise (a link, another hard link), read through the
// descriptor that will write it. The input stays open in `input` until the output is written.
TextReadResult ReadInput(const wxString& inputFileName, const std::string& inputName,
                         const std::string& outputName, FileTarget& input, FileTarget& output,
                         std::string& text) {
  const bool outputDirectory = output.OpenDirectory(outputName, true).Written();
  if (outputDirectory && NamesEntryOf(inputName, output)) {
    return ReadForRewrite(inputFileName, output, text);
  }
  OpenedFile& file = input.file;
  file.descriptor = open(inputName.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (file.descriptor < 0) return NotOpened(inputFileName, Failure(WriteStatus::kNotOpened));
  // A directory opens for reading here, but it holds no text.
  if (fstat(file.descriptor, &file.status) != 0 || S_ISDIR(file.status.st_mode)) {
    return TextReadResult::kNotOpened;
  }
  // An existing output is opened (and locked) now: it may be the input under another name.
  if (outputDirectory && output.OpenFile(FileAccess::kReadWrite).Written()) {
    if (SameIdentity(output.file.status, file.status)) return ReadText(output.file, text);
    // A FIFO or a device is opened again when it is written, as a write to it always was.
    if (!S_ISREG(output.file.status.st_mode)) output.CloseFile();
  }
  return ReadText(file, text);
}

}  // namespace

bool Vorlandt::ReplaceInFile(const wxString& fileName, double* seconds) {
  const wxLongLong start = seconds != nullptr ? ReadClock() : wxLongLong(0);
  FileTarget target;
  RewrittenText rewritten;
  const WriteResult opened = target.OpenDirectory(FileSystemName(fileName), false);
  rewritten.read = opened.Written() ? ReadForRewrite(fileName, target, rewritten.text)
                                    : NotOpened(fileName, opened);
  if (!MakeRewrittenText(fileName, rewritten)) return false;
  const WriteResult written = rewritten.Encodable()
                                  ? PutWholeFile(target, {rewritten.Data(), rewritten.Size()})
                                  : WriteResult{WriteStatus::kNotWritten, 0};
  if (!ReportWrite(*this, written, fileName)) return false;
  if (seconds != nullptr) *seconds = SecondsSince(start);
  return true;
}

bool Vorlandt::ReplaceFromToFile(const wxString& inputFileName, const wxString& outputFileName,
                                 double* seconds) {
  const wxLongLong start = seconds != nullptr ? ReadClock() : wxLongLong(0);
  FileTarget input, output;
  RewrittenText rewritten;
  rewritten.read = ReadInput(inputFileName, FileSystemName(inputFileName),
                             FileSystemName(outputFileName), input, output, rewritten.text);
  if (!MakeRewrittenText(inputFileName, rewritten)) return false;
  if (!rewritten.Encodable()) {
    return ReportWrite(*this, {WriteStatus::kNotWritten, 0}, outputFileName);
  }
  if (!WriteOutputFile(*this, outputFileName, output, {rewritten.Data(), rewritten.Size()})) {
    return false;
  }
  if (seconds != nullptr) *seconds = SecondsSince(start);
  return true;
}

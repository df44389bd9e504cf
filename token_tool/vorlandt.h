#pragma once

#include <cstdint>
#include <string_view>

#include <wx/arrstr.h>
#include <wx/hashmap.h>
#include <wx/string.h>

#include "byte_replacement.h"
#include "token_values.h"

class wxXmlNode;
struct OutputDirectoryMemo;
struct RewrittenText;

/// Token name to value, names compared exactly (case-sensitive); subscript inserts or replaces.
WX_DECLARE_STRING_HASH_MAP(wxString, TokenMap);

/// Receives every message of a Vorlandt object: the level (below 100 an error, 100 to 200
/// information, above 200 verbose) and the narrow text (system code page; may be null).
typedef void (*MessageCallback)(int level, const char* text);

/// The token processor: token tables, recursion limit, the directories of a configuration
/// run and the message callback, with the operations that load tokens and rewrite files.
class Vorlandt {
 public:
  Vorlandt();
  /// Drops the callback, then resets the object.
  virtual ~Vorlandt();

  /// Sets (inserts or replaces) one entry of the token table.
  virtual void SetToken(const wxString& name, const wxString& value);
  /// Empties the token table.
  virtual void ClearTokens();
  /// Number of entries in the token table.
  virtual unsigned GetTokenCount();
  /// Sets (inserts or replaces) one entry of the built-in token table.
  virtual void SetBuiltinToken(const wxString& name, const wxString& value);
  /// Empties the built-in token table.
  virtual void ClearBuiltinTokens();
  /// Number of entries in the built-in token table.
  virtual unsigned GetBuiltinTokenCount();
  /// Clamps the depth limit to 256, reports a change at level 200 and stores it.
  virtual void SetRecursion(std::uint32_t depth);
  /// The depth limit of token replacement.
  virtual unsigned GetRecursion();
  /// Carries out a configuration file; true when the document and every section succeeded.
  virtual bool ParseTokenConfiguration(const wxString& configurationFile,
                                       const wxString& sourceDirectory,
                                       const wxString& destinationDirectory);
  /// Loads a token file into the token table (emptied first when `clear`); the number of
  /// named entries read, 0 for a well-formed file without any, -1 when the file failed to load.
  virtual int LoadTokensFromFile(const wxString& fileName, bool clear);
  /// Writes the built-in and/or the token table as a token file; the result of the save. False,
  /// with nothing written, when the file could not give every entry back exactly: a name or
  /// value holds a character XML 1.0 cannot hold, or a value that holds a CR or "]]>" starts
  /// with white space (blank, tab, LF or CR).
  virtual bool SaveTokensToFile(const wxString& fileName, bool withBuiltins, bool withTokens);
  /// Rewrites one file in place; `seconds` (may be null) receives the time taken on success.
  virtual bool ReplaceInFile(const wxString& fileName, double* seconds);
  /// Loads the token file (emptying the table), then rewrites `fileName` in place.
  virtual bool ReplaceInFileWithTokenFile(const wxString& tokenFileName, const wxString& fileName);
  /// Rewrites one file into another; `seconds` (may be null) receives the time on success.
  virtual bool ReplaceFromToFile(const wxString& inputFileName, const wxString& outputFileName,
                                 double* seconds);
  /// Loads the token file (emptying the table), then rewrites the input into the output.
  virtual bool ReplaceFromToFileWithTokenFile(const wxString& tokenFileName,
                                              const wxString& inputFileName,
                                              const wxString& outputFileName);
  /// Installs the message callback; none silences the object.
  virtual void SetCallback(MessageCallback messageCallback);

  /// Formats a message (wxString::Format rules), prefixes "Vorlandt: " and hands it, as
  /// narrow text in the system's code page ('?' for a character it lacks), to the callback;
  /// dropped, unformatted, when none is installed or the callback would show nothing of it.
  /// The format stays as given (a literal is not converted) until it is used.
  template <typename... Args>
  void LogMessage(int level, const wxFormatString& format, const Args&... args) const {
    if (!MessageShown(level)) return;
    DeliverMessage(level, wxString::Format(format, args...));
  }
  /// False when LogMessage would drop a message of the level; lets a caller skip working out
  /// what only the message needs.
  bool MessageShown(int level) const;

  /// The text with its token references replaced, values expanded up to `recursion` deep.
  wxString ReplaceTokens(const wxString& text, unsigned depth) const;
  /// Looks a name up in the built-in table, then the token table; copies the value on success.
  bool FindToken(const wxString& name, wxString& value) const;
  /// ReplaceTokens for a UTF-8 text, with the result refused beyond `bound` bytes; see
  /// ReplaceTokenBytes. The result has no bytes when the text comes back unchanged.
  ReplacementResult ReplaceTokenBytes(std::string_view text, unsigned depth, std::uint64_t bound,
                                      ReplacedText& result) const;

  /// Loads the `token` children of a `tokens` element into the token table; the number found.
  int LoadTokensFromNode(wxXmlNode* tokensElement);

  /// Creates the output's missing directory, then creates or empties the output file.
  bool PrepareOutputFile(const wxString& outputFileName);
  /// Copies a file unchanged to its destination, creating the destination's directory.
  bool CopySourceFile(const wxString& sourceFileName, const wxString& destinationFileName);

  /// Expands a pattern ('*' in its last component) into existing files; true when any matched.
  bool FindFiles(const wxString& pattern, wxArrayString& files, const wxString& basePath) const;

  /// Works out the output path of one matched file of a `file` entry; false after a message.
  bool ResolveDestinationFileName(const wxString& destinationPath, const wxString& destination,
                                  const wxString& relativeSourceName,
                                  wxString& outputFileName) const;
  /// The same for one of many files: `memo` keeps the output directory worked out last.
  bool ResolveDestinationFileName(const wxString& destinationPath, const wxString& destination,
                                  const wxString& relativeSourceName, OutputDirectoryMemo& memo,
                                  wxString& outputFileName) const;

  /// Carries out one `files` element; false only when an entry has no `source`.
  bool ParseFiles(wxXmlNode* filesElement);
  /// Carries out one `parse` section of a configuration file.
  bool ParseSection(wxXmlNode* sectionElement);

 private:
  void Reset();
  void DeliverMessage(int level, const wxString& message) const;
  /// Empties the token table together with its UTF-8 image.
  void ClearUserTokens();
  /// Reads the file, names it in FILE_NAME, resolves its blocks and replaces its tokens;
  /// false after the message that says why.
  bool MakeRewrittenText(const wxString& fileName, RewrittenText& rewritten);
  /// Loads the configuration document and runs its sections, once the directories are set.
  bool RunConfigurationDocument(const wxString& configurationFile,
                                const wxString& configurationPath);

  TokenMap userTokens;
  TokenMap builtinTokens;
  // The two tables as UTF-8, for rewrites; every change of a table changes its image too.
  TokenValues userValues;
  TokenValues builtinValues;
  std::uint32_t recursion;
  wxString configDir;
  wxString sourceDir;
  wxString destinationDir;
  MessageCallback callback;
};

/*
 * Carries out one `files` element of the configuration: ParseFiles token-replaces the group's base
 * paths and hands each `file` child to one FileGroupRun in turn. RunEntry reads an entry's flags,
 * condition and source pattern, finds the matching files and sends each to ProcessFile. That file
 * is then rewritten in place, copied, or token-replaced into a destination. The run keeps the
 * found-file list and the output-directory memo from entry to entry. The group stops at the first
 * entry that has no `source`, but a failure on a single file is only logged.
 */
#include <wx/arrstr.h>
#include <wx/xml/xml.h>

#include "destination_names.h"
#include "source_patterns.h"
#include "string_to_bool.h"
#include "vorlandt.h"
#include "xml_child_lookup.h"

namespace {

// A missing attribute and a text that is no boolean both give the default, silently.
bool ReadBooleanAttribute(const wxXmlNode* element, const wxString& name, bool defaultValue) {
  wxString text;
  if (!element->GetAttribute(name, &text)) return defaultValue;
  bool value = defaultValue;
  StringToBool(text, &value, defaultValue);
  return value;
}

// Condition texts are never token-replaced; anything that is no boolean lets the entry run.
bool ReadCondition(wxXmlNode* entryElement) {
  wxXmlNode* condition = FindChildElement(entryElement, "condition", true);
  if (condition == nullptr) return true;
  bool value = true;
  StringToBool(condition->GetNodeContent(), &value, true);
  return value;
}

// A missing child and an empty one both give an empty text.
wxString ContentOfChild(wxXmlNode* element, const wxString& name) {
  wxXmlNode* child = FindChildElement(element, name, true);
  return child == nullptr ? wxString() : child->GetNodeContent();
}

// Every occurrence is removed, not only a leading one: "/src/a/b.txt" without "/src" gives
// "/a/b.txt". An empty `removed` leaves the path unchanged.
wxString WithoutText(const wxString& path, const wxString& removed) {
  wxString shown = path;
  if (!removed.empty()) shown.Replace(removed, wxString());
  return shown;
}

// `replace` takes precedence over `copyOnly`, and `destination` is read only for entries that
// reach the file search.
struct FileEntry {
  bool copyOnly = false;
  bool replace = false;
  wxString sourcePattern;
  wxString destination;
};

// One `files` element being carried out: its replaced base paths and the run's directories,
// whose text is taken off the names that the progress lines show (worked out only for a line
// that is shown).
class FileGroupRun {
 public:
  FileGroupRun(Vorlandt& owner, const wxString& sourceBasePath, const wxString& destinationBasePath,
               const wxString& sourceDirectory, const wxString& destinationDirectory)
      : vorlandt(owner),
        sourceBase(sourceBasePath),
        destinationBase(destinationBasePath),
        sourceDir(sourceDirectory),
        destinationDir(destinationDirectory) {}

  /// False only when the entry has no `source`.
  bool RunEntry(wxXmlNode* entryElement);

 private:
  void ProcessFile(const FileEntry& entry, const wxString& file, double& seconds);
  void RewriteInPlace(const wxString& file, double& seconds);
  void WriteToDestination(const FileEntry& entry, const wxString& file, double& seconds);

  Vorlandt& vorlandt;
  wxString sourceBase;
  wxString destinationBase;
  wxString sourceDir;
  wxString destinationDir;
  // Reused from entry to entry, so the list is not rebuilt for each entry, and the memo carries
  // one entry's output directory over to the next.
  wxArrayString files;
  OutputDirectoryMemo outputDirectory;
};

bool FileGroupRun::RunEntry(wxXmlNode* entryElement) {
  FileEntry entry;
  entry.copyOnly = ReadBooleanAttribute(entryElement, "copyOnly", false);
  entry.replace = ReadBooleanAttribute(entryElement, "replace", false);
  const bool condition = ReadCondition(entryElement);

  // Checked before the condition: an entry without a source is malformed either way.
  wxXmlNode* source = FindChildElement(entryElement, "source", true);
  if (source == nullptr) {
    vorlandt.LogMessage(50, "Configuration has no <source> tag in a <files><file> section.");
    return false;
  }
  entry.sourcePattern = source->GetNodeContent();
  // Replacement happens only when the source element says parse="true"; otherwise the pattern is
  // used as written.
  if (ReadBooleanAttribute(source, "parse", false))
    entry.sourcePattern = vorlandt.ReplaceTokens(entry.sourcePattern, 0);

  if (!condition) {
    vorlandt.LogMessage(300, "skipped file %s. (condition evaluated to false)",
                        entry.sourcePattern);
    return true;
  }
  // Finding no files is logged without failing the entry, so the rest of the group still runs.
  if (!vorlandt.FindFiles(entry.sourcePattern, files, sourceBase)) {
    vorlandt.LogMessage(50, "Source file(s) could not be found (%s/)%s.", sourceBase,
                        entry.sourcePattern);
    return true;
  }
  // Replaced once per entry and shared by all of its files; an absent `destination` gives an empty
  // text.
  entry.destination = vorlandt.ReplaceTokens(ContentOfChild(entryElement, "destination"), 0);

  // The replace calls report their timing through this variable's address, and the progress line
  // of the file just handled shows it.
  double seconds = 0;
  for (const wxString& file : files) ProcessFile(entry, file, seconds);
  return true;
}

void FileGroupRun::ProcessFile(const FileEntry& entry, const wxString& file, double& seconds) {
  // In-place rewriting ignores both the destination and `copyOnly`.
  if (entry.replace)
    RewriteInPlace(file, seconds);
  else
    WriteToDestination(entry, file, seconds);
}

void FileGroupRun::RewriteInPlace(const wxString& file, double& seconds) {
  if (!vorlandt.ReplaceInFile(file, &seconds)) {
    vorlandt.LogMessage(50, "ReplaceInFile with %s failed with errors.", file);
    return;
  }
  if (vorlandt.MessageShown(300)) {
    vorlandt.LogMessage(300, "(%.3fs)parsed (replaced) file %s.", seconds,
                        WithoutText(file, sourceDir));
  }
}

void FileGroupRun::WriteToDestination(const FileEntry& entry, const wxString& file,
                                      double& seconds) {
  // The file's name relative to its pattern is token-replaced for each file, so tokens in
  // directory names also reach the output path.
  const wxString relativeName =
      vorlandt.ReplaceTokens(MakeRelativeSourceName(entry.sourcePattern, file), 0);
  wxString output;
  // The shared memo spares a second normalisation when consecutive files land in the same
  // directory.
  if (!vorlandt.ResolveDestinationFileName(destinationBase, entry.destination, relativeName,
                                           outputDirectory, output)) {
    vorlandt.LogMessage(50, "Skipped file %s, destinationPath could not be resolved.", file);
    return;
  }
  // A copy bypasses token replacement entirely.
  if (entry.copyOnly) {
    if (!vorlandt.CopySourceFile(file, output)) {
      vorlandt.LogMessage(50, "Copy failed, file from %s to %s.", file, output);
    } else if (vorlandt.MessageShown(300)) {
      vorlandt.LogMessage(300, "Copied %s --> %s", WithoutText(file, sourceDir),
                          WithoutText(output, destinationDir));
    }
    return;
  }
  if (!vorlandt.ReplaceFromToFile(file, output, &seconds)) {
    vorlandt.LogMessage(50, "ReplaceFromToFile with %s,%s failed with errors.", file, output);
  } else if (vorlandt.MessageShown(300)) {
    vorlandt.LogMessage(300, "(%.3fs) parsed %s --> %s", seconds, WithoutText(file, sourceDir),
                        WithoutText(output, destinationDir));
  }
}

}  // namespace

bool Vorlandt::ParseFiles(wxXmlNode* filesElement) {
  if (filesElement == nullptr) return false;
  // A missing attribute gives an empty base path.
  const wxString sourceBase = ReplaceTokens(filesElement->GetAttribute("sourcePath"), 0);
  const wxString destinationBase = ReplaceTokens(filesElement->GetAttribute("destinationPath"), 0);
  FileGroupRun group(*this, sourceBase, destinationBase, sourceDir, destinationDir);
  XmlChildIterator entries(filesElement, "file", true);
  for (wxXmlNode* entry = entries.Next(); entry != nullptr; entry = entries.Next()) {
    // Entries before the failing one have already written their files, and those outputs stay in
    // place.
    if (!group.RunEntry(entry)) return false;
  }
  return true;
}

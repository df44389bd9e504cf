#include "token_files.h"

#include <new>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "path_parts.h"
#include "whole_file.h"
#include "xml_child_lookup.h"
#include "xml_document.h"
#include "xml_white_space.h"

namespace {

// Two blanks per nesting level.
const int kIndentationStep = 2;

// An existing token file is replaced as a whole and a new one shows only once it is
// complete, so a failed save leaves what stood at the path before.
bool WriteTokenFile(const wxString& fileName, const char* bytes, size_t size) {
  return PutWholeFileAt(FileSystemName(fileName), {bytes, size}).Written();
}

// The characters XML 1.0 holds; no other can stand in a document, not even as a character
// reference.
bool IsXmlCharacter(wxUniChar character) {
  const wxUint32 c = character.GetValue();
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool HoldsOnlyXmlCharacters(const wxString& text) {
  for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
    if (!IsXmlCharacter(*it)) return false;
  }
  return true;
}

// The reader turns a CR inside a CDATA section into an LF, and a section cannot hold its own
// end marker; nor would it give more than the first of two adjacent sections as the value.
// Escaped text, a CR written as a character reference, reads back whole.
bool NeedsEscapedText(const wxString& value) {
  return value.find('\r') != wxString::npos || value.find("]]>") != wxString::npos;
}

// The reader starts a text node only with a piece of character data that is not white space
// alone, and drops such pieces before it: escaped text that starts with white space would
// lose it, and a CDATA section cannot give its CR back.
bool ReadsBackWhole(const wxString& name, const wxString& value) {
  if (!HoldsOnlyXmlCharacters(name) || !HoldsOnlyXmlCharacters(value)) return false;
  return !NeedsEscapedText(value) || !IsXmlWhiteSpace(value[0].GetValue());
}

bool TableReadsBackWhole(const TokenMap& tokenTable) {
  for (TokenMap::const_iterator entry = tokenTable.begin(); entry != tokenTable.end(); ++entry) {
    if (!ReadsBackWhole(entry->first, entry->second)) return false;
  }
  return true;
}

// Loads the token file's entries into the table: -1 after the message when its document
// cannot be read or is not a token file.
int LoadTokenDocument(Vorlandt& vorlandt, const wxString& fileName) {
  const LoadedXmlDocument document(fileName, "UTF-8");
  if (!document.IsOk()) {
    vorlandt.LogMessage(50, "LoadTokensFromFile : tokenfile (%s) is not ok.", fileName);
    return -1;
  }
  wxXmlNode* root = document.GetRoot();
  if (root->GetName() != "tokens") {
    vorlandt.LogMessage(
        50, "LoadTokensFromFile : tokenfile (%s) the root node is not <tokens> but <%s>.", fileName,
        root->GetName());
    return -1;
  }
  vorlandt.LogMessage(200, "Opened token file %s", fileName);
  return vorlandt.LoadTokensFromNode(root);
}

}  // namespace

size_t AppendTokenElements(const TokenMap& tokenTable, wxXmlNode* parentElement) {
  if (parentElement == nullptr) return 0;
  for (TokenMap::const_iterator entry = tokenTable.begin(); entry != tokenTable.end(); ++entry) {
    wxXmlNode* element = new wxXmlNode(wxXML_ELEMENT_NODE, "token");
    parentElement->AddChild(element);
    element->AddAttribute("name", entry->first);
    const wxXmlNodeType kind =
        NeedsEscapedText(entry->second) ? wxXML_TEXT_NODE : wxXML_CDATA_SECTION_NODE;
    new wxXmlNode(element, kind, wxEmptyString, entry->second);
  }
  return tokenTable.size();
}

int Vorlandt::LoadTokensFromFile(const wxString& fileName, bool clear) {
  if (clear) ClearUserTokens();
  if (!wxFileName::FileExists(fileName)) {
    LogMessage(50, "LoadTokensFromFile Could not find the token file : %s", fileName);
    return -1;
  }
  // The containers of the tree and of the table report a failed allocation only by throwing.
  // The tree is freed by the time it arrives here, which gives the message room; the entries
  // added before it stay, as those of any file that fails part of the way through.
  try {
    return LoadTokenDocument(*this, fileName);
  } catch (const std::bad_alloc&) {
    LogMessage(50, "LoadTokensFromFile : tokenfile (%s) is too large to hold in memory.", fileName);
    return -1;
  }
}

int Vorlandt::LoadTokensFromNode(wxXmlNode* tokensElement) {
  if (tokensElement == nullptr) return 0;
  if (tokensElement->GetName() != "tokens") {
    LogMessage(50, "The node is not <tokens> but <%s>.", tokensElement->GetName());
    return 0;
  }
  const size_t sizeBefore = userTokens.size();
  int found = 0;
  XmlChildIterator entries(tokensElement, "token", true);
  for (wxXmlNode* entry = entries.Next(); entry != nullptr; entry = entries.Next()) {
    wxString name;
    if (!entry->GetAttribute("name", &name)) {
      LogMessage(50, "Invalid token, no name attribute found skipping.");
      continue;
    }
    const wxString value = entry->GetNodeContent();
    userTokens[name] = value;
    userValues.Set(name, value);
    ++found;
  }
  const int added = int(userTokens.size() - sizeBefore);
  LogMessage(200, "%i tokens found, %i tokens have been added, %i tokens replaced", found, added,
             found - added);
  return found;
}

bool Vorlandt::SaveTokensToFile(const wxString& fileName, bool withBuiltins, bool withTokens) {
  // A file that would not give every entry back as it is in the table is not written at all.
  if ((withBuiltins && !TableReadsBackWhole(builtinTokens)) ||
      (withTokens && !TableReadsBackWhole(userTokens))) {
    return false;
  }
  wxXmlNode* root = new wxXmlNode(wxXML_ELEMENT_NODE, "tokens");
  if (withBuiltins) AppendTokenElements(builtinTokens, root);
  if (withTokens) AppendTokenElements(userTokens, root);
  wxXmlDocument document;
  document.SetFileEncoding("utf-8");
  document.SetRoot(root);
  wxMemoryOutputStream content;
  if (!document.Save(content, kIndentationStep)) return false;
  const wxStreamBuffer* buffer = content.GetOutputStreamBuffer();
  return WriteTokenFile(fileName, static_cast<const char*>(buffer->GetBufferStart()),
                        size_t(content.GetLength()));
}

bool Vorlandt::ReplaceInFileWithTokenFile(const wxString& tokenFileName, const wxString& fileName) {
  const int found = LoadTokensFromFile(tokenFileName, true);
  if (found < 0) return false;
  // A well-formed file without entries leaves nothing to replace.
  if (found == 0) return true;
  return ReplaceInFile(fileName, nullptr);
}

bool Vorlandt::ReplaceFromToFileWithTokenFile(const wxString& tokenFileName,
                                              const wxString& inputFileName,
                                              const wxString& outputFileName) {
  // The rewrite runs even when the token file failed to load, with the emptied table.
  LoadTokensFromFile(tokenFileName, true);
  return ReplaceFromToFile(inputFileName, outputFileName, nullptr);
}

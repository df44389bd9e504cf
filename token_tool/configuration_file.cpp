#include <cstdint>
#include <new>

#include <wx/filename.h>
#include <wx/xml/xml.h>

#include "vorlandt.h"
#include "xml_child_lookup.h"
#include "xml_document.h"

namespace {

const std::uint32_t kSectionRecursion = 10;
const int kNormalizeFlags = wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE;
const int kDirectoryFlags = wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR;

// Relative directories are taken against the process's current directory, not against the
// configuration file.
wxFileName NormalizedDirectory(const wxString& directory) {
  wxFileName name;
  name.AssignDir(directory, wxPATH_NATIVE);
  name.Normalize(kNormalizeFlags, wxString(), wxPATH_NATIVE);
  return name;
}

wxString DirectoryText(const wxFileName& name) {
  return name.GetPath(kDirectoryFlags, wxPATH_NATIVE);
}

bool ResolveSourceDirectory(const Vorlandt& vorlandt, const wxString& option,
                            const wxString& configDir, wxString& sourceDir) {
  if (option.empty()) {
    sourceDir = configDir;
    return true;
  }
  const wxFileName source = NormalizedDirectory(option);
  if (!source.DirExists()) {
    vorlandt.LogMessage(1, "Source directory is specified but does not exists : %s",
                        DirectoryText(source));
    return false;
  }
  sourceDir = DirectoryText(source);
  return true;
}

// A destination that defaults to the source directory is never created.
bool ResolveDestinationDirectory(const Vorlandt& vorlandt, const wxString& option,
                                 const wxString& sourceDir, wxString& destinationDir) {
  if (option.empty()) {
    destinationDir = sourceDir;
    return true;
  }
  wxFileName destination = NormalizedDirectory(option);
  if (!destination.DirExists() && !destination.Mkdir(0777, wxPATH_MKDIR_FULL)) {
    vorlandt.LogMessage(50, "Could not create directory %s for output file",
                        DirectoryText(destination));
    return false;
  }
  destinationDir = DirectoryText(destination);
  return true;
}

// The root element of a loaded configuration document, or none after a message.
wxXmlNode* ConfigurationRoot(const Vorlandt& vorlandt, const LoadedXmlDocument& document,
                             const wxString& configurationFile) {
  wxXmlNode* root = document.GetRoot();
  if (root == nullptr) {
    vorlandt.LogMessage(50, "ParseTokenConfiguration : Vorlandt configuration file (%s) is not ok.",
                        configurationFile);
    return nullptr;
  }
  if (root->GetName() != "vorlandt") {
    vorlandt.LogMessage(50,
                        "ParseTokenConfiguration : Vorlandt configuration file (%s) the root "
                        "node is not <vorlandt> but <%s>.",
                        configurationFile, root->GetName());
    return nullptr;
  }
  return root;
}

// Whole decimal numbers in the signed 32-bit range; a long is wider on this platform, so the
// range is checked here. Values of 0 and below turn replacement off.
bool ReadRecursionAttribute(const wxXmlNode* section, std::uint32_t& depth) {
  wxString text;
  if (!section->GetAttribute("recursion", &text)) return false;
  long value = 0;
  if (!text.ToLong(&value, 10)) return false;
  if (value < long(INT32_MIN) || value > long(INT32_MAX)) return false;
  depth = value <= 0 ? 0 : std::uint32_t(value);
  return true;
}

// Each entry is replaced when it is reached, so that it can use what the entries before it
// loaded. A failing entry never fails the section.
void LoadSectionTokenFiles(Vorlandt& vorlandt, wxXmlNode* sectionElement) {
  XmlChildIterator entries(FindChildElement(sectionElement, "tokenFiles", true), "tokenFile", true);
  wxArrayString files;
  for (wxXmlNode* entry = entries.Next(); entry != nullptr; entry = entries.Next()) {
    const wxString pattern = vorlandt.ReplaceTokens(entry->GetNodeContent(), 0);
    if (!vorlandt.FindFiles(pattern, files, wxString())) {
      vorlandt.LogMessage(50, "Could not find any token files in %s.", pattern);
      continue;
    }
    for (const wxString& file : files) vorlandt.LoadTokensFromFile(file, false);
  }
}

bool RunFileGroups(Vorlandt& vorlandt, wxXmlNode* sectionElement) {
  wxXmlNode* parseFiles = FindChildElement(sectionElement, "parseFiles", true);
  if (parseFiles == nullptr) {
    vorlandt.LogMessage(50, "Configuration has no <parseFiles> section.");
    return false;
  }
  XmlChildIterator groups(parseFiles, "files", true);
  for (wxXmlNode* group = groups.Next(); group != nullptr; group = groups.Next()) {
    if (!vorlandt.ParseFiles(group)) return false;
  }
  return true;
}

}  // namespace

bool Vorlandt::ParseTokenConfiguration(const wxString& configurationFile,
                                       const wxString& sourceDirectory,
                                       const wxString& destinationDirectory) {
  ClearUserTokens();
  configDir.clear();
  sourceDir.clear();
  destinationDir.clear();

  wxFileName configurationName(configurationFile, wxPATH_NATIVE);
  if (!configurationName.FileExists()) {
    LogMessage(1, "ParseTokenConfiguration : Vorlandt configuration file (%s) does not exist.",
               configurationFile);
    return false;
  }
  configurationName.Normalize(kNormalizeFlags, wxString(), wxPATH_NATIVE);
  configDir = DirectoryText(configurationName);
  if (!ResolveSourceDirectory(*this, sourceDirectory, configDir, sourceDir)) return false;
  if (!ResolveDestinationDirectory(*this, destinationDirectory, sourceDir, destinationDir))
    return false;

  // The containers of the document's tree and of the tables report a failed allocation only
  // by throwing. The tree is freed by the time it arrives here, which gives the message room.
  try {
    return RunConfigurationDocument(configurationFile,
                                    configurationName.GetFullPath(wxPATH_NATIVE));
  } catch (const std::bad_alloc&) {
    LogMessage(50,
               "ParseTokenConfiguration : Vorlandt configuration file (%s) is too large to hold "
               "in memory.",
               configurationFile);
    return false;
  }
}

bool Vorlandt::RunConfigurationDocument(const wxString& configurationFile,
                                        const wxString& configurationPath) {
  const LoadedXmlDocument document(configurationFile, "UTF-8");
  wxXmlNode* root = ConfigurationRoot(*this, document, configurationFile);
  if (root == nullptr) return false;

  LogMessage(300, "The configuration file path is : %s", configurationPath);
  LogMessage(300, "(%%VORLANDT_CONFIG_DIR%%) The config path is : %s.", configDir);
  LogMessage(300, "(%%VORLANDT_SOURCE_DIR%%) The source path is : %s.", sourceDir);
  LogMessage(300, "(%%VORLANDT_DESTINATION_DIR%%) The destination path is : %s.", destinationDir);
  SetBuiltinToken("VORLANDT_CONFIG_DIR", configDir);
  SetBuiltinToken("VORLANDT_SOURCE_DIR", sourceDir);
  SetBuiltinToken("VORLANDT_DESTINATION_DIR", destinationDir);

  XmlChildIterator sections(root, "parse", true);
  int number = 1;
  for (wxXmlNode* section = sections.Next(); section != nullptr;
       section = sections.Next(), ++number) {
    if (!ParseSection(section)) {
      LogMessage(50, "ParseTokenConfiguration : error in Vorlandt section %i", number);
      return false;
    }
  }
  return true;
}

bool Vorlandt::ParseSection(wxXmlNode* sectionElement) {
  if (sectionElement == nullptr) return false;
  if (sectionElement->GetName() != "parse") {
    LogMessage(50, "Expected node <parse> but instead received <%s>.", sectionElement->GetName());
    return false;
  }
  ClearUserTokens();
  // Set directly: going back to the default at every section is not worth a message.
  recursion = kSectionRecursion;
  std::uint32_t depth = 0;
  if (ReadRecursionAttribute(sectionElement, depth)) SetRecursion(depth);

  LoadSectionTokenFiles(*this, sectionElement);
  // After the token files, so that an inline entry wins over a token file's value.
  wxXmlNode* tokens = FindChildElement(sectionElement, "tokens", true);
  if (tokens != nullptr) LoadTokensFromNode(tokens);
  return RunFileGroups(*this, sectionElement);
}

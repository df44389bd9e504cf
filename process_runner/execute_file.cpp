#include "execute_file.h"

#include <new>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "memory_reserve.h"
#include "string_to_bool.h"
#include "xml_child_lookup.h"
#include "xml_document.h"

namespace {

const bool kSkipComments = true;

// The directory part of the path as the caller wrote it; a bare file name gives "".
wxString DefaultWorkingDirectory(const wxString& path) {
  return wxFileName(path, wxPATH_NATIVE).GetPath(wxPATH_GET_VOLUME);
}

// Reads one `environment` element into `setting`; logs and fails when `variable` or `value`
// is missing, in that order.
bool ReadEnvironmentSetting(const wxString& path, wxXmlNode* environment,
                            EnvironmentSetting& setting) {
  setting.override = true;
  wxString overrideText;
  if (environment->GetAttribute("override", &overrideText))
    StringToBool(overrideText, &setting.override, true);

  wxXmlNode* variable = FindChildElement(environment, "variable", kSkipComments);
  if (variable == nullptr) {
    wxLogError("ReadFromXml : file (%s) no <variable> node in environment.", path);
    return false;
  }
  setting.variable = variable->GetNodeContent();

  wxXmlNode* value = FindChildElement(environment, "value", kSkipComments);
  if (value == nullptr) {
    wxLogError("ReadFromXml : file (%s) no <value> node in environment.", path);
    return false;
  }
  setting.value = value->GetNodeContent();
  return true;
}

bool ReadExecuteBlock(const wxString& path, wxXmlNode* execute, ExecuteBlock& block) {
  wxXmlNode* workingDirectory = FindChildElement(execute, "workingDirectory", kSkipComments);
  block.workingDirectory = workingDirectory != nullptr ? workingDirectory->GetNodeContent()
                                                       : DefaultWorkingDirectory(path);

  if (wxXmlNode* environments = FindChildElement(execute, "environments", kSkipComments)) {
    XmlChildIterator it(environments, "environment", kSkipComments);
    for (wxXmlNode* environment = it.Next(); environment != nullptr; environment = it.Next()) {
      EnvironmentSetting setting;
      if (!ReadEnvironmentSetting(path, environment, setting)) return false;
      block.environments.push_back(setting);
    }
  }

  if (wxXmlNode* commands = FindChildElement(execute, "commands", kSkipComments)) {
    XmlChildIterator it(commands, "command", kSkipComments);
    for (wxXmlNode* command = it.Next(); command != nullptr; command = it.Next())
      block.commands.Add(command->GetNodeContent());
  }
  return true;
}

bool ReadExecuteFile(const wxString& path, std::vector<ExecuteBlock>& blocks) {
  if (!wxFileName::FileExists(path)) {
    wxLogError("ReadFromXml : file (%s) does not exist.", path);
    return false;
  }

  // The XML library logs why the document cannot be read (where it breaks, or why the file
  // does not open) before the reader's own line, which alone names the file.
  const LoadedXmlDocument document(path, "UTF-8");
  wxXmlNode* root = document.GetRoot();
  if (root == nullptr) {
    wxLogError("ReadFromXml : file (%s) is not ok.", path);
    return false;
  }
  if (root->GetName().Cmp("kestrune") != 0) {
    wxLogError("ReadFromXml : file (%s) the root node is not <kestrune> but <%s>.", path,
               root->GetName());
    return false;
  }

  blocks.clear();
  XmlChildIterator it(root, "execute", kSkipComments);
  for (wxXmlNode* execute = it.Next(); execute != nullptr; execute = it.Next()) {
    ExecuteBlock block;
    if (!ReadExecuteBlock(path, execute, block)) return false;
    blocks.push_back(block);
  }
  return true;
}

}  // namespace

bool ReadFromXml(const wxString& path, std::vector<ExecuteBlock>& blocks) {
  try {
    return ReadExecuteFile(path, blocks);
  } catch (const std::bad_alloc&) {
    // The loader has freed what it built of the document by now; the reserve and the blocks
    // give the run room to report.
    ReleaseMemoryReserve();
    std::vector<ExecuteBlock>().swap(blocks);
    wxLogError("ReadFromXml : file (%s) is too large to hold in memory.", path);
    return false;
  }
}

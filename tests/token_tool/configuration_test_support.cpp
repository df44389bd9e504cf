/*
 * Helpers shared by the configuration tests. Configure writes an empty configuration into the
 * given directory and runs it through ParseTokenConfiguration, so a Vorlandt object gets its
 * directories; messages go to the capture list and are then dropped. ReplaceAll and
 * CapturedMessagesBelow let expected messages and paths name the random temporary directory as
 * "T". ParseXml turns literal XML into a document whose root can be handed to ParseFiles.
 */
#include "configuration_test_support.h"

#include <wx/sstream.h>

#include <gtest/gtest.h>

#include "file_util.h"

namespace configuration_test {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // Each search resumes just past the inserted text, so a `to` that contains `from` is not scanned
  // again: ReplaceAll("ab", "a", "aa") finds index 0, resumes at 2 and gives "aab".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::vector<Message> CapturedMessagesBelow(const std::string& directory) {
  std::vector<Message> shown = CapturedMessages();
  for (Message& message : shown) message.text = ReplaceAll(message.text, directory, "T");
  return shown;
}

bool Configure(Vorlandt& vorlandt, const std::string& directory, const std::string& source,
               const std::string& destination) {
  const std::string configuration = directory + "/empty.xml";
  WriteFile(configuration, "<vorlandt/>\n");
  vorlandt.SetCallback(CaptureMessage);
  const bool configured =
      vorlandt.ParseTokenConfiguration(wxString::FromUTF8(configuration),
                                       wxString::FromUTF8(source), wxString::FromUTF8(destination));
  // Messages from the configuration run itself are dropped, so a test's expected list holds only
  // what its own calls log.
  ClearMessages();
  return configured;
}

std::unique_ptr<wxXmlDocument> ParseXml(const std::string& text) {
  auto document = std::make_unique<wxXmlDocument>();
  wxStringInputStream stream(wxString::FromUTF8(text));
  if (!document->Load(stream, "UTF-8")) ADD_FAILURE() << "not well-formed: " << text;
  return document;
}

}  // namespace configuration_test

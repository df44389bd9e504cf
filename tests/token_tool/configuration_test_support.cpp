#include "configuration_test_support.h"

#include <wx/sstream.h>

#include <gtest/gtest.h>

#include "file_util.h"

namespace configuration_test {

namespace {

std::vector<Message>& Messages() {
  static std::vector<Message> messages;
  return messages;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Message& message) {
  return out << "{" << message.level << ", \"" << message.text << "\"}";
}

const std::vector<Message>& CapturedMessages() {
  return Messages();
}

void ClearMessages() {
  Messages().clear();
}

void CaptureMessage(int level, const char* text) {
  Messages().push_back({level, text == nullptr ? std::string("(null)") : std::string(text)});
}

bool Configure(Vorlandt& vorlandt, const std::string& directory, const std::string& source,
               const std::string& destination) {
  const std::string configuration = directory + "/empty.xml";
  WriteFile(configuration, "<vorlandt/>\n");
  vorlandt.SetCallback(CaptureMessage);
  const bool configured =
      vorlandt.ParseTokenConfiguration(wxString::FromUTF8(configuration),
                                       wxString::FromUTF8(source), wxString::FromUTF8(destination));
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

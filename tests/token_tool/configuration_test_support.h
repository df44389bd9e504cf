#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <wx/xml/xml.h>

#include "vorlandt.h"

namespace configuration_test {

/// One message that a Vorlandt object handed to its callback.
struct Message {
  int level;
  std::string text;
  bool operator==(const Message& other) const { return level == other.level && text == other.text; }
};
std::ostream& operator<<(std::ostream& out, const Message& message);

/// The messages captured since the last ClearMessages, in the order they were sent.
const std::vector<Message>& CapturedMessages();
void ClearMessages();
/// A MessageCallback that appends to CapturedMessages.
void CaptureMessage(int level, const char* text);

/// Installs CaptureMessage and runs an empty configuration `directory`/empty.xml (written
/// here) with the given directory options, so that the object's three directories are set;
/// the captured messages are cleared afterwards. False when the run failed.
bool Configure(Vorlandt& vorlandt, const std::string& directory, const std::string& source = "",
               const std::string& destination = "");

/// The document parsed from the text; a test failure when it is not well-formed.
std::unique_ptr<wxXmlDocument> ParseXml(const std::string& text);

}  // namespace configuration_test

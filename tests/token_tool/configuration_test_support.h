#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/xml/xml.h>

#include "file_test_support.h"
#include "vorlandt.h"

namespace configuration_test {

using file_test::CapturedMessages;
using file_test::CaptureMessage;
using file_test::ClearMessages;
using file_test::Message;

/// The text with every occurrence of `from` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);

/// The captured messages with every occurrence of `directory` written "T".
std::vector<Message> CapturedMessagesBelow(const std::string& directory);

/// Installs CaptureMessage and runs an empty configuration `directory`/empty.xml (written
/// here) with the given directory options, so that the object's three directories are set;
/// the captured messages are cleared afterwards. False when the run failed.
bool Configure(Vorlandt& vorlandt, const std::string& directory, const std::string& source = "",
               const std::string& destination = "");

/// The document parsed from the text; a test failure when it is not well-formed.
std::unique_ptr<wxXmlDocument> ParseXml(const std::string& text);

}  // namespace configuration_test

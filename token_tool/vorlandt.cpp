/*
 * Keeps the user and built-in token tables each beside its UTF-8 image, so every setter and
 * clearer changes both. Also holds the recursion limit and the configuration directories, and
 * passes formatted messages to the installed callback. Reset, run by both the constructor and the
 * destructor, empties the tables and directories and restores the default depth of 10, but keeps
 * the callback.
 */
#include "vorlandt.h"

#include "message_channel.h"
#include "narrow_text.h"

namespace {

// The hash map's default size hint.
const size_t kTableSizeHint = 100;
const std::uint32_t kDefaultRecursion = 10;
const std::uint32_t kMaximumRecursion = 256;

}  // namespace

Vorlandt::Vorlandt()
    : userTokens(kTableSizeHint),
      builtinTokens(kTableSizeHint),
      recursion(kDefaultRecursion),
      callback(nullptr) {
  Reset();
}

Vorlandt::~Vorlandt() {
  callback = nullptr;
  Reset();
}

void Vorlandt::Reset() {
  ClearUserTokens();
  builtinTokens.clear();
  builtinValues.Clear();
  configDir.clear();
  sourceDir.clear();
  destinationDir.clear();
  recursion = kDefaultRecursion;
}

void Vorlandt::SetToken(const wxString& name, const wxString& value) {
  userTokens[name] = value;
  userValues.Set(name, value);
}

// Only the user table is emptied; built-in tokens stay.
void Vorlandt::ClearTokens() {
  ClearUserTokens();
}

void Vorlandt::ClearUserTokens() {
  userTokens.clear();
  userValues.Clear();
}

unsigned Vorlandt::GetTokenCount() {
  return unsigned(userTokens.size());
}

void Vorlandt::SetBuiltinToken(const wxString& name, const wxString& value) {
  builtinTokens[name] = value;
  builtinValues.Set(name, value);
}

void Vorlandt::ClearBuiltinTokens() {
  builtinTokens.clear();
  builtinValues.Clear();
}

unsigned Vorlandt::GetBuiltinTokenCount() {
  return unsigned(builtinTokens.size());
}

void Vorlandt::SetRecursion(std::uint32_t depth) {
  // A requested depth of 1000 is stored as 256, and a value equal to the current one logs nothing.
  const std::uint32_t clamped = depth > kMaximumRecursion ? kMaximumRecursion : depth;
  if (clamped == recursion) return;
  // Logged before the store so the message can show both the old and the new depth.
  LogMessage(200, "Changed recursion from set %u to %u.", unsigned(recursion), unsigned(clamped));
  recursion = clamped;
}

unsigned Vorlandt::GetRecursion() {
  return recursion;
}

void Vorlandt::SetCallback(MessageCallback messageCallback) {
  callback = messageCallback;
}

bool Vorlandt::MessageShown(int level) const {
  return callback != nullptr && ShowMessageShows(callback, level);
}

void Vorlandt::DeliverMessage(int level, const wxString& message) const {
  // A character outside the code page shows as '?' rather than blanking the whole line.
  const wxCharBuffer narrow = ToNarrowText(wxS("Vorlandt: ") + message);
  // LogMessage calls this only after MessageShown has found a callback installed.
  callback(level, narrow.data());
}

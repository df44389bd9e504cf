#include "xml_entity_guard.h"

namespace {

// The five entities every document has are expanded in place, without a level of their own.
bool IsPredefinedEntity(std::string_view name) {
  return name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
}

// True when expanding the text would expand another declared entity. Character references
// were replaced when the entity was declared, so a "&#" left in the text is one that the
// expansion replaces in place as well.
bool RefersToAnotherEntity(std::string_view text) {
  // A '%' counts too: it is refused inside the internal subset, but costs nothing to count.
  if (text.find('%') != std::string_view::npos) return true;
  for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    if (at + 1 < text.size() && text[at + 1] == '#') continue;
    const size_t end = text.find(';', at + 1);
    if (end == std::string_view::npos || !IsPredefinedEntity(text.substr(at + 1, end - at - 1))) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool EntityChainGuard::Admit(std::string_view replacementText) {
  if (!RefersToAnotherEntity(replacementText)) return true;
  return ++referring <= kMostReferringEntities;
}

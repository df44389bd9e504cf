#include "xml_entity_guard.h"

bool EntityChainGuard::Admit(std::string_view replacementText) {
  // A '%' counts too: it is refused inside the internal subset, but costs nothing to count.
  if (replacementText.find_first_of("&%") == std::string_view::npos) return true;
  return ++referring <= kMostReferringEntities;
}

#pragma once

#include <cstddef>
#include <string_view>

/// The parser expands an entity whose text refers to another entity recursively, on the stack
/// (some 300 bytes a level; references in attribute values are expanded), so a document may
/// declare at most kMostReferringEntities such entities.
class EntityChainGuard {
 public:
  static constexpr size_t kMostReferringEntities = 1000;

  /// Counts one declared entity with this replacement text; false once there are too many that
  /// refer to others.
  bool Admit(std::string_view replacementText);

 private:
  size_t referring = 0;
};

/*
 * Compares two wxXmlNode trees and reports the first mismatch found as two lines of text, or ""
 * when the trees agree. FirstDifference checks the roots, then walks pairs of sibling lists from
 * an explicit stack. SameNode decides equality from type, name, content, line number and the
 * attribute text built by Attributes. Difference and Describe format a mismatch, shown as
 * "nothing" on a missing side.
 */
#include "xml_tree_diff.h"

#include <utility>
#include <vector>

namespace {

std::string Utf8(const wxString& text) {
  return text.ToStdString(wxConvUTF8);
}

// Long contents shown by their length and ends.
std::string Describe(const wxXmlNode* node) {
  if (node == nullptr) return "nothing";
  const wxString content = node->GetContent();
  std::string shown = Utf8(content);
  // Content over 60 characters shows only its first and last 25. For example, 100 characters
  // appear as 25, "...", 25 and "(100 characters)".
  if (content.length() > 60)
    shown = Utf8(content.Left(25)) + "..." + Utf8(content.Right(25)) + "' (" +
            std::to_string(content.length()) + " characters)";
  return "node " + std::to_string(int(node->GetType())) + " '" + Utf8(node->GetName()) + "' line " +
         std::to_string(node->GetLineNumber()) + " content '" + shown + "'";
}

std::string Attributes(const wxXmlNode* node) {
  std::string text;
  for (const wxXmlAttribute* a = node->GetAttributes(); a != nullptr; a = a->GetNext())
    text += Utf8(a->GetName()) + "='" + Utf8(a->GetValue()) + "' ";
  return text;
}

bool SameNode(const wxXmlNode* a, const wxXmlNode* b) {
  // Attributes compare as one string in list order, so the same attributes in another order count
  // as a difference.
  return a->GetType() == b->GetType() && a->GetName() == b->GetName() &&
         a->GetContent() == b->GetContent() && a->GetLineNumber() == b->GetLineNumber() &&
         Attributes(a) == Attributes(b);
}

std::string Difference(const wxXmlNode* a, const wxXmlNode* b) {
  return "first: " + Describe(a) + " " + (a ? Attributes(a) : "") + "\nsecond: " + Describe(b) +
         " " + (b ? Attributes(b) : "");
}

}  // namespace

std::string FirstDifference(const wxXmlNode* first, const wxXmlNode* second) {
  if (first == nullptr && second == nullptr) return "";
  if (first == nullptr || second == nullptr || !SameNode(first, second))
    return Difference(first, second);
  // Pairs of sibling lists still to compare, walked in step.
  std::vector<std::pair<const wxXmlNode*, const wxXmlNode*>> pending = {
      {first->GetChildren(), second->GetChildren()}};
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    // Both lists advance together; if one ends first, the check below returns with a null side
    // before GetNext is reached.
    for (; a != nullptr || b != nullptr; a = a->GetNext(), b = b->GetNext()) {
      if (a == nullptr || b == nullptr || !SameNode(a, b)) return Difference(a, b);
      // Each pair's children are pushed as the siblings are checked, and the stack is popped from
      // the back. So the last sibling's children are compared first, and the difference reported
      // is not always the earliest one in document order.
      pending.emplace_back(a->GetChildren(), b->GetChildren());
    }
  }
  return "";
}

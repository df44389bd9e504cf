/*
 * Checks FindChildElement, which gives the first child of a node whose name matches, and
 * XmlChildIterator, whose Next gives each matching child in document order and then null. Names
 * match as a whole, with only ASCII letters folded. The last argument decides whether comment
 * nodes are passed over or treated as children like any other.
 */
#include "xml_child_lookup.h"

#include <gtest/gtest.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include <vector>

namespace {

// Parses a small document; the tests look up children of its root.
class XmlChildLookupTest : public ::testing::Test {
 protected:
  // The document member owns the tree, so the root and its children stay valid while the fixture
  // lives; a failed load is reported, but the test goes on with whatever GetRoot gives.
  wxXmlNode* Root(const char* xml) {
    wxStringInputStream stream(wxString::FromUTF8(xml));
    EXPECT_TRUE(document.Load(stream));
    return document.GetRoot();
  }

  // The contents of the children that a complete walk yields.
  std::vector<wxString> Walk(wxXmlNode* parent, const wxString& name) {
    std::vector<wxString> seen;
    // True passes comment nodes over.
    XmlChildIterator it(parent, name, true);
    for (wxXmlNode* node = it.Next(); node != nullptr; node = it.Next())
      seen.push_back(node->GetNodeContent());
    return seen;
  }

  wxXmlDocument document;
};

TEST_F(XmlChildLookupTest, NamesMatchWithOnlyAsciiLettersFolded) {
  // sourc is a prefix of Source. The cases show that a prefix or a trailing blank never matches,
  // and that a lowercase é does not find Ét, because only ASCII letters fold.
  wxXmlNode* root = Root(
      "<r><sourc>p</sourc><Source>s</Source><TOKENFILE>t</TOKENFILE><\xC3\x89t>e</\xC3\x89t></r>");
  struct Case {
    const char* sought;
    const char* found;  // content of the child found, null for none
  } cases[] = {
      {"source", "s"}, {"tokenFile", "t"}, {"\xC3\x89t", "e"},   {"\xC3\xA9t", nullptr},
      {"sourc", "p"},  {"sour", nullptr},  {"source ", nullptr}, {"", nullptr},
  };
  for (const Case& c : cases) {
    wxXmlNode* node = FindChildElement(root, wxString::FromUTF8(c.sought), true);
    if (c.found == nullptr) {
      EXPECT_EQ(node, nullptr) << c.sought;
    } else {
      ASSERT_NE(node, nullptr) << c.sought;
      EXPECT_EQ(node->GetNodeContent(), wxString::FromUTF8(c.found)) << c.sought;
    }
  }
}

TEST_F(XmlChildLookupTest, CommentsAreSkippedAndTheFirstOfTwoWins) {
  wxXmlNode* root = Root("<r><!--a--><x>1</x><!--b--><y/><X>2</X><!--c--></r>");
  // Both x and X match, and the first child in order is taken.
  ASSERT_NE(FindChildElement(root, "x", true), nullptr);
  EXPECT_EQ(FindChildElement(root, "x", true)->GetNodeContent(), "1");
  EXPECT_EQ(Walk(root, "x"), (std::vector<wxString>{"1", "2"}));
}

// Without skipComments a comment is a child like any other: it is taken when its name, which
// the library gives as "comment", matches, and passed over like any other child otherwise.
TEST_F(XmlChildLookupTest, CommentsAreChildrenWhenNotSkipped) {
  wxXmlNode* root = Root("<r><!--a--><comment>e</comment><x>1</x><!--b--></r>");
  wxXmlNode* first = FindChildElement(root, "comment", false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetType(), wxXML_COMMENT_NODE);
  EXPECT_EQ(first->GetContent(), "a");
  // With comments skipped, the same name reaches the element instead.
  wxXmlNode* element = FindChildElement(root, "COMMENT", true);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetType(), wxXML_ELEMENT_NODE);
  ASSERT_NE(FindChildElement(root, "x", false), nullptr);
  EXPECT_EQ(FindChildElement(root, "x", false)->GetNodeContent(), "1");

  std::vector<wxXmlNodeType> kinds;
  // Without skipping, the walk yields both comments, since their name matches, and the element,
  // while x is passed over.
  XmlChildIterator it(root, "comment", false);
  for (wxXmlNode* node = it.Next(); node != nullptr; node = it.Next())
    kinds.push_back(node->GetType());
  EXPECT_EQ(kinds, (std::vector<wxXmlNodeType>{wxXML_COMMENT_NODE, wxXML_ELEMENT_NODE,
                                               wxXML_COMMENT_NODE}));
}

TEST_F(XmlChildLookupTest, NoNodeOrNoChildrenGivesNone) {
  wxXmlNode* root = Root("<r><empty/></r>");
  EXPECT_EQ(FindChildElement(nullptr, "x", true), nullptr);
  // The inner call finds the childless empty element, so the outer one has nothing to search.
  EXPECT_EQ(FindChildElement(FindChildElement(root, "empty", true), "x", true), nullptr);
  EXPECT_TRUE(Walk(root, "missing").empty());
  EXPECT_TRUE(Walk(nullptr, "x").empty());
}

TEST_F(XmlChildLookupTest, AnEndedWalkDoesNotStartAgain) {
  wxXmlNode* root = Root("<r><x/></r>");
  XmlChildIterator it(root, "x", true);
  EXPECT_NE(it.Next(), nullptr);
  // Once Next has given null, later calls keep giving null instead of starting over.
  EXPECT_EQ(it.Next(), nullptr);
  EXPECT_EQ(it.Next(), nullptr);
}

}  // namespace

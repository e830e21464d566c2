/*
 * Checks the text that document combinators produce, both on one line and broken over several.
 * Each row pairs a document with its exact expected text, and one loop renders the documents with
 * `layoutAsText`.
 */
#include "Torvane/Prelude/Prettyprinter.hpp"

#include <gtest/gtest.h>

using namespace Torvane::Prelude;

namespace {

// Each item is 25 characters wide for n up to 10. Three of them in a bracketed list need 2 + 75 +
// 4 + 2 = 83 columns on one line, which is enough to make the list break.
std::vector<Doc> longItems(int n) {
  std::vector<Doc> out;
  for (int i = 0; i < n; ++i) out.push_back(Doc("item" + std::to_string(i) + std::string(20, 'x')));
  return out;
}

TEST(Prettyprinter, Layouts) {
  const std::string l = std::string(20, 'x');
  std::vector<Doc> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(Doc("i"));
  // `commaSep` stays on one line even at 106 columns, while the bracketed forms break. Broken
  // `prettyList` lines align with the opening bracket, so "x = " shifts them by four columns.
  // `numberedList` neither pads its numbers nor indents an item's further lines. An entry with 76
  // 'v's is 83 columns wide by itself, so the closing brace moves to a line of its own.
  const std::vector<std::pair<Doc, std::string>> cases = {
      {commaSep({"a", "b", "c"}), "a, b, c"},
      {commaSep({}), ""},
      {commaSep({"a"}), "a"},
      {group(commaSep(longItems(4))), "item0" + l + ", item1" + l + ", item2" + l + ", item3" + l},
      {numberedList({"x", "y"}), "1. x\n2. y"},
      {numberedList(ten), "1. i\n2. i\n3. i\n4. i\n5. i\n6. i\n7. i\n8. i\n9. i\n10. i"},
      {numberedList({"a\nb"}), "1. a\nb"},
      {prettyFlatList({"a", "b"}), "[ a, b ]"},
      {prettyFlatList({}), "[  ]"},
      {quotePretty(std::string("abc")), "'abc'"},
      {vsep2({"a", "b"}), "a\n\nb"},
      {prettyMap(std::map<int, std::string>{}), "{  }"},
      {prettyMap(std::map<int, std::string>{{2, "b"}, {1, "a"}}), "{ 1 := a; 2 := b }"},
      {prettyIntMap({{1, "a"}}), "{ 1 := a }"},
      {prettySet(std::set<int>{3, 1, 2}), "{ 1; 2; 3 }"},
      {prettySetLike({}), "{  }"},
      {prettySetLike(longItems(3)), "{ item0" + l + ";\n  item1" + l + ";\n  item2" + l + " }"},
      {prettyMapEntries({{"k", Doc(std::string(70, 'v'))}, {"k2", "w"}}),
       "{ k := " + std::string(70, 'v') + ";\n  k2 := w }"},
      {prettyMapEntries({{"k", Doc(std::string(76, 'v'))}}), "{ k := " + std::string(76, 'v') + "\n  }"},
      {prettyIntSet({3, 1}), "[1, 3]"},
      {prettyIntSet({}), "[]"},
      {Doc("x = ") + prettyList(longItems(3)),
       "x = [ item0" + l + "\n    , item1" + l + "\n    , item2" + l + " ]"},
      {pretty(Version{{0, 11, 0}, {}}), "0.11.0"},
      {pretty(Version{{1, 2}, {"beta"}}), "1.2-beta"},
      {prettyEither(std::variant<int, std::string>(std::string("r"))), "r"},
  };
  for (const auto& [doc, expected] : cases) EXPECT_EQ(layoutAsText(doc), expected);
}

} // namespace

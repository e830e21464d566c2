/*
 * Builds small documents with the combinators of the pretty printer and compares the text laid out
 * from them with exact strings. A table covers single layout rules at the default width. Further
 * tests build very large or deep documents, stop a layout at a byte bound, and read back
 * annotations. A group is laid out flat if it fits in the width and broken otherwise, and most of
 * the expected strings depend on that choice.
 */
#include "Torvane/Prelude/Doc.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Torvane::Prelude;

namespace {

// The bounded layout test has a local vector of the same name, which hides this function there.
std::vector<Doc> words(int n, const std::string& stem) {
  std::vector<Doc> out;
  for (int i = 0; i < n; ++i) out.push_back(Doc(stem + std::to_string(i)));
  return out;
}

struct LayoutCase {
  const char* name;
  Doc doc;
  std::string expected;
};

TEST(Doc, Layouts) {
  // Two of these joined by a space take 40 + 1 + 40 = 81 columns, one more than the width of 80,
  // so a group of two must break. Shortening the text by one character would make those cases fit
  // and change their expected layout.
  const std::string long40(40, 'x');
  // Fitting counts the text after a group up to the next possible break: "a b" and 78 further
  // characters make 81 columns, so that group breaks. The code point case is exactly 30 + 1 + 10 +
  // 1 + 38 = 80 columns and stays flat, though it would be 110 if bytes were counted.
  const std::vector<LayoutCase> cases = {
      {"empty", Doc(), ""},
      {"newline in text becomes a line", nest(2, Doc("a\nb")), "a\n  b"},
      {"group flat when it fits", group(vsep({"a", "b", "c"})), "a b c"},
      {"group broken when too wide", group(vsep({Doc(long40), Doc(long40)})), long40 + "\n" + long40},
      {"fit includes the rest up to the next break",
       group(vsep({"a", "b"})) + Doc(std::string(78, 'y')), "a\nb" + std::string(78, 'y')},
      {"rest after a hard break is not counted",
       group(vsep({"a", "b"})) + hardline() + Doc(std::string(100, 'y')), "a b\n" + std::string(100, 'y')},
      {"hard line prevents flattening", group(Doc("a") + hardline() + "b"), "a\nb"},
      {"line' flattens to nothing", group(vcat({"a", "b"})), "ab"},
      {"list fits", list({"1", "2", "3"}), "[1, 2, 3]"},
      {"list breaks", list({Doc(long40), Doc(long40)}), "[ " + long40 + "\n, " + long40 + " ]"},
      {"empty list", list({}), "[]"},
      {"tupled", tupled({"a", "b"}), "(a, b)"},
      {"align", Doc("ab ") + align(vsep({"c", "d"})), "ab c\n   d"},
      {"hang", Doc("x") + hang(2, vsep({"a", "b"})), "xa\n   b"},
      {"indent", indent(3, vsep({"a", "b"})), "   a\n   b"},
      {"no indentation on empty lines or at the end", nest(2, vsep({"a", "", "b"}) + hardline()), "a\n\n  b\n"},
      {"softline breaks only when needed", Doc(std::string(79, 'z')) + softline() + "ab",
       std::string(79, 'z') + "\nab"},
      {"fill pads", fill(5, "ab") + "|", "ab   |"},
      {"width in code points", group(vsep({Doc(std::string(30, 'a')), Doc("𝓲𝓲𝓲𝓲𝓲𝓲𝓲𝓲𝓲𝓲"),
                                           Doc(std::string(38, 'b'))})),
       std::string(30, 'a') + " 𝓲𝓲𝓲𝓲𝓲𝓲𝓲𝓲𝓲𝓲 " + std::string(38, 'b')},
      {"flatten keeps a too-wide group on one line", flatten(group(vsep({Doc(long40), Doc(long40)}))),
       long40 + " " + long40},
      {"flatten drops line' and softline breaks", flatten(vcat({Doc(long40), Doc(long40), Doc(long40)})),
       long40 + long40 + long40},
      {"flatten keeps a hard line break", flatten(Doc("a") + hardline() + "b"), "a\nb"},
      {"nested group in the rest is decided on its own",
       group(vsep({"a", "b"})) + " " + group(vsep({Doc(long40), Doc(long40)})),
       "a b " + long40 + "\n" + long40},
  };
  for (const auto& c : cases) EXPECT_EQ(layoutAsText(c.doc), c.expected) << c.name;
}

TEST(Doc, JoinersKeepSingleDocumentsAndEmptySequences) {
  EXPECT_TRUE(hsep({}).isEmpty());
  EXPECT_EQ(layoutAsText(vsep({"only"})), "only");
  // An empty document inside a sequence still gets its separators, hence two spaces.
  EXPECT_EQ(layoutAsText(hsep({"a", Doc(), "b"})), "a  b");
  EXPECT_EQ(layoutAsText(hcat(punctuate(",", {"a", "b", "c"}))), "a,b,c");
}

TEST(Doc, HugeDocumentsDoNotUseTheStack) {
  const int n = 100000;
  // 100,000 parts, wide and deep.
  Doc wide = hsep(words(n, "w"));
  std::string text = layoutAsText(group(wide));
  EXPECT_EQ(text.substr(0, 6), "w0 w1 ");
  Doc chain;
  for (int i = 0; i < n; ++i) chain = chain + Doc("x") + hardline();
  // Each step adds an "x" and a line break, two bytes.
  EXPECT_EQ(layoutAsText(chain).size(), std::size_t(2 * n));
  Doc deep = "x";
  for (int i = 0; i < n; ++i) deep = parens(nest(1, deep));
  std::string nested = layoutAsText(group(deep));
  // Each of the n steps adds one pair of parentheses around the single "x".
  EXPECT_EQ(nested.size(), std::size_t(2 * n + 1));
  Doc lists = "x";
  for (int i = 0; i < 2000; ++i) lists = list({lists, "y"});
  EXPECT_FALSE(layoutAsText(lists).empty());
}

TEST(Doc, LayoutUpToABoundIsThePrefixOfTheFullLayout) {
  // A grouped document that breaks into many indented lines, and one long
  // line: the bounded layout is a prefix of the full one, past the bound
  // by at most one part, and complete exactly when nothing was left out.
  std::vector<Doc> words;
  for (int i = 0; i < 20000; ++i) words.push_back(Doc("w" + std::to_string(i)));
  // The first document breaks at its separators and indents by 4; the second has no group and
  // stays on one line.
  for (const Doc& doc : {nest(4, group(vsep(words))), hsep(words)}) {
    const std::string full = layoutAsText(doc);
    PartialLayout cut = layoutAsTextUpTo(doc, 1000);
    EXPECT_FALSE(cut.complete);
    EXPECT_GE(cut.text.size(), 1000u);
    // The longest word has 6 bytes and a break with its indentation 5, so one part past the bound
    // stays well within the 16 allowed.
    EXPECT_LE(cut.text.size(), 1000u + 16u);
    EXPECT_EQ(full.compare(0, cut.text.size(), cut.text), 0);
    // The bound is inclusive: a limit equal to the full size still counts as complete.
    PartialLayout whole = layoutAsTextUpTo(doc, full.size());
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.text, full);
  }
  EXPECT_EQ(layoutAsTextUpTo(Doc(), 0).text, "");
  EXPECT_TRUE(layoutAsTextUpTo(Doc(), 0).complete);
}

TEST(Doc, Annotations) {
  // Annotations of different types share one document through std::any. The string is built
  // explicitly because any_cast needs the exact stored type, and a literal would be stored as a
  // pointer.
  Doc a = annotate(std::string("outer"), Doc("x") + annotate(1, "y"));
  ASSERT_NE(docAnn(a), nullptr);
  EXPECT_EQ(std::any_cast<std::string>(*docAnn(a)), "outer");
  // Only an annotation on the outermost node is found; here the outermost node is a concatenation.
  EXPECT_EQ(docAnn(Doc("x") + a), nullptr);
  EXPECT_EQ(docAnn(unAnnotate(a)), nullptr);
  EXPECT_EQ(layoutAsText(a), "xy");
  EXPECT_EQ(collectAnnotations(a).size(), 2u);
  EXPECT_TRUE(collectAnnotations(unAnnotate(a)).empty());
  // Only the annotations of the chosen alternative count.
  Doc choice = group(flatAlt(annotate(1, "broken"), annotate(2, "flat")) + line() + "z");
  // The group fits on one line, so the flat alternative is chosen and the annotation 1 of the
  // broken one is not collected.
  auto anns = collectAnnotations(choice);
  ASSERT_EQ(anns.size(), 1u);
  EXPECT_EQ(std::any_cast<int>(anns[0]), 2);
}

} // namespace

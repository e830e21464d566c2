// The layout operations of Agda code documents and the import lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "Torvane/Backend/Agda/Code.hpp"
#include "Torvane/Backend/Agda/Dependency.hpp"
#include "Torvane/Prelude/Doc.hpp"

namespace {

using namespace Torvane::Backend::Agda::Code;
using Torvane::Backend::Agda::Dependency::Dependency;
using Torvane::Backend::Agda::Dependency::importLine;
using Torvane::Prelude::Doc;
using Torvane::Prelude::layoutAsText;

// Checks how pieces of Agda text are bracketed and joined by precedence, and how dependencies
// become import lines. Each fragment is a document annotated with a set of dependencies and a
// precedence; the tests make fragments with a known precedence, pass them through the annotate
// functions and compare the laid-out text, and at times the precedence of the result. This helper
// leaves the dependency set empty.
Code at(std::int64_t p, const char* text) { return annotateCode({}, p, Doc(text)); }
std::string text(const Code& c) { return layoutAsText(c); }

TEST(AgdaCode, BracketingFollowsPrecedence) {
  struct Case {
    std::int64_t required;
    Code code;
    const char* expected;
  };
  const Case cases[] = {
      {1000, Doc("x"), "(x)"},       // unannotated text at 1000
      {999, Doc("x"), "x"},          // unannotated text below 1000
      {4, at(4, "a ≡ b"), "(a ≡ b)"},  // equal precedence is enclosed
      {4, at(5, "a ∷ b"), "a ∷ b"},
  };
  // Brackets appear when the code's precedence is not above the required one: 4 against 4 is
  // enclosed, 5 against 4 is not. Unannotated text behaves as precedence 1000.
  for (const auto& c : cases) EXPECT_EQ(text(bracketIfRequired(c.required, c.code)), c.expected);
  EXPECT_EQ(text(argBrackets(at(20, "f x"))), "(f x)");
  EXPECT_EQ(text(argBrackets(at(1000, "x"))), "x");
  // The decision rests on the annotation alone, so unannotated text stays bare even with blanks in
  // it.
  EXPECT_EQ(text(argBrackets(Doc("let x = 1 in x"))), "let x = 1 in x");
}

TEST(AgdaCode, ApplicationsAndOperators) {
  const Code a = at(1000, "a");
  const Code b = at(1000, "b");
  const Code sum = annotateInfixOp({Dependency::DataNat}, 6, identityCode, Doc("ℕ"), "+", {a, b});
  EXPECT_EQ(text(sum), "a ℕ.+ b");
  EXPECT_EQ(precedenceOf(sum), 6);
  // Equal precedence brackets the left operand too; no associativity is assumed.
  EXPECT_EQ(text(annotateInfixOp({}, 6, identityCode, Doc("ℕ"), "+", {sum, b})), "(a ℕ.+ b) ℕ.+ b");
  EXPECT_EQ(text(annotateInfixOp({}, 6, identityCode, Doc("ℕ"), "+", {at(7, "x ℕ.* y"), b})), "x ℕ.* y ℕ.+ b");
  // Missing operands turn into underscores, and the qualifier stands before the whole operator
  // name, ahead of a leading underscore.
  EXPECT_EQ(text(annotateInfixOp({}, 6, identityCode, Doc("ℕ"), "+", {a})), "a ℕ.+_");
  EXPECT_EQ(text(annotateInfixOp({}, 7, identityCode, Doc("ℚ"), "⊔", {})), "ℚ._⊔_");
  // Three arguments: the unqualified section applied to all of them.
  const Code cons = annotateInfixOp({Dependency::DataList}, 5, identityCode, Doc("ℕ"), "∷", {a, b, at(1000, "c")});
  EXPECT_EQ(text(cons), "_∷_ a b c");
  // The result keeps the operator's precedence 5, although it is laid out as an application, which
  // would otherwise get 20.
  EXPECT_EQ(precedenceOf(cons), 5);

  EXPECT_EQ(text(annotateApp({}, Doc("Fin"), {at(6, "x ℕ.+ 1")})), "Fin (x ℕ.+ 1)");
  EXPECT_EQ(precedenceOf(annotateApp({}, Doc("f"), {a})), 20);
  // With no arguments nothing is applied, so the result binds like an atom.
  EXPECT_EQ(precedenceOf(annotateApp({}, Doc("f"), {})), 1000);

  EXPECT_EQ(text(annotatePrefixOp({}, 3, std::nullopt, "¬", {at(4, "a ≡ b")})), "¬ a ≡ b");
  EXPECT_EQ(text(annotatePrefixOp({}, 3, std::nullopt, "¬", {at(2, "a × b")})), "¬ (a × b)");
  EXPECT_EQ(text(annotatePrefixOp({}, 3, std::nullopt, "¬", {})), "¬_");
  EXPECT_EQ(text(annotatePrefixOp({}, 8, Doc("ℤ"), "-", {})), "ℤ.-_");
  // A prefix operator takes at most one argument; a second one raises.
  EXPECT_THROW(annotatePrefixOp({}, 8, Doc("ℤ"), "-", {a, b}), std::exception);

  const Code decided = annotateInfixOp({Dependency::RelNullary}, 4, boolBrackets, std::nullopt, "≟", {a, b});
  EXPECT_EQ(text(decided), "⌊ a ≟ b ⌋");
  // The brackets ⌊ ⌋ do not raise the precedence, so a context requiring 4 would still enclose
  // this text.
  EXPECT_EQ(precedenceOf(decided), 4);
}

TEST(AgdaDependency, ImportLinesInEnumerationOrder) {
  std::vector<Dependency> ds{Dependency::DataVector, Dependency::TorvaneCore, Dependency::DataNat,
                             Dependency::DataBool};
  // Sorting follows the order of the enumerators, which is not alphabetical: DataNat comes before
  // DataBool.
  std::sort(ds.begin(), ds.end());
  EXPECT_EQ(ds, (std::vector<Dependency>{Dependency::TorvaneCore, Dependency::DataNat, Dependency::DataBool,
                                         Dependency::DataVector}));
  EXPECT_EQ(layoutAsText(importLine(Dependency::TorvaneCore)), "open import Torvane");
  EXPECT_EQ(layoutAsText(importLine(Dependency::DataBool)),
            "open import Data.Bool as 𝔹 using (Bool; true; false; if_then_else_)");
  EXPECT_EQ(layoutAsText(importLine(Dependency::DataVector)),
            "open import Data.Vec.Functional renaming ([] to []ᵥ; _∷_ to _∷ᵥ_)");
  EXPECT_EQ(layoutAsText(importLine(Dependency::DataIntegerDivMod)), "open import Data.Int.DivMod as ℤ");
  EXPECT_EQ(layoutAsText(importLine(Dependency::RelNullaryDecidable)), "open import Relation.Nullary.Decidable");
}

} // namespace

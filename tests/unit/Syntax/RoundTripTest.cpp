// Parse -> printExternal -> parse gives the same core (provenance aside), for
// every operator, binder form, literal kind and annotation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ParserHelpers.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Syntax {
namespace {

using namespace ParseTest;

// Output of the external printer as text, ready to be parsed again. Declarations don't pass
// through here; their helper further down calls the printer itself.
std::string printed(const NamedExpr& e) { return Prelude::layoutAsText(printExternal(e)); }

TEST(RoundTrip, Expressions) {
  // Trees are compared, not texts, so the printed form may differ from the entry, for instance by
  // losing needless parentheses. Names such as f and xs are declared nowhere, so the entries rely
  // on the parser accepting unbound names. A doubled backslash here is one backslash in the parsed
  // text.
  const std::vector<std::string> cases{
      // Literals, holes and constants.
      "42", "0", "9223372036854775807", "0.25", "1.5e3", "3.0", "0.001", "True", "False", "()", "[a, b, c]", "[]",
      "[[1, 2], [3, 4]]", "nil", "x :: y :: nil", "(x :: y) :: nil", "Type", "_", "?goal", "f _ ?x",
      // Builtin names.
      "Unit", "Bool", "Nat", "Int", "Rat", "Index 3", "List Nat", "Vector Rat 10",
      "HasEq A B", "HasNotEq A B", "HasLeq A B", "HasLt A B", "HasGeq A B", "HasGt A B", "HasForall f",
      "HasExists f", "HasAdd A B C", "HasSub A B C", "HasMul A B C", "HasDiv A B C", "HasNeg A B", "HasMap f",
      "HasFold f", "HasForallIn f", "HasExistsIn f", "HasNatLits A", "HasRatLits A", "HasVecLits n f",
      "map f xs", "fold f e xs", "zipWith f xs ys", "indices n", "min a b", "max a b", "map", "fold (\\x y -> x) e",
      // Operators, alone and mixed.
      "a + b", "a - b", "a * b", "a / b", "-a", "- -a", "a ^ b", "xs ! i", "a == b", "a != b", "a <= b", "a < b",
      "a >= b", "a > b", "not a", "not (not a)", "a and b", "a or b", "a => b", "a <= b < c", "a >= b > c >= d",
      "a + b * c - d / e", "(a + b) * c", "a - (b - c)", "(a - b) - c", "a / (b * c)", "- (a + b)", "(-a) ^ 2",
      "- a ^ 2", "2 ^ (-1)", "a ^ b ^ c", "(a ^ b) ^ c", "xs ! i ! j", "xs ! (i + 1)", "(f x) ! i", "f (xs ! i)",
      "not a and b or c => d", "not (a and b)", "(a or b) and c", "a => b => c", "(a => b) => c",
      "(a == b) == c", "a == (b < c)", "not a == b", "(not a) == b", "a + b :: xs", "(x :: xs) ! 0",
      "0 <= x ! i ! j <= 1", "[1, 2] ! 0", "-1", "1 - -1",
      // Applications.
      "f x {y} {{z}}", "f (g x) (h y)", "(f x) y", "f (x + 1) [y]", "f {x + 1} {{g y}}",
      // Binder forms, alone and as last operands.
      "\\x -> x", "\\x y -> x y", "\\(x : Nat) -> x", "\\{x} -> x", "\\{{x}} -> x", "\\@0 x -> x",
      "\\{x : Nat} {{y : HasAdd A B C}} (@0 z : Nat) -> x", "\\_ -> 1",
      "forall x . p x", "forall x y . p x y", "forall (x : Rat) . p x", "forall x : Rat . p x",
      "exists x . p x", "exists (x : Vector Rat 2) y . p x y", "forall x in xs . p x", "exists x in xs . p x",
      "forall (x : Rat) in xs . p x", "foreach i . f i", "foreach (i : Index 10) . f i",
      "foreach i . foreach j . m ! i ! j", "forall x . exists y . x <= y and y <= x + 1",
      "p and forall x . q x", "(forall x . p x) and q", "f \\x -> x", "f (\\x -> x) y", "a + \\x -> x",
      "if a then b else c", "if a then \\x -> x else \\y -> y", "(if a then b else c) + 1", "f (if a then b else c) d",
      "let x = 1 in x", "let x : Nat = 1 in x + x", "let f = \\x -> x in f 1", "(let x = a in x) + 1",
      "(e : Rat)", "(1 : Rat) + 2", "f (x : Nat)",
      // Function types.
      "A -> B -> C", "(A -> B) -> C", "(x : A) -> B x", "{x : A} -> B", "{{HasAdd A B C}} -> B",
      "{@0 n : Nat} -> Vector A n", "@0 Nat -> Type", "{Nat} -> Type", "(@0 x : Nat) -> B", "{{@0 HasEq A B}} -> B",
      "forallT n {A} {@0 m : Nat} (k : Nat) . Vector A n", "forallT {f : Type -> Type} . {{HasFold f}} -> f Bool -> Bool",
      "(A -> B) -> (x : A) -> {y : B} -> C", "Vector (Vector Rat 2) 3 -> Bool", "List (A -> B)",
  };
  for (const std::string& text : cases) {
    // This parse sits outside the try block on purpose of the reporting: an entry that is itself
    // invalid throws out of the test body and isn't blamed on the printer.
    const NamedExpr first = parseExpr(text);
    // Kept outside the try block so that the handler can still show the text that failed to parse.
    const std::string out = printed(first);
    try {
      const NamedExpr second = parseExpr(out);
      // On a mismatch the message adds the internal form of both trees, since two different trees
      // can look the same in the external syntax.
      EXPECT_EQ(first, second) << text << "\n  printed: " << out
                               << "\n  first:   " << Prelude::layoutAsText(printInternal(first))
                               << "\n  second:  " << Prelude::layoutAsText(printInternal(second));
    } catch (const ParseErrorException& e) {
      // Records the failure without leaving the loop, so the remaining entries still run.
      ADD_FAILURE() << text << "\n  printed: " << out << "\n  does not re-parse: " << e.what();
    }
  }
}

// Re-parses a program printed declaration by declaration.
void expectProgramRoundTrips(Module module, const std::string& text) {
  // The module is an input to both parses and must be the same in each, because names carry their
  // module and the printer's special forms depend on it.
  const NamedProg first = parseAndElaborateProg(module, text);
  std::string out;
  // Order is kept, so declaration i of the second program lines up with declaration i of the
  // first. The blank line ends one declaration before the next starts.
  for (const NamedDecl& d : first.decls) out += Prelude::layoutAsText(printExternal(d)) + "\n\n";
  try {
    // The whole printed program is parsed in one go, so a single unreadable declaration fails it
    // all; the handler therefore prints the full text.
    const NamedProg second = parseAndElaborateProg(module, out);
    // This must be an ASSERT: the loop indexes the second list by the size of the first and would
    // read past its end if declarations were lost. It returns from this helper alone, which has to
    // be void for that.
    ASSERT_EQ(first.decls.size(), second.decls.size()) << out;
    for (std::size_t i = 0; i < first.decls.size(); ++i)
      EXPECT_EQ(first.decls[i], second.decls[i]) << Prelude::layoutAsText(printExternal(first.decls[i]));
  } catch (const ParseErrorException& e) {
    ADD_FAILURE() << "printed program does not re-parse: " << e.what() << "\n" << out;
  }
}

// The adjacent literals join into one program, so each line needs its own newline, and the last
// definition continues on a line indented by two spaces. The parameter m is written with
// "infer=False", but the printer gives a bare "@parameter" for a parameter that is not inferable,
// so m survives just if the parser reads the two alike. One definition, "inferred", has no
// signature at all.
TEST(RoundTrip, Declarations) {
  expectProgramRoundTrips(Module::User,
                          "@network\nclassifier : Tensor Rat [28, 28] -> Vector Rat 10\n"
                          "@dataset\nimages : Vector (Tensor Rat [28, 28]) n\n"
                          "@parameter\nepsilon : Rat\n"
                          "@parameter(infer=True)\nn : Nat\n"
                          "@parameter(infer=False)\nm : Nat\n"
                          "@postulate\naxiom : forallT {A} . A -> Bool\n"
                          "type Image = Tensor Rat [28, 28]\n"
                          "type Pair A = Vector A 2\n"
                          "type Grid (k : Nat) {B} = Vector (Vector B k) k\n"
                          "validImage : Image -> Bool\n"
                          "validImage x = forall i j . 0 <= x ! i ! j <= 1\n"
                          "@noinline\n"
                          "scale : Rat -> Image -> Image\n"
                          "scale c x = foreach i . foreach j . c * x ! i ! j\n"
                          "withArgs : forallT {A} . {{HasAdd A A A}} -> A -> A -> A\n"
                          "withArgs {A} {{inst}} (a : A) @0 b = a\n"
                          "inferred x = x + 1\n"
                          "@property\n@noinline\n"
                          "robust : Vector Bool n\n"
                          "robust = foreach k . forall x . validImage x and\n"
                          "  (let y = classifier x in y ! 0 >= epsilon) => exists i in [1, 2] . i > 0\n");
}

// Uses the library's own source as a large sample. It has to be read as Module::StdLib so that its
// names get that module in both parses.
TEST(RoundTrip, StandardLibrary) { expectProgramRoundTrips(Module::StdLib, readStandardLibrary()); }

} // namespace
} // namespace Torvane::Syntax

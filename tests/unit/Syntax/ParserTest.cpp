// The parser and the declaration checks of the elaborator: every parse-error
// kind with its position, the parser's own messages, malformed input that
// must fail cleanly, and deep or long input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ParserHelpers.hpp"

namespace Torvane::Syntax {
namespace {

using namespace ParseTest;

// Compares the complete error values, so the kind, the range and the details such as names and
// options must all match.
TEST(ParseErrors, EveryKindWithItsPosition) {
  struct Case {
    std::string text;
    ParseError error;
  };
  // The sort that a bare `@parameter` stands for, as the errors below report it.
  const auto param = DefAbstractSort::ParameterDef(ParameterSort::NonInferable);
  // The ranges point at the part to change. For `@parameter(infer=)` there is no value to show, so
  // the `=` at column 17 is reported. A mixed chain is marked from its first operand to its last,
  // but names the two operators where the direction turns: `0 < x <= 1 >= y` gives `<=` and `>=`,
  // not the leading `<`. After `f : Nat`, a second signature means that f lacks its definition,
  // while an equation for g is a name mismatch.
  const std::vector<Case> cases{
      {"f : Nat\nf = (1 + 2\n",
       RawParseError{"Line 2, Column 11: expected ')' to close the '(' at Line 2, Column 5, found the end of the "
                     "declaration"}},
      {"f : Nat\n", MissingDeclarationDefinition{span(1, 1, 1), "f"}},
      {"f : Nat\ng : Nat\ng = 1\n", MissingDeclarationDefinition{span(1, 1, 1), "f"}},
      {"@network\n@dataset\nf : Nat\n",
       MultipleResourceAnnotations{span(2, 1, 8), "f", DefAbstractSort::NetworkDef(), DefAbstractSort::DatasetDef()}},
      {"@parameter\nn : Nat\nn = 1\n", AnnotatedDeclarationWithDefinition{span(3, 1, 1), "n", param}},
      {"@postulate\ntype T = Nat\n",
       AnnotatedDeclarationWithDefinition{span(2, 6, 6), "T", DefAbstractSort::PostulateDef()}},
      {"@property\np : Bool\n", AnnotationWithoutDefinition{span(1, 1, 9), "p", Annotation::AnnProperty}},
      {"@noinline\n@postulate\nf : Nat\n", AnnotationWithoutDefinition{span(1, 1, 9), "f", Annotation::AnnNoInline}},
      {"f : Nat\nf = 1\n@property\n", UnattachedAnnotation{span(3, 1, 9), "@property"}},
      {"@parameter(infer=True)\n", UnattachedAnnotation{span(1, 1, 22), "@parameter(infer=True)"}},
      {"f : Nat\ng = 1\n", FunctionNameMismatch{span(2, 1, 1), "f", "g"}},
      {"@parameter(infr=True)\nn : Nat\n", UnknownAnnotationOption{span(1, 12, 15), "parameter", "infr", "infer"}},
      {"@network(infer=True)\nf : Rat -> Rat\n", UnknownAnnotationOption{span(1, 10, 14), "network", "infer", {}}},
      {"@parameter(infer=yes)\nn : Nat\n", UnparsableOptionValue{span(1, 18, 20), "infer", "yes"}},
      {"@parameter(infer=)\nn : Nat\n", UnparsableOptionValue{span(1, 17, 17), "infer", ""}},
      {"f : Nat\nf = 1 ; 2\n", UnknownSymbol{span(2, 7, 7), ";"}},
      {"@invariant\nf : Nat\n", UnknownSymbol{span(1, 1, 10), "@invariant"}},
      {"p : Bool\np = forall . True\n", MissingVariableNames{span(2, 5, 10), "forall"}},
      {"p = exists in xs . True\n", MissingVariableNames{span(1, 5, 10), "exists"}},
      {"f = \\ -> 1\n", MissingVariableNames{span(1, 5, 5), "\\"}},
      {"T = forallT . Nat\n", MissingVariableNames{span(1, 5, 11), "forallT"}},
      {"p : Bool\np = 1 <= 2 > 0\n", ChainedOrderComparison{span(2, 5, 14), OrderOp::Le, OrderOp::Gt}},
      {"p = 0 < x <= 1 >= y\n", ChainedOrderComparison{span(1, 5, 19), OrderOp::Le, OrderOp::Ge}},
  };
  // `progFailure` elaborates as well as parses, which matters because some of these errors are
  // found only once the declarations are put together.
  for (const Case& c : cases) EXPECT_EQ(progFailure(c.text), c.error) << c.text;
}

// The same text as in the table above, read as library source. The other tests go through helpers
// fixed to the user module, so this one calls the entry point directly.
TEST(ParseErrors, TheStandardLibraryModuleIsInTheProvenance) {
  try {
    parseAndElaborateProg(Module::StdLib, "f : Nat\n");
    // Reached only when nothing was thrown. Without it, a missing error would let the test pass
    // silently.
    FAIL();
  } catch (const ParseErrorException& e) {
    EXPECT_EQ(e.error(), ParseError(MissingDeclarationDefinition{span(1, 1, 1, Module::StdLib), "f"}));
  }
}

// The whole message is compared, so rewording one in the parser means editing its row here.
TEST(ParseErrors, TheParsersOwnMessagesNameThePosition) {
  struct Case {
    std::string text;
    std::string message;
  };
  // When the text runs out, the position is one past its last character: `f x =` has five
  // characters, so the error is at column 6. For an unclosed bracket the message names both
  // places, where the closing one was expected and where the opening one stands. Hints in round
  // brackets depend on the text: `ForAll x y . x` gets a suggestion, while `g x . x`, where g
  // resembles no quantifier, gets the plain message.
  const std::vector<Case> cases{
      {"f x =", "Line 1, Column 6: expected an expression, found the end of the declaration"},
      {"f = [1, 2",
       "Line 1, Column 10: expected ',' or ']' to close the '[' at Line 1, Column 5, found the end of the declaration"},
      {"f = [1, ]", "Line 1, Column 9: expected an expression, found ']'"},
      {"f = if a then b", "Line 1, Column 16: expected 'else' after the 'then' branch of 'if', found the end of the "
                          "declaration"},
      {"f = let x = 1 x", "Line 1, Column 16: expected 'in' after the value bound by 'let', found the end of the "
                          "declaration"},
      {"f = \\x . x", "Line 1, Column 8: expected '->' after the variables of '\\', found '.'"},
      {"f = forall {x} . x", "Line 1, Column 12: the variables of 'forall' are explicit: write 'x' or '(x : T)'"},
      {"f = a + (x : A) -> B", "Line 1, Column 9: a binder such as '(x : T)', '{x : T}' or '@0 T' can only stand "
                               "directly before '->' as the domain of a function type"},
      {"f = {A} + 1", "Line 1, Column 5: an implicit or instance type in braces must be followed by '->' (as the "
                      "domain of a function type); an implicit argument must follow a function"},
      {"f = @0 Nat", "Line 1, Column 5: '@0' must mark the domain of a function type, as in '@0 T -> U'"},
      {"f = (@0 x : Nat)", "Line 1, Column 5: expected '->' after the binder of a function type, found the end of the "
                           "declaration"},
      {"map : Nat", "Line 1, Column 1: expected a declaration, found the reserved word 'map', which cannot be used "
                    "as a declaration name"},
      {"f = \\map -> 1", "Line 1, Column 6: the reserved word 'map' cannot be used as a variable name"},
      {"type in = Nat", "Line 1, Column 6: the reserved word 'in' cannot be used as a declaration name"},
      {"@property p : Bool", "Line 1, Column 11: an annotation stands on its own line: expected a new line after "
                             "'@property', found the name 'p'"},
      {"@parameter(infer=True, infer=False)\nn : Nat", "Line 1, Column 24: the option 'infer' is given twice"},
      {"f = a == b == c", "Line 1, Column 12: cannot chain '==' and '==': only order comparisons pointing the same "
                          "way chain ('a <= b < c'); split the comparison into a conjunction with 'and'"},
      {"f = a < b != c", "Line 1, Column 11: cannot chain '<' and '!=': only order comparisons pointing the same way "
                         "chain ('a <= b < c'); split the comparison into a conjunction with 'and'"},
      {"f = x\n)", "Line 2, Column 1: expected a declaration, found ')' (a line in column 1 starts a new "
                   "declaration: indent a line that continues the one above)"},
      {")", "Line 1, Column 1: expected a declaration, found ')'"},
      // Layout mistakes: a definition indented under its signature or on the
      // signature's line, a continuation line in column 1.
      {"f : Nat\n  f = 1", "Line 2, Column 3: this line is indented, so it continues the signature of 'f' above: "
                          "start the definition in column 1"},
      {"f : Nat = 1", "Line 1, Column 9: unexpected '=' in the signature of 'f': the definition goes on a line of "
                      "its own, starting in column 1"},
      {"f : Nat ->\n  Nat = 1", "Line 2, Column 7: unexpected '=' in the signature of 'f': the definition goes on a "
                               "line of its own, starting in column 1"},
      {"f =\n1", "Line 1, Column 4: expected an expression, found the end of the declaration (Line 2 starts in "
                 "column 1, so it begins a new declaration)"},
      // A misspelt quantifier is an application of a name, which a '.' ends.
      {"f = ForAll x y . x", "Line 1, Column 16: unexpected '.' ('ForAll' is no quantifier: did you mean 'forall'?)"},
      {"f = (exist x . x)", "Line 1, Column 14: expected ')' to close the '(' at Line 1, Column 5, found '.' ('exist' is "
                            "no quantifier: did you mean 'exists'?)"},
      {"f = g x . x", "Line 1, Column 9: unexpected '.'"},
      {"f = 1 2 )", "Line 1, Column 9: unexpected ')'"},
      {"f : A\n  -> B\nf = g\nh", "Line 4, Column 2: expected ':' or '=' after the name 'h', found the end of the "
                                  "declaration"},
      {"f x y", "Line 1, Column 6: expected '=' after the arguments of 'f', found the end of the declaration"},
      {"f (x) = x", "Line 1, Column 5: expected ':' and the type of 'x', found ')'"},
      {"f = g {x", "Line 1, Column 9: expected '}' to close the '{' at Line 1, Column 7, found the end of the "
                   "declaration"},
  };
  for (const Case& c : cases) EXPECT_EQ(progFailure(c.text), ParseError(RawParseError{c.message})) << c.text;
}

// Covers the entry point for a single expression, which has no declarations and hence no layout.
TEST(ParseErrors, ReadExprReadsTheWholeText) {
  // An expression on its own is one item: column 1 continues it.
  EXPECT_EQ(parseExpr("1 +\n2"), parseExpr("1 + 2"));
  // The messages say "the end of the input" here, where a program would say "the end of the
  // declaration".
  EXPECT_EQ(exprFailure("  "), ParseError(RawParseError{"Line 1, Column 3: expected an expression, found the end of "
                                                        "the input"}));
  EXPECT_EQ(exprFailure("(x"), ParseError(RawParseError{"Line 1, Column 3: expected ')' to close the '(' at Line 1, "
                                                        "Column 1, found the end of the input"}));
  // Tokens left over after a complete expression are an error and are not ignored. The hint about
  // column 1 that a program gives for the same mistake is absent, as it would not apply.
  EXPECT_EQ(exprFailure("x y\n)"), ParseError(RawParseError{"Line 2, Column 1: unexpected ')'"}));
}

// Every prefix of a real program either parses or fails with a parse error:
// never a crash, a hang or another exception.
TEST(ParseErrors, EveryPrefixOfAProgramFailsCleanly) {
  // The program mixes the constructs whose cut-off forms are awkward: annotations with options,
  // both kinds of braces, a signature over two lines, a block comment, chained syntax after `let`,
  // and numbers with an exponent.
  const std::string program = "vectorToList : forallT {@0 n} {A} . Vector A n -> List A\n"
                              "vectorToList xs = fold (\\x ys -> x :: ys) nil xs\n"
                              "\n@noinline\naddVector : forallT {@0 n} . {{HasAdd A B C}} -> Vector A n -> Vector B n\n"
                              "  -> Vector C n\naddVector xs ys = zipWith (\\x y -> x + y) xs ys\n"
                              "\n@network\nclassifier : Tensor Rat [28, 28] -> Vector Rat 10\n"
                              "@parameter(infer=True)\nn : Nat\n"
                              "type Image = Tensor Rat [28, 28]\n"
                              "@property\nrobust : Vector Bool n\n"
                              "robust = foreach k . forall (x : Image) . let y = classifier x in\n"
                              "  {- margin -} y ! 0 >= 0.5e-1 and exists i . if i == k then True else x ! i ! 0 < 1\n";
  // The full text has to be accepted first. Otherwise the loop could meet the same early error in
  // nearly all the prefixes and say little about the rest.
  ASSERT_NO_THROW(parseAndElaborateProg(Module::User, program));
  // Runs from the empty text up to and including the whole program. The cuts fall at each byte, so
  // they also split words, symbols, numbers and the comment.
  for (std::size_t n = 0; n <= program.size(); ++n) {
    // A parse error is an accepted outcome and is swallowed. Its handler stands before the general
    // one, so that the general one sees just the other exceptions.
    try {
      parseAndElaborateProg(Module::User, program.substr(0, n));
    } catch (const ParseErrorException&) {
    } catch (const std::exception& e) {
      // Records the failing length and carries on, so one run lists all the bad prefixes.
      ADD_FAILURE() << "prefix of length " << n << " raised " << e.what();
    }
  }
}

// -- Deep and long input ---------------------------------------------------------

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  // Reserving the final size avoids repeated copying; some callers ask for 100000 repetitions.
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The number of nodes along the path that always follows the last argument
// of an application or the body of a binder.
std::size_t spineDepth(NamedExpr e) {
  std::size_t depth = 0;
  // A loop and not a recursion, so that measuring a tree tens of thousands of levels deep cannot
  // exhaust the stack.
  for (;;) {
    ++depth;
    // Following the last argument means that right-nested operators count in full, while
    // left-nested ones end after one step. `back` needs a non-empty argument list, so an
    // application without arguments must not occur on the path.
    if (const auto* a = e.asApp()) e = a->args.back().expr;
    else if (const auto* l = e.asLam()) e = l->body;
    else if (const auto* p = e.asPi()) e = p->body;
    else if (const auto* l = e.asLet()) e = l->body;
    else return depth;
  }
}

// Gives the body of the first declaration. `at` throws if there is none and `std::get` throws if
// it is not a definition. The reference points into the program, so the caller has to keep that
// alive.
const NamedExpr& bodyOfOnlyDecl(const NamedProg& prog) {
  return std::get<DefFunction<NamedExpr>>(prog.decls.at(0)).body;
}

TEST(DeepInput, LongVectorLiteral) {
  const std::size_t n = 100000;
  // n - 1 zeros with a comma and one without give exactly n elements.
  const std::string text = "v = [" + repeat("0, ", n - 1) + "0]\n";
  const NamedProg prog = parseAndElaborateProg(Module::User, text);
  // A vector literal has two layers: the coercion on the outside, and as its first argument the
  // vector itself.
  const auto* fromVec = bodyOfOnlyDecl(prog).asApp();
  ASSERT_NE(fromVec, nullptr);
  const auto* vec = fromVec->args.at(0).expr.asApp();
  ASSERT_NE(vec, nullptr);
  // The elements are n arguments of one application and not a chain of n nodes, so the length of a
  // literal does not add to the depth of the tree.
  EXPECT_EQ(vec->args.size(), n);
  // The vector constructor carries its length, which has to agree with the number of arguments.
  EXPECT_EQ(vec->fun.asBuiltin()->builtin, Builtin(BuiltinConstructor::LVec(static_cast<std::int64_t>(n))));
}

// These nests are valid and must be accepted. The depth is compared too, so a parser that dropped
// or merged levels would be noticed.
TEST(DeepInput, DeepNests) {
  const std::size_t n = 10000;
  struct Case {
    std::string text;
    std::size_t depth;
  };
  // The depths follow from the core forms. Plain brackets leave no node, hence 1. A `forall` is an
  // application and a lambda, hence 2n + 1 with the final x. A sum groups to the left, so its path
  // is the outer `+`, then the coercion and the number of the last 1, hence 3. The comparison
  // chain has n + 1 comparisons joined by n conjunctions; its path is those n, the last comparison
  // and the two nodes of its literal, hence n + 3.
  const std::vector<Case> cases{
      {repeat("(", n) + "x" + repeat(")", n), 1},
      {repeat("f (", n) + "x" + repeat(")", n), n + 1},
      {repeat("\\x -> ", n) + "x", n + 1},
      {repeat("forall x . ", n) + "x", 2 * n + 1},
      {repeat("[", n) + repeat("]", n), 2 * n},
      {repeat("- ", n) + "x", n + 1},
      {repeat("let x = 1 in ", n) + "x", n + 1},
      {repeat("if c then a else ", n) + "x", n + 1},
      {repeat("{x : A} -> ", n) + "x", n + 1},
      {repeat("0 :: ", 10 * n) + "nil", 10 * n + 1},
      {repeat("1 + ", n) + "1", 3},
      {repeat("p => ", n) + "p", n + 1},
      {"0 <= " + repeat("x <= ", n) + "1", n + 3},
  };
  for (const Case& c : cases) {
    const NamedProg prog = parseAndElaborateProg(Module::User, "v = " + c.text + "\n");
    // Only the first 40 characters are printed on failure, because the texts run to tens of
    // thousands of characters or more.
    EXPECT_EQ(spineDepth(bodyOfOnlyDecl(prog)), c.depth) << c.text.substr(0, 40);
  }
}

// Broken input deeper than the valid nests above. Only the kind of error is checked, since either
// the depth or the missing part may be what is reported first.
TEST(DeepInput, DeepMalformedNestsFailCleanly) {
  const std::size_t n = 100000;
  EXPECT_TRUE(std::holds_alternative<RawParseError>(progFailure("v = " + repeat("(", n))));
  EXPECT_TRUE(std::holds_alternative<RawParseError>(progFailure("v = " + repeat("[x, ", n / 10))));
  EXPECT_TRUE(std::holds_alternative<RawParseError>(progFailure("v = " + repeat("\\x -> ", n / 10))));
  // The brackets nest 10000 deep and then close once too often, so the error lies in the surplus
  // bracket and not in an unfinished nest.
  EXPECT_TRUE(std::holds_alternative<RawParseError>(progFailure("v = " + repeat("(", n / 10) + repeat(")", n / 10 + 1))));
  // Block comments nest, so this opens 100000 of them and closes none. The lexer has to cope with
  // that by itself, as no token ever reaches the parser from inside a comment.
  EXPECT_TRUE(std::holds_alternative<RawParseError>(progFailure("v = " + repeat("{-", n))));
}

// Past twice the checker's nesting bound of open constructs and pending
// operators the parser stops where it is, instead of building the whole nest
// first (a nest of brackets alone the lexer already stops). Applications in
// brackets are refused at the first level past the checker's bound, so every
// level the checker accepts still parses.
TEST(DeepInput, NestingPastTheBoundIsRefusedWhereItIsPassed) {
  // The same limit as in the lexer's bracket test, computed from the checker's bound.
  const std::size_t bound = 2 * maxExpressionDepth;
  // The part of the message that follows the position. It is the same for all the rows, so they
  // differ only in the column.
  const std::string refused = ": " + nestedTooDeeplyText() + "; split it into smaller definitions";
  struct Case {
    std::string text;
    std::size_t column;  // of the token that passes the bound
  };
  // `v = ` fills columns 1 to 4, so each text starts at column 5. A `- ` is two wide, which puts
  // the k-th minus at 5 + 2(k - 1); with a bound of 8, the eighth would be at 19. `\x -> ` is six
  // wide, so the one after the bound-th starts at 5 + 6 * bound. `f (` is three wide with its
  // bracket last, so the bracket of level k is at 4 + 3k, and the refused level is k = bound / 2 +
  // 1.
  const std::vector<Case> cases{
      // Pending operators, with the definition's own frame: the bound-th.
      {repeat("- ", bound + 10) + "x", 5 + 2 * (bound - 1)},
      // Open binder forms: the one after the bound-th.
      {repeat("\\x -> ", bound + 10) + "x", 5 + 6 * bound},
      // Each level is an application and a bracket: the bracket of the first
      // level past the checker's bound.
      {repeat("f (", bound) + "x" + repeat(")", bound), 4 + 3 * (bound / 2) + 3},
  };
  for (const Case& c : cases) {
    const ParseError e = progFailure("v = " + c.text + "\n");
    ASSERT_TRUE(std::holds_alternative<RawParseError>(e)) << c.text.substr(0, 10);
    // The column shows that the parser stopped at the token passing the bound. An error raised
    // after the whole nest had been read would point elsewhere.
    EXPECT_EQ(std::get<RawParseError>(e).message, "Line 1, Column " + std::to_string(c.column) + refused);
  }
}

} // namespace
} // namespace Torvane::Syntax

// The elaborator: the surface forms and their core forms (the language's
// elaboration table), provenances, and declarations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ASTBuilders.hpp"
#include "ParserHelpers.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Syntax {
namespace {

using namespace ParseTest;
using namespace TestBuilders;

// Builds the expected variable nodes with the shared `var` builder. Names that elaboration leaves
// unresolved, such as `Tensor` below, are also expected in this form.
E v(const char* n) { return var(n); }
E bt(BuiltinType t) { return bi(t); }

// Parses each surface text on its own and compares the result with a core tree built by hand. The
// built trees name no source positions, so this relies on equality ignoring provenance; positions
// have a test of their own further down.
TEST(Elaboration, SurfaceFormsAndTheirCore) {
  // These trees are shared by the rows below. Each stands for the variable of the same name in the
  // text, so a row must spell its names exactly as they are spelt here.
  const E a = v("a"), b = v("b"), c = v("c"), x = v("x"), xs = v("xs"), f = v("f");
  // Turns an order operator into the builtin that heads a comparison. The single comparisons and
  // the links of the chains both use it, so a chain is expected to be made of the same nodes as
  // the comparisons written out.
  const auto ord = [](OrderOp o) { return Builtin(TypeClassOp::OrderTC(o)); };
  struct Case {
    std::string text;
    E core;
  };
  // Some rows hide a rule. An annotation `(a : b)` takes its type first, so the arguments are b,
  // then a. A chain repeats its shared operand: `a <= b < c` is the conjunction of `a <= b` and `b
  // < c`, and longer chains nest to the right. `forall x in xs . a` calls the library function
  // `forallIn` with a lambda and the container, while `foreach` passes a hole ahead of its lambda.
  // Binders without a written type get a hole as their type, and `@0` marks them irrelevant.
  const std::vector<Case> cases{
      // Literals and constants.
      {"Type", type0()},
      {"42", natLit(42)},
      {"0.25", ratLit(mpq_class(1, 4))},
      {"[a, b]", vecLit({a, b})},
      {"[]", vecLit({})},
      {"True", tbool(true)},
      {"False", tbool(false)},
      {"()", bi(BuiltinConstructor::LUnit())},
      {"nil", bi(BuiltinConstructor::Nil())},
      {"x :: xs", op(BuiltinConstructor::Cons(), {x, xs})},
      {"_", hole("_")},
      {"?goal", hole("goal")},
      // Operators.
      {"a + b", op(TypeClassOp::AddTC(), {a, b})},
      {"a - b", op(TypeClassOp::SubTC(), {a, b})},
      {"a * b", op(TypeClassOp::MulTC(), {a, b})},
      {"a / b", op(TypeClassOp::DivTC(), {a, b})},
      {"-a", op(TypeClassOp::NegTC(), {a})},
      {"a == b", op(TypeClassOp::EqualsTC(EqualityOp::Eq), {a, b})},
      {"a != b", op(TypeClassOp::EqualsTC(EqualityOp::Neq), {a, b})},
      {"a <= b", op(ord(OrderOp::Le), {a, b})},
      {"a < b", op(ord(OrderOp::Lt), {a, b})},
      {"a >= b", op(ord(OrderOp::Ge), {a, b})},
      {"a > b", op(ord(OrderOp::Gt), {a, b})},
      {"not a", op(BuiltinFunction::Not(), {a})},
      {"a and b", op(BuiltinFunction::And(), {a, b})},
      {"a or b", op(BuiltinFunction::Or(), {a, b})},
      {"a => b", op(BuiltinFunction::Implies(), {a, b})},
      {"if a then b else c", op(BuiltinFunction::If(), {a, b, c})},
      {"xs ! a", op(BuiltinFunction::At(), {xs, a})},
      {"a ^ b", op(BuiltinFunction::PowRat(), {a, b})},
      {"(a : b)", op(BuiltinFunction::Ann(), {b, a})},
      // Builtin functions.
      {"zipWith f xs b", op(BuiltinFunction::ZipWithVector(), {f, xs, b})},
      {"indices a", op(BuiltinFunction::Indices(), {a})},
      {"min a b", op(BuiltinFunction::MinRat(), {a, b})},
      {"max a b", op(BuiltinFunction::MaxRat(), {a, b})},
      {"map f xs", op(TypeClassOp::MapTC(), {f, xs})},
      {"fold f a xs", op(TypeClassOp::FoldTC(), {f, a, xs})},
      // Type classes and types.
      {"HasEq a b", op(TypeClass::HasEq(EqualityOp::Eq), {a, b})},
      {"HasNotEq a b", op(TypeClass::HasEq(EqualityOp::Neq), {a, b})},
      {"HasLeq a b", op(TypeClass::HasOrd(OrderOp::Le), {a, b})},
      {"HasGt a b", op(TypeClass::HasOrd(OrderOp::Gt), {a, b})},
      {"HasForall a", op(TypeClass::HasQuantifier(Quantifier::Forall), {a})},
      {"HasExistsIn a", op(TypeClass::HasQuantifierIn(Quantifier::Exists), {a})},
      {"HasVecLits a b", op(TypeClass::HasVecLits(), {a, b})},
      {"Vector Rat 10", app(bt(BuiltinType::Vector), {bt(BuiltinType::Rat), natLit(10)})},
      {"Index a -> List Unit",
       arrow(app(bt(BuiltinType::Index), {a}), app(bt(BuiltinType::List), {bt(BuiltinType::Unit)}))},
      // Chains.
      {"a <= b < c", op(BuiltinFunction::And(), {op(ord(OrderOp::Le), {a, b}), op(ord(OrderOp::Lt), {b, c})})},
      {"a >= b > c >= x",
       op(BuiltinFunction::And(),
          {op(ord(OrderOp::Ge), {a, b}),
           op(BuiltinFunction::And(), {op(ord(OrderOp::Gt), {b, c}), op(ord(OrderOp::Ge), {c, x})})})},
      // Quantifiers and their sugar.
      {"forall x . a", forall_("x", a)},
      {"exists x y . a", quant(Quantifier::Exists, named("x"), quant(Quantifier::Exists, named("y"), a))},
      {"forall (x : Rat) . a", quant(Quantifier::Forall, typed("x", bt(BuiltinType::Rat)), a)},
      {"forall x : Rat . a", quant(Quantifier::Forall, typed("x", bt(BuiltinType::Rat)), a)},
      {"forall x in xs . a", app(free("forallIn", Module::StdLib), {lam("x", a), xs})},
      {"exists x in xs . a", app(free("existsIn", Module::StdLib), {lam("x", a), xs})},
      {"foreach x . a", app(free("foreachVector", Module::StdLib), {hole(), lam("x", a)})},
      // Functions, function types and lets.
      {"\\x -> x", lam("x", x)},
      {"\\x a -> x", lam("x", lam("a", x))},
      {"\\(x : Nat) -> x", lam(typed("x", bt(BuiltinType::Nat)), x)},
      {"\\{x} {{a}} @0 b -> x",
       lam(named("x", hole(), Visibility::Implicit()),
           lam(named("a", hole(), Visibility::Instance()),
               lam(named("b", hole(), Visibility::Explicit(), Relevance::Irrelevant), x)))},
      {"(x : a) -> b", pi(typed("x", a), b)},
      {"{x : a} -> b", pi(typed("x", a, Visibility::Implicit()), b)},
      {"{{HasAdd a b c}} -> b",
       pi(unnamed(op(TypeClass::HasAdd(), {a, b, c}), Visibility::Instance()), b)},
      {"{@0 x : Nat} -> b",
       pi(typed("x", bt(BuiltinType::Nat), Visibility::Implicit(), Relevance::Irrelevant), b)},
      {"@0 Nat -> Type", pi(unnamed(bt(BuiltinType::Nat), Visibility::Explicit(), Relevance::Irrelevant), type0())},
      {"{a} -> b", pi(unnamed(a, Visibility::Implicit()), b)},
      {"forallT x {a} (b : Nat) . c",
       pi(named("x"), pi(named("a", hole(), Visibility::Implicit()), pi(typed("b", bt(BuiltinType::Nat)), c)))},
      {"let x = a in x", let(a, named("x"), x)},
      {"let x : Nat = a in x", let(a, typed("x", bt(BuiltinType::Nat)), x)},
      // Applications are flat.
      {"f x {a} {{b}}", app(f, {ex(x), im(a), inst(b)})},
      {"(f x) a", app(f, {ex(x), ex(a)})},
      {"f (x)", app(f, {ex(x)})},
      {"p and forall x . q x", op(BuiltinFunction::And(), {v("p"), forall_("x", app(v("q"), {x}))})},
  };
  for (const Case& c : cases) {
    const NamedExpr got = parseExpr(c.text);
    // On a mismatch both trees are printed in internal form under the source text, because the
    // table has many rows and the failing line number would be the same for each of them.
    EXPECT_EQ(got, c.core) << c.text << "\n  got:      " << Prelude::layoutAsText(printInternal(got))
                           << "\n  expected: " << Prelude::layoutAsText(printInternal(c.core));
  }
}

// Checks grouping without building trees. Brackets leave no node behind, so a text and its fully
// bracketed twin give equal trees exactly when the parser groups them the same way. `not a == b`
// must negate the comparison, while `not a and b` negates just a. Likewise `- a ^ b` negates the
// power, but `- a * b` multiplies by the negated a.
TEST(Elaboration, PrecedenceAndAssociativity) {
  // Each pair must elaborate alike.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"a -> b -> c", "a -> (b -> c)"},
      {"a => b -> c", "(a => b) -> c"},
      {"a => b => c", "a => (b => c)"},
      {"a or b => c", "(a or b) => c"},
      {"a and b or c and d", "(a and b) or (c and d)"},
      {"not a and b", "(not a) and b"},
      {"not a == b", "not (a == b)"},
      {"a == x :: xs", "a == (x :: xs)"},
      {"a + b :: xs", "(a + b) :: xs"},
      {"a - b - c", "(a - b) - c"},
      {"a + b * c", "a + (b * c)"},
      {"a / b / c", "(a / b) / c"},
      {"- a * b", "(- a) * b"},
      {"- a ^ b", "- (a ^ b)"},
      {"a ^ b ^ c", "a ^ (b ^ c)"},
      {"a ^ xs ! i", "a ^ (xs ! i)"},
      {"xs ! i ! j", "(xs ! i) ! j"},
      {"f x ! g y", "(f x) ! (g y)"},
      {"f x y", "(f x) y"},
      {"a + \\x -> x + 1", "a + (\\x -> (x + 1))"},
      {"f \\x -> x", "f (\\x -> x)"},
      {"forall x . a and b", "forall x . (a and b)"},
      {"if a then b else c + 1", "if a then b else (c + 1)"},
      {"let x = a in x and b", "let x = a in (x and b)"},
      {"0 <= x ! i ! j <= 1", "0 <= x ! i ! j and x ! i ! j <= 1"},
  };
  // The two sides put the same tokens at different columns, so this comparison holds only because
  // equality ignores provenance. The last pair also shows that a chain copies its whole middle
  // operand, `x ! i ! j`, into both comparisons.
  for (const auto& [left, right] : cases) EXPECT_EQ(parseExpr(left), parseExpr(right)) << left << "  vs  " << right;
}

// Lines and columns start at 1, and a range includes its last character. The expected numbers can
// therefore be counted straight off the quoted texts, spaces included.
TEST(Elaboration, ProvenanceRunsFromFirstToLastCharacter) {
  const NamedExpr e = parseExpr("f x {y}");
  EXPECT_EQ(e.provenance(), span(1, 1, 7));
  // `asApp` yields a pointer that is used without a null check, here and below, so a change in the
  // tree's shape can crash this test instead of failing it with a message.
  const auto* a = e.asApp();
  EXPECT_EQ(a->fun.provenance(), span(1, 1, 1));
  EXPECT_EQ(a->args[0].provenance, span(1, 3, 3));
  // The argument's own range includes its braces, columns 5 to 7, while the expression inside
  // covers just `y` at column 6. An explicit argument has no such marks, so x is simply 3 to 3.
  EXPECT_EQ(a->args[1].provenance, span(1, 5, 7));
  EXPECT_EQ(a->args[1].expr.provenance(), span(1, 6, 6));

  // An operator's builtin sits at the operator; the application spans both operands.
  const NamedExpr sum = parseExpr("(a +\n   b) * c");
  const auto* mul = sum.asApp();
  EXPECT_EQ(sum.provenance(), span(1, 1, 2, 9));
  EXPECT_EQ(mul->fun.provenance(), span(2, 7, 7));
  EXPECT_EQ(mul->args[0].expr.provenance(), span(1, 2, 2, 4));
  EXPECT_EQ(mul->args[0].expr.asApp()->fun.provenance(), span(1, 4, 4));

  // A literal and its coercion share the literal's range.
  const NamedExpr lit = parseExpr("  42");
  // The two leading spaces move the literal to columns 3 and 4. The application, the coercion at
  // its head and the bare number all have to report that same range, since none of them has other
  // text to point at.
  EXPECT_EQ(lit.provenance(), span(1, 3, 4));
  EXPECT_EQ(lit.asApp()->fun.provenance(), span(1, 3, 4));
  EXPECT_EQ(lit.asApp()->args[0].expr.provenance(), span(1, 3, 4));

  // Desugared nodes carry the whole construct; binders their own text.
  const NamedExpr q = parseExpr("forall x . p x");
  const auto* qa = q.asApp();
  EXPECT_EQ(q.provenance(), span(1, 1, 14));
  // `forall x . p x` has 14 characters. The quantifier builtin, its lambda and the whole
  // application all cover 1 to 14, so an error at any of them shows the complete construct.
  EXPECT_EQ(qa->fun.provenance(), span(1, 1, 14));
  EXPECT_EQ(qa->args[0].expr.provenance(), span(1, 1, 14));
  EXPECT_EQ(qa->args[0].expr.asLam()->binder.provenance, span(1, 8, 8));
  // The binder has no written type, so the hole standing for it borrows the position of the name x
  // in column 8.
  EXPECT_EQ(qa->args[0].expr.asLam()->binder.type.provenance(), span(1, 8, 8));

  const NamedExpr chain = parseExpr("a <= b < c");
  EXPECT_EQ(chain.provenance(), span(1, 1, 10));
  // The two comparisons overlap at b in column 6, because the shared operand belongs to both: the
  // first covers 1 to 6 and the second 6 to 10. Each operator keeps its own place, as the check of
  // `<` at column 8 shows.
  EXPECT_EQ(chain.asApp()->args[0].expr.provenance(), span(1, 1, 6));
  EXPECT_EQ(chain.asApp()->args[1].expr.provenance(), span(1, 6, 10));
  EXPECT_EQ(chain.asApp()->args[1].expr.asApp()->fun.provenance(), span(1, 8, 8));

  const NamedExpr pi = parseExpr("(x : A) -> B");
  // The binder's range includes its brackets, columns 1 to 7, whereas its type is just `A` at
  // column 6.
  EXPECT_EQ(pi.asPi()->binder.provenance, span(1, 1, 7));
  EXPECT_EQ(pi.asPi()->binder.type.provenance(), span(1, 6, 6));
}

// `std::get` throws if the declaration is of the other kind, so a definition elaborated as a
// resource fails the test at once. The reference points into the program, which has to outlive it.
const DefFunction<NamedExpr>& fun(const NamedDecl& d) { return std::get<DefFunction<NamedExpr>>(d); }
// The counterpart of `fun` for declarations without a body: networks, datasets, parameters and
// postulates.
const DefAbstract<NamedExpr>& abs(const NamedDecl& d) { return std::get<DefAbstract<NamedExpr>>(d); }

// Six signatures, none with a definition: a resource annotation makes a signature complete by
// itself.
TEST(Elaboration, Resources) {
  const NamedProg prog = parseAndElaborateProg(Module::User,
                                               "@network\nnet : Rat -> Rat\n"
                                               "@dataset\ndata : Vector Rat n\n"
                                               "@parameter\neps : Rat\n"
                                               "@parameter(infer=True)\nn : Nat\n"
                                               "@parameter(infer = False)\nm : Nat\n"
                                               "@postulate\nax : Bool\n");
  // This is an ASSERT because the loop and the checks below index the declarations; with fewer
  // than six they would read past the end.
  ASSERT_EQ(prog.decls.size(), 6u);
  // The sorts stand in source order. A bare `@parameter` and `@parameter(infer = False)` give the
  // same non-inferable sort, so False is the default, and spaces around the `=` make no
  // difference.
  const std::vector<DefAbstractSort> sorts{DefAbstractSort::NetworkDef(), DefAbstractSort::DatasetDef(),
                                           DefAbstractSort::ParameterDef(ParameterSort::NonInferable),
                                           DefAbstractSort::ParameterDef(ParameterSort::Inferable),
                                           DefAbstractSort::ParameterDef(ParameterSort::NonInferable),
                                           DefAbstractSort::PostulateDef()};
  for (std::size_t i = 0; i < sorts.size(); ++i) EXPECT_EQ(abs(prog.decls[i]).sort, sorts[i]) << i;
  EXPECT_EQ(abs(prog.decls[0]).identifier, (Identifier{Module::User, "net"}));
  EXPECT_EQ(abs(prog.decls[0]).provenance, span(2, 1, 3));
  EXPECT_EQ(abs(prog.decls[0]).type, arrow(bt(BuiltinType::Rat), bt(BuiltinType::Rat)));
}

// One program covers the ways a definition can be written: signature with equation, equation
// alone, type synonyms with and without a parameter, and a resource directly followed by a
// definition.
TEST(Elaboration, DefinitionsAndTypeSynonyms) {
  const NamedProg prog = parseAndElaborateProg(Module::User,
                                               "@property\n@noinline\n"
                                               "f : T\n"
                                               "f x {y} {{z}} (w : Nat)\n"
                                               "  {@0 u : Nat} = x\n"
                                               "g a = a\n"
                                               "type Pair A = Vector A 2\n"
                                               "type Image = Tensor Rat [28, 28]\n"
                                               "@network\nnet : Rat -> Rat\n"
                                               "h = net\n");
  // The signature and the equation of `f` merge into one declaration, so the six are f, g, Pair,
  // Image, net and h.
  ASSERT_EQ(prog.decls.size(), 6u);
  const auto& f = fun(prog.decls[0]);
  // Annotations are kept in the order in which they are written.
  EXPECT_EQ(f.annotations, (std::vector<Annotation>{Annotation::AnnProperty, Annotation::AnnNoInline}));
  EXPECT_EQ(f.provenance, span(3, 1, 1));
  EXPECT_EQ(f.type, v("T"));
  const E nat = bt(BuiltinType::Nat);
  // Each argument left of the `=` becomes one lambda, outermost first, and keeps its visibility
  // and relevance. Only w and u have a written type; x, y and z get holes. The signature's type
  // `T` plays no part in filling them in.
  EXPECT_EQ(f.body, lam(named("x"), lam(named("y", hole(), Visibility::Implicit()),
                                        lam(named("z", hole(), Visibility::Instance()),
                                            lam(typed("w", nat),
                                                lam(typed("u", nat, Visibility::Implicit(), Relevance::Irrelevant),
                                                    v("x")))))));
  // The lambdas of a definition span the definition.
  EXPECT_EQ(f.body.provenance(), span(4, 1, 5, 18));

  // Without a signature the type is a hole.
  const auto& g = fun(prog.decls[1]);
  EXPECT_EQ(g.type, hole("_"));
  EXPECT_EQ(g.body, lam("a", v("a")));

  const auto& pair = fun(prog.decls[2]);
  EXPECT_EQ(pair.identifier.name, "Pair");
  // A synonym's type is computed from its parameters: `type Pair A` has one, so the type is a
  // function type from A to `Type`, and the body is a lambda over the same name. The parameter's
  // own type is left as a hole.
  EXPECT_EQ(pair.type, pi(named("A"), type0()));
  EXPECT_EQ(pair.body, lam("A", app(bt(BuiltinType::Vector), {v("A"), natLit(2)})));
  EXPECT_TRUE(isTypeSynonym(pair.type));
  const auto& image = fun(prog.decls[3]);
  // Without parameters there is nothing to abstract over, so the type is plain `Type` and the body
  // stands without a lambda.
  EXPECT_EQ(image.type, type0());
  // `Vector` in the synonym above becomes a builtin, but `Tensor` is defined in the standard
  // library and at this stage is still an ordinary variable.
  EXPECT_EQ(image.body, app(v("Tensor"), {bt(BuiltinType::Rat), vecLit({natLit(28), natLit(28)})}));

  // A resource followed by a definition of another name: two declarations.
  EXPECT_EQ(abs(prog.decls[4]).identifier.name, "net");
  // An ordinary signature followed by a definition of another name is an error, but a resource
  // such as `net` awaits no definition. `h = net` therefore starts a declaration of its own.
  EXPECT_EQ(fun(prog.decls[5]).body, v("net"));
}

// Ties the names, order and annotations of the library source to this list. A definition added,
// removed or moved there must be matched here.
TEST(Elaboration, StandardLibraryParsesAndElaborates) {
  // The text is read from the source tree at run time. If the file can't be read, the helper
  // records a failure and the test goes on with whatever text it got.
  const NamedProg prog = parseAndElaborateProg(Module::StdLib, readStandardLibrary());
  const std::vector<std::string> names{"vectorToList", "bigAnd",      "bigOr",          "forallIn",     "existsIn",
                                       "vectorToVector", "foreachVector", "addVector",   "subVector",
                                       "equalsVector", "notEqualsVector", "existsIndex", "forallIndex", "Tensor"};
  // Stops the test when the counts differ, since the loop and the spot checks use the same indices
  // for both lists.
  ASSERT_EQ(prog.decls.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // `fun` throws for a resource, so this also checks that each library declaration has a body.
    const auto& d = fun(prog.decls[i]);
    EXPECT_EQ(d.identifier, (Identifier{Module::StdLib, names[i]}));
    EXPECT_EQ(d.provenance.module, Module::StdLib);
    // Indices 7 to 10 are `addVector`, `subVector`, `equalsVector` and `notEqualsVector`. The
    // range is tied to positions in the list above, so inserting a name before them means shifting
    // it, along with the fixed indices of the spot checks.
    const bool noinline = i >= 7 && i <= 10;
    EXPECT_EQ(d.annotations, noinline ? std::vector<Annotation>{Annotation::AnnNoInline} : std::vector<Annotation>{})
        << names[i];
  }
  // Spot checks of the definitions.
  EXPECT_EQ(fun(prog.decls[0]).body,
            lam("xs", op(TypeClassOp::FoldTC(), {lam("x", lam("ys", op(BuiltinConstructor::Cons(), {v("x"), v("ys")}))),
                                                 bi(BuiltinConstructor::Nil()), v("xs")})));
  // The two parameters of `foreachVector` match the desugaring of `foreach x . a`, which passes a
  // hole for n and the lambda for f. Changing their order here would break that sugar.
  EXPECT_EQ(fun(prog.decls[6]).body,
            lam("n", lam("f", op(TypeClassOp::MapTC(), {v("f"), op(BuiltinFunction::Indices(), {v("n")})}))));
  // `Tensor` takes an element type and a list of dimensions, which is why `Tensor Rat [28, 28]` in
  // the test above passes two arguments.
  EXPECT_EQ(fun(prog.decls[13]).type,
            arrow(type0(), arrow(app(bt(BuiltinType::List), {bt(BuiltinType::Nat)}), type0())));
}

} // namespace
} // namespace Torvane::Syntax

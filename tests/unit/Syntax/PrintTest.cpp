// The external and internal printers, provenance printing and declarations.
#include <gtest/gtest.h>

#include "ASTBuilders.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace {

using namespace Torvane::Syntax;
using namespace Torvane::Syntax::TestBuilders;
using Torvane::Prelude::layoutAsText;

// Layout turns the printer's result into one string, and the tables below compare that string
// exactly, so spaces, parentheses and line breaks all count. This helper and the next accept
// expressions; tests on binders, arguments and declarations call the printers directly.
std::string ext(const E& e) { return layoutAsText(printExternal(e)); }
std::string internal(const E& e) { return layoutAsText(printInternal(e)); }

E a() { return var("a"); }
E b() { return var("b"); }
E c() { return var("c"); }
// Builds the type-class form of the operator, which has no number domain yet. The table also holds
// a form resolved to AddRat, and both must come out as "+".
E add(E x, E y) { return op(TypeClassOp::AddTC(), {x, y}); }
E sub(E x, E y) { return op(TypeClassOp::SubTC(), {x, y}); }
E mul(E x, E y) { return op(TypeClassOp::MulTC(), {x, y}); }
E neg(E x) { return op(TypeClassOp::NegTC(), {x}); }
// Power is built from a builtin function instead of a type-class operation, so the precedence rows
// cover both families of operators.
E pow(E x, E y) { return op(BuiltinFunction::PowRat(), {x, y}); }
E conj(E x, E y) { return op(BuiltinFunction::And(), {x, y}); }
E disj(E x, E y) { return op(BuiltinFunction::Or(), {x, y}); }
E impl(E x, E y) { return op(BuiltinFunction::Implies(), {x, y}); }
E notE(E x) { return op(BuiltinFunction::Not(), {x}); }
E eq(E x, E y) { return op(TypeClassOp::EqualsTC(EqualityOp::Eq), {x, y}); }
E le(E x, E y) { return op(TypeClassOp::OrderTC(OrderOp::Le), {x, y}); }
E cons(E x, E y) { return op(BuiltinConstructor::Cons(), {x, y}); }
E at(E x, E y) { return op(BuiltinFunction::At(), {x, y}); }

// One row of a table. The label is used just in failure messages and points at a string literal,
// so the struct doesn't own it; a label built at run time would have to outlive the table.
struct Case {
  const char* what;
  E expr;
  std::string expected;
};

// Parentheses may appear just where the tree differs from the grouping a reader would assume.
// Subtraction groups to the left, so sub(a, sub(b, c)) needs "a - (b - c)", while add(add(a, b),
// c) is plain "a + b + c".
TEST(PrintExternal, OperatorsPrecedenceAndAssociativity) {
  // The rows pin down relative binding strength as well as direction. Negation is looser than
  // power, so "-a ^ b" is the negated power and a negated base needs "(-a) ^ b". Comparisons have
  // no direction, so even a left-nested one keeps its parentheses. Implication is tighter than the
  // arrow, which is why "a => b -> c" has none. Double negation keeps a space between the minus
  // signs.
  const std::vector<Case> cases = {
      {"left assoc", add(add(a(), b()), c()), "a + b + c"},
      {"left assoc, right nested", sub(a(), sub(b(), c())), "a - (b - c)"},
      {"tighter right operand", add(a(), mul(b(), c())), "a + b * c"},
      {"looser left operand", mul(add(a(), b()), c()), "(a + b) * c"},
      {"right assoc", impl(a(), impl(b(), c())), "a => b => c"},
      {"right assoc, left nested", impl(impl(a(), b()), c()), "(a => b) => c"},
      {"and binds tighter than or", disj(conj(a(), b()), c()), "a and b or c"},
      {"or under and", conj(disj(a(), b()), c()), "(a or b) and c"},
      {"comparisons do not associate", eq(eq(a(), b()), c()), "(a == b) == c"},
      {"comparison of sums", le(add(a(), b()), c()), "a + b <= c"},
      {"not over a comparison", notE(eq(a(), b())), "not a == b"},
      {"not under and", conj(notE(a()), b()), "not a and b"},
      {"not over and", notE(conj(a(), b())), "not (a and b)"},
      {"cons is right assoc", cons(a(), cons(b(), bi(BuiltinConstructor::Nil()))), "a :: b :: nil"},
      {"cons left nested", cons(cons(a(), b()), c()), "(a :: b) :: c"},
      {"at is left assoc", at(at(a(), b()), c()), "a ! b ! c"},
      {"power is right assoc", pow(a(), pow(b(), c())), "a ^ b ^ c"},
      {"power left nested", pow(pow(a(), b()), c()), "(a ^ b) ^ c"},
      {"negation binds looser than power", neg(pow(a(), b())), "-a ^ b"},
      {"negated base of a power", pow(neg(a()), b()), "(-a) ^ b"},
      {"double negation", neg(neg(a())), "- -a"},
      {"negated sum", neg(add(a(), b())), "-(a + b)"},
      {"application over operators", add(app(var("f"), {a()}), app(var("g"), {b(), c()})), "f a + g b c"},
      {"operator as argument", app(var("f"), {add(a(), b())}), "f (a + b)"},
      {"resolved builtins print as their operators",
       op(BuiltinFunction::Add(AddDomain::AddRat), {a(), op(BuiltinFunction::Mul(MulDomain::MulRat), {b(), c()})}),
       "a + b * c"},
      {"resolved comparison", op(BuiltinFunction::Order(OrderDomain::OrderNat, OrderOp::Gt), {a(), b()}), "a > b"},
      {"resolved inequality", op(BuiltinFunction::Equals(EqualityDomain::EqRat, EqualityOp::Neq), {a(), b()}),
       "a != b"},
      {"arrows are right assoc", arrow(a(), arrow(b(), c())), "a -> b -> c"},
      {"arrow as domain", arrow(arrow(a(), b()), c()), "(a -> b) -> c"},
      {"implication in an arrow domain", arrow(impl(a(), b()), c()), "a => b -> c"},
  };
  // EXPECT_EQ doesn't stop the test, so one run reports all the failing rows, and the label tells
  // them apart.
  for (const auto& k : cases) EXPECT_EQ(ext(k.expr), k.expected) << k.what;
}

// A binder's body runs as far right as it can, so text placed after it would be swallowed by the
// body. What matters is whether anything follows in the whole expression, not just in the nearest
// operator: in conj(eq(a, q), b) the quantifier is the last operand of "==", yet "and b" still
// follows, so it is wrapped.
TEST(PrintExternal, BinderFormsNeedParenthesesUnlessLast) {
  E q = forall_("x", app(var("p"), {var("x")}));
  // Brackets that already enclose a lambda, as with an implicit argument, make parentheses
  // needless. In a conditional, the condition and the first branch are wrapped but the last branch
  // is not. The container forms depend on the name belonging to the standard library module: the
  // same "forallIn" without that module must print as an ordinary application. For foreach, the
  // leading hole argument is dropped from the output.
  const std::vector<Case> cases = {
      {"quantifier", q, "forall x . p x"},
      {"quantifier as last operand", conj(a(), q), "a and forall x . p x"},
      {"quantifier as first operand", conj(q, a()), "(forall x . p x) and a"},
      {"quantifier as last argument", app(var("f"), {q}), "f forall x . p x"},
      {"quantifier as earlier argument", app(var("f"), {q, a()}), "f (forall x . p x) a"},
      {"quantifier left of a trailing operand", conj(eq(a(), q), b()), "a == (forall x . p x) and b"},
      {"typed quantifier", quant(Quantifier::Exists, typed("x", ty(BuiltinType::Rat)), var("x")),
       "exists (x : Rat) . x"},
      {"lambda applied", app(lam("x", var("x")), {a()}), "(\\x -> x) a"},
      {"lambda in an implicit argument", app(var("f"), {im(lam("x", var("x"))), ex(a())}), "f {\\x -> x} a"},
      {"if", app(bi(BuiltinFunction::If()), {a(), b(), c()}), "if a then b else c"},
      {"if as first operand", add(app(bi(BuiltinFunction::If()), {a(), b(), c()}), a()), "(if a then b else c) + a"},
      {"if with quantified branches", app(bi(BuiltinFunction::If()), {q, q, q}),
       "if (forall x . p x) then (forall x . p x) else forall x . p x"},
      {"let", let(natLit(1), named("x"), var("x")), "let x = 1 in x"},
      {"typed let", let(natLit(1), typed("x", ty(BuiltinType::Nat)), var("x")), "let x : Nat = 1 in x"},
      {"quantifier over a container", app(free("forallIn", Module::StdLib), {lam("x", var("x")), var("xs")}),
       "forall x in xs . x"},
      {"existential over a container", app(free("existsIn", Module::StdLib), {lam("x", var("x")), var("xs")}),
       "exists x in xs . x"},
      {"foreach", app(free("foreachVector", Module::StdLib), {hole(), lam("i", var("i"))}), "foreach i . i"},
      {"user function named like the sugar", app(free("forallIn"), {lam("x", var("x")), var("xs")}),
       "forallIn (\\x -> x) xs"},
  };
  for (const auto& k : cases) EXPECT_EQ(ext(k.expr), k.expected) << k.what;
}

// Brackets carry the visibility: none or round for explicit, single braces for implicit, double
// for instance. The "@0" mark of irrelevance goes inside them, as in "{@0 n}". A binder whose type
// is a hole shows its name alone, so an explicit one then needs no brackets.
TEST(PrintExternal, BindersOfEachForm) {
  E nat = ty(BuiltinType::Nat);
  // Nested function types whose named binders have hole types are gathered under one forallT;
  // three of them give "forallT {@0 n} {A} k . a -> b". A binder with a known type ends the run
  // and returns to arrow notation. An unnamed domain prints its type with no placeholder name.
  const std::vector<Case> cases = {
      {"lambda, name only", lam(named("x"), var("x")), "\\x -> x"},
      {"lambda, name and type", lam(typed("x", nat), var("x")), "\\(x : Nat) -> x"},
      {"implicit lambda", lam(named("x", hole(), Visibility::Implicit()), var("x")), "\\{x} -> x"},
      {"implicit typed lambda", lam(typed("x", nat, Visibility::Implicit()), var("x")), "\\{x : Nat} -> x"},
      {"instance lambda", lam(named("x", hole(), Visibility::Instance()), var("x")), "\\{{x}} -> x"},
      {"irrelevant lambda", lam(named("n", hole(), Visibility::Implicit(), Relevance::Irrelevant), var("n")),
       "\\{@0 n} -> n"},
      {"arrow", arrow(nat, ty(BuiltinType::Bool)), "Nat -> Bool"},
      {"dependent function type", pi(typed("x", nat), app(ty(BuiltinType::Index), {var("x")})),
       "(x : Nat) -> Index x"},
      {"implicit function type", pi(typed("A", type0(), Visibility::Implicit()), var("A")), "{A : Type} -> A"},
      {"irrelevant implicit function type",
       pi(typed("n", nat, Visibility::Implicit(), Relevance::Irrelevant), app(ty(BuiltinType::Vector), {a(), var("n")})),
       "{@0 n : Nat} -> Vector a n"},
      {"instance domain", pi(unnamed(app(bi(TypeClass::HasAdd()), {a(), b(), c()}), Visibility::Instance()), b()),
       "{{HasAdd a b c}} -> b"},
      {"irrelevant domain", pi(unnamed(nat, Visibility::Explicit(), Relevance::Irrelevant), type0()), "@0 Nat -> Type"},
      {"forallT binders merge",
       pi(named("n", hole(), Visibility::Implicit(), Relevance::Irrelevant),
          pi(named("A", hole(), Visibility::Implicit()), pi(named("k"), arrow(a(), b())))),
       "forallT {@0 n} {A} k . a -> b"},
      {"forallT ends at a typed binder", pi(named("A", hole(), Visibility::Implicit()), pi(typed("x", var("A")), var("A"))),
       "forallT {A} . (x : A) -> A"},
  };
  for (const auto& k : cases) EXPECT_EQ(ext(k.expr), k.expected) << k.what;
}

TEST(PrintExternal, LiteralsHolesAndMetas) {
  // A rational with a finite decimal form prints as a decimal, and 3 becomes "3.0" so that it
  // still looks rational. One third has no such form, so it prints as a division and takes a
  // division's parentheses when used as a factor. Coercions around literals vanish, but the
  // surrounding context still applies: a negated 1 as an argument is "(-1)". An operator given an
  // implicit argument, or too few arguments, falls back to the prefix form, as in "(+) {a} b c".
  const std::vector<Case> cases = {
      {"natural literal", natLit(42), "42"},
      {"decimal literal", ratLit(mpq_class(1, 4)), "0.25"},
      {"whole rational", ratLit(mpq_class(3)), "3.0"},
      {"non-decimal rational", bi(BuiltinConstructor::LRat(mpq_class(1, 3))), "1 / 3"},
      {"non-decimal rational as a factor", mul(a(), bi(BuiltinConstructor::LRat(mpq_class(1, 3)))), "a * (1 / 3)"},
      {"negative integer as an argument", app(var("f"), {bi(BuiltinConstructor::LInt(-5))}), "f (-5)"},
      {"negated negative literal", neg(bi(BuiltinConstructor::LInt(-5))), "- -5"},
      {"resolved coercion", op(BuiltinFunction::FromNat(FromNatDomain::FromNatToRat), {bi(BuiltinConstructor::LNat(7))}),
       "7"},
      {"coercion keeps the context", app(var("f"), {neg(natLit(1))}), "f (-1)"},
      {"vector literal", vecLit({natLit(1), natLit(2), natLit(3)}), "[1, 2, 3]"},
      {"empty vector literal", vecLit({}), "[]"},
      {"booleans, unit, nil", app(var("f"), {tbool(true), tbool(false), bi(BuiltinConstructor::LUnit()),
                                             bi(BuiltinConstructor::Nil())}),
       "f True False () nil"},
      {"universe", type0(), "Type"},
      {"higher universe", arrow(E::Universe(noProv(), UniverseLevel{1}), type0()), "Type 1 -> Type"},
      {"named hole", hole("h"), "?h"},
      {"anonymous hole", hole("_"), "_"},
      {"meta", app(meta(3), {a()}), "?3 a"},
      {"annotation", op(BuiltinFunction::Ann(), {ty(BuiltinType::Nat), natLit(1)}), "(1 : Nat)"},
      {"named builtins",
       app(bi(TypeClassOp::MapTC()), {var("f"), op(BuiltinFunction::ZipWithVector(), {var("g"), a(), b()})}),
       "map f (zipWith g a b)"},
      {"type classes by their surface names", op(TypeClass::HasEq(EqualityOp::Neq), {a(), b()}), "HasNotEq a b"},
      {"order class", op(TypeClass::HasOrd(OrderOp::Ge), {a(), b()}), "HasGeq a b"},
      {"operator with an implicit argument", app(bi(TypeClassOp::AddTC()), {im(a()), ex(b()), ex(c())}),
       "(+) {a} b c"},
      {"operator with one argument", app(bi(TypeClassOp::MulTC()), {ex(a())}), "(*) a"},
      {"bare operator", bi(BuiltinFunction::And()), "(and)"},
      {"min and max", op(BuiltinFunction::MinRat(), {a(), op(BuiltinFunction::MaxRat(), {b(), c()})}), "min a (max b c)"},
  };
  for (const auto& k : cases) EXPECT_EQ(ext(k.expr), k.expected) << k.what;
}

// The internal printer spells out what the external one hides: the wrapper around a literal, the
// domain in a resolved name, and the level of a universe.
TEST(PrintInternal, FullyExplicit) {
  E nat = ty(BuiltinType::Nat);
  // The quantifier row shows the missing type as "_" and the body as a lambda argument, where the
  // external printer gives "forall x . p x" style. Unnamed binders differ by visibility: explicit
  // ones stay a bare domain, while instance ones get a "_" name.
  const std::vector<Case> cases = {
      {"arguments with brackets and @0",
       app(bi(BuiltinFunction::Add(AddDomain::AddNat)), {im(nat, true), irr(inst(a())), ex(b()), irr(ex(c()))}),
       "addNat {Nat} {{@0 a}} b @0 c"},
      {"type-class operations and literals", natLit(42), "FromNatTC 42"},
      {"domains", op(BuiltinFunction::Order(OrderDomain::OrderIndex, OrderOp::Lt), {a(), b()}), "ltIndex a b"},
      {"binders show their types", lam(named("x", nat), var("x")), "\\(x : Nat) -> x"},
      {"irrelevant implicit binder", pi(named("n", nat, Visibility::Implicit(), Relevance::Irrelevant), var("n")),
       "{@0 n : Nat} -> n"},
      {"unnamed explicit binder", arrow(nat, nat), "Nat -> Nat"},
      {"unnamed instance binder", pi(unnamed(a(), Visibility::Instance()), b()), "{{_ : a}} -> b"},
      {"universe level", type0(), "Type 0"},
      {"quantifier in prefix form", forall_("x", var("x")), "ForallTC (\\(x : _) -> x)"},
      {"vector literal", vecLit({natLit(1)}), "FromVecTC (LVec1 (FromNatTC 1))"},
  };
  for (const auto& k : cases) EXPECT_EQ(internal(k.expr), k.expected) << k.what;
}

// An argument printed alone is treated as if it stood in an application, so an explicit sum gets
// round brackets while an implicit one relies on its braces.
TEST(PrintExternal, ArgumentsAndBindersAlone) {
  EXPECT_EQ(layoutAsText(printExternal(im(add(a(), b())))), "{a + b}");
  EXPECT_EQ(layoutAsText(printExternal(inst(a()))), "{{a}}");
  EXPECT_EQ(layoutAsText(printExternal(ex(add(a(), b())))), "(a + b)");
  EXPECT_EQ(layoutAsText(printExternal(typed("x", ty(BuiltinType::Nat)))), "(x : Nat)");
  EXPECT_EQ(layoutAsText(printExternal(named("x", hole(), Visibility::Implicit()))), "{x}");
  // Same binder as the line above, but the hole type must be visible here.
  EXPECT_EQ(layoutAsText(printInternal(named("x", hole(), Visibility::Implicit()))), "{x : _}");
}

TEST(PrintExternal, HugeAndDeepExpressions) {
  std::vector<E> elems;
  // Taking i modulo 10 keeps each element to one digit.
  for (int i = 0; i < 100000; ++i) elems.push_back(natLit(i % 10));
  std::string text = ext(vecLit(elems));
  EXPECT_EQ(text.substr(0, 10), "[0, 1, 2, ");
  EXPECT_EQ(text.back(), ']');

  E deep = var("x");
  // Each pass wraps the previous term in another lambda, giving a nest 100000 levels deep without
  // recursion in the test.
  for (int i = 0; i < 100000; ++i) deep = lam("x", deep);
  // Too long for one line: every level breaks, and the indentation stops
  // growing, so the text stays linear in the depth.
  std::string lams = ext(deep);
  // Ten characters cover the first level, its line break and the two-space indent of the second.
  // The doubled backslash in the source is a single character.
  EXPECT_EQ(lams.substr(0, 10), "\\x ->\n  \\x");
  // The limit is 6,000,000 characters. If each level kept adding two spaces, the indentation alone
  // would come to about 10,000,000,000, so growth of that kind can't pass.
  EXPECT_LT(lams.size(), 100000u * 60);
}

// Positions are pairs of line and column. A range on one line names that line once, and a range of
// one column drops to the singular "Column"; a range over several lines spells out both ends. The
// module adds a suffix for the standard library, and an empty provenance has its own wording.
TEST(PrintProvenance, Forms) {
  EXPECT_EQ(layoutAsText(prettyProvenance(mkProvenance({4, 12}, {4, 20}))), "Line 4, Columns 12-20");
  EXPECT_EQ(layoutAsText(prettyProvenance(mkProvenance({4, 12}, {4, 12}))), "Line 4, Column 12");
  EXPECT_EQ(layoutAsText(prettyProvenance(mkProvenance({4, 12}, {6, 3}))), "Line 4, Column 12 - Line 6, Column 3");
  EXPECT_EQ(layoutAsText(prettyProvenance(mkProvenance({4, 12}, {4, 20}, Module::StdLib))),
            "Line 4, Columns 12-20 in the standard library");
  EXPECT_EQ(layoutAsText(prettyProvenance(emptyProvenance())), "an unknown location");
}

TEST(PrintDecl, AnnotationsSignatureAndDefinition) {
  // A default provenance is enough, since no expected text below contains a position.
  Provenance p;
  E nat = ty(BuiltinType::Nat);
  // Storing the definition in a Decl makes the call go through the printer for declarations. The
  // sort of the abstract definition decides the annotation line above the signature.
  Decl<Name, Builtin> network = DefAbstract<E>{p, {Module::User, "classifier"}, DefAbstractSort::NetworkDef(), arrow(nat, nat)};
  EXPECT_EQ(layoutAsText(printExternal(network)), "@network\nclassifier : Nat -> Nat");
  Decl<Name, Builtin> param =
      DefAbstract<E>{p, {Module::User, "n"}, DefAbstractSort::ParameterDef(ParameterSort::Inferable), nat};
  EXPECT_EQ(layoutAsText(printExternal(param)), "@parameter(infer=True)\nn : Nat");
  // A parameter that is not inferable prints as the bare annotation; "infer=False" is never
  // expected here.
  Decl<Name, Builtin> plainParam =
      DefAbstract<E>{p, {Module::User, "eps"}, DefAbstractSort::ParameterDef(ParameterSort::NonInferable), nat};
  EXPECT_EQ(layoutAsText(printExternal(plainParam)), "@parameter\neps : Nat");

  // The body has three nested lambdas while the signature below has two arrows. The printer just
  // renders both parts, so the term needn't be well typed.
  E body = lam(named("n", hole(), Visibility::Implicit(), Relevance::Irrelevant),
               lam(typed("x", nat), lam("y", add(var("x"), var("y")))));
  Decl<Name, Builtin> fun = DefFunction<E>{p, {Module::User, "f"}, {Annotation::AnnProperty, Annotation::AnnNoInline},
                                           arrow(nat, arrow(nat, nat)), body};
  // Leading lambdas move to the left of the equals sign as parameters, keeping their brackets, and
  // the annotations keep the order in which they were listed.
  EXPECT_EQ(layoutAsText(printExternal(fun)), "@property\n@noinline\nf : Nat -> Nat -> Nat\nf {@0 n} (x : Nat) y = x + y");
  // The same declaration with hole types shown as "_" and the sum in prefix form; the layout of
  // annotations and signature doesn't change.
  EXPECT_EQ(layoutAsText(printInternal(fun)),
            "@property\n@noinline\nf : Nat -> Nat -> Nat\nf {@0 n : _} (x : Nat) (y : _) = AddTC x y");
}

TEST(PrintDecl, LongDefinitionsContinueOnIndentedLines) {
  Provenance p;
  std::vector<E> elems;
  // Sixty numbers take 230 characters on a single line (110 digits, 118 for separators, 2
  // brackets), which forces the layout to break.
  for (int i = 0; i < 60; ++i) elems.push_back(natLit(i));
  Decl<Name, Builtin> fun = DefFunction<E>{p, {Module::User, "xs"}, {}, hole(), vecLit(elems)};
  std::string text = layoutAsText(printExternal(fun));
  std::size_t lines = 0;
  // Stopping one short of the end keeps text[i + 1] in range. Writing the bound as i + 1 < size
  // also avoids the unsigned wrap that size() - 1 would give for an empty string.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\n') continue;
    ++lines;
    // The first line break separates the signature from the definition, which rightly starts in
    // column 1. From the second break on, the text belongs to the definition's value and must be
    // indented.
    if (lines >= 2) {
      EXPECT_EQ(text[i + 1], ' ') << "a continuation line starts in column 1";
    }
  }
  // Without this, a definition that never broke would pass with nothing checked. Three breaks mean
  // that at least two continuation lines were looked at.
  EXPECT_GE(lines, 3u);
}

} // namespace

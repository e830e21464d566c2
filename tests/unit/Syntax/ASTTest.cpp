// Core syntax: Rc sharing and iterative release, equality / ordering / hash
// consistency of expressions, and the small helpers on binders, applications
// and declarations.
#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace {

using namespace Torvane::Syntax;
using Torvane::Prelude::DeveloperError;
using Torvane::Prelude::makeRc;
using Torvane::Prelude::Rc;
using Torvane::Prelude::RcObject;
using E = Expr<Name, Builtin>;

// A range one column wide, used to give otherwise equal terms different positions.
Provenance at(std::int32_t line, std::int32_t col) { return mkProvenance({line, col}, {line, col + 1}); }

BinderDisplayForm named(const Name& n) { return {BinderNamingForm::OnlyName(n), true}; }

// These builders take the provenance last, with an empty default, so a test can vary the position
// and nothing else. They are separate from the ones in ASTBuilders.hpp, which leave it empty.
E var(const Name& n, Provenance p = {}) { return E::BoundVar(p, n); }
E nat(std::int64_t n, Provenance p = {}) { return E::Builtin(p, BuiltinConstructor::LNat(n)); }
E lam(const Name& x, E body, Provenance p = {}) {
  // The binder's type is the hole "_", and the same provenance goes to the lambda, the binder and
  // the hole.
  return E::Lam(p, mkBinder(p, named(x), Visibility::Explicit(), Relevance::Relevant, E::Hole(p, "_")), body);
}
E app(E f, std::vector<E> xs, Provenance p = {}) {
  std::vector<Arg<Name, Builtin>> args;
  for (auto& x : xs) args.push_back(explicitArg(x, p));
  return E::App(p, f, args);
}

// A 100,000-deep nest alternating the binding and application forms.
E deepTerm(int depth, Provenance p = {}) {
  // Starts from a literal and wraps it once per round, so the depth grows from the inside out.
  E e = nat(0, p);
  for (int i = 0; i < depth; ++i) {
    // The nest passes through different positions: an argument of Cons, a lambda body, the type in
    // a Pi binder, a let body and an argument of f. A traversal that avoids recursion for bodies
    // but not for binder types would still run deep here.
    switch (i % 5) {
    case 0: e = app(E::Builtin(p, BuiltinConstructor::Cons()), {nat(i, p), e}, p); break;
    case 1: e = lam("x", e, p); break;
    case 2: e = E::Pi(p, mkBinder(p, named("y"), Visibility::Implicit(), Relevance::Irrelevant, e), nat(1, p)); break;
    case 3: e = E::Let(p, nat(i, p), mkBinder(p, named("z"), Visibility::Explicit(), Relevance::Relevant, nat(2, p)), e); break;
    default: e = app(var("f", p), {e}, p); break;
    }
  }
  return e;
}

// A node that counts itself: live goes up when it is constructed and down when it is destroyed, so
// a leak leaves the count too high and a double release makes it too low.
struct Counted : RcObject {
  explicit Counted(int& live, Rc<const Counted> n = nullptr) : live(live), next(std::move(n)) { ++live; }
  ~Counted() override { --live; }
  // Refers to the test's own counter, which must outlive the nodes. The tests declare it before
  // the inner block that owns them.
  int& live;
  Rc<const Counted> next;
};

// Follows the count through copying, moving and resetting. The copy raises it to 2, and the move
// hands over a reference without changing the count and leaves the source empty.
TEST(ASTRc, CountsReferencesAndFreesOnce) {
  int live = 0;
  {
    Rc<const Counted> a = makeRc<const Counted>(live);
    EXPECT_EQ(a.useCount(), 1u);
    Rc<const Counted> b = a;
    EXPECT_EQ(a.useCount(), 2u);
    Rc<const Counted> c = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(c.useCount(), 2u);
    // The object stays alive through c. It is freed when the block ends and the last reference
    // goes.
    a = nullptr;
    EXPECT_EQ(live, 1);
  }
  EXPECT_EQ(live, 0);
}

TEST(ASTRc, ReleasesMillionLongChainIteratively) {
  int live = 0;
  {
    Rc<const Counted> chain;
    // Each new node takes over the previous chain by move, so a node has a single owner and
    // dropping the head releases the entire chain. Done by nested destructor calls, that would be
    // a million levels deep.
    for (int i = 0; i < 1000000; ++i) chain = makeRc<const Counted>(live, std::move(chain));
    EXPECT_EQ(live, 1000000);
  }
  EXPECT_EQ(live, 0);
}

// A node with many children, each a chain deeper than the nesting of
// destructor calls: every object is freed exactly once, the children of the
// wide node without queueing, the chains past the nesting limit through the
// work list.
struct Wide : RcObject {
  explicit Wide(int& live) : live(live) { ++live; }
  ~Wide() override { --live; }
  int& live;
  // Filled after the node is made, which is why the test below creates it as a non-const object.
  std::vector<Rc<const Counted>> children;
};

TEST(ASTRc, ReleasesWideNodesOfDeepChains) {
  int live = 0;
  {
    auto wide = makeRc<Wide>(live);
    for (int i = 0; i < 20000; ++i) {
      Rc<const Counted> chain;
      // Each chain holds 40 nodes, so 20,000 of them plus the wide node make 800,001 live objects.
      for (int k = 0; k < 40; ++k) chain = makeRc<const Counted>(live, std::move(chain));
      wide->children.push_back(std::move(chain));
    }
    EXPECT_EQ(live, 1 + 20000 * 40);
  }
  EXPECT_EQ(live, 0);
  // The release bookkeeping must be back at rest afterwards: no nesting counted and nothing
  // waiting. Anything left over would carry into later releases.
  EXPECT_EQ(Torvane::Prelude::detail::rcReleaseState().depth, 0u);
  EXPECT_TRUE(Torvane::Prelude::detail::rcReleaseState().pending.empty());
}

// Dropping the head must give up its reference to the tail without freeing it, because the test
// still holds one.
TEST(ASTRc, SharedTailSurvivesDropOfOneHead) {
  int live = 0;
  Rc<const Counted> tail = makeRc<const Counted>(live);
  {
    Rc<const Counted> head = makeRc<const Counted>(live, tail);
    EXPECT_EQ(live, 2);
  }
  EXPECT_EQ(live, 1);
  EXPECT_EQ(tail.useCount(), 1u);
}

// Building, comparing, hashing, ordering and dropping must all cope with a nest 100,000 levels
// deep without using the call stack for it.
TEST(ASTExpr, DeepTermsBuildCompareAndDropWithoutRecursion) {
  // a and b have the same structure and differ in their positions alone, so ordinary equality
  // holds while equalWithProvenance does not.
  E a = deepTerm(100000, at(1, 1));
  E b = deepTerm(100000, at(2, 2));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_EQ(compareExpr(a, b), std::strong_ordering::equal);
  EXPECT_FALSE(equalWithProvenance(a, b));
  // One level more changes the outermost layer: round 99,999 wraps the term in an application of
  // f, round 100,000 in one of Cons.
  E c = deepTerm(100001);
  EXPECT_NE(a, c);
  EXPECT_NE(compareExpr(a, c), std::strong_ordering::equal);
}

TEST(ASTExpr, ProvenanceDoesNotTakePartInEqualityOrHash) {
  E a = app(var("f", at(1, 1)), {nat(3, at(1, 3))}, at(1, 1));
  // Differs from a in the positions of the application, the function and the argument.
  E b = app(var("f", at(7, 7)), {nat(3)}, at(9, 1));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  // The standard hash must agree with equality, or the unordered containers would treat equal
  // terms as different keys.
  EXPECT_EQ(std::hash<E>()(a), std::hash<E>()(b));
  EXPECT_FALSE(equalWithProvenance(a, b));
  EXPECT_TRUE(equalWithProvenance(a, a));
  // The ordering ignores positions as well, which keeps it consistent with equality.
  EXPECT_EQ(a <=> b, std::strong_ordering::equal);
}

// The counterpart of the previous test: a change in a field other than provenance must make a
// different term for equality, for the order and for the hash set.
TEST(ASTExpr, EveryOtherFieldTakesPart) {
  Provenance p;
  // The binder's type is held fixed, so two binders differ by display form, visibility or
  // relevance alone.
  auto binder = [&](BinderDisplayForm d, Visibility v, Relevance r) { return mkBinder(p, d, v, r, nat(0)); };
  // Many entries differ from a neighbour in a single field, such as the inserted flag, the
  // relevance or the display flag. A new field of the syntax needs a pair here to be covered.
  const std::vector<E> distinct = {
      E::Universe(p, UniverseLevel{0}),
      E::Universe(p, UniverseLevel{1}),
      app(var("f"), {nat(1)}),
      app(var("f"), {nat(1), nat(1)}),
      E::App(p, var("f"), {mkArg(p, Visibility::Implicit(), Relevance::Relevant, nat(1))}),
      E::App(p, var("f"), {mkArg(p, Visibility::Implicit(true), Relevance::Relevant, nat(1))}),
      E::App(p, var("f"), {mkArg(p, Visibility::Explicit(), Relevance::Irrelevant, nat(1))}),
      E::Pi(p, binder(named("x"), Visibility::Explicit(), Relevance::Relevant), nat(0)),
      E::Pi(p, binder(named("y"), Visibility::Explicit(), Relevance::Relevant), nat(0)),
      E::Pi(p, binder({BinderNamingForm::NameAndType("x"), true}, Visibility::Explicit(), Relevance::Relevant), nat(0)),
      E::Pi(p, binder({BinderNamingForm::OnlyName("x"), false}, Visibility::Explicit(), Relevance::Relevant), nat(0)),
      E::Pi(p, binder(named("x"), Visibility::Instance(), Relevance::Relevant), nat(0)),
      E::Pi(p, binder(named("x"), Visibility::Explicit(), Relevance::Irrelevant), nat(0)),
      E::Builtin(p, BuiltinType::Nat),
      E::Builtin(p, BuiltinConstructor::LRat(mpq_class(1, 3))),
      var("x"),
      var("y"),
      E::FreeVar(p, Identifier{Module::User, "x"}),
      E::FreeVar(p, Identifier{Module::StdLib, "x"}),
      E::Hole(p, "h"),
      E::Meta(p, MetaID{3}),
      E::Meta(p, MetaID{4}),
      E::Let(p, nat(1), binder(named("x"), Visibility::Explicit(), Relevance::Relevant), var("x")),
      E::Let(p, nat(2), binder(named("x"), Visibility::Explicit(), Relevance::Relevant), var("x")),
      lam("x", var("x")),
      lam("x", var("y")),
  };
  // Compares each pair in both directions, including a term with itself, so that equality and
  // compareExpr are held to the same answer.
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    for (std::size_t j = 0; j < distinct.size(); ++j) {
      bool same = i == j;
      EXPECT_EQ(distinct[i] == distinct[j], same) << i << " vs " << j;
      EXPECT_EQ(compareExpr(distinct[i], distinct[j]) == 0, same) << i << " vs " << j;
      // Antisymmetry of the order.
      EXPECT_EQ(compareExpr(distinct[i], distinct[j]) < 0, compareExpr(distinct[j], distinct[i]) > 0);
    }
  }
  // The set drops duplicates by hash and equality together. Hash collisions would not lower its
  // size, but two entries wrongly held equal could.
  std::unordered_set<E> set(distinct.begin(), distinct.end());
  EXPECT_EQ(set.size(), distinct.size());
}

// The kind of expression is compared before its contents: a universe of level 5 still comes before
// an application. The checks place universes, applications, builtins and bound variables in that
// order, and metas before lambdas.
TEST(ASTExpr, OrderFollowsConstructorOrderThenFields) {
  Provenance p;
  EXPECT_LT(E::Universe(p, UniverseLevel{5}), app(var("f"), {nat(0)}));
  EXPECT_LT(app(var("f"), {nat(0)}), E::Builtin(p, BuiltinType::Unit));
  EXPECT_LT(E::Builtin(p, BuiltinType::Bool), var("a"));
  EXPECT_LT(E::Meta(p, MetaID{9}), lam("x", var("x")));
  // Arguments compare element-wise before their number.
  EXPECT_LT(app(var("f"), {nat(1), nat(9)}), app(var("f"), {nat(2)}));
  // When one argument list is the beginning of the other, the shorter one comes first.
  EXPECT_LT(app(var("f"), {nat(1)}), app(var("f"), {nat(1), nat(0)}));
  // Identifiers: user declarations before the standard library's.
  EXPECT_LT((Identifier{Module::User, "z"}), (Identifier{Module::StdLib, "a"}));
}

// An application without arguments is not a valid node. normAppList is the way to apply a list
// that may be empty.
TEST(ASTExpr, ApplicationNeedsArguments) {
  EXPECT_THROW(E::App({}, var("f"), {}), DeveloperError);
  E f = var("f");
  // With no arguments the function itself comes back, the very same node and not an equal copy.
  EXPECT_TRUE((normAppList<Name, Builtin>({}, f, {}).sameNode(f)));
  EXPECT_EQ((normAppList<Name, Builtin>({}, f, {explicitArg(nat(1))})), app(f, {nat(1)}));
}

// Covers the small accessors, the inserted mark on visibilities, the splitting of paired
// arguments, hole names and the flipping of comparisons.
TEST(ASTHelpers, BindersArgumentsAndVisibilities) {
  Provenance p = at(3, 4);
  auto b = mkBinder(p, BinderDisplayForm{BinderNamingForm::NameAndType("x"), true}, Visibility::Implicit(),
                    Relevance::Relevant, nat(1));
  EXPECT_EQ(nameOf(b), std::optional<Name>("x"));
  EXPECT_EQ(binderType(b), nat(1));
  auto unnamed = mkBinder(p, BinderDisplayForm{BinderNamingForm::OnlyType(), false}, Visibility::Explicit(),
                          Relevance::Relevant, nat(1));
  // A binder that shows only its type has no name, which is an empty optional and not an empty
  // string.
  EXPECT_EQ(nameOf(unnamed), std::nullopt);
  auto a = explicitArg(nat(2), p);
  EXPECT_EQ(argExpr(a), nat(2));

  // An explicit argument has no inserted flag, so marking leaves it alone. For the other two the
  // flag is set, and it counts in equality.
  EXPECT_EQ(markInserted(Visibility::Explicit()), Visibility::Explicit());
  EXPECT_EQ(markInserted(Visibility::Implicit()), Visibility::Implicit(true));
  EXPECT_EQ(markInserted(Visibility::Instance(false)), Visibility::Instance(true));
  EXPECT_FALSE(Visibility::Implicit() == Visibility::Implicit(true));

  GenericArg<std::pair<int, std::string>> paired{p, Visibility::Instance(), Relevance::Irrelevant, {7, "seven"}};
  // The left half keeps the provenance, visibility and relevance of the pair, and the right half
  // comes back as a bare value.
  auto [left, right] = unpairArg(paired);
  EXPECT_EQ(left.expr, 7);
  EXPECT_EQ(left.visibility, Visibility::Instance());
  EXPECT_EQ(left.relevance, Relevance::Irrelevant);
  EXPECT_EQ(left.provenance, p);
  EXPECT_EQ(right, "seven");

  E hole = mkHole<Name, Builtin>(p, "typeOf[3]");
  ASSERT_TRUE(hole.asHole());
  // mkHole puts a fixed prefix before the given name, so the name has to be compared with the
  // prefix included.
  EXPECT_EQ(hole.asHole()->name, std::string(holeNamePrefix) + "typeOf[3]");
  // Flipping is for swapped operands, not for negation: a <= b becomes b >= a, whereas its
  // negation would be a > b.
  EXPECT_EQ(flipOrder(OrderOp::Le), OrderOp::Ge);
  EXPECT_EQ(flipOrder(OrderOp::Gt), OrderOp::Lt);
}

TEST(ASTHelpers, FoldBinders) {
  Provenance p;
  auto piBinder = [&](BinderDisplayForm d) { return mkBinder(p, d, Visibility::Explicit(), Relevance::Relevant, nat(0)); };
  // (x : N) -> {y} -> N -> N: PiFold stops at the arrow that shows only its type.
  E pi = E::Pi(p, piBinder({BinderNamingForm::NameAndType("x"), true}),
               E::Pi(p, piBinder(named("y")),
                     E::Pi(p, piBinder({BinderNamingForm::OnlyType(), false}), nat(0))));
  // Two binders are collected, and the remaining arrow, which has no name to show, is returned as
  // the body.
  auto [piBinders, piBody] = foldBinders(FoldableBinderType::PiFold, pi);
  ASSERT_EQ(piBinders.size(), 2u);
  EXPECT_EQ(nameOf(piBinders[0]), std::optional<Name>("x"));
  EXPECT_EQ(nameOf(piBinders[1]), std::optional<Name>("y"));
  EXPECT_EQ(piBody.kind(), ExprKind::Pi);

  // The lambda over c sits inside an argument, so folding stops at the application and collects a
  // and b alone.
  E lams = lam("a", lam("b", app(var("f"), {lam("c", var("c"))})));
  for (auto target : {FoldableBinderType::LamFold, FoldableBinderType::FunFold}) {
    auto [bs, body] = foldBinders(target, lams);
    ASSERT_EQ(bs.size(), 2u);
    EXPECT_EQ(nameOf(bs[0]), std::optional<Name>("a"));
    EXPECT_EQ(body.kind(), ExprKind::App);
  }
  // An expression with nothing to fold gives an empty list and comes back unchanged.
  auto [none, same] = foldBinders(FoldableBinderType::LamFold, nat(1));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(same, nat(1));
}

TEST(ASTHelpers, Declarations) {
  Provenance p = at(1, 1);
  E type0 = E::Universe(p, UniverseLevel{0});
  E arrowToType = E::Pi(p, mkBinder(p, {BinderNamingForm::OnlyType(), false}, Visibility::Explicit(),
                                    Relevance::Relevant, E::Builtin(p, BuiltinType::Nat)),
                        type0);
  // What counts is where the type ends: a universe, or an arrow leading to one, makes a type
  // synonym, while Nat does not.
  EXPECT_TRUE(isTypeSynonym(type0));
  EXPECT_TRUE(isTypeSynonym(arrowToType));
  EXPECT_FALSE(isTypeSynonym(E::Builtin(p, BuiltinType::Nat)));

  Decl<Name, Builtin> network = DefAbstract<E>{p, {Module::User, "net"}, DefAbstractSort::NetworkDef(), type0};
  // The property annotation stands second, so the check has to look past the first annotation. The
  // plain function below carries AnnNoInline alone and is not a property.
  Decl<Name, Builtin> prop = DefFunction<E>{p, {Module::User, "p"}, {Annotation::AnnNoInline, Annotation::AnnProperty},
                                            E::Builtin(p, BuiltinType::Bool), E::Builtin(p, BuiltinConstructor::LBool(true))};
  Decl<Name, Builtin> plain = DefFunction<E>{p, {Module::User, "f"}, {Annotation::AnnNoInline}, type0, nat(1)};
  EXPECT_FALSE(isPropertyDecl(network));
  EXPECT_TRUE(isPropertyDecl(prop));
  EXPECT_FALSE(isPropertyDecl(plain));
  EXPECT_EQ(identifierName(identifierOf(prop)), "p");
  // An abstract declaration has no body, which is a null pointer. Test the result before
  // dereferencing it.
  EXPECT_EQ(bodyOf(network), nullptr);
  ASSERT_NE(bodyOf(plain), nullptr);
  EXPECT_EQ(*bodyOf(plain), nat(1));

  // The expression traversal rewrites the type, then the body.
  std::vector<std::string> seen;
  // The function returns an integer for each expression, so the result is a declaration over
  // integers. The order of visits matters to functions with side effects, such as this one, which
  // records them.
  auto counted = traverseDecl(
      [&](const E& e) {
        seen.push_back(e.kind() == ExprKind::Universe ? "type" : "body");
        return static_cast<std::int64_t>(e.kind());
      },
      plain);
  EXPECT_EQ(seen, (std::vector<std::string>{"type", "body"}));
  // The parts that are not expressions are carried over, even though the expression type has
  // changed.
  EXPECT_EQ(std::get<DefFunction<std::int64_t>>(counted).annotations, std::get<DefFunction<E>>(plain).annotations);

  Prog<Name, Builtin> prog = Main<E>({network, prop, plain});
  int calls = 0;
  // An exception from the function passes through to the caller and ends the traversal at once: it
  // is thrown at the second of three declarations, so the third is never visited.
  EXPECT_THROW(traverseDecls(
                   [&](const Decl<Name, Builtin>& d) {
                     if (++calls == 2) throw std::runtime_error("stop");
                     return d;
                   },
                   prog),
               std::runtime_error);
  EXPECT_EQ(calls, 2);
  // Returning each declaration as it is must rebuild an equal program.
  auto same = traverseDecls([](const Decl<Name, Builtin>& d) { return d; }, prog);
  EXPECT_EQ(same, prog);

  EXPECT_TRUE(DefAbstractSort::ParameterDef(ParameterSort::Inferable).isInferableParameter());
  EXPECT_FALSE(DefAbstractSort::ParameterDef(ParameterSort::NonInferable).isInferableParameter());
  // The sorts have an order too: networks before datasets, and parameters before postulates.
  EXPECT_LT(DefAbstractSort::NetworkDef(), DefAbstractSort::DatasetDef());
  EXPECT_LT(DefAbstractSort::ParameterDef(ParameterSort::Inferable), DefAbstractSort::PostulateDef());
}

} // namespace

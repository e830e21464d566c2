// Types of the builtins, the instance table and the conversion into the
// standard typing builtins.
#include <gtest/gtest.h>

#include "Torvane/Compile/Type/Subsystem/Standard.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/InstanceBuiltins.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/Type.hpp"
#include "Torvane/Expr/DSL.hpp"

namespace {

namespace Std = Torvane::Compile::Type::Subsystem::Standard;
using Std::StandardTypingBuiltin;
using Torvane::Expr::DeBruijn::Ix;
using Torvane::Expr::DeBruijn::Lv;
using Torvane::Syntax::Builtin;
using Torvane::Syntax::BuiltinConstructor;
using Torvane::Syntax::BuiltinFunction;
using Torvane::Syntax::BuiltinType;
using Torvane::Syntax::Provenance;
using Torvane::Syntax::TypeClass;
using E = Torvane::Syntax::Expr<Ix, Builtin>;

// Most tests leave the provenance blank; the one about provenance passes its own. Note that the
// arguments are swapped relative to the function called.
E typeOf(const Builtin& b, Provenance p = Provenance{}) { return Std::Type::typeStandardBuiltin(p, b); }

// The number of leading Pi binders.
int piCount(E e) {
  int n = 0;
  // The walk follows bodies and stops at the first node that is not a Pi, so function types inside
  // a binder's own type are not counted.
  while (auto pi = e.asPi()) {
    ++n;
    e = pi->body;
  }
  return n;
}

TEST(StandardTestTypes, VectorLiteralsBindOneArgumentPerElement) {
  // With no elements, just the implicit binder for the element type is left. Three elements give 1
  // + 3 = 4 binders.
  E empty = typeOf(BuiltinConstructor::LVec(0));
  ASSERT_EQ(piCount(empty), 1);
  EXPECT_TRUE(empty.asPi()->binder.visibility.isImplicit());

  E three = typeOf(BuiltinConstructor::LVec(3));
  ASSERT_EQ(piCount(three), 4);
  E e = three.asPi()->body;
  // Every element has the type bound by the outermost binder. Bound variables count the binders in
  // between, so the same variable is 0 at the first element, 1 at the second and 2 at the third.
  for (std::int64_t i = 0; i < 3; ++i) {
    auto pi = e.asPi();
    ASSERT_TRUE(pi->binder.visibility.isExplicit());
    auto var = pi->binder.type.asBoundVar();
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->var.unIx(), i);
    e = pi->body;
  }
  auto app = e.asApp();
  ASSERT_NE(app, nullptr);
  ASSERT_EQ(app->args.size(), 2u);
  // Below all three elements the element type is now three binders away, hence index 3. The other
  // argument is the literal length, which is also 3 but is a builtin and not a variable, and is
  // marked irrelevant.
  EXPECT_EQ(app->args[0].expr.asBoundVar()->var.unIx(), 3);
  EXPECT_EQ(app->args[1].relevance, Torvane::Syntax::Relevance::Irrelevant);
  EXPECT_EQ(app->args[1].expr.asBuiltin()->builtin, Builtin(BuiltinConstructor::LNat(3)));
}

TEST(StandardTestTypes, DomainsAndOperationsThatDoNotChangeTheType) {
  using Torvane::Syntax::EqualityDomain;
  using Torvane::Syntax::EqualityOp;
  using Torvane::Syntax::OrderDomain;
  using Torvane::Syntax::OrderOp;
  using Torvane::Syntax::Quantifier;
  // The domain shapes the type but the operation does not, so swapping Eq for Neq or Le for Gt
  // must leave an identical tree.
  EXPECT_EQ(typeOf(BuiltinFunction::Equals(EqualityDomain::EqNat, EqualityOp::Eq)),
            typeOf(BuiltinFunction::Equals(EqualityDomain::EqNat, EqualityOp::Neq)));
  EXPECT_EQ(typeOf(BuiltinFunction::Order(OrderDomain::OrderRat, OrderOp::Le)),
            typeOf(BuiltinFunction::Order(OrderDomain::OrderRat, OrderOp::Gt)));
  EXPECT_EQ(typeOf(BuiltinFunction::Quantifier(Quantifier::Forall)), typeOf(BuiltinFunction::Quantifier(Quantifier::Exists)));
  EXPECT_EQ(typeOf(TypeClass::HasEq(EqualityOp::Eq)), typeOf(TypeClass::HasEq(EqualityOp::Neq)));
  EXPECT_EQ(typeOf(BuiltinFunction::Ann()), Torvane::Expr::DSL::fromDSL(Provenance{}, Std::Type::typeOfAnn<Builtin>()));
  using Torvane::Syntax::FromNatDomain;
  // Converting to an index needs one binder more than converting to a natural, so the domain does
  // matter for this function.
  EXPECT_EQ(piCount(typeOf(BuiltinFunction::FromNat(FromNatDomain::FromNatToNat))), 2);
  EXPECT_EQ(piCount(typeOf(BuiltinFunction::FromNat(FromNatDomain::FromNatToIndex))), 3);
}

TEST(StandardTestTypes, IndexLiteralConstrainsTheSizeVariable) {
  // The expected shape is an implicit irrelevant size, then an instance argument asking that 5
  // lies in the domain built from that size.
  E t = typeOf(BuiltinConstructor::LIndex(5));
  auto n = t.asPi();
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(n->binder.visibility.isImplicit());
  EXPECT_EQ(n->binder.relevance, Torvane::Syntax::Relevance::Irrelevant);
  auto inst = n->body.asPi();
  ASSERT_NE(inst, nullptr);
  EXPECT_TRUE(inst->binder.visibility.isInstance());
  auto constraint = inst->binder.type.asApp();
  ASSERT_NE(constraint, nullptr);
  EXPECT_TRUE(constraint->fun.asBuiltin()->builtin.isNatInDomainConstraint());
  EXPECT_EQ(constraint->args[0].expr.asBuiltin()->builtin, Builtin(BuiltinConstructor::LNat(5)));
  // The constraint sits directly under the size binder, so the size is variable 0 there.
  EXPECT_EQ(constraint->args[1].expr.asBoundVar()->var.unIx(), 0);
}

TEST(StandardTestTypes, MapVectorTakesTheUnreducedFunctorApplication) {
  E t = typeOf(BuiltinFunction::MapVector());
  // After these four binders the function is variable 0, B is 1, A is 2 and n is 3; the indices
  // checked below are relative to this point.
  for (int i = 0; i < 4; ++i) t = t.asPi()->body;  // n, A, B, the function
  auto param = t.asPi();
  ASSERT_NE(param, nullptr);
  auto app = param->binder.type.asApp();
  ASSERT_NE(app, nullptr);
  // The parameter type must stay a lambda applied to A. Reducing it to a plain vector type would
  // mean the same but would fail here, since the test inspects the tree as written.
  auto lam = app->fun.asLam();
  ASSERT_NE(lam, nullptr);
  auto vec = lam->body.asApp();
  EXPECT_EQ(vec->args[0].expr.asBoundVar()->var.unIx(), 0);
  // The lambda adds a binder of its own, so its variable is 0 and n moves from 3 to 4. The
  // argument A stands outside the lambda and keeps index 2.
  EXPECT_EQ(vec->args[1].expr.asBoundVar()->var.unIx(), 4);
  EXPECT_EQ(app->args[0].expr.asBoundVar()->var.unIx(), 2);
}

TEST(StandardTestTypes, TypesAreClosedAndCarryTheCallersProvenance) {
  const std::vector<Builtin> builtins = {BuiltinFunction::ZipWithVector(), BuiltinFunction::Indices(),
                                         Torvane::Syntax::TypeClassOp::FromVecTC(), Torvane::Syntax::TypeClassOp::MapTC(),
                                         BuiltinConstructor::LVec(2), Builtin::NatInDomainConstraint()};
  const Provenance p = Torvane::Syntax::mkProvenance({3, 4}, {3, 9});
  for (const Builtin& b : builtins) {
    auto recipe = Torvane::Expr::DSL::toDSL(typeOf(b));
    // Rebuilding the type as if seven binders surrounded it must change nothing. A variable
    // pointing outside the type would be shifted by that depth and break the equality.
    EXPECT_EQ(recipe.unDSL(Provenance{}, Lv(7)), typeOf(b)) << Torvane::Syntax::showBuiltin(b);
    EXPECT_TRUE(Torvane::Syntax::equalWithProvenance(typeOf(b, p), typeOf(b, p)));
    const E t = typeOf(b, p);
    // Both the root and its first binder are checked, so the caller's position must reach inside
    // the tree and not just its top node.
    EXPECT_EQ(t.provenance(), p);
    auto pi = t.asPi();
    ASSERT_NE(pi, nullptr);
    EXPECT_EQ(pi->binder.provenance, p);
  }
}

TEST(StandardTestTypes, TypingBuiltinsGetTheSameTreeOverTheirOwnBuiltins) {
  const Builtin b = Torvane::Syntax::TypeClass::HasVecLits();
  auto typed = Std::Type::typeStandardTypingBuiltin(Provenance{}, Std::StandardBuiltin(b));
  // Converting back must give exactly the tree built over the plain builtins, so the two routes
  // cannot drift apart. The lines after it check that the leaves really are wrapped builtins.
  EXPECT_EQ(Std::fromTypingBuiltins(typed), typeOf(b));
  auto nat = typed.asPi()->binder.type.asBuiltin();
  ASSERT_NE(nat, nullptr);
  EXPECT_EQ(nat->builtin, Std::StandardBuiltin(BuiltinType::Nat));
}

TEST(StandardTestTypes, ConversionKeepsBareBuiltinsBareAndArgumentsInOrder) {
  const Provenance app = Torvane::Syntax::mkProvenance({1, 1}, {1, 9});
  const Provenance fun = Torvane::Syntax::mkProvenance({1, 1}, {1, 3});
  // With no arguments no application node is made, so the result carries the narrower position of
  // the function. With arguments, below, it carries that of the whole application.
  auto bare = Std::convertToTypingBuiltins<Ix>(app, fun, BuiltinType::Nat, {});
  ASSERT_NE(bare.asBuiltin(), nullptr);
  EXPECT_EQ(bare.provenance(), fun);
  using TE = Torvane::Syntax::Expr<Ix, StandardTypingBuiltin>;
  std::vector<Torvane::Syntax::Arg<Ix, StandardTypingBuiltin>> args = {
      Torvane::Syntax::explicitArg(TE::Builtin(Provenance{}, Std::StandardBuiltin(BuiltinType::Rat))),
      Torvane::Syntax::explicitArg(TE::Builtin(Provenance{}, Std::StandardBuiltin(BuiltinType::Nat)))};
  auto applied = Std::convertToTypingBuiltins<Ix>(app, fun, BuiltinType::Vector, args);
  auto a = applied.asApp();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(applied.provenance(), app);
  EXPECT_EQ(a->args[0].expr, args[0].expr);
  EXPECT_EQ(a->args[1].expr, args[1].expr);
  // The second parameter is the surrounding precedence: at 0 the text stands bare, at 11 it is
  // wrapped in parentheses.
  EXPECT_EQ(Std::Core::showStandardTypingBuiltin(Std::StandardBuiltin(BuiltinType::Nat), 0), "StandardBuiltin (BuiltinType Nat)");
  EXPECT_EQ(Std::Core::showStandardTypingBuiltin(Std::StandardBuiltin(BuiltinType::Nat), 11), "(StandardBuiltin (BuiltinType Nat))");
}

// ---- Instance table -------------------------------------------------------------------

TEST(StandardTestInstances, TableHasItsKeysAndCandidates) {
  using Torvane::Syntax::Quantifier;
  const auto& table = Std::InstanceBuiltins::standardBuiltinInstances();
  // The totals pin the whole table: adding or removing an instance changes the candidate count,
  // and a new class also changes the key count. Both numbers have to be updated along with the
  // table.
  EXPECT_EQ(table.size(), 18u);
  std::size_t candidates = 0;
  for (const auto& [key, list] : table) {
    EXPECT_FALSE(list.empty());
    EXPECT_NE(key.builtin.asTypeClass(), nullptr);
    candidates += list.size();
  }
  EXPECT_EQ(candidates, 56u);
  // A quantifier class is a type class but has no entry, and the domain constraint is not a key
  // either, so a lookup for these must cope with a missing key.
  EXPECT_FALSE(table.contains(Std::StandardBuiltin(TypeClass::HasQuantifierIn(Quantifier::Forall))));
  EXPECT_FALSE(table.contains(Std::StandardBuiltin(Builtin::NatInDomainConstraint())));
}

TEST(StandardTestInstances, ListsAreInReverseOrderOfDefinition) {
  const auto& table = Std::InstanceBuiltins::standardBuiltinInstances();
  const auto& lits = table.at(Std::StandardBuiltin(TypeClass::HasNatLits()));
  ASSERT_EQ(lits.size(), 4u);
  // First: HasNatLits Rat; last: the index candidate with its one binder.
  auto first = lits.front().candidateExpr.asApp();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->args[0].expr.asBuiltin()->builtin, Std::StandardBuiltin(BuiltinType::Rat));
  auto last = lits.back().candidateExpr.asPi();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->binder.relevance, Torvane::Syntax::Relevance::Irrelevant);
  // One binder and no more: the body directly under it is already the class application.
  EXPECT_EQ(last->body.asPi(), nullptr);
}

TEST(StandardTestInstances, VectorAdditionAsksForTheElementInstance) {
  const auto& table = Std::InstanceBuiltins::standardBuiltinInstances();
  const auto& add = table.at(Std::StandardBuiltin(TypeClass::HasAdd()));
  ASSERT_EQ(add.size(), 4u);
  // Lists hold the latest definition first, so the front is the vector instance. Reordering the
  // definitions would make this test look at another candidate.
  const auto& vector = add.front();
  auto t = vector.candidateExpr;
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(t.asPi(), nullptr);
    EXPECT_TRUE(t.asPi()->binder.visibility.isImplicit());
    // The flag must be false here and on the instance argument below, so these binders count as
    // written in the instance and not as added during elaboration.
    EXPECT_FALSE(t.asPi()->binder.visibility.inserted());
    t = t.asPi()->body;
  }
  ASSERT_NE(t.asPi(), nullptr);
  EXPECT_TRUE(t.asPi()->binder.visibility.isInstance());
  auto s = vector.candidateSolution;
  // The solution takes one lambda for each binder of the type: four implicit ones and the element
  // instance, 4 + 1 = 5. If the two get out of step, the body no longer lines up with the type.
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(s.asLam(), nullptr);
    s = s.asLam()->body;
  }
  auto call = s.asApp();
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->fun.asFreeVar()->identifier.name, "addVector");
  ASSERT_EQ(call->args.size(), 5u);
  // All five bound values are handed on to the library function, and the last must stay an
  // instance argument to match the binder it came from.
  EXPECT_TRUE(call->args[4].visibility.isInstance());
  EXPECT_FALSE(call->args[4].visibility.inserted());
}

TEST(StandardTestInstances, EqualityKeysDifferOnlyInOperationAndVectorFunction) {
  using Torvane::Syntax::EqualityOp;
  const auto& table = Std::InstanceBuiltins::standardBuiltinInstances();
  const auto& eq = table.at(Std::StandardBuiltin(TypeClass::HasEq(EqualityOp::Eq)));
  const auto& neq = table.at(Std::StandardBuiltin(TypeClass::HasEq(EqualityOp::Neq)));
  ASSERT_EQ(eq.size(), 5u);
  ASSERT_EQ(neq.size(), 5u);
  // Both lists are equally long, but the vector instance at the front must differ between the two
  // operations; sharing one solution would make equality and inequality of vectors the same.
  EXPECT_NE(eq.front().candidateSolution, neq.front().candidateSolution);
}

} // namespace

// The bidirectional pass, forcing and generalisation over the test typing
// system: what is elaborated, which metas and constraints are made, and the
// structural errors.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CheckTestBuiltin.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Type/Bidirectional.hpp"
#include "Torvane/Compile/Type/Errors.hpp"
#include "Torvane/Compile/Type/Force.hpp"
#include "Torvane/Compile/Type/Generalise.hpp"
#include "Torvane/Compile/Type/Monad/Class.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace {

using namespace Torvane;
using CheckTest::TestBuiltin;
using Compile::Type::Bidirectional::BidirectionalCtx;
using Compile::Type::Monad::Class::TypeChecker;
using Expr::DeBruijn::Ix;
using E = Syntax::Expr<Ix, TestBuiltin>;
using A = Syntax::Arg<Ix, TestBuiltin>;
using Bd = Syntax::Binder<Ix, TestBuiltin>;
using Syntax::Visibility;
namespace Class = Compile::Type::Monad::Class;
namespace Core = Compile::Type::Core;

const Syntax::Provenance p{};

E universe() { return E::Universe(p, Syntax::UniverseLevel{0}); }
E builtin(Syntax::Builtin b) { return E::Builtin(p, TestBuiltin{b}); }
E boolType() { return builtin(Syntax::BuiltinType::Bool); }
E boolLit(bool b) { return builtin(Syntax::BuiltinConstructor::LBool(b)); }
// Indices count binders outwards: 0 is the nearest enclosing one, and each binder crossed adds
// one.
E var(std::int64_t i) { return E::BoundVar(p, Ix(i)); }
// Uses the User module, the same one under which declCtx stores its entries; with another module
// the lookup would not find them.
E free(const std::string& name) { return E::FreeVar(p, Syntax::Identifier{Syntax::Module::User, name}); }
Bd binder(const std::string& name, Visibility v, E type, Syntax::Relevance r = Syntax::Relevance::Relevant) {
  return Bd{p, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(name), true}, v, r, std::move(type)};
}
// The body lies under the new binder and the type does not. So var(0) in the body is the bound
// variable, while in the type it is whatever encloses the whole Pi.
E pi(const std::string& name, Visibility v, E type, E body) { return E::Pi(p, binder(name, v, std::move(type)), std::move(body)); }
// Marks the argument relevant whatever binder it will meet; the relevance test below passes such
// an argument to an irrelevant binder.
A arg(E e, Visibility v = Visibility::Explicit()) { return A{p, v, Syntax::Relevance::Relevant, std::move(e)}; }
E app(E f, std::vector<A> args) { return E::App(p, std::move(f), std::move(args)); }

// A checker whose declaration context holds abstract declarations of the
// given types.
struct Checker {
  explicit Checker(const std::vector<std::pair<std::string, E>>& decls = {}) : tc(logger, declCtx(decls), {}) {}

  // Static because it runs in the constructor's initialiser list, before any member exists. Each
  // type is stored together with the universe as its own type.
  static Class::TypingDeclCtx<TestBuiltin> declCtx(const std::vector<std::pair<std::string, E>>& decls) {
    Class::TypingDeclCtx<TestBuiltin> ctx;
    for (const auto& [name, type] : decls)
      ctx.emplace(Syntax::Identifier{Syntax::Module::User, name},
                  Class::TypingDeclCtxEntry<TestBuiltin>{{}, {type, Expr::Normalised::Value<TestBuiltin>::VUniverse({0})}, std::nullopt});
    return ctx;
  }

  // Gives the constraints in a new vector, so a test can call it again after further checking and
  // see the list grow.
  std::vector<Class::ContextualisedUnificationConstraint<TestBuiltin>> unifications() {
    return Class::getActiveUnificationConstraints(tc);
  }

  // Members are built in the order they are declared: the logger needs the backend and the checker
  // needs the logger. Moving tc above them would pass it an object that is not built yet.
  Prelude::SilentBackend backend;
  Prelude::Logger logger{backend, Prelude::NoDetail};
  TypeChecker<TestBuiltin> tc;
};

BidirectionalCtx<TestBuiltin> empty() { return BidirectionalCtx<TestBuiltin>{}; }

// {A : Type} -> A -> A
E polyIdType() { return pi("A", Visibility::Implicit(), universe(), pi("x", Visibility::Explicit(), var(0), var(1))); }

template <class T>
const T& typingErrorOf(const Compile::Error::CompileErrorException& e) {
  const auto* holder = e.error().get_if<Compile::Error::TypingError>();
  EXPECT_NE(holder, nullptr);
  return *holder;
}

TEST(CheckTestBidirectional, ApplicationInsertsImplicitArgumentBeforeExplicitOne) {
  Checker c({{"id", polyIdType()}});
  // The user writes id True and the checker returns id {?0} True. The declared type starts with an
  // implicit binder while the first argument is explicit, so a meta has to be supplied for A
  // first.
  auto [e, type] = Compile::Type::Bidirectional::inferExpr<TestBuiltin>(c.tc, empty(), app(free("id"), {arg(boolLit(true))}));
  const auto* elaborated = e.asApp();
  ASSERT_NE(elaborated, nullptr);
  ASSERT_EQ(elaborated->args.size(), 2u);
  // Implicit(true) marks an argument the checker inserted; one written by the user would carry
  // Implicit().
  EXPECT_EQ(elaborated->args[0].visibility, Visibility::Implicit(true));
  ASSERT_NE(elaborated->args[0].expr.asMeta(), nullptr);
  // A fresh checker numbers its metas from 0, and the expected IDs in these tests depend on that.
  EXPECT_EQ(elaborated->args[0].expr.asMeta()->meta, Syntax::MetaID{0});
  EXPECT_EQ(elaborated->args[1].visibility, Visibility::Explicit());
  // The result type is A with the meta put for it.
  EXPECT_EQ(type, E::Meta(p, Syntax::MetaID{0}));
  // One meta; one constraint: the argument's expected type (the meta) against Bool.
  EXPECT_EQ(Class::getNumberOfMetasCreated(c.tc), 1);
  auto constraints = c.unifications();
  ASSERT_EQ(constraints.size(), 1u);
  EXPECT_EQ(constraints[0].contextOf.constraintID, 0);
  // The expected type stands on the left and the type found for the argument on the right. Nothing
  // is solved in this pass; the constraint is only recorded.
  EXPECT_NE(constraints[0].objectIn.lhs.asMeta(), nullptr);
  EXPECT_NE(constraints[0].objectIn.rhs.asBuiltin(), nullptr);
}

TEST(CheckTestBidirectional, CheckingAVariableInsertsItsImplicitArgumentAndComparesTypes) {
  Checker c({{"id", polyIdType()}});
  E expected = pi("y", Visibility::Explicit(), boolType(), boolType());
  // No application is written here, yet id becomes id {?0}, because the expected type begins with
  // an explicit binder and the type of id with an implicit one.
  E e = Compile::Type::Bidirectional::checkExpr<TestBuiltin>(c.tc, empty(), expected, free("id"));
  const auto* elaborated = e.asApp();
  ASSERT_NE(elaborated, nullptr);
  ASSERT_EQ(elaborated->args.size(), 1u);
  EXPECT_EQ(elaborated->args[0].visibility, Visibility::Implicit(true));
  auto constraints = c.unifications();
  // The function types are compared as a whole, giving one constraint and not one for the domain
  // and another for the result.
  ASSERT_EQ(constraints.size(), 1u);
  // Expected type on the left, ?0 -> ?0 on the right.
  EXPECT_NE(constraints[0].objectIn.lhs.asPi(), nullptr);
  const auto* rhs = constraints[0].objectIn.rhs.asPi();
  ASSERT_NE(rhs, nullptr);
  EXPECT_NE(rhs->binder.type.asMeta(), nullptr);
}

TEST(CheckTestBidirectional, InsertedInstanceArgumentMakesAnInstanceConstraint) {
  // f : {A : Type} -> {{HasAdd A}} -> A -> A
  E hasAdd = app(builtin(Syntax::TypeClass::HasAdd()), {arg(var(0))});
  // The same A is written with a growing index: 0 in the instance binder, 1 once the instance is
  // bound, and 2 in the result type below x.
  E type = pi("A", Visibility::Implicit(), universe(),
              E::Pi(p, binder("inst", Visibility::Instance(), hasAdd), pi("x", Visibility::Explicit(), var(1), var(2))));
  Checker c({{"f", type}});
  auto [e, t] = Compile::Type::Bidirectional::inferExpr<TestBuiltin>(c.tc, empty(), app(free("f"), {arg(boolLit(false))}));
  const auto* elaborated = e.asApp();
  ASSERT_NE(elaborated, nullptr);
  // The elaborated term is f {?0} {{?1}} False, with both leading arguments inserted.
  ASSERT_EQ(elaborated->args.size(), 3u);
  EXPECT_EQ(elaborated->args[0].visibility, Visibility::Implicit(true));
  EXPECT_EQ(elaborated->args[1].visibility, Visibility::Instance(true));
  auto instances = Class::getActiveInstanceConstraints(c.tc);
  ASSERT_EQ(instances.size(), 1u);
  // Metas are made from left to right, so A gets ?0 and the instance gets ?1. The constraint names
  // ?1 as the meta that a found instance will fill.
  EXPECT_EQ(instances[0].objectIn.instanceSolutionMeta, Syntax::MetaID{1});
  ASSERT_NE(instances[0].objectIn.instanceGoal.asBuiltin(), nullptr);
  // The origin records the instance type with the inserted meta put for A.
  EXPECT_EQ(instances[0].objectIn.instanceOrigin.checkedInstanceType,
            app(builtin(Syntax::TypeClass::HasAdd()), {arg(E::Meta(p, Syntax::MetaID{0}))}));
}

TEST(CheckTestBidirectional, TooManyArgumentsIsAFunctionTypeMismatch) {
  Checker c({{"g", pi("x", Visibility::Explicit(), boolType(), boolType())}});
  try {
    // g uses up the first argument and yields Bool. Bool is no function type, so the second
    // argument has nowhere to go.
    Compile::Type::Bidirectional::inferExpr<TestBuiltin>(c.tc, empty(),
                                                         app(free("g"), {arg(boolLit(true)), arg(boolLit(false))}));
    // FAIL returns from the test without throwing, so the handler below cannot mistake it for the
    // checker's error.
    FAIL() << "expected a typing error";
  } catch (const Compile::Error::CompileErrorException& e) {
    const auto* holder = e.error().get_if<Compile::Error::TypingError>();
    ASSERT_NE(holder, nullptr);
    const std::string shown = holder->error->show(0);
    // rfind with position 0 can match at the start only, so this tests for a prefix. The rest of
    // the text is free to change.
    EXPECT_EQ(shown.rfind("FunctionTypeMismatch", 0), 0u) << shown;
    // The remaining argument is the second one alone; the type reached is Bool.
    EXPECT_NE(shown.find("[Arg Explicit Relevant (Builtin (TestBuiltin (BuiltinConstructor (LBool False))))]"), std::string::npos)
        << shown;
  }
}

TEST(CheckTestBidirectional, ImplicitArgumentForExplicitBinderIsMissingExplicitArgument) {
  // The argument is correct in type and wrong only in visibility: g expects an explicit x and is
  // given {True}. Nothing can be inserted for an explicit binder, so the checker has to stop here.
  Checker c({{"g", pi("x", Visibility::Explicit(), boolType(), boolType())}});
  try {
    Compile::Type::Bidirectional::inferExpr<TestBuiltin>(c.tc, empty(),
                                                         app(free("g"), {arg(boolLit(true), Visibility::Implicit())}));
    FAIL() << "expected a typing error";
  } catch (const Compile::Error::CompileErrorException& e) {
    const auto* holder = e.error().get_if<Compile::Error::TypingError>();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->error->show(0).rfind("MissingExplicitArgument", 0), 0u) << holder->error->show(0);
  }
}

TEST(CheckTestBidirectional, IrrelevantVariableOnlyInIrrelevantPositions) {
  // Under a binder x : Bool that is irrelevant.
  BidirectionalCtx<TestBuiltin> ctx{Core::TypingBoundCtx<TestBuiltin>{}.push(
                                        binder("x", Visibility::Explicit(), boolType(), Syntax::Relevance::Irrelevant)),
                                    Syntax::Relevance::Relevant};
  {
    // Each block has its own checker, so metas, constraints or the failure of the first cannot
    // affect the second.
    Checker c;
    try {
      Compile::Type::Bidirectional::inferExpr<TestBuiltin>(c.tc, ctx, var(0));
      FAIL() << "expected RelevantUseOfIrrelevantVariable";
    } catch (const Compile::Error::CompileErrorException& e) {
      const auto* err = e.error().get_if<Compile::Error::RelevantUseOfIrrelevantVariable>();
      ASSERT_NE(err, nullptr);
      // The error carries the name taken from the context's binder, since an index would mean
      // nothing to the user.
      EXPECT_EQ(err->name, "x");
    }
  }
  {
    // As the argument of an irrelevant binder it is accepted.
    Checker c({{"h", E::Pi(p, binder("y", Visibility::Explicit(), boolType(), Syntax::Relevance::Irrelevant), boolType())}});
    // The context and variable are the same as in the failing case, and arg() marks the argument
    // relevant. What makes it acceptable is the binder y of h, which is irrelevant, so relevance
    // is decided by the binder and not by the argument's mark.
    EXPECT_NO_THROW(Compile::Type::Bidirectional::inferExpr<TestBuiltin>(c.tc, ctx, app(free("h"), {arg(var(0))})));
  }
}

TEST(CheckTestBidirectional, HolesBecomeMetas) {
  Checker c;
  // Checked: one meta of the expected type, no constraint.
  E checked = Compile::Type::Bidirectional::checkExpr<TestBuiltin>(c.tc, empty(), boolType(), E::Hole(p, "_h"));
  EXPECT_EQ(checked, E::Meta(p, Syntax::MetaID{0}));
  // The expected type Bool is already known, so it serves directly as the type of the new meta.
  EXPECT_TRUE(c.unifications().empty());
  // Inferred: a meta for the type, one for the hole, and the type's type constrained to be Type.
  auto [e, type] = Compile::Type::Bidirectional::inferExpr<TestBuiltin>(c.tc, empty(), E::Hole(p, "_h"));
  // Numbering goes on in the same checker: ?0 was the checked hole, ?1 is the type, and ?2 is the
  // hole itself. The type comes first because the hole's meta needs it. Both holes are called _h,
  // yet they do not share a meta.
  EXPECT_EQ(e, E::Meta(p, Syntax::MetaID{2}));
  EXPECT_EQ(type, E::Meta(p, Syntax::MetaID{1}));
  // The first half left no constraints, so the one counted here comes from the inferred hole.
  ASSERT_EQ(c.unifications().size(), 1u);
}

TEST(CheckTestBidirectional, ImplicitFunctionTypeGetsALambdaInserted) {
  Checker c;
  // \x -> x checked against {A : Type} -> A -> A.
  E lam = E::Lam(p, binder("x", Visibility::Explicit(), E::Hole(p, "_t")), var(0));
  // The lambda has no counterpart for the implicit A, so the result is \{A} -> \x -> x.
  E e = Compile::Type::Bidirectional::checkExpr<TestBuiltin>(c.tc, empty(), polyIdType(), lam);
  const auto* outer = e.asLam();
  ASSERT_NE(outer, nullptr);
  // The inserted lambda takes the visibility of the binder in the expected type, which polyIdType
  // writes as Implicit() and not as Implicit(true).
  EXPECT_EQ(outer->binder.visibility, Visibility::Implicit());
  EXPECT_EQ(outer->binder.displayForm.namingForm.name(), std::optional<Syntax::Name>("A"));
  const auto* inner = outer->body.asLam();
  ASSERT_NE(inner, nullptr);
  // The new lambda lies outside x, so the index of x stays 0. A variable that pointed past x would
  // have to be raised by one.
  EXPECT_EQ(inner->body, var(0));
}

TEST(CheckTestBidirectional, LongVectorLiteralIsCheckedInLinearTimeAndConstantStack) {
  // Large enough that one stack frame per argument could overflow the stack, and that work
  // quadratic in the length, around 10^10 steps, would be noticed. No time limit is asserted; a
  // regression shows as a crash or a very slow run.
  constexpr std::int64_t n = 100000;
  Checker c;
  std::vector<A> elements;
  elements.reserve(n);
  for (std::int64_t i = 0; i < n; ++i) elements.push_back(arg(boolLit(i % 2 == 0)));
  E literal = app(builtin(Syntax::BuiltinConstructor::LVec(n)), std::move(elements));
  auto [e, type] = Compile::Type::Bidirectional::inferExpr<TestBuiltin>(c.tc, empty(), literal);
  ASSERT_NE(e.asApp(), nullptr);
  // One more than the elements: an implicit argument is inserted in front of them.
  EXPECT_EQ(e.asApp()->args.size(), static_cast<std::size_t>(n + 1));
  EXPECT_EQ(e.asApp()->args[0].visibility, Visibility::Implicit(true));
  // In this test typing system the literal's type comes out as Bool, so no vector type has to be
  // expected here.
  EXPECT_EQ(type, boolType());
  // Every element adds a constraint of its own, even though many of them are equal; duplicates are
  // not merged.
  EXPECT_EQ(c.unifications().size(), static_cast<std::size_t>(n));
}

TEST(CheckTestGeneralise, UnsolvedMetaOfAFunctionTypeBecomesAnImplicitBinder) {
  Checker c;
  // f : ?0 -> ?0 ; f = \x -> x, with ?0 : Type unsolved.
  auto [m, glued] = Class::freshMeta(c.tc, p, universe(), Core::TypingBoundCtx<TestBuiltin>{});
  // The meta as a plain expression. It was made in an empty context, so the same term can be used
  // both outside and below the binder x.
  E meta = glued.unnormalised;
  E type = pi("x", Visibility::Explicit(), meta, meta);
  E body = E::Lam(p, binder("x", Visibility::Explicit(), meta), var(0));
  Syntax::Decl<Ix, TestBuiltin> decl = Syntax::DefFunction<E>{p, {Syntax::Module::User, "f"}, {}, type, body};
  // Changes the declaration and the checker together: the returned declaration has new binders,
  // and the metas they replace are solved in the checker. The original decl must not be used
  // further as if its metas were still open.
  auto result = Compile::Type::Generalise::generaliseOverUnsolvedMetaVariables<TestBuiltin>(c.tc, decl);
  // std::get throws when the variant holds something else, so this also checks that a function
  // definition stays one.
  const auto& f = std::get<Syntax::DefFunction<E>>(result);
  const auto* outer = f.type.asPi();
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->binder.visibility, Visibility::Implicit(true));
  // The binder is named after the number of the meta, so ?0 becomes _x0.
  EXPECT_EQ(outer->binder.displayForm, (Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName("_x0"), true}));
  EXPECT_EQ(outer->binder.type, universe());
  // The meta is now the new variable: index 0 under the new binder, 1 under x.
  EXPECT_EQ(outer->body, pi("x", Visibility::Explicit(), var(0), var(1)));
  const auto* lam = f.body.asLam();
  ASSERT_NE(lam, nullptr);
  // Type and body get matching binders. With the binder on the type alone, the definition would
  // lack a lambda for its first parameter.
  EXPECT_EQ(lam->binder.visibility, Visibility::Implicit(true));
  // The two var(0) differ in meaning: the one in the binder's type is the new variable, as x is
  // not yet in scope there, and the one in the body is x.
  EXPECT_EQ(lam->body, E::Lam(p, binder("x", Visibility::Explicit(), var(0)), var(0)));
  // The meta must be solved by the time generalisation returns, or a later pass would report or
  // bind it a second time.
  EXPECT_TRUE(Class::getUnsolvedMetas(c.tc).empty());
}

TEST(CheckTestGeneralise, MetasAreBoundOutermostLast) {
  Checker c;
  auto m0 = Class::freshMeta(c.tc, p, universe(), {}).second.unnormalised;
  auto m1 = Class::freshMeta(c.tc, p, universe(), {}).second.unnormalised;
  Syntax::Decl<Ix, TestBuiltin> decl = Syntax::DefAbstract<E>{p, {Syntax::Module::User, "d"}, Syntax::DefAbstractSort::PostulateDef(),
                                                              pi("x", Visibility::Explicit(), m0, m1)};
  // ?0 is bound first and ?1 is then wrapped round the result, so the meta with the higher number
  // ends up outermost.
  auto result = Compile::Type::Generalise::generaliseOverUnsolvedMetaVariables<TestBuiltin>(c.tc, decl);
  // Pi (binder for ?1) (Pi (binder for ?0) (?0 -> ?1)).
  const E& type = std::get<Syntax::DefAbstract<E>>(result).type;
  const auto* outer = type.asPi();
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->binder.displayForm.namingForm.name(), std::optional<Syntax::Name>("_x1"));
  const auto* inner = outer->body.asPi();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->binder.displayForm.namingForm.name(), std::optional<Syntax::Name>("_x0"));
  // Inside x the binders count as x = 0, _x0 = 1 and _x1 = 2, so ?1 becomes var(2). The domain is
  // outside x, where ?0 is var(0).
  EXPECT_EQ(inner->body, pi("x", Visibility::Explicit(), var(0), var(2)));
}

TEST(CheckTestGeneralise, AbstractTypeSynonymIsLeftAlone) {
  Checker c;
  auto m0 = Class::freshMeta(c.tc, p, universe(), {}).second.unnormalised;
  (void)m0;
  // The declaration is T : Type. The checker does hold an unsolved meta, but the declaration does
  // not mention it.
  Syntax::Decl<Ix, TestBuiltin> decl = Syntax::DefAbstract<E>{p, {Syntax::Module::User, "T"}, Syntax::DefAbstractSort::PostulateDef(), universe()};
  auto result = Compile::Type::Generalise::generaliseOverUnsolvedMetaVariables<TestBuiltin>(c.tc, decl);
  // Whole declarations are compared, so a binder added for the stray meta would show up here.
  EXPECT_EQ(result, decl);
}

TEST(CheckTestGeneralise, MetaWhoseTypeIsAnUnsolvedMetaReportsThatType) {
  Checker c;
  auto t = Class::freshMeta(c.tc, p, universe(), {}).second.unnormalised;
  // The type of ?1 is ?0, which is itself unsolved. A binder for ?1 would therefore have an
  // unknown type.
  auto m = Class::freshMeta(c.tc, p, t, {}).second.unnormalised;
  // The type mentions only ?1, whose type is ?0.
  Syntax::Decl<Ix, TestBuiltin> decl = Syntax::DefAbstract<E>{p, {Syntax::Module::User, "d"}, Syntax::DefAbstractSort::PostulateDef(),
                                                              pi("x", Visibility::Explicit(), boolType(), app(builtin(Syntax::BuiltinType::Bool), {arg(m)}))};
  try {
    Compile::Type::Generalise::generaliseOverUnsolvedMetaVariables<TestBuiltin>(c.tc, decl);
    FAIL() << "expected the unsolved type";
  } catch (const Compile::Error::CompileErrorException& e) {
    // The user's error: nothing says what the binder of ?1 ranges over.
    const auto* unsolved = e.error().get_if<Compile::Error::UnsolvedMetas>();
    ASSERT_NE(unsolved, nullptr);
    // The error lists ?0 and not ?1, although only ?1 occurs in the declaration: the missing
    // information is the type.
    ASSERT_EQ(unsolved->metas.size(), 1u);
    EXPECT_EQ(unsolved->metas[0].first, Syntax::MetaID{0});
  }
}

TEST(CheckTestGeneralise, MetaInItsOwnTypeIsADeveloperError) {
  Checker c;
  // ?0 : Bool ?0, in a declaration type that mentions ?0.
  Class::freshMeta(c.tc, p, app(boolType(), {arg(E::Meta(p, Syntax::MetaID{0}))}), {});
  // The type of the meta names ?0 before it exists, which works because the first meta of a fresh
  // checker is ?0. Making another meta earlier would break the cycle this test needs.
  Syntax::Decl<Ix, TestBuiltin> decl = Syntax::DefAbstract<E>{p, {Syntax::Module::User, "d"}, Syntax::DefAbstractSort::PostulateDef(),
                                                              pi("x", Visibility::Explicit(), E::Meta(p, Syntax::MetaID{0}), boolType())};
  try {
    Compile::Type::Generalise::generaliseOverUnsolvedMetaVariables<TestBuiltin>(c.tc, decl);
    FAIL() << "expected a developer error";
  } catch (const Compile::Error::CompileErrorException& e) {
    // A cycle like this is reported as an internal error, in contrast to the test above, where the
    // user can add the missing type and gets UnsolvedMetas.
    const auto* dev = e.error().get_if<Compile::Error::DevError>();
    ASSERT_NE(dev, nullptr);
    EXPECT_NE(Prelude::layoutAsText(dev->message).find("occurs in the type of its own binder"), std::string::npos);
  }
}

TEST(CheckTestGeneralise, SolutionMetaInItsOwnConstraintGoalIsADeveloperError) {
  Checker c;
  // A type-class constraint whose goal mentions its own solution meta: the
  // new binder's type would mention the binder's own variable.
  Class::freshMeta(c.tc, p, universe(), {});
  // The declaration mentions ?0, and so does the goal below. Without that link the constraint
  // would be left aside, as the unrelated one is in the next test, and the cycle would not be
  // reached.
  Syntax::Decl<Ix, TestBuiltin> decl = Syntax::DefAbstract<E>{p, {Syntax::Module::User, "d"}, Syntax::DefAbstractSort::PostulateDef(),
                                                              pi("x", Visibility::Explicit(), E::Meta(p, Syntax::MetaID{0}), boolType())};
  // ?0 <= HasAdd ?0
  Core::InstanceConstraint<TestBuiltin> k{
      Core::InstanceConstraintOrigin<TestBuiltin>{boolType(), {}, universe(), universe()}, Syntax::MetaID{0},
      Syntax::Relevance::Relevant,
      Expr::Normalised::Value<TestBuiltin>::VBuiltin(
          TestBuiltin{Syntax::TypeClass::HasAdd()},
          {Expr::Normalised::VArg<TestBuiltin>{p, Visibility::Explicit(), Syntax::Relevance::Relevant,
                                               Expr::Normalised::Value<TestBuiltin>::VMeta(Syntax::MetaID{0})}})};
  // The constraint is placed in the checker by hand, with a fresh ID and an empty context, because
  // ordinary checking is not run here to produce it.
  Class::addInstanceConstraints(c.tc, {Class::ContextualisedInstanceConstraint<TestBuiltin>{
                                          k, Core::ConstraintContext<TestBuiltin>{Class::generateFreshConstraintID(c.tc), p, p, std::nullopt, {}}}});
  try {
    // Exercises the constraint pass, not the meta pass of the earlier tests; both report the cycle
    // with the same words.
    Compile::Type::Generalise::generaliseOverUnsolvedConstraints<TestBuiltin>(c.tc, decl);
    FAIL() << "expected a developer error";
  } catch (const Compile::Error::CompileErrorException& e) {
    const auto* dev = e.error().get_if<Compile::Error::DevError>();
    ASSERT_NE(dev, nullptr);
    EXPECT_NE(Prelude::layoutAsText(dev->message).find("occurs in the type of its own binder"), std::string::npos);
  }
}

TEST(CheckTestGeneralise, TypeClassConstraintsBecomeInstanceBindersAndOthersStay) {
  Checker c;
  // The IDs follow the order of creation, and goal() below refers to them by number: ?0 is in the
  // type, ?1 is unrelated, and ?2, ?3 and ?4 are the solution metas s1, s2 and s3. Reordering
  // these lines changes what the goals mention.
  auto m0 = Class::freshMeta(c.tc, p, universe(), {}).second.unnormalised;  // in the type
  auto unrelated = Class::freshMeta(c.tc, p, universe(), {}).second.unnormalised;
  (void)unrelated;
  auto s1 = Class::freshMeta(c.tc, p, universe(), {}).first;  // solution metas
  auto s2 = Class::freshMeta(c.tc, p, universe(), {}).first;
  auto s3 = Class::freshMeta(c.tc, p, universe(), {}).first;
  using V = Expr::Normalised::Value<TestBuiltin>;
  // Builds the goal of a type class applied to one meta, as a value and not as an expression,
  // which is the form constraints hold.
  auto goal = [&](Syntax::TypeClass tc, std::int64_t meta) {
    return V::VBuiltin(TestBuiltin{tc}, {Expr::Normalised::VArg<TestBuiltin>{p, Visibility::Explicit(), Syntax::Relevance::Relevant,
                                                                            V::VMeta(Syntax::MetaID{meta})}});
  };
  // The origin is the same filler for all three constraints; they differ in solution meta, goal
  // and ID.
  auto constraint = [&](Syntax::MetaID solution, V g) {
    return Class::ContextualisedInstanceConstraint<TestBuiltin>{
        Core::InstanceConstraint<TestBuiltin>{Core::InstanceConstraintOrigin<TestBuiltin>{boolType(), {}, universe(), universe()},
                                              solution, Syntax::Relevance::Relevant, g},
        Core::ConstraintContext<TestBuiltin>{Class::generateFreshConstraintID(c.tc), p, p, std::nullopt, {}}};
  };
  // Constraints one and three mention ?0, which occurs in the declaration; the second mentions
  // only ?1, which does not. That difference alone decides which are turned into binders.
  Class::addInstanceConstraints(c.tc, {constraint(s1, goal(Syntax::TypeClass::HasAdd(), 0)),
                                       constraint(s2, goal(Syntax::TypeClass::HasMul(), 1)),
                                       constraint(s3, goal(Syntax::TypeClass::HasSub(), 0))});
  Syntax::Decl<Ix, TestBuiltin> decl = Syntax::DefAbstract<E>{p, {Syntax::Module::User, "d"}, Syntax::DefAbstractSort::PostulateDef(),
                                                              pi("x", Visibility::Explicit(), m0, m0)};
  auto result = Compile::Type::Generalise::generaliseOverUnsolvedConstraints<TestBuiltin>(c.tc, decl);
  // Pi {{HasSub ?0}} (Pi {{HasAdd ?0}} (?0 -> ?0)): the later constraint is outermost.
  const E& type = std::get<Syntax::DefAbstract<E>>(result).type;
  const auto* outer = type.asPi();
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->binder.visibility, Visibility::Instance(true));
  // Unlike the binders made for metas, an instance binder gets no name and is displayed by its
  // type only.
  EXPECT_EQ(outer->binder.displayForm, (Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyType(), true}));
  // ?0 is still a meta in the binder's type. Turning it into a binder is the work of the meta
  // pass, which can then bind it outside the instance binders that mention it.
  EXPECT_EQ(outer->binder.type, app(builtin(Syntax::TypeClass::HasSub()), {arg(m0)}));
  const auto* inner = outer->body.asPi();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->binder.type, app(builtin(Syntax::TypeClass::HasAdd()), {arg(m0)}));
  // The constraint on the unrelated meta stays; the accepted ones are solved.
  auto left = Class::getActiveInstanceConstraints(c.tc);
  ASSERT_EQ(left.size(), 1u);
  // The constraint left over keeps its own solution meta, so it can still be solved later.
  EXPECT_EQ(left[0].objectIn.instanceSolutionMeta, s2);
  Core::MetaSet unsolved = Class::getUnsolvedMetas(c.tc);
  // Once an instance binder stands for a constraint, its solution meta must be solved as well, or
  // it would be left open with no constraint to fill it.
  EXPECT_FALSE(unsolved.member(s1));
  EXPECT_FALSE(unsolved.member(s3));
  EXPECT_TRUE(unsolved.member(s2));
}

TEST(CheckTestForce, SolvedHeadsAreFollowedAndUnsolvedOnesBlock) {
  Checker c;
  using V = Expr::Normalised::Value<TestBuiltin>;
  auto m0 = Class::freshMeta(c.tc, p, boolType(), {}).first;
  auto m1 = Class::freshMeta(c.tc, p, boolType(), {}).first;
  auto m2 = Class::freshMeta(c.tc, p, boolType(), {}).first;
  // ?0 := ?1, ?1 := True; ?2 unsolved.
  Class::solveMeta(c.tc, m0, E::Meta(p, m1), {});
  // ?0 was solved with ?1 while ?1 was still open, so its stored solution is a meta and not True.
  // Forcing has to follow the chain to its end.
  Class::solveMeta(c.tc, m1, boolLit(true), {});
  Core::ConstraintContext<TestBuiltin> ctx{0, p, p, std::nullopt, {}};
  // Read after both solutions are stored, so that forcing sees ?0 and ?1 as solved and only ?2 as
  // open.
  const auto& subst = Class::getMetaSubstitution(c.tc);
  auto [forced, blocking] = Compile::Type::Force::forceHead<TestBuiltin>(c.tc, subst, ctx, V::VMeta(m0));
  EXPECT_EQ(forced, V::VBuiltin(TestBuiltin{Syntax::BuiltinConstructor::LBool(true)}));
  // The blocking set names the metas that would have to be solved before evaluation could go
  // further. It is empty here because the head ended in a constructor.
  EXPECT_TRUE(blocking.empty());
  auto [same, blocked] = Compile::Type::Force::forceHead<TestBuiltin>(c.tc, subst, ctx, V::VMeta(m2));
  // An open head comes back unchanged, together with itself as the reason for stopping.
  EXPECT_EQ(same, V::VMeta(m2));
  EXPECT_EQ(blocked, Core::MetaSet{m2});
  // `not ?0` re-evaluates to False; `and ?0 ?2` is stuck on ?2 but re-evaluated.
  auto explicitArg = [](V v) { return Expr::Normalised::VArg<TestBuiltin>{p, Visibility::Explicit(), Syntax::Relevance::Relevant, v}; };
  // The head here is the function Not and no meta. Its argument has to be forced to True before
  // the function can compute False.
  auto notApp = V::VBuiltin(TestBuiltin{Syntax::BuiltinFunction::Not()}, {explicitArg(V::VMeta(m0))});
  EXPECT_EQ(Compile::Type::Force::forceHead<TestBuiltin>(c.tc, subst, ctx, notApp).first,
            V::VBuiltin(TestBuiltin{Syntax::BuiltinConstructor::LBool(false)}));
  // ?0 can be replaced by True, but ?2 stays open, so the application makes progress without
  // reaching a result.
  auto andApp = V::VBuiltin(TestBuiltin{Syntax::BuiltinFunction::And()}, {explicitArg(V::VMeta(m2)), explicitArg(V::VMeta(m0))});
  auto forcedAnd = Compile::Type::Force::forceExpr<TestBuiltin>(c.tc, subst, andApp);
  // forceExpr returns a value only when something changed. It can thus report a new value and a
  // blocking meta at once, and a caller must not take a value to mean that evaluation has
  // finished.
  EXPECT_TRUE(forcedAnd.value.has_value());
  EXPECT_EQ(forcedAnd.blockingMetas, Core::MetaSet{m2});
  // A constructor's arguments are not forced.
  auto vec = V::VBuiltin(TestBuiltin{Syntax::BuiltinConstructor::LVec(1)}, {explicitArg(V::VMeta(m0))});
  auto forcedVec = Compile::Type::Force::forceExpr<TestBuiltin>(c.tc, subst, vec);
  // No value means that nothing was changed, even though ?0 inside the literal is solved. A
  // constructor is already a head form, so whoever needs its elements has to force them
  // separately.
  EXPECT_FALSE(forcedVec.value.has_value());
  EXPECT_TRUE(forcedVec.blockingMetas.empty());
}

} // namespace

// The type-checking driver over the test typing system: declarations in
// order, each seeing the earlier ones; generalisation of functions; the
// end-of-declaration errors.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CheckTestBuiltin.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Type.hpp"
#include "Torvane/Compile/Type/Errors.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace {

using namespace Torvane;
using CheckTest::TestBuiltin;
using Expr::DeBruijn::Ix;
using Syntax::Visibility;
using SE = Syntax::Expr<Ix, Syntax::Builtin>;  // as the front end gives it
using SA = Syntax::Arg<Ix, Syntax::Builtin>;
using SB = Syntax::Binder<Ix, Syntax::Builtin>;
using E = Syntax::Expr<Ix, TestBuiltin>;
namespace Class = Compile::Type::Monad::Class;

const Syntax::Provenance p{};

SE universe() { return SE::Universe(p, Syntax::UniverseLevel{0}); }
SE boolType() { return SE::Builtin(p, Syntax::BuiltinType::Bool); }
SE boolLit(bool b) { return SE::Builtin(p, Syntax::BuiltinConstructor::LBool(b)); }
SE var(std::int64_t i) { return SE::BoundVar(p, Ix(i)); }
SE hole(const std::string& n) { return SE::Hole(p, n); }
SB binder(const std::string& name, Visibility v, SE type) {
  return SB{p, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(name), true}, v, Syntax::Relevance::Relevant,
            std::move(type)};
}
Syntax::Identifier user(const std::string& n) { return Syntax::Identifier{Syntax::Module::User, n}; }

using Decl = Syntax::Decl<Ix, Syntax::Builtin>;
Decl postulate(const std::string& n, SE type) {
  return Syntax::DefAbstract<SE>{p, user(n), Syntax::DefAbstractSort::PostulateDef(), std::move(type)};
}
Decl function(const std::string& n, SE type, SE body, std::vector<Syntax::Annotation> anns = {}) {
  return Syntax::DefFunction<SE>{p, user(n), std::move(anns), std::move(type), std::move(body)};
}

struct Driver {
  Syntax::Prog<Ix, TestBuiltin> check(std::vector<Decl> decls) {
    return Compile::Type::typeCheckProg<TestBuiltin>(logger, {}, {}, Syntax::Main(std::move(decls)));
  }
  Prelude::SilentBackend backend;
  Prelude::Logger logger{backend, Prelude::NoDetail};
};

E tBool() { return E::Builtin(p, TestBuiltin{Syntax::BuiltinType::Bool}); }

TEST(CheckTestDriver, EmptyProgramGivesEmptyProgram) {
  Driver d;
  EXPECT_TRUE(d.check({}).decls.empty());
}

TEST(CheckTestDriver, DeclarationsSeeEarlierOnesAndComeBackInOrder) {
  Driver d;
  auto prog = d.check({postulate("b", boolType()),
                       function("c", boolType(), SE::FreeVar(p, user("b"))),
                       function("not", SE::Pi(p, binder("x", Visibility::Explicit(), boolType()), boolType()),
                                SE::Lam(p, binder("x", Visibility::Explicit(), boolType()), var(0)))});
  ASSERT_EQ(prog.decls.size(), 3u);
  EXPECT_EQ(Syntax::identifierOf(prog.decls[0]), user("b"));
  EXPECT_EQ(Syntax::typeOf(prog.decls[0]), tBool());
  EXPECT_EQ(*Syntax::bodyOf(prog.decls[1]), E::FreeVar(p, user("b")));
  EXPECT_EQ(Syntax::identifierOf(prog.decls[2]), user("not"));
}

TEST(CheckTestDriver, LaterDeclarationIsNotInScope) {
  Driver d;
  // A reference to a declaration that comes later is an internal scoping error.
  EXPECT_THROW(d.check({function("c", boolType(), SE::FreeVar(p, user("b"))), postulate("b", boolType())}),
               Compile::Error::CompileErrorException);
}

TEST(CheckTestDriver, FunctionIsGeneralisedOverTheUnsolvedMetaOfItsType) {
  Driver d;
  // f : _ -> Bool ; f = \x -> True
  auto prog = d.check({function("f", SE::Pi(p, binder("x", Visibility::Explicit(), hole("_t")), boolType()),
                                SE::Lam(p, binder("x", Visibility::Explicit(), hole("_u")), boolLit(true)))});
  const auto& f = std::get<Syntax::DefFunction<E>>(prog.decls.at(0));
  const auto* outer = f.type.asPi();
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->binder.visibility, Visibility::Implicit(true));
  EXPECT_EQ(outer->binder.displayForm, (Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName("_x0"), true}));
  const auto* inner = outer->body.asPi();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->binder.type, E::BoundVar(p, Ix(0)));
  const auto* lam = f.body.asLam();
  ASSERT_NE(lam, nullptr);
  EXPECT_EQ(lam->binder.visibility, Visibility::Implicit(true));
}

TEST(CheckTestDriver, PropertyIsNotGeneralisedAndReportsItsUnsolvedMeta) {
  Driver d;
  try {
    d.check({function("p", boolType(), hole("_h"), {Syntax::Annotation::AnnProperty})});
    FAIL() << "expected UnsolvedMetas";
  } catch (const Compile::Error::CompileErrorException& e) {
    const auto* unsolved = e.error().get_if<Compile::Error::UnsolvedMetas>();
    ASSERT_NE(unsolved, nullptr);
    ASSERT_EQ(unsolved->metas.size(), 1u);
    EXPECT_EQ(unsolved->metas[0].first, Syntax::MetaID{0});
  }
}

TEST(CheckTestDriver, StandAloneExpressionWithUndeterminedTypeIsUnsolvedMetas) {
  Driver d;
  EXPECT_EQ(Compile::Type::typeCheckExpr<TestBuiltin>(d.logger, {}, {}, boolLit(true)),
            E::Builtin(p, TestBuiltin{Syntax::BuiltinConstructor::LBool(true)}));
  try {
    Compile::Type::typeCheckExpr<TestBuiltin>(d.logger, {}, {}, hole("_h"));
    FAIL() << "expected UnsolvedMetas";
  } catch (const Compile::Error::CompileErrorException& e) {
    const auto* unsolved = e.error().get_if<Compile::Error::UnsolvedMetas>();
    ASSERT_NE(unsolved, nullptr);
    // The hole's type (?0) is solved as Type by its constraint; the hole (?1) is not.
    ASSERT_EQ(unsolved->metas.size(), 1u);
    EXPECT_EQ(unsolved->metas[0].first, Syntax::MetaID{1});
  }
}

TEST(CheckTestDriver, TypeMismatchIsAFailedUnification) {
  Driver d;
  try {
    d.check({function("c", boolType(), universe())});
    FAIL() << "expected a typing error";
  } catch (const Compile::Error::CompileErrorException& e) {
    const auto* typing = e.error().get_if<Compile::Error::TypingError>();
    ASSERT_NE(typing, nullptr);
    EXPECT_EQ(typing->error->show(0).rfind("FailedUnificationConstraints", 0), 0u) << typing->error->show(0);
  }
}

TEST(CheckTestDriver, MetaNumbersRestartForEveryDeclaration) {
  Prelude::DelayedBackend backend;
  Prelude::Logger logger{backend, Prelude::MaxDetail};
  // Each body makes one meta (its lambda's binder type).
  auto applied = [](bool b) {
    return SE::App(p, SE::Lam(p, binder("x", Visibility::Explicit(), hole("_t")), var(0)),
                   {SA{p, Visibility::Explicit(), Syntax::Relevance::Relevant, boolLit(b)}});
  };
  Compile::Type::typeCheckProg<TestBuiltin>(
      logger, {}, {}, Syntax::Main(std::vector<Decl>{function("a", boolType(), applied(true)), function("b", boolType(), applied(false))}));
  int freshMetaZero = 0;
  for (const auto& m : backend.records())
    if (m.textOf.find("fresh-meta ?0") != std::string::npos) ++freshMetaZero;
  EXPECT_EQ(freshMetaZero, 2);
}

TEST(CheckTestDriver, DeeplyNestedApplicationsDoNotOverflowTheStack) {
  // g (g (... (g True))), 100,000 deep, with g : Bool -> Bool.
  constexpr int depth = 100000;
  Driver d;
  Class::TypingDeclCtx<TestBuiltin> ctx;
  E gType = E::Pi(p, Syntax::Binder<Ix, TestBuiltin>{p, {Syntax::BinderNamingForm::OnlyType(), false}, Visibility::Explicit(),
                                                     Syntax::Relevance::Relevant, tBool()},
                  tBool());
  ctx.emplace(user("g"), Class::TypingDeclCtxEntry<TestBuiltin>{{}, {gType, Expr::Normalised::Value<TestBuiltin>::VUniverse({0})}, std::nullopt});
  SE e = boolLit(true);
  for (int i = 0; i < depth; ++i)
    e = SE::App(p, SE::FreeVar(p, user("g")), {SA{p, Visibility::Explicit(), Syntax::Relevance::Relevant, e}});
  E checked = Compile::Type::typeCheckExpr<TestBuiltin>(d.logger, {}, ctx, e);
  ASSERT_NE(checked.asApp(), nullptr);
  EXPECT_EQ(checked.asApp()->fun, E::FreeVar(p, user("g")));
}

} // namespace

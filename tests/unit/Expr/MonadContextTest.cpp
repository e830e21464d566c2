// The context carrier: scoped binders and declarations (restored on
// failure), the raising lookups, normalisation through the evaluator it is
// given, quoting, fresh names and lambda binders. Evaluation itself is the
// normaliser's; a small stand-in evaluator covers what these tests need.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Torvane/Compile/Prelude/Contextualised.hpp"
#include "Torvane/Compile/Prelude/MonadContext.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace {

using namespace Torvane::Compile::Prelude::MonadContext;
using Torvane::Compile::Prelude::Contexts::lookupIx;
using Torvane::Compile::Prelude::Contexts::lookupLv;
using Torvane::Compile::Prelude::Contexts::NamedBoundCtx;
using Torvane::Prelude::DeveloperError;
using Torvane::Syntax::Annotation;
using Torvane::Syntax::BinderDisplayForm;
using Torvane::Syntax::BinderNamingForm;
using Torvane::Syntax::Builtin;
using Torvane::Syntax::BuiltinType;
using Torvane::Syntax::DefAbstract;
using Torvane::Syntax::DefAbstractSort;
using Torvane::Syntax::DefFunction;
using Torvane::Syntax::Module;
using Torvane::Syntax::Provenance;
using Torvane::Syntax::Relevance;
using Torvane::Syntax::Visibility;

using E = Torvane::Syntax::Expr<Ix, Builtin>;
using V = Value<Builtin>;
using Ctx = ContextT<Builtin>;
using Binder = Ctx::Binder;
using Decl = Ctx::Decl;

const Provenance p0{};
E nat() { return E::Builtin(p0, BuiltinType::Nat); }
// Indices count outwards from the innermost binder, so bv(0) is the binder added last.
E bv(std::int64_t i) { return E::BoundVar(p0, Ix(i)); }
Identifier ident(const Name& n) { return Identifier{Module::User, n}; }
Binder binder(std::optional<Name> name, E type = nat()) {
  BinderDisplayForm form{name ? BinderNamingForm::OnlyName(*name) : BinderNamingForm::OnlyType(), false};
  return Binder{p0, form, Visibility::Explicit(), Relevance::Relevant, type};
}
std::vector<std::optional<Name>> names(const Ctx& ctx) {
  std::vector<std::optional<Name>> out;
  ctx.getBoundCtx().forEach([&](const Binder& b) { out.push_back(Torvane::Syntax::nameOf(b)); });
  return out;
}

// A stand-in for the normaliser: bound variables from the environment,
// closures for lambdas, free variables unfolded to their bodies; it
// records what it evaluated and fails on a hole.
struct FakeEvaluator {
  // A pointer rather than a vector, because the context works with its own evaluator object: what
  // it records must land in the fixture's vector for a test to read it. That vector has to outlive
  // the context.
  std::vector<E>* seen;
  V operator()(Torvane::Prelude::Logger& logger, const Torvane::Compile::Prelude::Contexts::NormDeclCtx<Builtin>& decls,
               const Env<Builtin>& env, const E& e) const {
    // Recorded before the switch, so a parent comes ahead of the parts evaluated for it, and an
    // expression that fails is recorded too.
    seen->push_back(e);
    switch (e.kind()) {
    case Torvane::Syntax::ExprKind::BoundVar: return env.lookup(e.asBoundVar()->var)->value;
    case Torvane::Syntax::ExprKind::Builtin: return V::VBuiltin(e.asBuiltin()->builtin);
    case Torvane::Syntax::ExprKind::Universe: return V::VUniverse(e.asUniverse()->level);
    case Torvane::Syntax::ExprKind::FreeVar: {
      const auto& entry = decls.at(e.asFreeVar()->identifier);
      return entry.declBody ? *entry.declBody : V::VFreeVar(e.asFreeVar()->identifier);
    }
    // Only the binder's type is evaluated. The body is stored with the environment as it stands,
    // so a function's reference to itself under the lambda is not looked up while its own
    // declaration is still being added.
    case Torvane::Syntax::ExprKind::Lam: {
      const auto& b = e.asLam()->binder;
      Torvane::Expr::Normalised::VBinder<Builtin> vb{b.provenance, b.displayForm, b.visibility, b.relevance,
                                                     (*this)(logger, decls, env, b.type)};
      return V::VLam(vb, env, e.asLam()->body);
    }
    // Applications, Pi types and holes all end here. The body of f in the declaration test
    // contains an application, so evaluating under its lambda would make that test fail.
    default: throw std::runtime_error("evaluation failed");
    }
  }
};

// Members are initialised in the order written, and the order matters: the logger is built from
// the backend, and the context is given the logger and the address of `seen`, so each must exist
// before what uses it and be destroyed after it.
struct ContextTTest : ::testing::Test {
  Torvane::Prelude::SilentBackend backend;
  Torvane::Prelude::Logger logger{backend, Torvane::Prelude::LoggingLevel::NoDetail};
  std::vector<E> seen;
  Ctx ctx{logger, FakeEvaluator{&seen}};
};

TEST(Contexts, LookupsByIndexAndLevel) {
  NamedBoundCtx cba{Name("c"), Name("b"), Name("a")};
  struct Case {
    std::int64_t n;
    std::optional<Name> byIx, byLv;
  };
  // For valid positions index plus level is the length minus one, here 2. The value 3 is one past
  // the end and -1 is below the start; both lookups must answer null for them.
  for (const Case& c : {Case{0, "c", "a"}, Case{2, "a", "c"}, Case{3, std::nullopt, std::nullopt},
                        Case{-1, std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(c.n);
    const auto* x = lookupIx(cba, Ix(c.n));
    const auto* l = lookupLv(cba, Lv(c.n));
    // A found entry is itself an optional name, hence the double dereference; null means out of
    // range, which is different from a binder without a name.
    EXPECT_EQ(x ? std::optional<Name>(**x) : std::nullopt, c.byIx);
    EXPECT_EQ(l ? std::optional<Name>(**l) : std::nullopt, c.byLv);
  }
  EXPECT_EQ(lookupIx(NamedBoundCtx{}, Ix(0)), nullptr);
  EXPECT_EQ(lookupLv(NamedBoundCtx{}, Lv(0)), nullptr);
  using Torvane::Compile::Prelude::Contexts::boundContextOf;
  // The unnamed binder keeps its place as an empty entry; dropping it would shift the indices of
  // the binders after it.
  EXPECT_EQ(boundContextOf(std::vector<Binder>{binder("x"), binder(std::nullopt)}),
            (NamedBoundCtx{Name("x"), std::nullopt}));
  EXPECT_EQ(boundContextOf(std::vector<Name>{"x", "y"}), (NamedBoundCtx{Name("x"), Name("y")}));
  EXPECT_TRUE(boundContextOf(std::vector<Binder>{}).empty());

  // `WithContext` shows as a record, parenthesised as an argument.
  auto c = Torvane::Compile::Prelude::WithContext(std::string("e"), std::string("ctx"));
  auto show = [](const std::string& s) { return s; };
  EXPECT_EQ(showContextualised(c, 10, show, show), "WithContext {objectIn = e, contextOf = ctx}");
  EXPECT_EQ(showContextualised(c, 11, show, show), "(WithContext {objectIn = e, contextOf = ctx})");
  // `typeOf` of a function is its type, never its body.
  Decl f = DefFunction<E>{p0, ident("f"), {}, nat(), bv(0)};
  EXPECT_EQ(Torvane::Compile::Prelude::typeOf(f), nat());
}

TEST_F(ContextTTest, BindersAreScopedAndRestoredOnFailure) {
  ctx.addBinderToContext(binder("outer"), [&] {
    ctx.addBindersToContext({binder("a"), binder("b")}, [&] {
      EXPECT_EQ(names(ctx), (std::vector<std::optional<Name>>{"b", "a", "outer"}));
    });
    EXPECT_EQ(names(ctx), (std::vector<std::optional<Name>>{"outer"}));

    // A handler outside the scope sees the outer contexts; one inside sees
    // the binder.
    try {
      // Two exceptions are thrown: the first is caught while the scope is still open, where c and
      // outer make two binders; the second leaves the scope, so c has to be removed during
      // unwinding and not only on a normal return.
      ctx.addBinderToContext(binder("c"), [&] {
        try {
          throw std::runtime_error("inner");
        } catch (const std::runtime_error&) {
          EXPECT_EQ(names(ctx).size(), 2u);
        }
        throw std::runtime_error("outer");
      });
    } catch (const std::runtime_error&) {
      EXPECT_EQ(names(ctx), (std::vector<std::optional<Name>>{"outer"}));
    }
  });
  EXPECT_TRUE(ctx.getBoundCtx().empty());
  ctx.addBindersToContext({}, [&] { EXPECT_TRUE(ctx.getBoundCtx().empty()); });
}

TEST_F(ContextTTest, LookupFailuresAreDeveloperErrors) {
  // Gives the text of a DeveloperError, or "no error" if the action returns normally. An exception
  // of another type passes through and fails the test, so the type is checked along with the text.
  auto message = [](auto&& action) {
    try {
      action();
    } catch (const DeveloperError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  ctx.addBindersToContext({binder("a"), binder("b")}, [&] {
    EXPECT_EQ(Torvane::Syntax::nameOf(ctx.getBoundVarByIx("test", Ix(0))), "b");
    EXPECT_EQ(Torvane::Syntax::nameOf(ctx.getBoundVarByLv("test", Lv(0))), "a");
    // The level is turned into an index before it is reported: in a context of length 2, level 2
    // becomes 2 - 2 - 1 = -1. The message shows that -1 and not the level asked for.
    EXPECT_EQ(message([&] { ctx.getBoundVarByLv("unquoting", Lv(2)); }),
              "Internal scoping error during unquoting: the bound context of length '2' is smaller than the found DB "
              "index \U0001D4F2-1");
    EXPECT_EQ(message([&] { ctx.getBoundVarByIx("unquoting", Ix(2)); }),
              "Internal scoping error during unquoting: the bound context of length '2' is smaller than the found DB "
              "index \U0001D4F2" "2");
  });
  EXPECT_EQ(message([&] { ctx.getDecl("type checking", ident("g")); }),
            "Internal scoping error during type checking: declaration 'g' not found in scope...");
}

TEST_F(ContextTTest, NormaliseAndUnnormaliseInTheCurrentContexts) {
  ctx.addBindersToContext({binder("a"), binder("b"), binder("c")}, [&] {
    // Each binder stands in the environment as a variable at its own level, so index 0 in a
    // context of three evaluates to level 3 - 0 - 1 = 2.
    V v = ctx.normalise(bv(0));
    EXPECT_EQ(v, V::VBoundVar(Lv(2)));
    // Quoting uses the current context's length as depth, with index = 3 - level - 1: level 2 goes
    // back to index 0, and level 0 to index 2.
    EXPECT_EQ(ctx.unnormalise(v), bv(0));
    EXPECT_EQ(ctx.unnormalise(V::VBoundVar(Lv(0))), bv(2));
  });
}

TEST_F(ContextTTest, DeclarationsAreNormalisedThenAddedForTheScopeOnly) {
  // f = \x -> f x : the body's closure keeps the self-reference as a free
  // variable; the type is normalised before the body.
  E selfRef = E::Lam(p0, binder("x"), E::App(p0, E::FreeVar(p0, ident("f")), {Torvane::Syntax::explicitArg(bv(0))}));
  Decl f = DefFunction<E>{p0, ident("f"), {Annotation::AnnProperty}, nat(), selfRef};
  Decl n = DefAbstract<E>{p0, ident("n"), DefAbstractSort::NetworkDef(), E::Universe(p0, {0})};
  ctx.addDeclToContext(f, [&] {
    ASSERT_EQ(seen.size(), 3u);  // type, body, the lambda's binder type
    EXPECT_EQ(seen[0], nat());
    EXPECT_EQ(seen[1], selfRef);
    const auto& glued = std::get<DefFunction<GluedExpr<Builtin>>>(ctx.getDecl("test", ident("f")));
    EXPECT_EQ(glued.body.unnormalised, selfRef);
    EXPECT_EQ(glued.body.normalised.asLam()->body, selfRef.asLam()->body);

    ctx.addDeclToContext(n, [&] {
      auto norm = ctx.getNormDeclCtx();
      ASSERT_EQ(norm.size(), 2u);
      EXPECT_EQ(norm.at(ident("f")).declAnns, std::vector<Annotation>{Annotation::AnnProperty});
      EXPECT_TRUE(norm.at(ident("f")).declBody.has_value());
      EXPECT_TRUE(norm.at(ident("n")).declAnns.empty());
      EXPECT_FALSE(norm.at(ident("n")).declBody.has_value());
      EXPECT_EQ(norm.at(ident("n")).declType.normalised, V::VUniverse({0}));
    });

    // A second declaration with the same identifier replaces the first; an
    // entry read before keeps its value, and the first comes back after.
    Decl f2 = DefFunction<E>{p0, ident("f"), {}, nat(), nat()};
    // This reference stays in use while f is replaced, so the replacement may neither overwrite
    // nor release the older entry.
    const auto& before = std::get<DefFunction<GluedExpr<Builtin>>>(ctx.getDecl("test", ident("f")));
    ctx.addDeclToContext(f2, [&] {
      EXPECT_EQ(ctx.getDeclCtx().size(), 1u);
      EXPECT_EQ(std::get<DefFunction<GluedExpr<Builtin>>>(ctx.getDecl("test", ident("f"))).body.unnormalised, nat());
      // The second f has no annotations, so finding the first one's here would mean that only the
      // full declaration context had been replaced.
      EXPECT_TRUE(ctx.getNormDeclCtx().at(ident("f")).declAnns.empty());
      EXPECT_EQ(before.body.unnormalised, selfRef);
    });
    // Leaving the inner scope has to put the earlier entry back in both views, not just erase the
    // identifier.
    EXPECT_EQ(std::get<DefFunction<GluedExpr<Builtin>>>(ctx.getDecl("test", ident("f"))).body.unnormalised, selfRef);
    EXPECT_EQ(ctx.getNormDeclCtx().at(ident("f")).declAnns, std::vector<Annotation>{Annotation::AnnProperty});
    EXPECT_EQ(ctx.getNormDeclCtx().count(ident("n")), 0u);

    // A scope left by an exception takes its declaration out of both views.
    EXPECT_THROW(ctx.addDeclToContext(n, [&] { throw std::runtime_error("inside"); }), std::runtime_error);
    EXPECT_EQ(ctx.getDeclCtx().size(), 1u);
    EXPECT_EQ(ctx.getNormDeclCtx().size(), 1u);
  });
  EXPECT_TRUE(ctx.getDeclCtx().empty());
  EXPECT_TRUE(ctx.getNormDeclCtx().empty());

  // A failing normalisation propagates and adds nothing.
  Decl bad = DefFunction<E>{p0, ident("bad"), {}, nat(), E::Hole(p0, "_")};
  // The type normalises and the body, a hole, throws. That happens before the action is called, so
  // `ran` stays false.
  bool ran = false;
  EXPECT_THROW(ctx.addDeclToContext(bad, [&] { ran = true; }), std::runtime_error);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(ctx.getDeclCtx().empty());
}

TEST_F(ContextTTest, FreshNamesAndLambdaBinders) {
  // A fresh name is "_x" followed by the number of binders in scope: none gives _x0, two give _x2,
  // and a third makes it _x3.
  EXPECT_EQ(ctx.getFreshName(nat()), "_x0");
  EXPECT_EQ(ctx.piBinderToLamBinder(binder(std::nullopt)).displayForm,
            (BinderDisplayForm{BinderNamingForm::OnlyName("_x0"), true}));
  ctx.addBindersToContext({binder("a"), binder("b")}, [&] {
    EXPECT_EQ(ctx.getFreshName(nat()), "_x2");
    // Only the display form changes. The type keeps its index 1, since no binder has been added in
    // between.
    Binder lamBinder = ctx.piBinderToLamBinder(binder(std::nullopt, bv(1)));
    EXPECT_EQ(lamBinder.displayForm, (BinderDisplayForm{BinderNamingForm::OnlyName("_x2"), true}));
    EXPECT_EQ(lamBinder.type, bv(1));
    EXPECT_EQ(ctx.piBinderToLamBinder(binder("y")).displayForm, (BinderDisplayForm{BinderNamingForm::OnlyName("y"), true}));
    ctx.addBinderToContext(binder("c"), [&] { EXPECT_EQ(ctx.getFreshName(nat()), "_x3"); });
  });
}

} // namespace

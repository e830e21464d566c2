// Descoping: indices and levels back to names, naively and from the names of
// the binders in scope, and the developer error for an index outside the
// context (negative ones included).
#include <gtest/gtest.h>

#include "Torvane/Compile/Descope.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace {

using namespace Torvane::Compile::Descope;
using Torvane::Compile::Prelude::WithContext;
using Torvane::Prelude::DeveloperError;
using Torvane::Syntax::BinderDisplayForm;
using Torvane::Syntax::BinderNamingForm;
using Torvane::Syntax::Builtin;
using Torvane::Syntax::BuiltinType;
using Torvane::Syntax::Identifier;
using Torvane::Syntax::Module;
using Torvane::Syntax::Relevance;
using Torvane::Syntax::Visibility;

using E = Torvane::Syntax::Expr<Ix, Builtin>;
using N = Torvane::Syntax::Expr<Name, Builtin>;
using V = Value<Builtin>;
template <class Var>
using BinderOf = Torvane::Syntax::Binder<Var, Builtin>;
template <class Var>
using ArgOf = Torvane::Syntax::Arg<Var, Builtin>;

const Provenance p1 = Torvane::Syntax::mkProvenance({3, 4}, {3, 9});
const Provenance p2 = Torvane::Syntax::mkProvenance({5, 1}, {5, 2});

BinderDisplayForm onlyName(const Name& n) { return {BinderNamingForm::OnlyName(n), true}; }
BinderDisplayForm onlyType() { return {BinderNamingForm::OnlyType(), false}; }
template <class Var>
BinderOf<Var> binder(BinderDisplayForm f, Torvane::Syntax::Expr<Var, Builtin> t) {
  return BinderOf<Var>{p1, f, Visibility::Explicit(), Relevance::Relevant, t};
}
E ix(std::int64_t i) { return E::BoundVar(p1, Ix(i)); }
N nm(const Name& n) { return N::BoundVar(p1, n); }
E nat() { return E::Builtin(p1, BuiltinType::Nat); }
N natN() { return N::Builtin(p1, BuiltinType::Nat); }
template <class Var>
Torvane::Syntax::Expr<Var, Builtin> app(Torvane::Syntax::Expr<Var, Builtin> f, std::vector<Torvane::Syntax::Expr<Var, Builtin>> xs,
                                        Provenance p = p1) {
  std::vector<ArgOf<Var>> args;
  for (auto& x : xs) args.push_back(ArgOf<Var>{p1, Visibility::Explicit(), Relevance::Relevant, x});
  return Torvane::Syntax::Expr<Var, Builtin>::App(p, f, args);
}

NamedBoundCtx names(std::initializer_list<std::optional<Name>> innermostFirst) { return NamedBoundCtx(innermostFirst); }

TEST(Descope, NamesVariablesNaivelyOrFromTheirBinders) {
  // \x -> \(_ : Nat) -> x (index 1) applied to the unnamed variable (index 0)
  E e = E::Lam(p1, binder<Ix>(onlyName("x"), nat()),
               E::Lam(p1, binder<Ix>(onlyType(), nat()), app<Ix>(ix(1), {ix(0)})));
  N named = descopeNamed<Builtin>(WithContext(e, NamedBoundCtx{}));
  N naive = descopeNaive<Builtin>(e);
  auto body = [](const N& lam) { return lam.asLam()->body.asLam()->body; };
  EXPECT_EQ(body(named), app<Name>(nm("x"), {nm("_")}));
  EXPECT_EQ(body(naive), app<Name>(nm("\U0001D4F2" "1"), {nm("\U0001D4F2" "0")}));
  // Binders keep their display forms; provenances are kept.
  EXPECT_EQ(named.asLam()->binder.displayForm, onlyName("x"));
  EXPECT_EQ(named.asLam()->body.asLam()->binder.displayForm, onlyType());
  EXPECT_EQ(named.asLam()->body.asLam()->body.provenance(), p1);

  // A free index is named from the outer context; Let and Pi bind their
  // bodies only.
  E let = E::Let(p1, ix(0), binder<Ix>(onlyName("y"), ix(1)), E::Pi(p1, binder<Ix>(onlyName("z"), ix(0)), ix(2)));
  N letN = descopeNamed<Builtin>(WithContext(let, names({"a", "b", std::nullopt})));
  N expected = N::Let(p1, nm("a"), binder<Name>(onlyName("y"), nm("b")), N::Pi(p1, binder<Name>(onlyName("z"), nm("y")), nm("a")));
  EXPECT_TRUE(equalWithProvenance(letN, expected));
}

TEST(Descope, IndexOutsideTheContextIsADeveloperError) {
  const std::string where = Torvane::Prelude::layoutAsText(Torvane::Syntax::prettyProvenance(p1));
  struct Case {
    std::int64_t index;
    std::size_t contextSize;
    std::string indexText;
  };
  for (const Case& c : {Case{2, 2, "2"}, Case{5, 0, "5"}, Case{-1, 2, "-1"}}) {
    SCOPED_TRACE(c.index);
    NamedBoundCtx ctx;
    for (std::size_t k = 0; k < c.contextSize; ++k) ctx = ctx.push(Name("v"));
    try {
      descopeNamed<Builtin>(WithContext(ix(c.index), ctx));
      FAIL() << "no error";
    } catch (const DeveloperError& err) {
      EXPECT_EQ(std::string(err.what()), "During descoping found DeBruijn index \U0001D4F2" + c.indexText +
                                             " greater than current context size " + std::to_string(c.contextSize) +
                                             " (" + where + ")");
    }
  }
  // Under a binder the context grows: index 2 below one binder in a context
  // of two is fine.
  EXPECT_EQ(descopeNamed<Builtin>(WithContext(E::Lam(p1, binder<Ix>(onlyName("x"), nat()), ix(2)), names({"a", "b"})))
                .asLam()
                ->body,
            nm("b"));
  // Naive descoping cannot fail.
  EXPECT_EQ(descopeNaive<Builtin>(ix(-3)), nm("\U0001D4F2-3"));
}

TEST(Descope, NestedApplicationsFlattenWithTheOuterProvenance) {
  E f = E::FreeVar(p1, Identifier{Module::User, "f"});
  E nested = app<Ix>(app<Ix>(f, {ix(0)}, p2), {nat()}, p1);
  N out = descopeNamed<Builtin>(WithContext(nested, names({"a"})));
  N expected = app<Name>(N::FreeVar(p1, Identifier{Module::User, "f"}), {nm("a"), natN()}, p1);
  EXPECT_TRUE(equalWithProvenance(out, expected));
}

TEST(Descope, ValuesNameLevelsButClosureBodiesByIndex) {
  // A closure whose body refers to its own variable (index 0) and to the
  // captured variable (index 1), applied... inside a Pi whose body is the
  // bound variable at level 0, with an argument at level 3.
  using VA = Torvane::Expr::Normalised::VArg<Builtin>;
  using VB = Torvane::Expr::Normalised::VBinder<Builtin>;
  V closure = V::VLam(VB{p2, onlyName("x"), Visibility::Explicit(), Relevance::Relevant, V::VBuiltin(BuiltinType::Nat)},
                      Torvane::Expr::Normalised::Env<Builtin>().extend(Name("c"), V::VBoundVar(Lv(0))),
                      app<Ix>(ix(0), {ix(1)}));
  V v = V::VPi(VB{p2, onlyName("y"), Visibility::Explicit(), Relevance::Relevant, closure},
               V::VBoundVar(Lv(0), {VA{p2, Visibility::Implicit(), Relevance::Relevant, V::VBoundVar(Lv(3))}}));
  N out = descopeNaive<Builtin>(v);
  const Provenance none{};
  N lamN = N::Lam(none, BinderOf<Name>{p2, onlyName("x"), Visibility::Explicit(), Relevance::Relevant, N::Builtin(none, BuiltinType::Nat)},
                  app<Name>(nm("\U0001D4F2" "0"), {nm("\U0001D4F2" "1")}));
  N bodyN = N::App(none, N::BoundVar(none, "\U0001D4F5" "0"),
                   {ArgOf<Name>{p2, Visibility::Implicit(), Relevance::Relevant, N::BoundVar(none, "\U0001D4F5" "3")}});
  N expected = N::Pi(none, BinderOf<Name>{p2, onlyName("y"), Visibility::Explicit(), Relevance::Relevant, lamN}, bodyN);
  EXPECT_TRUE(equalWithProvenance(out, expected));
  // A head without arguments is the head alone.
  EXPECT_EQ(descopeNaive<Builtin>(V::VFreeVar(Identifier{Module::StdLib, "g"})), N::FreeVar(none, Identifier{Module::StdLib, "g"}));
}

TEST(Descope, DeclarationsStartFromTheEmptyContext) {
  using Torvane::Syntax::DefAbstract;
  using Torvane::Syntax::DefAbstractSort;
  using Torvane::Syntax::DefFunction;
  Torvane::Syntax::Prog<Ix, Builtin> prog{
      {DefAbstract<E>{p1, Identifier{Module::User, "n"}, DefAbstractSort::NetworkDef(), nat()},
       DefFunction<E>{p1, Identifier{Module::User, "id"}, {Torvane::Syntax::Annotation::AnnProperty},
                      E::Pi(p1, binder<Ix>(onlyName("a"), nat()), nat()), E::Lam(p1, binder<Ix>(onlyName("a"), nat()), ix(0))}}};
  auto named = descopeNamed<Builtin>(prog);
  ASSERT_EQ(named.decls.size(), 2u);
  const auto& fn = std::get<DefFunction<N>>(named.decls[1]);
  EXPECT_EQ(fn.body.asLam()->body, nm("a"));
  EXPECT_EQ(fn.annotations.size(), 1u);
  EXPECT_EQ(std::get<DefFunction<N>>(descopeNaive<Builtin>(prog).decls[1]).body.asLam()->body, nm("\U0001D4F2" "0"));
  // A body with a free index has no context to name it from.
  Torvane::Syntax::Decl<Ix, Builtin> bad = DefFunction<E>{p1, Identifier{Module::User, "bad"}, {}, nat(), ix(0)};
  EXPECT_THROW(descopeNamed<Builtin>(bad), DeveloperError);
}

TEST(Descope, RelevantLambdaBindersSeeTheEarlierOnes) {
  using namespace Torvane::Expr::Relevant;
  using R = RelExpr<Ix, Builtin>;
  using RN = RelExpr<Name, Builtin>;
  // \(a : Nat) (b : T a) -> f b a   (in b's type, a is index 0; in the body,
  // b is 0 and a is 1), applied partially to the outer variable o.
  R lam = R::Lam(p1,
                 {RelBinder<Ix, Builtin>{p1, Name("a"), R::Builtin(p1, BuiltinType::Nat)},
                  RelBinder<Ix, Builtin>{p1, Name("b"), R::App(p1, R::FreeVar(p1, Identifier{Module::User, "T"}), {R::BoundVar(p1, Ix(0))})}},
                 R::PartialApp(p1, 3, R::FreeVar(p1, Identifier{Module::User, "f"}),
                               {R::BoundVar(p1, Ix(0)), R::BoundVar(p1, Ix(1)), R::BoundVar(p1, Ix(2))}));
  RN out = descopeNamed<Builtin>(WithContext(lam, names({"o"})));
  RN expected = RN::Lam(p1,
                        {RelBinder<Name, Builtin>{p1, Name("a"), RN::Builtin(p1, BuiltinType::Nat)},
                         RelBinder<Name, Builtin>{p1, Name("b"), RN::App(p1, RN::FreeVar(p1, Identifier{Module::User, "T"}), {RN::BoundVar(p1, "a")})}},
                        RN::PartialApp(p1, 3, RN::FreeVar(p1, Identifier{Module::User, "f"}),
                                       {RN::BoundVar(p1, "b"), RN::BoundVar(p1, "a"), RN::BoundVar(p1, "o")}));
  EXPECT_EQ(out, expected);

  // Programs: each declaration from the empty context; fmapRelProg with the
  // identity gives an equal program.
  RelProg<Ix, Builtin> prog{{RelDefPostulate<Ix, Builtin>{p1, Identifier{Module::User, "n"}, R::Universe(p1, {0})},
                             RelDefFunction<Ix, Builtin>{p1, Identifier{Module::User, "g"}, R::Builtin(p1, BuiltinType::Nat), lam}}};
  EXPECT_EQ(fmapRelProg([](const R& e) { return e; }, prog), prog);
  EXPECT_THROW(descopeNamed<Builtin>(prog), DeveloperError);  // o is free in g's body
  RelProg<Ix, Builtin> closed{{prog.decls[0]}};
  EXPECT_EQ(std::get<0>(descopeNamed<Builtin>(closed).decls[0]).type, RN::Universe(p1, {0}));
}

} // namespace

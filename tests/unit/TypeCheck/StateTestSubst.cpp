// Meta substitution (expressions, values, constraints, the occurs check,
// deep inputs) and the removal of irrelevant code.
#include "StateTestFixtures.hpp"

#include <functional>

#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Compile/Type/Irrelevance.hpp"
#include "Torvane/Compile/Type/Meta/Substitution.hpp"

namespace StateTest {
namespace {

namespace Sub = Torvane::Compile::Type::Meta::Substitution;
namespace Core = Torvane::Compile::Type::Core;
using S = Sub::MetaSubstitution<B>;

class SubstTest : public NormTest {
protected:
  void SetUp() override {
    for (const char* n : {"f", "g", "T"}) addAbstract(Identifier{Module::User, n}, pi(tNat(), tNat()));
  }
  S s;
  void set(std::int64_t m, E e, V v) { s = s.insert(MetaID{m}, G{std::move(e), std::move(v)}); }
  void setE(std::int64_t m, const E& e) { set(m, e, eval(e)); }
  template <class T>
  T subst(const T& x) {
    return withNorm([&](auto& norm) { return Sub::subst<B>(norm, s, x); });
  }
};

V vlit(std::int64_t n) { return vbi(BC::LNat(n)); }

TEST_F(SubstTest, Expressions) {
  // 3 := \x -> x (a one-binder lambda over its context).
  setE(3, lam(tNat(), bv(0)));
  EXPECT_EQ(subst(app(meta(3), {bv(5)})), bv(5));
  // 4 := 7 (not a lambda) as a bare meta.
  setE(4, natE(7));
  EXPECT_EQ(subst(meta(4)), natE(7));
  EXPECT_EQ(subst(E::Let({}, meta(4), binder(meta(4)), app(fv("f"), {meta(4), bv(0)}))),
            E::Let({}, natE(7), binder(natE(7)), app(fv("f"), {natE(7), bv(0)})));
  // An unsolved head keeps its place; its arguments are substituted.
  EXPECT_EQ(subst(app(meta(9), {meta(4)})), app(meta(9), {natE(7)}));
  EXPECT_EQ(subst(app(meta(9), {bv(1), meta(4), bv(0)})), app(meta(9), {bv(1), natE(7), bv(0)}));
  const E overVariables = app(meta(9), {bv(1), bv(0)});
  EXPECT_TRUE(subst(overVariables).sameNode(overVariables));
  // Chains: 5 := f ?4 ?6, 6 := 1.
  setE(6, natE(1));
  setE(5, app(fv("f"), {meta(4), meta(6)}));
  EXPECT_EQ(subst(lam(meta(5), meta(5))), lam(app(fv("f"), {natE(7), natE(1)}), app(fv("f"), {natE(7), natE(1)})));
  // An argument that becomes a head is expanded in turn: 8 := \g -> g 2.
  setE(8, lam(tNat(), app(bv(0), {natE(2)})));
  EXPECT_EQ(subst(app(meta(8), {meta(3)})), natE(2));
}

TEST_F(SubstTest, LambdaChainsApplyAsOneBetaStepPerLambda) {
  // 2 := \a b c -> f (g c a) (T b 𝓲3): the body mixes the chain's variables
  // and one outside it. Applied to fewer, as many and more arguments than
  // lambdas (open ones, one of them a lambda), the result is what one
  // beta-reduction per lambda gives.
  const E body = app(fv("f"), {app(fv("g"), {bv(0), bv(2)}), app(fv("T"), {bv(1), bv(3)})});
  const E solution = lam(tNat(), lam(tNat(), lam(tNat(), body)));
  setE(2, solution);
  const std::vector<E> args{bv(7), lam(tNat(), app(fv("f"), {bv(0), bv(1)})), natE(4), bv(0)};
  for (std::size_t n = 1; n <= args.size(); ++n) {
    const E call = app(meta(2), std::vector<E>(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(n)));
    const E expected = Torvane::Compile::Prelude::substArgs<B>({}, solution, call.asApp()->args);
    EXPECT_EQ(subst(call), expected) << n << " arguments";
  }
}

// A meta solved with another meta over the same k variables is stored as
// that meta alone (`MetaSolution::forwardTo`). Substituting it must give
// what its closed form, k lambdas over the other meta applied to their
// variables, gives, for every shape of occurrence and whatever the other
// meta's own solution; a run of variables stays one run.
TEST_F(SubstTest, ForwardedSolutionsSubstituteAsTheirClosedForm) {
  using Sol = Core::MetaSolution<B>;
  const Ctx ctx = Ctx{}.push(binder(tNat(), "a")).push(binder(tNat(), "b")).push(binder(tNat(), "c"));
  const Sol forward = Sol::forwardTo(MetaID{20}, ctx);
  ASSERT_EQ(forward.closedExpr(), Sol::abstractOver(ctx, app(meta(20), {bv(2), bv(1), bv(0)})));
  // ?1 forwarded to ?20; ?2 its closed form, for comparison.
  const auto install = [&](S base) {
    s = base.insert(MetaID{1}, forward);
    setE(2, forward.closedExpr());
  };
  const std::vector<std::pair<const char*, std::function<E(std::int64_t)>>> exprs{
      {"run", [](std::int64_t m) { return E::MetaOverVars({}, MetaID{m}, 3, 2); }},
      {"written", [](std::int64_t m) { return app(meta(m), {bv(4), bv(3), bv(2)}); }},
      {"fewer", [](std::int64_t m) { return app(meta(m), {bv(4)}); }},
      {"bare", [](std::int64_t m) { return meta(m); }},
      {"more", [](std::int64_t m) { return app(meta(m), {bv(0), natE(1), bv(2), meta(21)}); }},
  };
  const std::vector<std::pair<const char*, std::function<V(std::int64_t)>>> values{
      {"run", [](std::int64_t m) { return V::VMetaOverVars(MetaID{m}, {}, Lv(1), 3); }},
      {"spine", [](std::int64_t m) { return vmeta(m, {vex(vbv(1)), vex(vlit(2)), vex(vbv(0))}); }},
      {"fewer", [](std::int64_t m) { return vmeta(m, {vex(vbv(1))}); }},
      {"bare", [](std::int64_t m) { return vmeta(m); }},
      {"more", [](std::int64_t m) { return vmeta(m, {vex(vbv(1)), vex(vbv(2)), vex(vbv(0)), vex(vlit(4))}); }},
  };
  // What ?20 is: unsolved; a solution of its own over its variables; one
  // forwarded again, to a meta that ignores them.
  S unsolved;
  unsolved = unsolved.insert(MetaID{21}, G{natE(5), vlit(5)});
  S solved = unsolved;
  {
    const E own = lam(tNat(), lam(tNat(), lam(tNat(), app(fv("f"), {app(fv("g"), {bv(0)}), bv(2)}))));
    solved = solved.insert(MetaID{20}, G{own, eval(own)});
  }
  S chained = unsolved.insert(MetaID{20}, Sol::forwardTo(MetaID{22}, ctx))
                  .insert(MetaID{22}, Sol{2, G{lam(tNat(), fv("f"), "c"), eval(lam(tNat(), fv("f"), "c"))},
                                          Ctx{}.push(binder(tNat(), "a")).push(binder(tNat(), "b"))});
  for (const auto& [what, base] : {std::pair{"unsolved", unsolved}, std::pair{"solved", solved}, std::pair{"chained", chained}}) {
    install(base);
    for (const auto& [shape, make] : exprs) EXPECT_EQ(subst(make(1)), subst(make(2))) << what << ", " << shape;
    // Values read back: closures are compared by what they compute.
    const auto readBack = [](const V& v) { return Torvane::Compile::Normalise::Quote::unnormalise<B>(Lv(8), v); };
    for (const auto& [shape, make] : values)
      EXPECT_EQ(readBack(subst(make(1))), readBack(subst(make(2)))) << what << ", " << shape;
  }
  // Over a run, the other meta over the same run, never written out.
  install(unsolved);
  const auto runOf = subst(E::MetaOverVars({}, MetaID{1}, 3, 2)).metaRun();
  ASSERT_TRUE(runOf.has_value());
  EXPECT_EQ(runOf->meta, MetaID{20});
  EXPECT_EQ(runOf->offset, 2);
  const V v = subst(V::VMetaOverVars(MetaID{1}, {}, Lv(1), 3));
  ASSERT_NE(v.asMeta(), nullptr);
  EXPECT_EQ(v.asMeta()->meta, MetaID{20});
  EXPECT_NE(v.asMeta()->run(), nullptr);
  // A solution that mentions a forwarded meta whose end is unsolved is not
  // its own closed form: ?3 := \a b c -> f (?1 a b c).
  s = s.insert(MetaID{3}, G{lam(tNat(), lam(tNat(), lam(tNat(), app(fv("f"), {E::MetaOverVars({}, MetaID{1}, 3, 0)})))),
                            eval(lam(tNat(), lam(tNat(), lam(tNat(), app(fv("f"), {E::MetaOverVars({}, MetaID{1}, 3, 0)})))))});
  // (A value, whose result is not substituted again.)
  EXPECT_EQ(Torvane::Compile::Normalise::Quote::unnormalise<B>(Lv(3), subst(V::VMetaOverVars(MetaID{3}, {}, Lv(0), 3))),
            app(fv("f"), {app(meta(20), {bv(2), bv(1), bv(0)})}));
  // A chain followed once is stored back as its end (still forwarded), and
  // an instance constraint keeps its own meta.
  s = s.insert(MetaID{20}, Sol::forwardTo(MetaID{23}, ctx));
  const auto [closed, instanceMeta] = withNorm([&](auto& norm) {
    Sub::MetaSubstituter<B> sub(norm, s);
    sub.expr(E::MetaOverVars({}, MetaID{1}, 3, 0));
    return std::make_pair(sub.closedSolutions(), sub.metaID(MetaID{1}));
  });
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].first, MetaID{1});
  EXPECT_EQ(closed[0].second.forwardedTo(), std::optional<MetaID>(MetaID{23}));
  EXPECT_EQ(instanceMeta, MetaID{1});
}

TEST_F(SubstTest, EmptySubstitutionIsTheIdentity) {
  const E e = pi(tNat(), app(fv("f"), {bv(0), meta(2)}));
  EXPECT_TRUE(subst(e).sameNode(e));
  const V v = vmeta(1, {vex(vbv(0))});
  EXPECT_TRUE(subst(v).sameNode(v));
}

TEST_F(SubstTest, Values) {
  set(3, meta(4), vmeta(4));
  set(4, type0(), V::VUniverse({0}));
  EXPECT_EQ(subst(vmeta(3)), V::VUniverse({0}));
  // 5 := \x -> x applied to the spine [?6]: what the solution keeps of the
  // spine is substituted too, so no solved meta is left behind.
  setE(5, lam(tNat(), bv(0)));
  setE(6, natE(1));
  EXPECT_EQ(subst(vmeta(5, {vex(vmeta(6))})), vlit(1));
  // A spine node met elsewhere in the value is substituted once: the
  // solution applied to it holds the same node as the rest of the value.
  const V shared = vmeta(9, {vex(vmeta(6))});
  const V both = subst(vbi(BF::Add(AddDomain::AddNat), {vex(vmeta(5, {vex(shared)})), vex(shared)}));
  ASSERT_TRUE(both.asBuiltin());
  EXPECT_EQ(both.asBuiltin()->spine[1].expr, vmeta(9, {vex(vlit(1))}));
  EXPECT_TRUE(both.asBuiltin()->spine[0].expr.sameNode(both.asBuiltin()->spine[1].expr));
  // An unsolved head over variables is kept as it is; a solved meta among
  // its arguments, even without arguments of its own, is substituted.
  const V overVariables = vmeta(9, {vex(vbv(0)), vex(vbv(1))});
  EXPECT_TRUE(subst(overVariables).sameNode(overVariables));
  EXPECT_EQ(subst(vmeta(9, {vex(vbv(0)), vex(vmeta(6))})), vmeta(9, {vex(vbv(0)), vex(vlit(1))}));
  // Builtin applications are re-evaluated.
  setE(1, natE(3));
  const V add1 = vbi(BF::Add(AddDomain::AddNat), {vex(vmeta(1)), vex(vlit(2))});
  EXPECT_EQ(subst(add1), vlit(5));
  const V add9 = vbi(BF::Add(AddDomain::AddNat), {vex(vmeta(9)), vex(vlit(2))});
  EXPECT_EQ(subst(add9), add9);
  // Closures: their environments and bodies.
  const V closure = V::VLam(VB{{}, named("x"), Visibility::Explicit(), Relevance::Relevant, vmeta(1)},
                            VEnv{}.extend(std::string("y"), vmeta(6)), meta(1));
  const V substitutedClosure = subst(closure);
  const auto* lamNode = substitutedClosure.asLam();
  ASSERT_NE(lamNode, nullptr);
  EXPECT_EQ(lamNode->binder.type, vlit(3));
  EXPECT_EQ(lamNode->env.front().value, vlit(1));
  EXPECT_EQ(lamNode->body, natE(3));
}

TEST_F(SubstTest, ConstraintsAndContainers) {
  set(7, meta(9), vmeta(9));
  Core::InstanceConstraint<B> c{{}, MetaID{7}, Relevance::Relevant, vmeta(7)};
  auto c2 = subst(c);
  EXPECT_EQ(c2.instanceSolutionMeta, MetaID{9});
  EXPECT_EQ(c2.instanceGoal, vmeta(9));
  set(8, app(meta(9), {bv(0)}), vmeta(9, {vex(vbv(0))}));
  EXPECT_EQ(subst(Core::InstanceConstraint<B>{{}, MetaID{8}, Relevance::Relevant, vbv(0)}).instanceSolutionMeta, MetaID{8});
  // Pairs: only the second component; contexts are kept.
  auto p = subst(std::make_pair(meta(7), meta(7)));
  EXPECT_EQ(p.first, meta(7));
  EXPECT_EQ(p.second, meta(9));
  auto w = subst(Torvane::Compile::Prelude::WithContext(meta(7), Ctx{binder(meta(7))}));
  EXPECT_EQ(w.objectIn, meta(9));
  EXPECT_EQ(w.contextOf.front().type, meta(7));
  auto origin = subst(Core::UnificationConstraintOrigin<B>{Core::CheckingAuxiliary{}});
  EXPECT_TRUE(std::holds_alternative<Core::CheckingAuxiliary>(origin));
  Decl<Ix, B> d = DefFunction<E>{{}, Identifier{Module::User, "f"}, {}, meta(7), meta(7)};
  EXPECT_EQ(subst(d), (Decl<Ix, B>{DefFunction<E>{{}, Identifier{Module::User, "f"}, {}, meta(9), meta(9)}}));
}

TEST_F(SubstTest, UnificationOriginsAreSubstitutedWhenShown) {
  setE(4, natE(7));
  const E checked = app(fv("f"), {meta(4)});
  const Core::UnificationConstraint<B> c{Core::CheckingExprType<B>{checked, meta(4), tNat()}, vmeta(4), vlit(1)};
  const auto out = subst(c);
  // The sides are substituted; the origin keeps its nodes and records the
  // solutions it is shown under.
  EXPECT_EQ(out.lhs, vlit(7));
  EXPECT_TRUE(std::get<Core::CheckingExprType<B>>(out.origin).checkedExpr.sameNode(checked));
  const auto shown = std::get<Core::CheckingExprType<B>>(Sub::resolveOrigin<B>(out));
  EXPECT_EQ(shown.checkedExpr, app(fv("f"), {natE(7)}));
  EXPECT_EQ(shown.checkedExprExpectedType, natE(7));
  // A constraint never substituted shows its origin as it is.
  EXPECT_TRUE(std::get<Core::CheckingExprType<B>>(Sub::resolveOrigin<B>(c)).checkedExpr.sameNode(checked));
}

TEST_F(SubstTest, CyclicSubstitutionIsReportedNotLooped) {
  set(3, app(fv("f"), {meta(4)}), V::VFreeVar(Identifier{Module::User, "f"}, {vex(vmeta(4))}));
  set(4, meta(3), vmeta(3));
  S bare;
  bare = bare.insert(MetaID{5}, G{meta(6), vmeta(6)}).insert(MetaID{6}, G{meta(5), vmeta(5)});
  for (const std::string& err : {devErrorOf([&] { subst(meta(3)); }), devErrorOf([&] { subst(vmeta(4)); }),
                                 devErrorOf([&] { Sub::substMetaID(bare, MetaID{5}); })})
    EXPECT_NE(err.find("found in own solution"), std::string::npos) << err;
  S self;
  self = self.insert(MetaID{0}, G{meta(0), vmeta(0)});
  EXPECT_TRUE(Sub::occursInSolution<B>(S{}, MetaID{0}, G{app(fv("f"), {meta(0)}), vmeta(0)}));
  EXPECT_TRUE(Sub::occursInSolution<B>(s, MetaID{4}, G{meta(3), vmeta(3)}));
  EXPECT_FALSE(Sub::occursInSolution<B>(s, MetaID{5}, G{meta(3), vmeta(3)}));
}

TEST_F(SubstTest, DeepInputs) {
  constexpr int n = 100000;
  setE(1, natE(4));
  // A flat spine of n elements.
  std::vector<E> elems(n, meta(1));
  const E substituted = subst(vecE(elems));
  ASSERT_NE(substituted.asApp(), nullptr);
  EXPECT_EQ(substituted.asApp()->args.back().expr, natE(4));
  // n nested binders.
  E deep = meta(1);
  for (int i = 0; i < n; ++i) deep = lam(meta(1), deep);
  EXPECT_NE(subst(deep).asLam(), nullptr);
  // A chain of n solutions: ?k := ?(k+1), the last one a literal.
  S chain;
  for (int k = 0; k < n; ++k) chain = chain.insert(MetaID{k}, G{meta(k + 1), vmeta(k + 1)});
  chain = chain.insert(MetaID{n}, G{natE(9), vlit(9)});
  s = chain;
  EXPECT_EQ(subst(meta(0)), natE(9));
  EXPECT_EQ(subst(vmeta(0)), vlit(9));
  // A deep value.
  V deepV = vmeta(n);
  for (int i = 0; i < n; ++i) deepV = V::VPi(VB{{}, named("x"), Visibility::Explicit(), Relevance::Relevant, vlit(1)}, deepV);
  EXPECT_EQ(subst(deepV).kind(), Torvane::Expr::Normalised::ValueKind::VPi);
}

// ---- Irrelevance --------------------------------------------------------------------------

using Torvane::Compile::Type::Irrelevance::removeIrrelevantCode;

A irr(E e) { return A{{}, Visibility::Explicit(), Relevance::Irrelevant, std::move(e)}; }
Bd irrBinder(E type, const std::string& n = "i") {
  return Bd{{}, named(n), Visibility::Implicit(), Relevance::Irrelevant, std::move(type)};
}
E unitE() { return bi(BC::LUnit()); }

TEST(IrrelevanceTest, Shapes) {
  struct Case {
    const char* name;
    E input;
    E expected;
  };
  const std::vector<Case> cases{
      {"irrelevant then relevant argument", appA(fv("f"), {irr(natE(1)), ex(natE(2))}), app(fv("f"), {natE(2)})},
      {"builtin head", appA(bi(BF::Add(AddDomain::AddNat)), {irr(tNat()), ex(natE(2))}),
       app(bi(BF::Add(AddDomain::AddNat)), {natE(2)})},
      {"all irrelevant", appA(fv("f"), {irr(natE(1)), irr(natE(2))}), fv("f")},
      // \{i} -> \x -> f i x y  (y free): i becomes unit, y's index drops by one.
      {"irrelevant lambda", E::Lam({}, irrBinder(tNat()), lam(tNat(), app(fv("f"), {bv(1), bv(0), bv(2)}))),
       lam(tNat(), app(fv("f"), {unitE(), bv(0), bv(1)}))},
      {"nested irrelevant pis", E::Pi({}, irrBinder(tNat(), "a"), E::Pi({}, irrBinder(bv(0), "b"), app(fv("T"), {bv(0), bv(1)}))),
       app(fv("T"), {unitE(), unitE()})},
      {"let stays", E::Let({}, natE(1), irrBinder(tNat()), app(fv("f"), {bv(0)})),
       E::Let({}, natE(1), irrBinder(tNat()), app(fv("f"), {bv(0)}))},
      {"inserted instance argument kept", appA(fv("f"), {inst(natE(1))}), appA(fv("f"), {inst(natE(1))})},
  };
  for (const auto& c : cases) EXPECT_EQ(removeIrrelevantCode<B>(c.input), c.expected) << c.name;

  Prog<Ix, B> prog{{DefFunction<E>{{}, Identifier{Module::User, "g"}, {}, pi(tNat(), tNat()), lam(tNat(), bv(0))}}};
  EXPECT_EQ(removeIrrelevantCode<B>(prog), prog);
  Torvane::Prelude::SilentBackend backend;
  Torvane::Prelude::Logger logger{backend, Torvane::Prelude::MaxDetail};
  EXPECT_EQ(Torvane::Compile::Type::Irrelevance::removeIrrelevantCodeFromProg<B>(logger, prog), prog);
}

TEST(IrrelevanceTest, DeepNests) {
  E deep = bv(0);
  for (int i = 0; i < 100000; ++i) deep = E::Lam({}, irrBinder(tNat()), deep);
  EXPECT_EQ(removeIrrelevantCode<B>(deep), unitE());
}

} // namespace
} // namespace StateTest

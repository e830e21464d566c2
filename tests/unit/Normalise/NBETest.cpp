// Evaluation: closures, lets, metas, the unfolding of declarations (noinline
// declarations and finite quantifiers), type-class operations, the
// developer errors, re-evaluation, and inputs 100,000 elements long or deep.
#include <cstdint>
#include <string>
#include <vector>

#include "NormaliseFixtures.hpp"

namespace {

using namespace NormaliseFixtures;
namespace NBE = Torvane::Compile::Normalise::NBE;

const Identifier forallIndexId{Module::StdLib, "forallIndex"};
const Identifier existsIndexId{Module::StdLib, "existsIndex"};
const Identifier addVectorId{Module::StdLib, "addVector"};

E tIndex(E n) { return appA(bi(BuiltinType::Index), {ex(std::move(n))}); }
E tVector(E n) { return appA(bi(BuiltinType::Vector), {ex(tNat()), ex(std::move(n))}); }

class NBETest : public NormTest {
protected:
  void SetUp() override {
    addAbstract(Identifier{Module::User, "x"}, tNat());
    addAbstract(Identifier{Module::User, "v"}, tVector(natE(2)));
    // forallIndex n f = fold and True (map f (indices n)); existsIndex with or and False.
    const E quantifierType = pi(tNat(), pi(pi(tIndex(bv(0)), tBool()), tBool(), "f"), "n");
    auto quantifierBody = [](BF op, bool unit) {
      E mapped = fn(BF::MapVector(), {bv(0), fn(BF::Indices(), {bv(1)})});
      return lam(tNat(), lam(pi(tIndex(bv(0)), tBool()), fn(BF::Fold(FoldDomain::FoldVector), {bi(op), boolE(unit), mapped}), "f"),
                 "n");
    };
    addFunction(forallIndexId, quantifierType, quantifierBody(BF::And(), true));
    addFunction(existsIndexId, quantifierType, quantifierBody(BF::Or(), false));
    // addVector {n} xs ys = zipWith (\a b -> a + b) xs ys, marked noinline.
    const E addType = pi(tNat(), pi(tVector(bv(0)), pi(tVector(bv(1)), tVector(bv(2)), "ys"), "xs"), "n", Visibility::Implicit());
    const E plus = lam(tNat(), lam(tNat(), fn(BF::Add(AddDomain::AddNat), {bv(1), bv(0)}), "b"), "a");
    const E addBody =
        lam(tNat(), lam(tVector(bv(0)), lam(tVector(bv(1)), fn(BF::ZipWithVector(), {plus, bv(1), bv(0)}), "ys"), "xs"), "n",
            Visibility::Implicit());
    addFunction(addVectorId, addType, addBody, {Annotation::AnnNoInline});
  }

  // The instances of `v` with the new variable 3 and then 5, each checked
  // against `reeval` with that variable set.
  std::vector<V> instancesAt3And5(const Env& env, const V& v) {
    const std::vector<V> values{vbi(BC::LNat(3)), vbi(BC::LNat(5))};
    std::vector<V> out = withNorm([&](auto& norm) { return NBE::reevalInstances<B>(norm, env, v, values); });
    EXPECT_EQ(out.size(), 2u);
    for (std::size_t k = 0; k < out.size(); ++k) EXPECT_EQ(out[k], reeval(env.extend("k", values[k]), v)) << k;
    return out;
  }

  E quantify(const Identifier& q, std::int64_t size, std::int64_t bound) {
    // q size (\i -> i < bound)
    E pred = lam(tIndex(natE(size)), fn(BF::Order(OrderDomain::OrderIndex, OrderOp::Lt), {bv(0), idxE(bound)}), "i");
    return app(E::FreeVar({}, q), {natE(size), pred});
  }
  E addVector(std::vector<A> args) { return appA(E::FreeVar({}, addVectorId), std::move(args)); }
};

TEST_F(NBETest, LambdaBodiesAreEvaluatedOnlyWhenApplied) {
  const E withHole = lam(tNat(), E::Hole({}, "h"));
  EXPECT_TRUE(eval(withHole).asLam());
  EXPECT_EQ(developerErrorOf([&] { eval(app(withHole, {natE(1)})); }),
            "encountered unexpected expression 'Hole' during normalisation by evaluation. We should have resolved this "
            "during type-checking.");
}

TEST_F(NBETest, LetsBindIndexZero) {
  EXPECT_EQ(normalise(E::Let({}, natE(5), binder(tNat()), bv(0))), natE(5));
  // The body sees the outer variables one index further out.
  const Env env = Env().extend("y", vbi(BC::LNat(7)));
  EXPECT_EQ(eval(E::Let({}, natE(5), binder(tNat()), fn(BF::Add(AddDomain::AddNat), {bv(0), bv(1)})), env), vbi(BC::LNat(12)));
}

TEST_F(NBETest, ClosuresApplyToMoreArgumentsThanBinders) {
  const E id = lam(pi(tNat(), tNat()), bv(0), "f");
  EXPECT_EQ(normalise(app(id, {lam(tNat(), bv(0)), natE(5)})), natE(5));
}

// A chain of lambdas applied to as many arguments, and to more: each
// binder receives its own argument, and the rest apply to the result.
TEST_F(NBETest, LambdaChainsTakeTheirArgumentsInOrder) {
  const int n = 40;
  for (int picked : {0, 17, n - 1}) {
    E chain = bv(n - 1 - picked);
    for (int k = 0; k < n; ++k) chain = lam(tNat(), chain);
    std::vector<E> args;
    for (int k = 0; k < n; ++k) args.push_back(natE(k));
    EXPECT_EQ(normalise(app(chain, args)), natE(picked)) << picked;
  }
  E outer = lam(tNat(), lam(pi(tNat(), tNat()), bv(0), "f"));
  EXPECT_EQ(normalise(app(outer, {natE(1), lam(tNat(), bv(0)), natE(5)})), natE(5));
}

// Fewer arguments than lambdas leave the closure of the rest, holding the
// arguments given; a visibility mismatch inside the chain is still found.
TEST_F(NBETest, LambdaChainsAppliedInPart) {
  const E chain = lam(tNat(), lam(tNat(), lam(tNat(), fn(BF::Add(AddDomain::AddNat), {bv(2), bv(0)}))));
  const V partial = eval(app(chain, {natE(1), natE(2)}));
  ASSERT_TRUE(partial.asLam());
  EXPECT_EQ(evalApp(partial, {vex(vbi(BC::LNat(5)))}), vbi(BC::LNat(6)));
  const E mixed = lam(tNat(), lam(tNat(), bv(0), "y", Visibility::Implicit(false)));
  const std::string text = developerErrorOf([&] { eval(app(mixed, {natE(1), natE(2)})); });
  EXPECT_EQ(text.rfind("Visibility mismatch during normalisation:\n  fun: ", 0), 0u) << text;
}

TEST_F(NBETest, MetasStayNeutral) {
  const E m = E::Meta({}, MetaID{3});
  EXPECT_EQ(eval(m), V::VMeta(MetaID{3}));
  // Applied to variables, the meta's spine holds their values.
  const Env env = Env().extend("y", vbi(BC::LNat(7))).extend("z", vbv(0));
  EXPECT_EQ(eval(app(m, {bv(1), bv(0)}), env), V::VMeta(MetaID{3}, {vex(vbi(BC::LNat(7))), vex(vbv(0))}));
  EXPECT_EQ(developerErrorOf([&] { eval(app(m, {bv(0), bv(2)}), env); }),
            "Internal scoping error during normalisation by evaluation: the bound context of length '2' is smaller "
            "than the found DB index 𝓲2");
  EXPECT_EQ(eval(app(m, {natE(1)})), V::VMeta(MetaID{3}, {vex(vbi(BC::LNat(1)))}));
  EXPECT_EQ(evalApp(eval(app(m, {natE(1)})), {vex(vbi(BC::LNat(2)))}),
            V::VMeta(MetaID{3}, {vex(vbi(BC::LNat(1))), vex(vbi(BC::LNat(2)))}));
}

// A meta applied to many variables (as to every variable of its context)
// takes, at each argument, the value of that variable, in any order, with
// repeats, among other leaves, or reaching past the environment.
TEST_F(NBETest, MetasAppliedToManyVariablesTakeEachOnesValue) {
  const int n = 12;
  Env env;
  for (int k = n - 1; k >= 0; --k) env = env.extend("x" + std::to_string(k), vbi(BC::LNat(100 + k)));  // index k: 100 + k
  const E m = E::Meta({}, MetaID{4});
  auto indices = [](std::vector<std::int64_t> is) {
    std::vector<E> args;
    for (std::int64_t i : is) args.push_back(i < 0 ? natE(-i) : bv(i));
    return args;
  };
  const std::vector<std::vector<std::int64_t>> cases{
      {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},  // the whole context, outermost first
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
      {3, 3, 0, 7, 7, 7, 1, 0, 2, 2},
      {9, -5, 8, 7, -6, 6, 5, 4, 3, 2},         // literals among the variables
      {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 11},       // one far variable, many near ones
  };
  for (const auto& c : cases) {
    Sp expected;
    for (std::int64_t i : c) expected.push_back(vex(vbi(BC::LNat(i < 0 ? -i : 100 + i))));
    EXPECT_EQ(eval(app(m, indices(c)), env), V::VMeta(MetaID{4}, expected));
  }
  EXPECT_EQ(developerErrorOf([&] { eval(app(m, indices({11, 10, 9, 8, 7, 6, 5, 4, 3, 12})), env); }),
            "Internal scoping error during normalisation by evaluation: the bound context of length '12' is smaller "
            "than the found DB index 𝓲12");
}

// A meta over a run of variables evaluates as its arguments written out:
// where every entry is its own variable, to the meta over the run of their
// levels (one node); elsewhere to the spine of their values.
TEST_F(NBETest, MetaOverARunOfVariablesEvaluatesAsItsArgumentsWrittenOut) {
  const MetaID m{4};
  const Provenance p = prov(2);
  Env own;
  for (int k = 0; k < 6; ++k) own = own.extend("x" + std::to_string(k), vbv(k));
  Env values;
  for (int k = 0; k < 6; ++k) values = values.extend("y" + std::to_string(k), k % 2 ? vbi(BC::LNat(k)) : vbv(5 - k));
  auto writtenOut = [&](std::int64_t count, std::int64_t offset) {
    std::vector<A> args;
    for (std::int64_t k = 0; k < count; ++k) args.push_back(A{p, Visibility::Explicit(), Relevance::Relevant, bv(offset + count - 1 - k, p)});
    return E::App(p, E::Meta(p, m), std::move(args));
  };
  struct Case {
    std::int64_t count, offset;
  };
  for (const Env* env : {&own, &values})
    for (Case c : {Case{6, 0}, Case{3, 0}, Case{2, 3}, Case{1, 5}}) {
      SCOPED_TRACE(testing::Message() << (env == &own ? "own variables" : "values") << ", " << c.count << " from " << c.offset);
      const V run = eval(E::MetaOverVars(p, m, c.count, c.offset), *env);
      const V written = eval(writtenOut(c.count, c.offset), *env);
      EXPECT_EQ(run, written);
      ASSERT_EQ(run.spine()->size(), written.spine()->size());
      for (std::size_t k = 0; k < run.spine()->size(); ++k) EXPECT_EQ((*run.spine())[k].provenance, p);
      EXPECT_EQ(run.asMeta()->run() != nullptr, env == &own);
    }
  // Past the environment: the error of the written-out form.
  EXPECT_EQ(developerErrorOf([&] { eval(E::MetaOverVars(p, m, 4, 3), own); }),
            developerErrorOf([&] { eval(writtenOut(4, 3), own); }));
}

TEST_F(NBETest, FunctionTypesAreEvaluatedUnderTheirBinder) {
  const Env env = Env().extend("y", vbv(0));
  V v = eval(pi(tNat(), app(bv(0), {bv(1)})), env);
  ASSERT_TRUE(v.asPi());
  // The Pi's own variable stands for itself at the next level.
  EXPECT_EQ(v.asPi()->body, vbv(1, {vex(vbv(0))}));
}

TEST_F(NBETest, FiniteQuantifiersUnfoldOnlyOnRequest) {
  EXPECT_EQ(normalise(quantify(forallIndexId, 3, 3)), boolE(true));
  EXPECT_EQ(normalise(quantify(forallIndexId, 5, 3)), boolE(false));
  EXPECT_EQ(normalise(quantify(existsIndexId, 5, 1)), boolE(true));
  EXPECT_EQ(normalise(quantify(existsIndexId, 0, 1)), boolE(false));

  options.evalFiniteQuantifiers = false;
  const E folded = quantify(forallIndexId, 3, 3);
  V v = eval(folded);
  ASSERT_TRUE(v.asFreeVar());
  EXPECT_EQ(v.asFreeVar()->spine.size(), 2u);
  EXPECT_EQ(normalise(folded), folded);
  EXPECT_EQ(normalise(quantify(existsIndexId, 2, 1)), quantify(existsIndexId, 2, 1));

  // A later run with the option back on is unaffected.
  options.evalFiniteQuantifiers = true;
  EXPECT_EQ(normalise(folded), boolE(true));
}

TEST_F(NBETest, NoinlineDeclarationsStayFoldedUntilFullyAppliedToValues) {
  const E xs = vecE({natE(1), natE(2)});
  EXPECT_EQ(normalise(addVector({im(natE(2)), ex(xs), ex(vecE({natE(3), natE(4)}))})),
            vecE({natE(4), natE(6)}, bi(BC::LUnit())));

  // A neutral explicit argument keeps it folded, with all its arguments.
  const E withPostulate = addVector({im(natE(2)), ex(xs), ex(fv("v"))});
  EXPECT_EQ(normalise(withPostulate), withPostulate);
  const Env env = Env().extend("w", vbv(0));
  V v = eval(addVector({im(natE(2)), ex(xs), ex(bv(0))}), env);
  ASSERT_TRUE(v.asFreeVar());
  EXPECT_EQ(v.asFreeVar()->identifier, addVectorId);
  EXPECT_EQ(v.asFreeVar()->spine.size(), 3u);

  // An explicit argument that is a stuck builtin-function application too.
  const E stuckArg = fn(BF::MapVector(), {fv("x"), fv("v")});
  const E withStuck = addVector({im(natE(2)), ex(xs), ex(stuckArg)});
  EXPECT_EQ(normalise(withStuck), withStuck);

  // Fewer arguments than its type takes: neutral, even when they are literals.
  const E partial = addVector({im(natE(2)), ex(xs)});
  EXPECT_EQ(normalise(partial), partial);
  // Applying the neutral partial application later completes it.
  EXPECT_EQ(normalise(app(partial, {vecE({natE(1), natE(1)})})), vecE({natE(2), natE(3)}, bi(BC::LUnit())));
  // Referred to on its own, it is a free variable.
  EXPECT_EQ(normalise(E::FreeVar({}, addVectorId)), E::FreeVar({}, addVectorId));
}

TEST_F(NBETest, TypeClassOperationsApplyTheirInstance) {
  const E op = bi(TypeClassOp::AddTC());
  const std::vector<A> types{im(tNat()), im(tNat()), im(tNat())};
  auto withInstance = [&](A instance) {
    std::vector<A> args = types;
    args.push_back(std::move(instance));
    args.push_back(ex(natE(1)));
    args.push_back(ex(natE(2)));
    return appA(op, std::move(args));
  };
  EXPECT_EQ(normalise(withInstance(inst(bi(BF::Add(AddDomain::AddNat))))), natE(3));
  // An unsolved instance: the meta applied to the arguments after it.
  EXPECT_EQ(eval(withInstance(inst(E::Meta({}, MetaID{4})))),
            V::VMeta(MetaID{4}, {vex(vbi(BC::LNat(1))), vex(vbi(BC::LNat(2)))}));
  // A bare operation is stuck.
  EXPECT_EQ(eval(op), vbi(TypeClassOp::AddTC()));
  // Without an inserted instance argument the operation is malformed.
  const std::string malformed = "Malformed type class operation: " + showBuiltin(TypeClassOp::AddTC());
  EXPECT_EQ(developerErrorOf([&] { eval(appA(op, {ex(natE(1)), ex(natE(2))})); }), malformed);
  EXPECT_EQ(developerErrorOf([&] { eval(withInstance(inst(bi(BF::Add(AddDomain::AddNat)), false))); }), malformed);
}

// A function applied element by element (zipWith, map, fold) sees each
// element in turn: a closure whose body reads its arguments directly, its
// function a builtin bound outside it, and such a closure applying another
// one for each element (an unfolded `addVector`).
TEST_F(NBETest, ElementwiseFunctionsSeeEachElementInTurn) {
  const BF addNat = BF::Add(AddDomain::AddNat);
  auto elements = [](const V& v) {
    std::vector<V> out;
    for (const VA& a : *v.spine())
      if (a.visibility.isExplicit()) out.push_back(a.expr);
    return out;
  };
  auto quoted = [&](const V& v) {
    std::vector<E> out;
    for (const V& x : elements(v)) out.push_back(Torvane::Compile::Normalise::Quote::unnormalise<B>(Lv(0), x));
    return out;
  };
  // (\f -> body) addNat, f is index 2 under two binders and 1 under one.
  auto withAdd = [&](E body) { return app(lam(tNat(), std::move(body), "f"), {bi(addNat)}); };
  const E fab = lam(tNat(), lam(tNat(), app(bv(2), {bv(1), bv(0)}), "b"), "a");
  const E fa1 = lam(tNat(), app(bv(1), {bv(0), natE(1)}), "a");

  EXPECT_EQ(quoted(eval(withAdd(fn(BF::ZipWithVector(), {fab, vecE({natE(1), fv("x"), natE(3)}),
                                                         vecE({natE(10), natE(20), natE(30)})})))),
            (std::vector<E>{natE(11), fn(addNat, {fv("x"), natE(20)}), natE(33)}));
  EXPECT_EQ(quoted(eval(withAdd(fn(BF::MapVector(), {fa1, vecE({natE(1), fv("x"), natE(5)})})))),
            (std::vector<E>{natE(2), fn(addNat, {fv("x"), natE(1)}), natE(6)}));
  EXPECT_EQ(normalise(withAdd(fn(BF::Fold(FoldDomain::FoldVector), {fab, natE(0), vecE({natE(1), natE(2), natE(3)})}))),
            natE(6));

  const E rowSum = lam(tNat(), lam(tNat(), addVector({im(natE(2)), ex(bv(1)), ex(bv(0))}), "ys"), "xs");
  const E rows = vecE({vecE({natE(1), natE(2)}), vecE({natE(3), natE(4)})}, tVector(natE(2)));
  const E more = vecE({vecE({natE(10), natE(20)}), vecE({natE(30), natE(40)})}, tVector(natE(2)));
  const std::vector<V> sums = elements(eval(fn(BF::ZipWithVector(), {rowSum, rows, more})));
  ASSERT_EQ(sums.size(), 2u);
  EXPECT_EQ(quoted(sums[0]), (std::vector<E>{natE(11), natE(22)}));
  EXPECT_EQ(quoted(sums[1]), (std::vector<E>{natE(33), natE(44)}));
}

TEST_F(NBETest, VisibilityIsComparedByAlternativeOnly) {
  const E implicitId = lam(tNat(), bv(0), "x", Visibility::Implicit(false));
  EXPECT_EQ(normalise(appA(implicitId, {im(natE(1), true)})), natE(1));
  const std::string text = developerErrorOf([&] { eval(app(implicitId, {natE(1)})); });
  EXPECT_EQ(text.rfind("Visibility mismatch during normalisation:\n  fun: ", 0), 0u) << text;
  EXPECT_NE(text.find("\n  args: "), std::string::npos) << text;
}

TEST_F(NBETest, DeveloperErrorsNameTheirCause) {
  const Env one = Env().extend("y", vbi(BC::LNat(1)));
  EXPECT_EQ(developerErrorOf([&] { eval(bv(1), one); }),
            "Internal scoping error during normalisation by evaluation: the bound context of length '1' is smaller "
            "than the found DB index 𝓲1");
  EXPECT_EQ(developerErrorOf([&] { eval(fv("missing")); }),
            "Internal scoping error during normalisation by evaluation: declaration 'missing' not found in scope...");
  // Applying a universe or a function type shows the head and the
  // arguments in the internal form of the logs (the line is longer than the
  // page, so the list takes its broken layout).
  EXPECT_EQ(developerErrorOf([&] { eval(app(type0(), {natE(1)})); }),
            "encountered unexpected expression 'VUniverse [ 1 ]' during normalisation by evaluation.");
  EXPECT_EQ(developerErrorOf([&] { eval(app(pi(tNat(), tNat()), {natE(1)})); }),
            "encountered unexpected expression 'VPi [1]' during normalisation by evaluation.");
}

TEST_F(NBETest, EmptySubstitutionLooksUpFiniteQuantifiersToo) {
  const std::string text = Torvane::Compile::Normalise::Monad::runEmptyNormT<B>(logger, [&](auto& norm) {
    return developerErrorOf([&] { NBE::eval<B>(norm, Env(), E::FreeVar({}, forallIndexId)); });
  });
  EXPECT_EQ(text,
            "Internal scoping error during normalisation by evaluation: declaration 'forallIndex' not found in scope...");
  // A closed expression evaluates as under any substitution.
  V v = Torvane::Compile::Normalise::Monad::runEmptyNormT<B>(
      logger, [&](auto& norm) { return NBE::eval<B>(norm, Env(), fn(BF::Add(AddDomain::AddNat), {natE(1), natE(2)})); });
  EXPECT_EQ(v, vbi(BC::LNat(3)));
}

TEST_F(NBETest, WhnfIsEval) {
  const E e = quantify(forallIndexId, 2, 1);
  V viaWhnf = withNorm([&](auto& norm) { return NBE::whnf<B>(norm, Env(), e); });
  EXPECT_EQ(viaWhnf, eval(e));
}

TEST_F(NBETest, ReevaluationGivesBoundVariablesTheirValues) {
  const Env env = Env().extend("a", vbi(BC::LNat(2)));  // level 0
  EXPECT_EQ(reeval(env, vbv(0)), vbi(BC::LNat(2)));
  const V stuck = vbi(BF::Add(AddDomain::AddNat), {vex(vbv(0)), vex(vbi(BC::LNat(1)))});
  EXPECT_EQ(reeval(env, stuck), vbi(BC::LNat(3)));
  // Universes and function types are left alone; closures get their
  // environments re-evaluated.
  const V closure = V::VLam(VB{{}, named("z"), Visibility::Explicit(), Relevance::Relevant, vbi(BuiltinType::Nat)},
                            Env().extend("c", vbv(0)), bv(1));
  V re = reeval(env, closure);
  ASSERT_TRUE(re.asLam());
  EXPECT_EQ(re.asLam()->env.front().value, vbi(BC::LNat(2)));
  EXPECT_EQ(re.asLam()->env.front().name, std::optional<Name>("c"));
  // A declaration is unfolded and re-applied.
  const V quantifier = V::VFreeVar(forallIndexId, {vex(vbi(BC::LNat(0))), vex(vbv(0))});
  EXPECT_EQ(reeval(env, quantifier), vbi(BC::LBool(true)));
  // A level the environment does not cover.
  EXPECT_EQ(developerErrorOf([&] { reeval(env, vbv(3)); }),
            "Internal scoping error during normalisation by evaluation: the bound context of length '1' is smaller "
            "than the found DB index 𝓲-3");
}

// Several values in one environment: a node shared between them is
// re-evaluated once, and each result is what `reeval` alone gives.
TEST_F(NBETest, ReevaluatingSeveralValuesSharesTheirCommonNodes) {
  const Env env = Env().extend("a", vbi(BC::LNat(2)));
  const V shared = vbi(BF::Add(AddDomain::AddNat), {vex(vbv(0)), vex(vbi(BC::LNat(1)))});
  const V first = vbi(BF::Add(AddDomain::AddNat), {vex(shared), vex(shared)});
  const V second = vbi(BF::Add(AddDomain::AddNat), {vex(shared), vex(vbv(0))});
  const std::vector<V> all = withNorm([&](auto& norm) { return NBE::reevalAll<B>(norm, env, {first, second, shared}); });
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], reeval(env, first));
  EXPECT_EQ(all[0], vbi(BC::LNat(6)));
  EXPECT_EQ(all[1], vbi(BC::LNat(5)));
  EXPECT_EQ(all[2], vbi(BC::LNat(3)));
}

// Re-evaluation keeps a node whose parts come back unchanged (no copy), so
// later passes still see it shared.
TEST_F(NBETest, ReevaluationKeepsUnchangedNodes) {
  const Env env = Env().extend("a", vbv(0));  // level 0 given itself
  const V stuck = vbi(BF::Add(AddDomain::AddNat), {vex(vbv(0)), vex(vbi(BC::LNat(1)))});
  EXPECT_TRUE(reeval(env, stuck).sameNode(stuck));
  const V literal = vbi(BC::LNat(4));
  EXPECT_TRUE(reeval(env, literal).sameNode(literal));
  // Parts that do change still give a new, evaluated node.
  EXPECT_EQ(reeval(Env().extend("a", vbi(BC::LNat(2))), stuck), vbi(BC::LNat(3)));
}

// Instances of a value over a new variable are what `reeval` gives with that
// variable set; what does not mention it is shared, not rebuilt.
TEST_F(NBETest, InstancesReevaluateOnlyWhatMentionsTheNewVariable) {
  const Env env = Env().extend("a", vbv(0));  // the new variable is level 1
  const V fixed = vbi(BF::Add(AddDomain::AddNat), {vex(vbv(0)), vex(vbi(BC::LNat(1)))});
  const V inner = vbi(BF::Add(AddDomain::AddNat), {vex(vbv(1)), vex(vbi(BC::LNat(2)))});
  const V v = vbi(BF::Add(AddDomain::AddNat), {vex(inner), vex(fixed)});
  const std::vector<V> out = instancesAt3And5(env, v);
  ASSERT_EQ(out.size(), 2u);
  for (const V& instance : out) {
    ASSERT_TRUE(instance.asBuiltin());
    EXPECT_TRUE(instance.asBuiltin()->spine[1].expr.sameNode(fixed));
  }
  EXPECT_EQ(out[0].asBuiltin()->spine[0].expr, vbi(BC::LNat(5)));
  // Each node knows the levels below it: one more than the highest.
  EXPECT_EQ(fixed.levels(), 1);
  EXPECT_EQ(v.levels(), 2);
  EXPECT_EQ(vbi(BC::LNat(1)).levels(), 0);
}

// Re-evaluating what holds a free variable gives `reeval`'s value and keeps
// every other node as it is, also a closure, which `reeval` rebuilds.
TEST_F(NBETest, ReevaluatingFreeVariablesKeepsTheOtherNodes) {
  const Env env = Env().extend("a", vbv(0));  // level 0 given itself
  const V closure = V::VLam(VB{{}, named("z"), Visibility::Explicit(), Relevance::Relevant, vbi(BuiltinType::Nat)},
                            Env().extend("c", vbv(0)), bv(1));
  const V mapped = vbi(BF::MapVector(), {vex(closure), vex(vbv(0))});
  const V quantifier = V::VFreeVar(forallIndexId, {vex(vbi(BC::LNat(0))), vex(vbv(0))});
  const V v = vbi(BF::And(), {vex(quantifier), vex(mapped)});
  const V out = withNorm([&](auto& norm) { return NBE::reevalFreeVariables<B>(norm, env, v); });
  EXPECT_EQ(out, reeval(env, v));
  ASSERT_TRUE(out.asBuiltin());
  EXPECT_EQ(out.asBuiltin()->spine[0].expr, vbi(BC::LBool(true)));
  EXPECT_TRUE(out.asBuiltin()->spine[1].expr.sameNode(mapped));
  EXPECT_FALSE(reeval(env, mapped).sameNode(mapped));
}

// A node that occurs twice in the value and mentions the new variable is
// re-evaluated once per instance: each instance holds one node in both
// places.
TEST_F(NBETest, InstancesKeepTheSharingOfTheirValue) {
  const Env env = Env().extend("a", vbv(0));  // the new variable is level 1
  // Only v holds `inner` (twice), so that its count is exactly that of a
  // node met twice.
  const V v = [] {
    const V inner = vbi(BF::Add(AddDomain::AddNat), {vex(vbv(0)), vex(vbv(1))});
    return vbi(BF::Add(AddDomain::AddNat), {vex(inner), vex(inner)});
  }();
  const std::vector<V> out = instancesAt3And5(env, v);
  ASSERT_EQ(out.size(), 2u);
  for (const V& instance : out) {
    ASSERT_TRUE(instance.asBuiltin());
    EXPECT_TRUE(instance.asBuiltin()->spine[0].expr.sameNode(instance.asBuiltin()->spine[1].expr));
  }
}

// A lambda or function type met again in the same environment is one
// value: a chain of lets of lambdas puts each bound lambda into the binder
// types of the next ones, and a value per occurrence would double at each.
TEST_F(NBETest, SharedLambdasAndFunctionTypesEvaluateOnce) {
  const E x = E::FreeVar({}, Identifier{Module::User, "x"});
  E lamChain = lam(tNat(), bv(0));
  E piChain = pi(tNat(), tNat());
  for (int k = 0; k < 40; ++k) {
    lamChain = lam(app(x, {lamChain, lamChain}), bv(0));
    piChain = pi(app(x, {piChain, piChain}), tNat());
  }
  for (const V& v : {eval(lamChain), eval(piChain)}) {
    const V& type = v.asLam() ? v.asLam()->binder.type : v.asPi()->binder.type;
    ASSERT_TRUE(type.asFreeVar());
    EXPECT_TRUE(type.asFreeVar()->spine[0].expr.sameNode(type.asFreeVar()->spine[1].expr));
  }
}

// ---- Long and deep inputs (the stack must not grow with their size) ---------

constexpr std::int64_t kLong = 100000;

TEST_F(NBETest, LongListLiteralsEvaluateFoldAndQuote) {
  std::vector<E> elements;
  elements.reserve(kLong);
  for (std::int64_t k = 0; k < kLong; ++k) elements.push_back(natE(k));
  const E list = listE(elements);
  const V listV = eval(list);
  EXPECT_EQ(Torvane::Compile::Normalise::Quote::unnormalise<B>(Lv(0), listV), list);

  const V fold = vbi(BF::Fold(FoldDomain::FoldList));
  const V add = vbi(BF::Add(AddDomain::AddNat));
  EXPECT_EQ(evalApp(fold, {vex(add), vex(vbi(BC::LNat(0))), vex(listV)}), vbi(BC::LNat(kLong * (kLong - 1) / 2)));
  // Mapping keeps the length; the folded result of the mapped list checks it.
  const V incr = eval(lam(tNat(), fn(BF::Add(AddDomain::AddNat), {bv(0), natE(1)})));
  const V mapped = evalApp(vbi(BF::MapList()), {vex(incr), vex(listV)});
  EXPECT_EQ(evalApp(fold, {vex(add), vex(vbi(BC::LNat(0))), vex(mapped)}), vbi(BC::LNat(kLong * (kLong + 1) / 2)));
}

TEST_F(NBETest, LongVectorsAndDeepStuckResults) {
  std::vector<E> flags(kLong, boolE(true));
  const E all = fn(BF::Fold(FoldDomain::FoldVector), {bi(BF::And()), boolE(true), vecE(flags, tBool())});
  EXPECT_EQ(normalise(all), boolE(true));

  // Folding a vector of neutral elements builds a 100,000-deep conjunction;
  // it quotes back and re-evaluates without deep recursion.
  std::vector<E> neutral(kLong, fv("x"));
  const E conj = fn(BF::Fold(FoldDomain::FoldVector), {bi(BF::And()), boolE(true), vecE(neutral, tBool())});
  V v = eval(conj);
  E quoted = Torvane::Compile::Normalise::Quote::unnormalise<B>(Lv(0), v);
  EXPECT_EQ(quoted.asApp()->args.size(), 2u);
  EXPECT_EQ(reeval(Env(), v), v);
}

} // namespace

// The context carrier evaluates through the normaliser.
TEST(ContextEvaluator, NormalisesInTheCarriersContexts) {
  using Torvane::Compile::Prelude::MonadContext::ContextT;
  Torvane::Prelude::SilentBackend backend;
  Torvane::Prelude::Logger logger(backend, Torvane::Prelude::NoDetail);
  ContextT<B> ctx(logger, NBE::contextEvaluator<B>());
  const Identifier two{Module::User, "two"};
  const Decl<Ix, B> decl = DefFunction<E>{{}, two, {}, tNat(), fn(BF::Add(AddDomain::AddNat), {natE(1), natE(1)})};
  ctx.addDeclToContext(decl, [&] {
    ctx.addBinderToContext(binder(tNat(), "n"), [&] {
      const V v = ctx.normalise(fn(BF::Add(AddDomain::AddNat), {bv(0), E::FreeVar({}, two)}));
      EXPECT_EQ(v, vbi(BF::Add(AddDomain::AddNat), {vex(vbv(0)), vex(vbi(BC::LNat(2)))}));
      EXPECT_EQ(ctx.unnormalise(v), fn(BF::Add(AddDomain::AddNat), {bv(0), natE(2)}));
    });
  });
}

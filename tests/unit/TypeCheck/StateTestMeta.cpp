// Meta sets and maps, metas in the checker state, snapshots and roll-back,
// the constraint store.
#include "StateTestFixtures.hpp"

#include "Torvane/Compile/Normalise/Quote.hpp"
#include "Torvane/Compile/Type/Errors.hpp"
#include "Torvane/Compile/Type/Meta/Map.hpp"
#include "Torvane/Compile/Type/Meta/Trie.hpp"
#include "Torvane/Compile/Type/Meta/Variable.hpp"

namespace StateTest {
namespace {

namespace MS = Torvane::Compile::Type::Meta::Set;
namespace MM = Torvane::Compile::Type::Meta::Map;
using Torvane::Compile::Type::Meta::Variable::makeMetaExpr;
using Torvane::Compile::Type::Meta::Variable::metasIn;

MetaSet ms(std::vector<std::int64_t> ks) {
  std::vector<MetaID> v;
  for (auto k : ks) v.push_back(MetaID{k});
  return MetaSet(v);
}

// ---- Sets and maps ---------------------------------------------------------------------

TEST(MetaSetTest, OperationsAndTextForms) {
  EXPECT_EQ(MS::showMetaSet(ms({5, 1, 5})), "MetaSet (fromList [1,5])");
  EXPECT_EQ(MS::showMetaSet(MetaSet{}, 11), "(MetaSet (fromList []))");
  EXPECT_EQ(MS::showMetaSets({ms({2}), ms({})}), "[MetaSet (fromList [2]),MetaSet (fromList [])]");
  EXPECT_TRUE(MS::unions({}).null());
  EXPECT_EQ(MS::unions({ms({3}), ms({1, 3}), ms({7})}), ms({1, 3, 7}));
  EXPECT_EQ(ms({1, 2}) | ms({2, 9}), ms({1, 2, 9}));
  EXPECT_TRUE(MS::difference(ms({1, 4}), ms({1, 4})).null());
  EXPECT_EQ(MS::difference(ms({1, 4, 6}), ms({4})), ms({1, 6}));
  EXPECT_TRUE(MS::disjoint(MetaSet{}, ms({1})));
  EXPECT_FALSE(MS::disjoint(ms({2, 5}), ms({5})));
  EXPECT_TRUE(MS::isSubsetOf(MetaSet{}, ms({1})));
  EXPECT_FALSE(MS::isSubsetOf(ms({1, 2}), ms({1})));
  EXPECT_TRUE(MS::member(MetaID{4}, MS::insert(MetaID{4}, ms({1}))));
  EXPECT_EQ(MetaSet(ms({3, 1}).toStdSet()), ms({1, 3}));
  EXPECT_EQ(Torvane::Prelude::layoutAsText(MS::prettyMetaSet(ms({4, 1}))), "[?1, ?4]");
}


// A set grows in place only while no copy shares its metas: copies taken
// before an insertion (or a union that shares the other set) keep their own.
TEST(MetaSetTest, InsertionLeavesCopiesAsTheyWere) {
  MetaSet grown = ms({2, 8});
  const MetaSet before = grown;
  grown.insertInPlace(MetaID{5});
  grown.insertInPlace(MetaID{1});
  grown.insertInPlace(MetaID{9});
  grown.insertInPlace(MetaID{5});
  EXPECT_EQ(grown, ms({1, 2, 5, 8, 9}));
  EXPECT_EQ(before, ms({2, 8}));
  MetaSet joined;
  joined.unionInPlace(before);
  joined.insertInPlace(MetaID{3});
  EXPECT_EQ(joined, ms({2, 3, 8}));
  EXPECT_EQ(before, ms({2, 8}));
  const MetaSet copy = grown;
  grown.insertInPlace(MetaID{0});
  EXPECT_EQ(copy, ms({1, 2, 5, 8, 9}));
  EXPECT_EQ(grown.toList().front(), MetaID{0});
}
// A few metas into a large set (looked up one by one, not merged): the same
// union and subset answers, and copies keep their metas.
TEST(MetaSetTest, AFewMetasAgainstALargeSet) {
  std::vector<std::int64_t> evens;
  for (std::int64_t k = 0; k < 100; k += 2) evens.push_back(k);
  const MetaSet large = ms(evens);
  MetaSet grown = large;
  grown.unionInPlace(ms({1, 50, 200}));
  std::vector<std::int64_t> expected = evens;
  expected.insert(expected.begin() + 1, 1);
  expected.push_back(200);
  EXPECT_EQ(grown, ms(expected));
  EXPECT_EQ(large, ms(evens));
  MetaSet same = large;
  same.unionInPlace(ms({4, 98}));
  EXPECT_EQ(same, large);
  EXPECT_TRUE(MS::isSubsetOf(ms({0, 50, 98}), large));
  EXPECT_FALSE(MS::isSubsetOf(ms({0, 51}), large));
  EXPECT_FALSE(MS::isSubsetOf(ms({100}), large));
}

TEST(MetaMapTest, LeftBiasedUnionInsertWithAndPersistence) {
  using M = MM::MetaMap<std::string>;
  M a = MM::singleton(MetaID{3}, std::string("a3")).insert(MetaID{0}, "a0");
  M b = MM::singleton(MetaID{3}, std::string("b3")).insert(MetaID{9}, "b9");
  M c = MM::singleton(MetaID{9}, std::string("c9")).insert(MetaID{100000}, "c");
  auto show = [](const M& m) { return MM::showMetaMap(m, 0, [](const std::string& s) { return s; }); };
  EXPECT_EQ(show(a | b), "MetaMap (fromList [(0,a0),(3,a3),(9,b9)])");
  EXPECT_EQ(show(b | a), "MetaMap (fromList [(0,a0),(3,b3),(9,b9)])");
  EXPECT_EQ(show(MM::unions<std::string>({c, b, a})), "MetaMap (fromList [(0,a0),(3,b3),(9,c9),(100000,c)])");
  EXPECT_EQ(show(MM::unions<std::string>({})), "MetaMap (fromList [])");
  EXPECT_EQ(MM::showMetaMap(a, 11, [](const std::string& s) { return s; }), "(MetaMap (fromList [(0,a0),(3,a3)]))");
  // insert replaces; insertWith stores f(new, old); the old map is unchanged.
  M a2 = a.insert(MetaID{3}, "new");
  M a3 = a.insertWith([](std::string n, const std::string& o) { return n + "+" + o; }, MetaID{3}, "new");
  EXPECT_EQ(*a2.lookup(MetaID{3}), "new");
  EXPECT_EQ(*a3.lookup(MetaID{3}), "new+a3");
  EXPECT_EQ(*a.lookup(MetaID{3}), "a3");
  EXPECT_EQ(a.lookup(MetaID{-1}), nullptr);
  EXPECT_EQ(c.keys(), ms({9, 100000}));
  EXPECT_EQ(c.size(), 2U);
}

// Updates in place change only what no copy shares: every snapshot keeps
// its entries, across the levels of a trie that grows and shrinks.
TEST(IntTrieTest, InPlaceUpdatesLeaveCopiesAsTheyWere) {
  using Trie = Torvane::Compile::Type::Meta::Trie::IntTrie<int>;
  auto entries = [](const Trie& t) {
    std::vector<std::pair<std::int64_t, int>> out;
    t.forEach([&](std::int64_t k, int v) { out.emplace_back(k, v); });
    return out;
  };
  Trie t;
  std::vector<std::pair<Trie, std::vector<std::pair<std::int64_t, int>>>> snapshots;
  for (int i = 0; i < 2000; i += 7) {
    t.insertInPlace(i, i);
    if (i % 91 == 0) snapshots.emplace_back(t, entries(t));
  }
  t.insertInPlace(14, -14);  // replaces
  EXPECT_EQ(*t.lookup(14), -14);
  for (int i = 0; i < 2000; i += 21) {
    t.eraseInPlace(i);
    if (i % 147 == 0) snapshots.emplace_back(t, entries(t));
  }
  t.eraseInPlace(1);  // absent: no change
  for (int i = 0; i < 2000; i += 7) EXPECT_EQ(t.member(i), i % 21 != 0) << i;
  EXPECT_EQ(t.size(), entries(t).size());
  for (const auto& [copy, seen] : snapshots) EXPECT_EQ(entries(copy), seen);
  for (int i = 0; i < 2000; ++i) t.eraseInPlace(i);
  EXPECT_TRUE(t.empty());
  for (const auto& [copy, seen] : snapshots) EXPECT_EQ(entries(copy), seen);
}

// ---- Metas ----------------------------------------------------------------------------------

// The unsolved metas as solutions come and states are put back, including
// a state of fewer metas whose numbers are then given to new ones.
TEST_F(StateTest, UnsolvedMetasFollowSolutionsAndRestoredStates) {
  for (int i = 0; i < 6; ++i) fresh();
  EXPECT_EQ(getUnsolvedMetas(tc), ms({0, 1, 2, 3, 4, 5}));
  solve(1, natE(1));
  EXPECT_EQ(getUnsolvedMetas(tc), ms({0, 2, 3, 4, 5}));
  const auto saved = tc.getMetaState();
  solve(3, natE(3));
  fresh();
  solve(4, natE(4));
  EXPECT_EQ(getUnsolvedMetas(tc), ms({0, 2, 5, 6}));
  tc.modifyMetaCtx([&](const auto&) { return saved; });
  EXPECT_EQ(getUnsolvedMetas(tc), ms({0, 2, 3, 4, 5}));
  fresh();
  fresh();
  solve(0, natE(0));
  solve(7, natE(7));
  EXPECT_EQ(getUnsolvedMetas(tc), ms({2, 3, 4, 5, 6}));
  const auto fewer = tc.getMetaState();
  solve(2, natE(2));
  EXPECT_EQ(getUnsolvedMetas(tc), ms({3, 4, 5, 6}));
  tc.modifyMetaCtx([&](const auto&) { return saved; });
  solve(5, natE(5));
  EXPECT_EQ(getUnsolvedMetas(tc), ms({0, 2, 3, 4}));
  tc.modifyMetaCtx([&](const auto&) { return fewer; });
  EXPECT_EQ(getUnsolvedMetas(tc), ms({2, 3, 4, 5, 6}));
  fresh();
  fresh();
  EXPECT_EQ(getUnsolvedMetas(tc), ms({2, 3, 4, 5, 6, 8, 9}));
  tc.modifyMetaCtx([&](const auto&) { return fewer; });
  EXPECT_EQ(getUnsolvedMetas(tc), ms({2, 3, 4, 5, 6}));
  fresh();
  solve(8, natE(8));
  solve(4, natE(4));
  EXPECT_EQ(getUnsolvedMetas(tc), ms({2, 3, 5, 6}));
}

// The described set of unsolved metas holds what the listed one held when
// it was made, however the state goes on (a constraint keeps it while metas
// are solved and made), and answers membership, disjointness and union as
// the list does.
TEST_F(StateTest, DescribedUnsolvedMetasStayAsTheyWereMade) {
  for (int i = 0; i < 6; ++i) fresh();
  solve(1, natE(1));
  const MetaSet described = unsolvedMetasNow(tc);
  EXPECT_TRUE(described.isDescribed());
  solve(3, natE(3));
  fresh();
  solve(6, natE(6));
  EXPECT_EQ(getUnsolvedMetas(tc), ms({0, 2, 4, 5}));
  EXPECT_EQ(described, ms({0, 2, 3, 4, 5}));
  for (std::int64_t m : {1, 6, 7, -1}) EXPECT_FALSE(described.member(MetaID{m})) << m;
  EXPECT_TRUE(described.member(MetaID{3}));
  // Solved since: 3 wakes it, 1 (solved before) and 6 (made after) do not.
  EXPECT_FALSE(MS::disjoint(described, ms({3, 6})));
  EXPECT_FALSE(MS::disjoint(ms({3}), described));
  EXPECT_TRUE(MS::disjoint(described, ms({1, 6})));
  EXPECT_TRUE(described.sharesStorageWith(MetaSet(described)));
  EXPECT_FALSE(described.sharesStorageWith(unsolvedMetasNow(tc)));
  MetaSet grown = described;
  grown.insertInPlace(MetaID{9});
  EXPECT_EQ(grown, ms({0, 2, 3, 4, 5, 9}));
  EXPECT_EQ(described | ms({1}), ms({0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(described, ms({0, 2, 3, 4, 5}));
}

TEST_F(StateTest, FreshMetasAreNumberedAndLookedUp) {
  Ctx ctx{binder(tNat(), "y")};
  EXPECT_EQ(fresh(ctx).id, 0);
  EXPECT_EQ(fresh().id, 1);
  EXPECT_EQ(fresh().id, 2);
  EXPECT_EQ(getNumberOfMetasCreated(tc), 3);
  auto info = getMetaInfo(tc, MetaID{0});
  EXPECT_EQ(info.metaType, tNat());
  EXPECT_EQ(info.metaCtx.size(), 1U);
  EXPECT_EQ(getUnsolvedMetas(tc), ms({0, 1, 2}));
  for (std::int64_t bad : {3, -1})
    EXPECT_EQ(devErrorOf([&] { getMetaInfo(tc, MetaID{bad}); }),
              "Requesting info for unknown meta ?" + std::to_string(bad) + " not in context");
  // Unknown meta: an internal error, and nothing changes.
  EXPECT_THROW(extendBoundCtxOfMeta(tc, MetaID{3}, binder(tNat())), Torvane::Prelude::DeveloperError);
  extendBoundCtxOfMeta(tc, MetaID{1}, binder(tBool(), "b"));
  EXPECT_EQ(getMetaCtx(tc, MetaID{1}).size(), 1U);
  EXPECT_EQ(getMetaCtx(tc, MetaID{0}).front(), binder(tNat(), "y"));
  EXPECT_TRUE(getMetaCtx(tc, MetaID{2}).empty());
}

TEST_F(StateTest, MetaExpressionsApplyTheContextOutermostFirst) {
  G bare = makeMetaExpr<B>({}, MetaID{4}, Ctx{});
  EXPECT_EQ(bare.unnormalised, meta(4));
  EXPECT_EQ(bare.normalised, vmeta(4));
  G three = makeMetaExpr<B>({}, MetaID{4}, Ctx{binder(tNat(), "a"), binder(tNat(), "b"), binder(tNat(), "c")});
  EXPECT_EQ(three.unnormalised, app(meta(4), {bv(2), bv(1), bv(0)}));
  EXPECT_EQ(three.normalised, vmeta(4, {vex(vbv(0)), vex(vbv(1)), vex(vbv(2))}));
}

TEST_F(StateTest, SolvingAbstractsOverTheContextAndNeverResolves) {
  // Context x (innermost), y: the solution becomes \y -> \x -> sol.
  fresh(Ctx{binder(tNat(), "x"), binder(tNat(), "y")});
  fresh();
  solve(0, bv(1));
  const auto* s0 = getMetaSubstitution(tc).lookup(MetaID{0});
  ASSERT_NE(s0, nullptr);
  auto lamU = [](const std::string& n, E body) {
    return E::Lam({}, Bd{{}, named(n), Visibility::Explicit(), Relevance::Relevant, type0()}, std::move(body));
  };
  EXPECT_EQ(s0->closedExpr(), lamU("y", lamU("x", bv(1))));
  solve(1, natE(3));
  EXPECT_EQ(getMetaSubstitution(tc).lookup(MetaID{1})->body.unnormalised, natE(3));
  const std::string err = devErrorOf([&] { solve(1, natE(4)); });
  EXPECT_NE(err.find("meta-variable ?1 already solved as"), std::string::npos) << err;
  EXPECT_NE(err.find("but is being re-solved as"), std::string::npos) << err;
  EXPECT_EQ(getMetaSubstitution(tc).lookup(MetaID{1})->body.unnormalised, natE(3));
  EXPECT_TRUE(getUnsolvedMetas(tc).null());
}

// A solution that mentions none of the outermost variables of its meta's
// context is stored without their lambdas; substituting it, in expressions
// and values (read back), with fewer, as many and more arguments than the
// context has, gives what its closed form (all the lambdas) gives.
TEST_F(StateTest, SolutionsIgnoringTheirContextSubstituteAsTheirClosedForm) {
  namespace Sub = Torvane::Compile::Type::Meta::Substitution;
  // Context x (innermost), y, z.
  const Ctx ctx{binder(tNat(), "x"), binder(tNat(), "y"), binder(tNat(), "z")};
  struct Case {
    E solution;
    std::int64_t ignored;
  };
  const std::vector<Case> cases{
      {natE(3), 3},                                       // none of the context
      {app(fv("f"), {bv(0)}), 2},                         // x only
      {app(fv("g"), {app(fv("f"), {bv(1)}), bv(0)}), 1},  // y and x
      {app(fv("f"), {bv(2)}), 0},                         // z: every lambda kept
  };
  const std::vector<E> args{bv(7), natE(4), bv(0), app(fv("g"), {bv(1)})};
  const Sp spine{vex(vbv(7)), vex(vbi(BC::LNat(4))), vex(vbv(0)), vex(vbv(2))};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const MetaID m = fresh(ctx);
    solve(m.id, c.solution);
    const auto* stored = getMetaSubstitution(tc).lookup(m);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->ignored, c.ignored) << "case " << i;
    const E closed = abstractOverCtx(ctx, c.solution);
    EXPECT_EQ(stored->closedExpr(), closed) << "case " << i;
    const Sub::MetaSubstitution<B> closedForm =
        Sub::MetaSubstitution<B>{}.insert(m, G{closed, Torvane::Compile::Normalise::NBE::eval<B>(tc, VEnv{}, closed)});
    for (std::size_t n = 0; n <= args.size(); ++n) {
      const auto k = static_cast<std::ptrdiff_t>(n);
      const E call = n == 0 ? E::Meta({}, m) : app(E::Meta({}, m), std::vector<E>(args.begin(), args.begin() + k));
      EXPECT_EQ(substMetas(tc, call), Sub::subst<B>(tc, closedForm, call)) << "case " << i << ", " << n << " arguments";
      // Values are compared read back: a closure left by fewer arguments
      // than the context has does not hold the arguments its body ignores.
      const V vcall = V::VMeta(m, Sp(spine.begin(), spine.begin() + k));
      const auto readBack = [](const V& v) { return Torvane::Compile::Normalise::Quote::unnormalise<B>(Lv(8), v); };
      EXPECT_EQ(readBack(substMetas(tc, vcall)), readBack(Sub::subst<B>(tc, closedForm, vcall)))
          << "case " << i << ", " << n << " arguments";
    }
  }
}

// A solution that is another meta over exactly the context's variables, in
// order (as a run or written out), is stored as that meta, its closed form
// unchanged; any other application of a meta is stored as before.
TEST_F(StateTest, SolutionsThatAreAMetaOverTheContextAreStoredAsThatMeta) {
  const Ctx ctx{binder(tNat(), "x"), binder(tNat(), "y"), binder(tNat(), "z")};
  const MetaID other = fresh(ctx);
  struct Case {
    E solution;
    bool forwarded;
  };
  const std::vector<Case> cases{
      {E::MetaOverVars({}, other, 3, 0), true},
      {app(E::Meta({}, other), {bv(2), bv(1), bv(0)}), true},
      {E::MetaOverVars({}, other, 2, 0), false},
      {app(E::Meta({}, other), {bv(2), bv(0), bv(1)}), false},
      {app(E::Meta({}, other), {bv(2), bv(1), bv(0), natE(1)}), false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const MetaID m = fresh(ctx);
    solve(m.id, cases[i].solution);
    const auto* stored = getMetaSubstitution(tc).lookup(m);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->forwardedTo().has_value(), cases[i].forwarded) << "case " << i;
    EXPECT_EQ(stored->closedExpr(), abstractOverCtx(ctx, cases[i].solution)) << "case " << i;
  }
}

// A meta over a run of variables, solved by a solution that ignores 3 to 0
// of its arguments, substitutes as its arguments written out, as an
// expression and as a value, whether the run is shorter than what the
// solution ignores, as long, or longer.
TEST_F(StateTest, RunsOfVariablesSubstituteAsTheirArgumentsWrittenOut) {
  const Ctx ctx{binder(tNat(), "x"), binder(tNat(), "y"), binder(tNat(), "z")};
  const std::vector<E> solutions{natE(3), app(fv("f"), {bv(0)}), app(fv("g"), {app(fv("f"), {bv(1)}), bv(0)}),
                                 app(fv("f"), {bv(2)})};
  const Provenance p = prov(4);
  const auto readBack = [](const V& v) { return Torvane::Compile::Normalise::Quote::unnormalise<B>(Lv(8), v); };
  for (std::size_t i = 0; i < solutions.size(); ++i) {
    const MetaID m = fresh(ctx);
    solve(m.id, solutions[i]);
    for (std::int64_t count = 1; count <= 4; ++count)
      for (std::int64_t offset : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "solution " << i << ", " << count << " variables from " << offset);
        std::vector<E> args;
        Sp spine;
        for (std::int64_t k = 0; k < count; ++k) {
          args.push_back(bv(offset + count - 1 - k, p));
          spine.push_back(VA{p, Visibility::Explicit(), Relevance::Relevant, vbv(offset + k)});
        }
        std::vector<A> written;
        for (const E& a : args) written.push_back(A{p, Visibility::Explicit(), Relevance::Relevant, a});
        EXPECT_TRUE(Torvane::Syntax::equalWithProvenance(substMetas(tc, E::MetaOverVars(p, m, count, offset)),
                                                         substMetas(tc, E::App(p, E::Meta(p, m), written))));
        EXPECT_EQ(readBack(substMetas(tc, V::VMetaOverVars(m, p, Lv(offset), count))), readBack(substMetas(tc, V::VMeta(m, spine))));
      }
  }
  // An unsolved meta over a run is its own result.
  const MetaID open = fresh(ctx);
  const E run = E::MetaOverVars(p, open, 3, 0);
  EXPECT_TRUE(substMetas(tc, run).sameNode(run));
  const V value = V::VMetaOverVars(open, p, Lv(0), 3);
  EXPECT_TRUE(substMetas(tc, value).sameNode(value));
}

// The environment of a bound context, remembered from the last one asked
// for: one binder deeper, the same, back out of several binders, or
// another context of the same size.
TEST_F(StateTest, BoundContextEnvironmentsFollowTheWalkInAndOut) {
  Ctx outer;
  std::vector<Ctx> nest{outer};
  for (const char* n : {"a", "b", "c", "d"}) nest.push_back(nest.back().push(binder(tNat(), n)));
  const Ctx other = Ctx{}.push(binder(tNat(), "p")).push(binder(tNat(), "q"));
  for (std::size_t k : {1u, 2u, 3u, 4u, 4u, 3u, 1u, 2u, 4u, 0u, 2u}) {
    SCOPED_TRACE(testing::Message() << k << " binders");
    EXPECT_EQ(tc.boundContextEnv(nest[k]), Torvane::Compile::Prelude::Contexts::typingBoundContextToEnv<B>(nest[k]));
  }
  EXPECT_EQ(tc.boundContextEnv(nest[4]).size(), 4u);
  const VEnv env = tc.boundContextEnv(other);
  EXPECT_EQ(env, Torvane::Compile::Prelude::Contexts::typingBoundContextToEnv<B>(other));
  EXPECT_EQ(env.front().name, std::optional<Name>("q"));
}

TEST_F(StateTest, CyclicSolutionsAreRefusedUnderEveryTypingSystem) {
  TypeSystem<B>::dependentMetas = false;
  fresh();
  fresh();
  solve(0, app(fv("f"), {meta(1)}));
  // ?1 := g ?0 would close the cycle ?0 -> ?1 -> ?0.
  EXPECT_NE(devErrorOf([&] { solve(1, app(fv("g"), {meta(0)})); }).find("Meta variable ?1 found in own solution"),
            std::string::npos);
  EXPECT_FALSE(getMetaSubstitution(tc).member(MetaID{1}));
  EXPECT_NE(devErrorOf([&] { solve(1, meta(1)); }).find("found in own solution"), std::string::npos);
}

TEST_F(StateTest, TrackingRegionsNest) {
  for (int i = 0; i < 6; ++i) fresh();
  solve(0, natE(0));  // no region open: recorded nowhere
  MetaSet inner;
  MetaSet outer = trackSolvedMetas(tc, [&] {
    solve(4, natE(4));
    inner = trackSolvedMetas(tc, [&] { solve(5, natE(5)); });
  });
  EXPECT_EQ(inner, ms({5}));
  EXPECT_EQ(outer, ms({4, 5}));
  EXPECT_TRUE(tc.getMetaState().solvedMetaState.empty());
}

TEST_F(StateTest, SubstitutionStoresChainsOfSolutionsClosed) {
  // ?0 := ?1, ?1 := ?2, ?2 := 7: one substitution follows the chain and
  // stores the closed solutions, so the next one finds 7 in one step.
  for (int i = 0; i < 3; ++i) fresh();
  solve(0, meta(1));
  solve(1, meta(2));
  solve(2, natE(7));
  const auto stored = [&](std::int64_t m) { return tc.getMetaState().currentSubstitution.lookup(MetaID{m})->body.unnormalised; };
  EXPECT_EQ(stored(0), meta(1));
  EXPECT_EQ(substMetas(tc, app(fv("f"), {meta(0)})), app(fv("f"), {natE(7)}));
  EXPECT_EQ(stored(0), natE(7));
  EXPECT_EQ(stored(1), natE(7));
  EXPECT_EQ(tc.getMetaState().currentSubstitution.lookup(MetaID{0})->body.normalised, vbi(BC::LNat(7)));
  // Unchanged solutions keep their nodes.
  const E before = stored(2);
  EXPECT_EQ(substMetas(tc, meta(0)), natE(7));
  EXPECT_TRUE(stored(2).sameNode(before));
}

// A declaration substituted again while nothing was solved comes back as it
// is; a meta solved since is substituted, and a state restored to before a
// solution is not served the declaration substituted with it.
TEST_F(StateTest, DeclarationsSubstitutedAgainFollowTheStateAtHand) {
  using D = Torvane::Syntax::Decl<Ix, B>;
  const auto decl = [](E type, E body) -> D {
    return Torvane::Syntax::DefFunction<E>{{}, Identifier{Module::User, "d"}, {}, std::move(type), std::move(body)};
  };
  const auto body = [](const D& d) { return *Torvane::Syntax::bodyOf(d); };
  const auto same = [&](const D& a, const D& b) {
    return Torvane::Syntax::typeOf(a).sameNode(Torvane::Syntax::typeOf(b)) && body(a).sameNode(body(b));
  };
  for (int i = 0; i < 3; ++i) fresh();
  solve(0, natE(1));
  const D d1 = substMetas(tc, decl(app(fv("T"), {meta(0)}), app(fv("f"), {app(fv("g"), {meta(1)}), meta(2)})));
  EXPECT_EQ(Torvane::Syntax::typeOf(d1), app(fv("T"), {natE(1)}));
  EXPECT_TRUE(same(substMetas(tc, d1), d1));
  std::optional<D> d2;
  tc.catching(
      [&]() {
        solve(1, natE(2));
        d2 = substMetas(tc, d1);
        EXPECT_EQ(body(*d2), app(fv("f"), {app(fv("g"), {natE(2)}), meta(2)}));
        Torvane::Compile::Error::throwCompileError(Torvane::Compile::Error::UnresolvedHole{{}, "h"});
      },
      [](const CompileErrorException&) {});
  EXPECT_TRUE(same(substMetas(tc, d1), d1));
  solve(2, natE(3));
  EXPECT_EQ(body(substMetas(tc, d1)), app(fv("f"), {app(fv("g"), {meta(1)}), natE(3)}));
  solve(1, natE(4));
  EXPECT_EQ(body(substMetas(tc, *d2)), app(fv("f"), {app(fv("g"), {natE(2)}), natE(3)}));
  EXPECT_EQ(body(substMetas(tc, d1)), app(fv("f"), {app(fv("g"), {natE(4)}), natE(3)}));
}

// The value of a solution stands for its meta (the unifier writes such a
// value as the meta) while the state holds that solution: the closed form
// stored back by a substitution too, but not a solution a restored state
// dropped, nor that of a meta with a context.
TEST_F(StateTest, SolutionValuesNameTheirMetaWhileTheStateHoldsThem) {
  for (int i = 0; i < 3; ++i) fresh();
  const MetaID withCtx = fresh(Ctx{binder(tNat(), "x")});
  const auto value = [&](MetaID m) { return tc.getMetaState().currentSubstitution.lookup(m)->body.normalised; };
  solve(0, meta(1));
  solve(1, natE(7));
  EXPECT_EQ(tc.solvedMetaWithValue(value(MetaID{1})), MetaID{1});
  EXPECT_EQ(tc.solvedMetaWithValue(value(MetaID{0})), MetaID{0});
  substMetas(tc, meta(0));
  EXPECT_EQ(tc.solvedMetaWithValue(value(MetaID{0})), MetaID{0});
  solve(withCtx.id, natE(3));
  EXPECT_FALSE(tc.solvedMetaWithValue(value(withCtx)));
  std::optional<V> dropped;
  tc.catching(
      [&]() {
        solve(2, natE(9));
        dropped = value(MetaID{2});
        EXPECT_EQ(tc.solvedMetaWithValue(*dropped), MetaID{2});
        Torvane::Compile::Error::throwCompileError(Torvane::Compile::Error::UnresolvedHole{{}, "h"});
      },
      [](const CompileErrorException&) {});
  EXPECT_FALSE(tc.solvedMetaWithValue(*dropped));
}

// What each solution mentions is found once and kept across substitutions
// and occurs checks; which of those metas are solved is read from the
// state at hand, so a meta solved later is followed, and a state rolled
// back to an older solution is not served the newer one's findings.
TEST_F(StateTest, WhatSolutionsMentionIsFoundOnceAndReadAgainstTheCurrentState) {
  for (int i = 0; i < 4; ++i) fresh();
  const auto walks = [&] { return tc.solutionMentions().walks(); };
  solve(0, app(fv("f"), {meta(1)}));
  EXPECT_EQ(substMetas(tc, meta(0)), app(fv("f"), {meta(1)}));
  const std::size_t afterFirst = walks();
  EXPECT_EQ(substMetas(tc, app(fv("g"), {meta(0)})), app(fv("g"), {app(fv("f"), {meta(1)})}));
  EXPECT_EQ(walks(), afterFirst);
  // ?1 solved after ?0's solution was recorded: followed, not trusted stale.
  solve(1, natE(7));
  EXPECT_EQ(substMetas(tc, meta(0)), app(fv("f"), {natE(7)}));
  // The occurs check reads the same record: ?3 := f ?2 with ?2 := g ?3.
  solve(2, app(fv("g"), {meta(3)}));
  EXPECT_NE(devErrorOf([&] { solve(3, app(fv("f"), {meta(2)})); }).find("Meta variable ?3 found in own solution"),
            std::string::npos);
  // A state rolled back to ?2 := g ?3 with ?3 unsolved: the closed
  // solution stored for ?2 inside the attempt is gone with it.
  tc.catching(
      [&]() {
        solve(3, natE(1));
        EXPECT_EQ(substMetas(tc, meta(2)), app(fv("g"), {natE(1)}));
        EXPECT_EQ(tc.getMetaState().currentSubstitution.lookup(MetaID{2})->body.unnormalised, app(fv("g"), {natE(1)}));
        Torvane::Compile::Error::throwCompileError(Torvane::Compile::Error::UnresolvedHole{{}, "h"});
      },
      [](const CompileErrorException&) {});
  EXPECT_EQ(substMetas(tc, meta(2)), app(fv("g"), {meta(3)}));
  EXPECT_NE(devErrorOf([&] { solve(3, app(fv("f"), {meta(2)})); }).find("found in own solution"), std::string::npos);
  solve(3, natE(2));
  EXPECT_EQ(substMetas(tc, app(fv("g"), {meta(2)})), app(fv("g"), {app(fv("g"), {natE(2)})}));
}

// A solution a substitution closes and stores back is marked closed, and
// is taken as it is until a meta it mentions is solved, however many other
// metas are solved in between; the occurs check looks into it only when
// the meta solved may be there.
TEST_F(StateTest, ClosedSolutionsAreTakenAsTheyAreUntilOneOfTheirMetasIsSolved) {
  for (int i = 0; i < 40; ++i) fresh();
  const auto closed = [&](std::int64_t m) {
    return tc.getMetaState().currentSubstitution.lookup(MetaID{m})->closedAt >= 0;
  };
  solve(1, app(fv("g"), {meta(2), meta(9)}));
  solve(0, app(fv("f"), {meta(1)}));
  EXPECT_FALSE(closed(0));
  const E open = app(fv("f"), {app(fv("g"), {meta(2), meta(9)})});
  EXPECT_EQ(substMetas(tc, meta(0)), open);
  EXPECT_TRUE(closed(0));
  // A meta outside it, one between its metas, then one of its metas.
  solve(20, natE(1));
  solve(5, natE(2));
  EXPECT_EQ(substMetas(tc, meta(0)), open);
  solve(9, natE(3));
  EXPECT_EQ(substMetas(tc, meta(0)), app(fv("f"), {app(fv("g"), {meta(2), natE(3)})}));
  // Closed again; more metas solved since than the log is read back for.
  EXPECT_TRUE(closed(0));
  for (int i = 21; i < 40; ++i) solve(i, natE(i));
  solve(2, natE(4));
  EXPECT_EQ(substMetas(tc, meta(0)), app(fv("f"), {app(fv("g"), {natE(4), natE(3)})}));
  // A solution closed in a state that was rolled back is gone with it.
  solve(4, app(fv("T"), {meta(3)}));
  tc.catching(
      [&]() {
        solve(3, natE(6));
        EXPECT_EQ(substMetas(tc, meta(4)), app(fv("T"), {natE(6)}));
        EXPECT_TRUE(closed(4));
        Torvane::Compile::Error::throwCompileError(Torvane::Compile::Error::UnresolvedHole{{}, "h"});
      },
      [](const CompileErrorException&) {});
  EXPECT_FALSE(closed(4));
  EXPECT_EQ(substMetas(tc, meta(4)), app(fv("T"), {meta(3)}));
  solve(3, natE(7));
  EXPECT_EQ(substMetas(tc, meta(4)), app(fv("T"), {natE(7)}));
}

TEST_F(StateTest, TheOccursCheckLooksIntoAClosedSolutionWhenTheMetaMayBeThere) {
  for (int i = 0; i < 12; ++i) fresh();
  solve(1, app(fv("g"), {meta(2), meta(8)}));
  solve(0, app(fv("f"), {meta(1)}));
  substMetas(tc, meta(0));
  ASSERT_GE(tc.getMetaState().currentSubstitution.lookup(MetaID{0})->closedAt, 0);
  // ?2 and ?8 are in ?0's closed solution; ?5 lies between them, ?11
  // beyond them.
  for (std::int64_t m : {2, 8})
    EXPECT_NE(devErrorOf([&] { solve(m, app(fv("T"), {meta(0)})); }).find("found in own solution"), std::string::npos)
        << m;
  EXPECT_EQ(devErrorOf([&] { solve(5, app(fv("T"), {meta(0)})); }), "");
  EXPECT_EQ(devErrorOf([&] { solve(11, app(fv("T"), {meta(0)})); }), "");
}

// A closed solution that holds a meta over a run of variables mentions that
// meta: it is read again once the meta is solved (as an expression and as
// a value), and the occurs check finds the meta in it.
TEST_F(StateTest, ClosedSolutionsHoldingARunFollowTheRunsMeta) {
  const Ctx ctx{binder(tNat(), "x"), binder(tNat(), "y"), binder(tNat(), "z")};
  const Provenance p = prov(4);
  const MetaID run = fresh(ctx), inner = fresh(ctx), outer = fresh(ctx), other = fresh();
  const auto over = [&](MetaID m) { return E::MetaOverVars(p, m, 3, 0); };
  const auto readBack = [](const V& v) { return Torvane::Compile::Normalise::Quote::unnormalise<B>(Lv(3), v); };
  solve(inner.id, app(fv("g"), {over(run)}));
  solve(outer.id, app(fv("f"), {over(inner)}));
  EXPECT_EQ(substMetas(tc, over(outer)), app(fv("f"), {app(fv("g"), {over(run)})}));
  ASSERT_GE(getMetaSubstitution(tc).lookup(outer)->closedAt, 0);
  EXPECT_NE(devErrorOf([&] { solve(run.id, app(fv("T"), {over(outer)})); }).find("found in own solution"), std::string::npos);
  solve(other.id, natE(1));
  solve(run.id, app(fv("T"), {bv(2)}));
  const E solved = app(fv("f"), {app(fv("g"), {app(fv("T"), {bv(2)})})});
  EXPECT_EQ(substMetas(tc, over(outer)), solved);
  EXPECT_EQ(readBack(substMetas(tc, V::VMetaOverVars(outer, p, Lv(0), 3))), solved);
}

TEST_F(StateTest, RemovingDependenciesAndClearing) {
  fresh();
  fresh(Ctx{binder(tNat())}, tBool());
  EXPECT_FALSE(removeMetaDependencies(tc, MetaID{0}));
  EXPECT_EQ(getNumberOfMetasCreated(tc), 2);
  EXPECT_TRUE(removeMetaDependencies(tc, MetaID{1}));
  EXPECT_EQ(getNumberOfMetasCreated(tc), 3);
  EXPECT_TRUE(getMetaCtx(tc, MetaID{2}).empty());
  EXPECT_EQ(getMetaType(tc, MetaID{2}), tBool());
  EXPECT_EQ(substMetas(tc, app(meta(1), {bv(0)})), meta(2));
  tc.getFreshName(tNat());
  generateFreshConstraintID(tc);
  clearMetaCtx(tc);
  EXPECT_EQ(fresh().id, 0);
  EXPECT_EQ(generateFreshConstraintID(tc), 0);
  EXPECT_EQ(tc.getFreshName(tNat()), "_x0");
}

TEST_F(StateTest, FreshNamesAndDeclarationScopes) {
  for (const char* n : {"_x0", "_x1", "_x2"}) EXPECT_EQ(tc.getFreshName(tBool()), n);
  tc.clearFreshNames();
  EXPECT_EQ(getBinderNameOrFreshName(tc, std::optional<Name>{}, tNat()), "_x0");
  EXPECT_EQ(getBinderNameOrFreshName(tc, std::optional<Name>{"y"}, tNat()), "y");
  const Identifier f{Module::User, "h"};
  Decl<Ix, B> d = DefFunction<E>{{}, f, {}, tNat(), natE(2)};
  tc.addDeclContext(d, [&] {
    EXPECT_EQ(getDeclType(tc, f), tNat());
    EXPECT_EQ(tc.getEvalOptions().evalFiniteQuantifiers, true);
    // The normaliser inside the checker unfolds the declaration.
    EXPECT_EQ(glueNBE(tc, VEnv{}, fv("h")).normalised, vbi(BC::LNat(2)));
  });
  EXPECT_EQ(tc.getDeclContext().count(f), 0U);
  EXPECT_NE(devErrorOf([&] { getDeclType(tc, f); }).find("Internal scoping error during type-checking"), std::string::npos);
}

// ---- Snapshots and roll-back ------------------------------------------------------------

TEST_F(StateTest, CatchingRestoresTheStateTheActionStartedWith) {
  fresh();
  const std::string result = tc.catching(
      [&]() -> std::string {
        fresh();
        solve(0, natE(1));
        tc.getFreshName(tNat());
        Torvane::Compile::Error::throwCompileError(Torvane::Compile::Error::UnresolvedHole{{}, "h"});
      },
      [&](const CompileErrorException&) { return std::string("handled"); });
  EXPECT_EQ(result, "handled");
  EXPECT_EQ(getNumberOfMetasCreated(tc), 1);
  EXPECT_TRUE(getMetaSubstitution(tc).empty());
  EXPECT_EQ(tc.getFreshName(tNat()), "_x0");
}

TEST_F(StateTest, HypotheticalRunsWorkOnACopy) {
  fresh();
  tc.getFreshName(tNat());
  logger.setCallDepth(2);
  auto failed = runTypeCheckerHypothetically(tc, [&](TC& t) {
    Torvane::Prelude::logCompilerPass(logger, Torvane::Prelude::MaxDetail, Doc("trial"), [&] {
      freshMeta(t, {}, tNat(), Ctx{});
      solveMeta(t, MetaID{0}, natE(1), Ctx{});
      Torvane::Compile::Error::throwCompileError(Torvane::Compile::Error::UnresolvedHole{{}, "h"});
    });
  });
  EXPECT_FALSE(failed.succeeded());
  EXPECT_EQ(logger.getCallDepth(), 2);
  EXPECT_EQ(getNumberOfMetasCreated(tc), 1);
  EXPECT_TRUE(getMetaSubstitution(tc).empty());
  EXPECT_EQ(tc.getMetaState().freshNameState, 1);

  // A developer error fails the caller, which keeps its state.
  EXPECT_NE(devErrorOf([&] { runTypeCheckerHypothetically(tc, [&](TC& t) { getMetaInfo(t, MetaID{7}); }); }), "");
  EXPECT_EQ(getNumberOfMetasCreated(tc), 1);

  auto ok = runTypeCheckerHypothetically(tc, [&](TC& t) {
    solveMeta(t, MetaID{0}, natE(5), Ctx{});
    createFreshUnificationConstraint(t, {}, Ctx{}, Torvane::Compile::Type::Core::UnificationConstraintOrigin<B>{
                                                       Torvane::Compile::Type::Core::CheckingAuxiliary{}},
                                     tNat(), meta(0));
    return t.getFreshName(tNat());
  });
  ASSERT_TRUE(ok.succeeded());
  EXPECT_EQ(*ok.result, "_x1");
  EXPECT_TRUE(getMetaSubstitution(tc).empty());
  EXPECT_TRUE(getActiveConstraints(tc).empty());
  adoptHypotheticalState(tc, *ok.finalState);
  EXPECT_EQ(substMetas(tc, meta(0)), natE(5));
  EXPECT_EQ(getActiveConstraints(tc).size(), 1U);
  EXPECT_EQ(tc.getFreshName(tNat()), "_x2");
}

TEST_F(StateTest, DependentMetasFollowTheTypingSystem) {
  Ctx ctx{binder(tNat(), "x")};
  EXPECT_EQ(freshMetaExpr(tc, {}, tNat(), ctx).unnormalised, app(meta(0), {bv(0)}));
  TypeSystem<B>::dependentMetas = false;
  EXPECT_EQ(freshMetaExpr(tc, {}, tNat(), ctx).unnormalised, meta(1));
  EXPECT_TRUE(getMetaCtx(tc, MetaID{1}).empty());
}

TEST_F(StateTest, InsertedArguments) {
  Ctx ctx{binder(tNat(), "x")};
  InstanceOp<B> op{fv("op"), {ex(natE(1))}, tNat()};
  auto implicitArg = instantiateArgForNonExplicitBinder(tc, ctx, prov(2), op, binder(type0(), "A", Visibility::Implicit()));
  EXPECT_EQ(implicitArg.visibility, Visibility::Implicit(true));
  Bd instBinder{{}, named("i"), Visibility::Instance(), Relevance::Irrelevant, app(fv("C"), {bv(0)})};
  auto instArg = instantiateArgForNonExplicitBinder(tc, ctx, prov(2), op, instBinder);
  EXPECT_EQ(instArg.visibility, Visibility::Instance(true));
  EXPECT_EQ(instArg.relevance, Relevance::Irrelevant);
  auto cs = getActiveInstanceConstraints(tc);
  ASSERT_EQ(cs.size(), 1U);
  EXPECT_EQ(cs[0].objectIn.instanceSolutionMeta, MetaID{1});
  EXPECT_EQ(cs[0].objectIn.instanceOrigin.checkedInstanceType, app(fv("C"), {bv(0)}));
  EXPECT_EQ(cs[0].objectIn.instanceGoal, V::VFreeVar(Identifier{Module::User, "C"}, {vex(vbv(0))}));
  EXPECT_EQ(devErrorOf([&] { instantiateArgForNonExplicitBinder(tc, ctx, prov(2), op, binder(tNat())); }),
            "Should not be instantiating Arg for explicit Binder");
}

// ---- The constraint store -----------------------------------------------------------------

using Torvane::Compile::Type::Core::CheckingAuxiliary;
using Torvane::Compile::Type::Core::Constraint;
using Torvane::Compile::Type::Core::ConstraintContext;
using Torvane::Compile::Type::Core::InstanceConstraint;
using Torvane::Compile::Type::Core::UnificationConstraint;

// Constraints in a context of two binders x, y.
Ctx twoBinders() { return Ctx{binder(tNat(), "y"), binder(tNat(), "x")}; }
ContextualisedConstraint<B> unif(ConstraintID id, V l, V r) {
  return {Constraint<B>{UnificationConstraint<B>{CheckingAuxiliary{}, std::move(l), std::move(r)}},
          ConstraintContext<B>{id, {}, {}, std::nullopt, twoBinders()}};
}
ContextualisedConstraint<B> inst(ConstraintID id, std::int64_t solution, V goal) {
  return {Constraint<B>{InstanceConstraint<B>{{}, MetaID{solution}, Relevance::Relevant, std::move(goal)}},
          ConstraintContext<B>{id, {}, {}, std::nullopt, twoBinders()}};
}
std::vector<ConstraintID> ids(const std::vector<ContextualisedConstraint<B>>& cs) {
  std::vector<ConstraintID> out;
  for (const auto& c : cs) out.push_back(c.contextOf.constraintID);
  return out;
}

TEST_F(StateTest, ConstraintNumbersContextsAndOrder) {
  EXPECT_EQ(generateFreshConstraintID(tc), 0);
  EXPECT_EQ(generateFreshConstraintID(tc), 1);
  ConstraintContext<B> blocked{0, prov(1), prov(2), MetaSet{MetaID{3}}, Ctx{binder(tNat())}};
  auto copy = copyContext(tc, blocked);
  EXPECT_EQ(copy.constraintID, 2);
  EXPECT_FALSE(copy.blockedBy.has_value());
  EXPECT_EQ(copy.boundContext.size(), 1U);

  addConstraints(tc, {inst(10, 0, vbv(0)), unif(11, vbv(0), vbv(1)), inst(12, 1, vbv(1))});
  addConstraints(tc, {});
  EXPECT_EQ(ids(getActiveConstraints(tc)), (std::vector<ConstraintID>{11, 10, 12}));
  setConstraints(tc, {unif(20, vbv(0), vbv(0))});
  EXPECT_EQ(ids(getActiveConstraints(tc)), (std::vector<ConstraintID>{20}));

  createFreshUnificationConstraint(tc, prov(7), Ctx{}, Torvane::Compile::Type::Core::UnificationConstraintOrigin<B>{CheckingAuxiliary{}}, tNat(), tBool());
  auto us = getActiveUnificationConstraints(tc);
  ASSERT_EQ(us.size(), 2U);
  EXPECT_EQ(us[1].contextOf.constraintID, 3);
  EXPECT_EQ(us[1].objectIn.lhs, vbi(BuiltinType::Nat));
  EXPECT_EQ(us[1].contextOf.originalProvenance, prov(7));
}

TEST(MetasLinkedTest, FollowsChainsOfSharedMetas) {
  using Torvane::Compile::Type::Monad::Class::getMetasLinkedToMetasIn;
  auto u = [](std::vector<std::int64_t> ms) {
    Sp spine;
    for (auto m : ms) spine.push_back(vex(vmeta(m)));
    return unif(0, V::VFreeVar(Identifier{Module::User, "f"}, spine), vbv(0));
  };
  struct Case {
    E type;
    std::vector<ContextualisedConstraint<B>> cs;
    MetaSet expected;
  };
  const std::vector<Case> cases{
      {app(fv("T"), {meta(0)}), {u({5, 6}), u({0, 1}), u({1, 5})}, ms({0, 1, 5, 6})},
      {app(fv("T"), {meta(0)}), {u({2}), u({3})}, ms({0})},
      {app(fv("T"), {meta(0)}), {u({}), u({0, 4})}, ms({0, 4})},
      {tNat(), {u({0, 1})}, ms({})},
      // The goal of an instance constraint counts, its solution meta not.
      {meta(0), {inst(0, 9, vmeta(0)), u({9})}, ms({0})},
  };
  for (const auto& c : cases) EXPECT_EQ(getMetasLinkedToMetasIn<B>(c.cs, c.type), c.expected);
}

TEST(MetasInTest, FormsAndClosures) {
  EXPECT_EQ(metasIn(app(meta(3), {meta(5)})), ms({3, 5}));
  EXPECT_EQ(metasIn(lam(meta(1), app(fv("f"), {bv(0), meta(2)}))), ms({1, 2}));
  EXPECT_EQ(metasIn(V::VPi(VB{{}, named("x"), Visibility::Explicit(), Relevance::Relevant, vmeta(2)}, vbi(BuiltinType::Nat))),
            ms({2}));
  // A closure's metas: its binder type's, its environment's and its body's
  // (a local function left unannotated reaches here).
  V closure = V::VLam(VB{{}, named("x"), Visibility::Explicit(), Relevance::Relevant, vmeta(2)},
                      VEnv{}.extend(std::nullopt, vmeta(3)), app(bv(0), {meta(4)}));
  EXPECT_EQ(metasIn(vmeta(1, {vex(closure)})), ms({1, 2, 3, 4}));
  // A long spine and a deep nest.
  std::vector<E> many(100000, meta(7));
  EXPECT_EQ(metasIn(app(fv("f"), many)), ms({7}));
  E deep = meta(1);
  for (int i = 0; i < 100000; ++i) deep = lam(tNat(), deep);
  EXPECT_EQ(metasIn(deep), ms({1}));
}

TEST(MetaTypeTest, OwnTypeOccurrenceIsADeveloperError) {
  using Torvane::Compile::Type::Meta::Variable::requireMetaNotInOwnType;
  EXPECT_EQ(devErrorOf([] { requireMetaNotInOwnType<B>(MetaID{2}, tNat()); }), "");
  EXPECT_NE(devErrorOf([] { requireMetaNotInOwnType<B>(MetaID{2}, app(fv("Vec"), {meta(2)})); }).find(
                "Meta variable ?2 found in own type"),
            std::string::npos);
}

} // namespace
} // namespace StateTest

// Quoting: levels become indices, closures have their environments
// substituted into their bodies, provenance goes where it belongs, and
// normal forms print as expected.
#include <string>
#include <vector>

#include "NormaliseFixtures.hpp"

namespace {

using namespace NormaliseFixtures;
namespace Q = Torvane::Compile::Normalise::Quote;

const Provenance p = prov(3);

V closure(Env env, E body, Visibility v = Visibility::Explicit()) {
  return V::VLam(VB{{}, named("z"), v, Relevance::Relevant, vbi(BuiltinType::Nat)}, std::move(env), std::move(body));
}

TEST(Quote, LevelsBecomeIndices) {
  EXPECT_EQ(Q::quote<B>(p, Lv(3), vbv(2)), bv(0));
  EXPECT_EQ(Q::quote<B>(p, Lv(5), vbv(2)), bv(2));
  // A neutral value with an empty spine is its head alone, with provenance p.
  E head = Q::quote<B>(p, Lv(1), vbv(0));
  ASSERT_TRUE(head.asBoundVar());
  EXPECT_EQ(head.provenance(), p);
  // A universe ignores the level.
  EXPECT_EQ(Q::quote<B>(p, Lv(9), V::VUniverse({2})), E::Universe({}, {2}));
}

TEST(Quote, ApplicationsKeepTheirArguments) {
  const V v = vbv(0, {vim(vbi(BuiltinType::Nat)), vex(vbv(1))});
  E e = Q::quote<B>(p, Lv(2), v);
  EXPECT_EQ(e, appA(bv(1), {im(tNat()), ex(bv(0))}));
  EXPECT_EQ(e.provenance(), p);
  EXPECT_EQ(Q::quoteApp<B>(Lv(2), p, bv(1), v.asBoundVar()->spine), e);
  EXPECT_EQ(Q::quoteApp<B>(Lv(2), p, bv(1), {}), bv(1));
}

TEST(Quote, FunctionTypesQuoteTheirBodyOneLevelDeeper) {
  const V piV = V::VPi(VB{{}, named("n"), Visibility::Explicit(), Relevance::Relevant, vbi(BuiltinType::Nat)}, vbv(4));
  EXPECT_EQ(Q::quote<B>(p, Lv(4), piV), pi(tNat(), bv(0), "n"));
}

TEST(Quote, ClosuresSubstituteTheirEnvironment) {
  // Empty environment, body the closure's own variable: Lam with the empty
  // provenance, body BoundVar p 0 whatever provenance the body had.
  E e = Q::quote<B>(p, Lv(0), closure(Env(), bv(0, prov(8))));
  ASSERT_TRUE(e.asLam());
  EXPECT_TRUE(e.provenance().isEmpty());
  EXPECT_EQ(e.asLam()->body, bv(0));
  EXPECT_EQ(e.asLam()->body.provenance(), p);

  // Environment [x]; under one binder of its own the body's index 2 is the
  // captured x, quoted at l + 1 and raised by one.
  const Env env = Env().extend("x", vbv(0));
  E inner = Q::quote<B>(p, Lv(1), closure(env, lam(tNat(), bv(2))));
  // At level 1 the captured level-0 variable is index 1 under the closure's
  // binder, index 2 under the inner one.
  EXPECT_EQ(inner, lam(tNat(), lam(tNat(), bv(2)), "z"));
}

// A closure met in the environments of several closures is quoted once per
// level: each closure of a chain holds the one before it twice, and quoting
// each environment afresh would double the work at every link.
TEST(Quote, ClosuresSharedBetweenEnvironmentsAreQuotedOnce) {
  V chain = closure(Env(), bv(0));
  for (int k = 0; k < 40; ++k) chain = closure(Env().extend("a", chain).extend("b", chain), app(bv(1), {bv(2)}));
  const E e = Q::quote<B>(p, Lv(0), chain);
  ASSERT_TRUE(e.asLam() && e.asLam()->body.asApp());
  const auto* body = e.asLam()->body.asApp();
  EXPECT_TRUE(body->fun.sameNode(body->args[0].expr));
}

TEST(Quote, AMisSizedEnvironmentIsADeveloperError) {
  const Env env = Env().extend("x", vbv(0));
  EXPECT_EQ(developerErrorOf([&] { Q::quote<B>(p, Lv(1), closure(env, bv(2))); }),
            "Mis-sized environment 2 when quoting variable 𝓲2");
  const std::vector<E> list{bv(0)};
  EXPECT_EQ(developerErrorOf([&] { Q::envSubst<B>(list, Ix(1)); }), "Mis-sized environment 1 when quoting variable 𝓲1");
}

TEST(Quote, ArgumentsAndBindersKeepTheirFields) {
  const VA a{prov(5), Visibility::Instance(true), Relevance::Irrelevant, vbv(0)};
  auto qa = Q::unnormalise<B>(Lv(1), a);
  EXPECT_EQ(qa.provenance, prov(5));
  EXPECT_EQ(qa.visibility, Visibility::Instance(true));
  EXPECT_EQ(qa.relevance, Relevance::Irrelevant);
  EXPECT_EQ(qa.expr, bv(0));
  const VB b{prov(6), named("k"), Visibility::Implicit(), Relevance::Relevant, vbv(0)};
  auto qb = Q::unnormalise<B>(Lv(2), b);
  EXPECT_EQ(qb.provenance, prov(6));
  EXPECT_EQ(qb.displayForm, named("k"));
  EXPECT_EQ(qb.type, bv(1));
}

class QuotePrinting : public NormTest {};

std::string printed(const E& e) {
  return Torvane::Prelude::layoutAsText(Torvane::Compile::Print::prettyVerbose(e));
}

TEST_F(QuotePrinting, NormalFormsPrintAsExpected) {
  addAbstract(Identifier{Module::User, "x"}, tNat());
  // (\y -> y + 1) x  ~>  addNat x 1
  E sum = normalise(app(lam(tNat(), fn(BF::Add(AddDomain::AddNat), {bv(0), natE(1)}), "y"), {fv("x")}));
  EXPECT_EQ(sum, fn(BF::Add(AddDomain::AddNat), {fv("x"), natE(1)}));
  EXPECT_EQ(printed(sum), "addNat x 1");

  // A closure under a binder prints its captured variable by index.
  const Env env = Env().extend("w", vbv(0));
  E lamE = Torvane::Compile::Normalise::Quote::unnormalise<B>(
      Lv(1), eval(lam(tNat(), fn(BF::Add(AddDomain::AddNat), {bv(0), bv(1)})), env));
  EXPECT_EQ(lamE, lam(tNat(), fn(BF::Add(AddDomain::AddNat), {bv(0), bv(1)})));
  EXPECT_EQ(printed(lamE), "\\(x : Nat) -> addNat 𝓲0 𝓲1");
}

} // namespace

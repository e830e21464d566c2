// Network application keys: equality, hashing and the two orderings.
#include <gtest/gtest.h>

#include "NetworkEliminationFixtures.hpp"

using namespace NetworkEliminationFixtures;

namespace {

VArg implicitArg(StdValue v) {
  return VArg{Provenance{}, Visibility::Implicit(true), Relevance::Relevant, std::move(v)};
}
StdValue add(StdValue a, StdValue b) {
  return StdValue::VBuiltin(Builtin(BuiltinFunction::Add(Torvane::Syntax::AddDomain::AddRat)),
                            {explicitArg(std::move(a)), explicitArg(std::move(b))});
}
StdValue sub(StdValue a, StdValue b) {
  return StdValue::VBuiltin(Builtin(BuiltinFunction::Sub(Torvane::Syntax::SubDomain::SubRat)),
                            {explicitArg(std::move(a)), explicitArg(std::move(b))});
}
StdValue userFn(const std::string& name, StdValue x) {
  return StdValue::VFreeVar(Identifier{Module::User, name}, {explicitArg(std::move(x))});
}
// The third argument stays empty, so two such keys can differ in the network name and the one
// explicit argument.
NetworkApplicationTree app(const std::string& net, StdValue x) {
  return NetworkApplicationTree(net, {explicitArg(std::move(x))}, {});
}

} // namespace

TEST(NetworkApplicationKeys, EqualityAndHashIgnoreProvenance) {
  VArg a = explicitArg(var(0));
  VArg b = a;
  // From here on b differs from a in its source range alone.
  b.provenance.range = {{3, 4}, {3, 9}};
  NetworkApplicationTree k1("f", {a}, {});
  NetworkApplicationTree k2("f", {b}, {});
  EXPECT_EQ(k1, k2);
  // Keys that compare equal must hash alike, or the set below could keep both.
  EXPECT_EQ(k1.hash(), k2.hash());
  ApplicationSet set;
  set.insert(k1);
  set.insert(k2);
  EXPECT_EQ(set.size(), 1u);
}

TEST(NetworkApplicationKeys, SetHashDoesNotDependOnInsertionOrder) {
  ApplicationSet ab;
  ApplicationSet ba;
  ab.insert(app("f", var(0)));
  ab.insert(app("g", var(1)));
  ba.insert(app("g", var(1)));
  ba.insert(app("f", var(0)));
  EXPECT_EQ(ab, ba);
  EXPECT_EQ(ab.hash(), ba.hash());
  // Equal sets also list their members in the same order, whichever was inserted first.
  EXPECT_EQ(ab.members().front().networkName, ba.members().front().networkName);
}

TEST(NetworkApplicationKeys, ApplicationOrdering) {
  auto less = [](const NetworkApplicationTree& a, const NetworkApplicationTree& b) {
    return compareNetworkApplications(a, b) < 0;
  };
  // The network name decides before the arguments: level 5 under f still comes before level 0
  // under g.
  EXPECT_TRUE(less(app("f", var(5)), app("g", var(0))));
  // A name that is a prefix of another comes first.
  EXPECT_TRUE(less(app("f", var(0)), app("fa", var(0))));
  EXPECT_TRUE(less(app("Z", var(0)), app("a", var(0)))); // bytes, not case-insensitive
  EXPECT_TRUE(less(app("f", var(0)), app("f", var(1))));
  // A bound variable before a builtin application.
  EXPECT_TRUE(less(app("f", var(3)), app("f", add(var(3), rat(1)))));
  // Builtins by their own order (Add before Sub).
  EXPECT_TRUE(less(app("f", add(var(0), rat(1))), app("f", sub(var(0), rat(1)))));
  // Free variables by name: g(x) before h(x).
  EXPECT_TRUE(less(app("f", userFn("g", var(0))), app("f", userFn("h", var(0)))));
  // Implicit arguments take no part.
  NetworkApplicationTree i1("f", {implicitArg(rat(1)), explicitArg(var(0))}, {});
  NetworkApplicationTree i2("f", {implicitArg(rat(2)), explicitArg(var(0))}, {});
  // The ordering skips implicit arguments but equality does not, so a comparison of 0 does not
  // mean that the keys are the same. A container that relied on the ordering alone would merge
  // these two.
  EXPECT_TRUE(compareNetworkApplications(i1, i2) == 0);
  EXPECT_FALSE(i1 == i2);
  // Two universes (or lambdas) compare equal.
  EXPECT_TRUE(compareArgumentValues(StdValue::VUniverse({0}), StdValue::VUniverse({1})) == 0);
}

// Meta-networks are ordered like words: the first differing member decides, and a set that runs
// out first comes first.
TEST(NetworkApplicationKeys, MetaNetworkOrdering) {
  ApplicationSet empty;
  ApplicationSet f;
  f.insert(app("f", var(0)));
  ApplicationSet fg = f;
  fg.insert(app("g", var(0)));
  ApplicationSet g;
  g.insert(app("g", var(0)));
  EXPECT_TRUE(compareMetaNetworks(empty, f) < 0);
  EXPECT_TRUE(compareMetaNetworks(f, fg) < 0);
  // f against g decides at the first member, so the longer set of f and g still precedes g alone.
  EXPECT_TRUE(compareMetaNetworks(fg, g) < 0);
  EXPECT_TRUE(compareMetaNetworks(fg, fg) == 0);
}

// The constraint store: what a solver cycle takes out and the order of what
// stays, compared with rebuilding the list, and snapshots left unchanged.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "Torvane/Compile/Type/Constraint/Store.hpp"

namespace {

using Torvane::Compile::Type::Constraint::Store::ConstraintStore;
using Torvane::Compile::Type::Meta::Set::MetaSet;
using Torvane::Syntax::MetaID;

struct Ctx {
  std::optional<MetaSet> blockedBy;
};
struct C {
  int id;
  Ctx contextOf;
};

C ready(int id) { return C{id, {std::nullopt}}; }
C blockedOn(int id, std::vector<std::int64_t> metas) {
  std::vector<MetaID> ms;
  for (auto m : metas) ms.push_back(MetaID{m});
  return C{id, {MetaSet(ms)}};
}
std::vector<int> ids(const std::vector<C>& cs) {
  std::vector<int> out;
  for (const C& c : cs) out.push_back(c.id);
  return out;
}

TEST(ConstraintStore, TakesTheUnblockedInOrderAndKeepsTheRestInPlace) {
  ConstraintStore<C> s(std::vector<C>{blockedOn(1, {3}), ready(2), blockedOn(3, {4, 5}), blockedOn(4, {}), ready(5)});
  // Nothing solved: only what is not blocked at all.
  EXPECT_EQ(ids(s.takeUnblocked(MetaSet{})), (std::vector<int>{2, 5}));
  EXPECT_EQ(ids(s.toVector()), (std::vector<int>{1, 3, 4}));
  EXPECT_TRUE(s.takeUnblocked(MetaSet{}).empty());
  // What went back is appended after what stayed.
  s = s.pushBack(ready(6)).pushBack(blockedOn(7, {5}));
  // ?5 solved: the constraints blocked on it and those not blocked, in store
  // order; one blocked on the empty set never comes out.
  EXPECT_EQ(ids(s.takeUnblocked(MetaSet{MetaID{5}, MetaID{9}})), (std::vector<int>{3, 6, 7}));
  EXPECT_EQ(ids(s.toVector()), (std::vector<int>{1, 4}));
  EXPECT_EQ(ids(s.takeUnblocked(MetaSet{MetaID{3}})), (std::vector<int>{1}));
  EXPECT_EQ(s.size(), 1U);
}

TEST(ConstraintStore, ACopyIsASnapshot) {
  ConstraintStore<C> s;
  for (int i = 0; i < 100; ++i) s = s.pushBack(i % 3 ? ready(i) : blockedOn(i, {i}));
  const ConstraintStore<C> snapshot = s;
  std::vector<int> taken = ids(s.takeUnblocked(MetaSet{MetaID{0}, MetaID{99}}));
  EXPECT_EQ(taken.size(), 66U + 2U);
  EXPECT_EQ(s.size(), 100U - taken.size());
  EXPECT_EQ(snapshot.size(), 100U);
  std::vector<int> all = ids(snapshot.toVector());
  for (int i = 0; i < 100; ++i) EXPECT_EQ(all[static_cast<std::size_t>(i)], i);
  // The snapshot still gives its own unblocked constraints.
  EXPECT_EQ(ConstraintStore<C>(snapshot).takeUnblocked(MetaSet{}).size(), 66U);
}

TEST(ConstraintStore, TakingEverythingKeepsTheOrderOfWhatIsAddedLater) {
  ConstraintStore<C> s;
  for (int i = 0; i < 40; ++i) s = s.pushBack(blockedOn(i, {1, i + 2}));
  const ConstraintStore<C> snapshot = s;
  EXPECT_EQ(s.takeUnblocked(MetaSet{MetaID{1}}).size(), 40U);
  EXPECT_TRUE(s.empty());
  s = s.pushBack(blockedOn(40, {7})).pushBack(ready(41)).pushBack(blockedOn(42, {7}));
  EXPECT_EQ(ids(s.takeUnblocked(MetaSet{MetaID{7}})), (std::vector<int>{40, 41, 42}));
  EXPECT_EQ(snapshot.size(), 40U);
  EXPECT_EQ(ids(ConstraintStore<C>(snapshot).takeUnblocked(MetaSet{MetaID{41}})), (std::vector<int>{39}));
}

// A run stands for its members appended one by one with the run's
// blocking set: its place among single constraints, what reads show, what a
// cycle takes out, and a piece of it put back.
TEST(ConstraintStore, ARunIsItsMembersAppendedInOrder) {
  using Store = ConstraintStore<C>;
  auto runOf = [](std::shared_ptr<const std::vector<C>> members, std::size_t begin, std::size_t end, MetaSet blocking) {
    Store::Run run;
    run.members = std::move(members);
    run.begin = begin;
    run.end = end;
    run.blocking = std::move(blocking);
    return run;
  };
  // The members' own sets are stale: the run's set {5} is the one shown.
  auto members = std::make_shared<const std::vector<C>>(
      std::vector<C>{blockedOn(10, {1}), blockedOn(11, {1}), blockedOn(12, {1}), blockedOn(13, {1})});
  Store s;
  s.pushBackInPlace(blockedOn(1, {7}));
  s.pushBackRunInPlace(runOf(members, 1, 4, MetaSet{MetaID{5}}));
  s.pushBackInPlace(ready(2));
  s.pushBackRunInPlace(runOf(members, 0, 1, MetaSet{MetaID{6}}));
  EXPECT_EQ(s.size(), 6U);
  EXPECT_EQ(ids(s.toVector()), (std::vector<int>{1, 11, 12, 13, 2, 10}));
  for (const C& c : s.toVector())
    if (c.id >= 11) {
      EXPECT_EQ(c.contextOf.blockedBy, (MetaSet{MetaID{5}}));
    }
  // ?1 blocks none of them any more; ?5 wakes the first run whole.
  const Store snapshot = s;
  EXPECT_EQ(ids(Store(snapshot).takeUnblocked(MetaSet{MetaID{1}})), (std::vector<int>{2}));
  auto items = s.takeUnblockedItems(MetaSet{MetaID{5}});
  ASSERT_EQ(items.size(), 2U);
  ASSERT_EQ(items[0].index(), 1U);
  EXPECT_EQ(std::get<1>(items[0]).size(), 3U);
  EXPECT_EQ(std::get<0>(items[1]).id, 2);
  EXPECT_EQ(ids(s.toVector()), (std::vector<int>{1, 10}));
  // A piece of the run goes back after what stayed and what came since.
  s.pushBackInPlace(blockedOn(3, {8}));
  s.pushBackRunInPlace(runOf(members, 2, 4, MetaSet{MetaID{9}}));
  EXPECT_EQ(ids(s.toVector()), (std::vector<int>{1, 10, 3, 12, 13}));
  EXPECT_EQ(ids(s.takeUnblocked(MetaSet{MetaID{6}, MetaID{9}})), (std::vector<int>{10, 12, 13}));
  EXPECT_EQ(ids(s.toVector()), (std::vector<int>{1, 3}));
  // The snapshot kept everything.
  EXPECT_EQ(ids(snapshot.toVector()), (std::vector<int>{1, 11, 12, 13, 2, 10}));
  EXPECT_EQ(ids(Store(snapshot).takeUnblocked(MetaSet{MetaID{6}, MetaID{7}})), (std::vector<int>{1, 2, 10}));
}

} // namespace

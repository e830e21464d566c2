// The records of deferred instance constraints: what drops them, and what a
// trial changes counting only once its state is kept.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Torvane/Compile/Type/Constraint/Deferred.hpp"

namespace {

using Torvane::Compile::Type::Constraint::Deferred::DeferredInstances;
using Torvane::Syntax::MetaID;

// Constraint 1 reads ?1 and ?2, constraint 2 reads ?2 and ?3; solution
// metas ?10 and ?20.
DeferredInstances twoRecords() {
  DeferredInstances d;
  d.watch(1, MetaID{10}, {MetaID{1}, MetaID{2}});
  d.watch(2, MetaID{20}, {MetaID{2}, MetaID{3}});
  return d;
}

TEST(DeferredInstances, ATouchedMetaDropsTheRecordsReadingIt) {
  DeferredInstances d = twoRecords();
  EXPECT_TRUE(d.unchanged(1, MetaID{10}));
  EXPECT_FALSE(d.unchanged(1, MetaID{11}));
  d.touched(MetaID{3});
  EXPECT_TRUE(d.unchanged(1, MetaID{10}));
  EXPECT_FALSE(d.unchanged(2, MetaID{20}));
  d.touched(MetaID{2});
  EXPECT_FALSE(d.unchanged(1, MetaID{10}));
}

TEST(DeferredInstances, ATrialsChangesCountOnlyWhenItsStateIsKept) {
  struct Case {
    const char* name;
    bool keep;
    bool forgetAll;
    bool firstStands;
    bool secondStands;
  };
  const std::vector<Case> cases{
      {"rolled back", false, false, true, true},
      {"kept", true, false, false, true},
      {"rolled back after clearing", false, true, true, true},
      {"kept after clearing", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeferredInstances d = twoRecords();
    DeferredInstances::Changes changes;
    {
      DeferredInstances::Trial trial(d);
      d.touched(MetaID{1});
      if (c.forgetAll) d.forgetAll();
      // Inside a trial the state is hypothetical: no record is consulted or made.
      EXPECT_FALSE(d.unchanged(2, MetaID{20}));
      d.watch(3, MetaID{30}, {});
      changes = trial.changes();
    }
    EXPECT_FALSE(d.unchanged(3, MetaID{30}));
    if (c.keep) d.apply(changes);
    EXPECT_EQ(d.unchanged(1, MetaID{10}), c.firstStands);
    EXPECT_EQ(d.unchanged(2, MetaID{20}), c.secondStands);
  }
}

TEST(DeferredInstances, AKeptInnerTrialPassesItsChangesToTheOuterOne) {
  DeferredInstances d = twoRecords();
  DeferredInstances::Changes outer;
  {
    DeferredInstances::Trial trial(d);
    DeferredInstances::Changes inner;
    {
      DeferredInstances::Trial nested(d);
      d.touched(MetaID{3});
      inner = nested.changes();
    }
    d.apply(inner);
    outer = trial.changes();
  }
  EXPECT_TRUE(d.unchanged(2, MetaID{20}));
  d.apply(outer);
  EXPECT_TRUE(d.unchanged(1, MetaID{10}));
  EXPECT_FALSE(d.unchanged(2, MetaID{20}));
}

// The records dropped after a stamp are given by number, once each; after
// every record was dropped, or inside a trial, none can be followed.
TEST(DeferredInstances, TheRecordsDroppedSinceAStampAreFollowed) {
  auto droppedSince = [](const DeferredInstances& d, std::size_t stamp) -> std::optional<std::vector<std::int64_t>> {
    std::vector<std::int64_t> ids;
    if (!d.droppedSince(stamp, [&](std::int64_t id) { ids.push_back(id); })) return std::nullopt;
    return ids;
  };
  DeferredInstances d = twoRecords();
  const std::size_t start = d.stamp();
  d.touched(MetaID{3});
  // A meta read by a dropped record drops nothing more.
  d.touched(MetaID{3});
  EXPECT_EQ(droppedSince(d, start), (std::vector<std::int64_t>{2}));
  const std::size_t afterFirst = d.stamp();
  d.touched(MetaID{1});
  EXPECT_EQ(droppedSince(d, start), (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(droppedSince(d, afterFirst), (std::vector<std::int64_t>{1}));
  {
    DeferredInstances::Trial trial(d);
    EXPECT_EQ(droppedSince(d, d.stamp()), std::nullopt);
  }
  const std::size_t beforeClearing = d.stamp();
  d.watch(3, MetaID{30}, {MetaID{4}});
  d.forgetAll();
  EXPECT_EQ(droppedSince(d, beforeClearing), std::nullopt);
  EXPECT_EQ(droppedSince(d, d.stamp()), (std::vector<std::int64_t>{}));
}

} // namespace

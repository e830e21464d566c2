// The records of deferred instance constraints: what drops them, and what a
// trial changes counting only once its state is kept.
#include <gtest/gtest.h>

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

} // namespace

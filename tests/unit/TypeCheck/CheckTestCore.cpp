// The pure vocabulary of the checker: how solver results combine, blocking,
// sorting constraints by kind.
#include <gtest/gtest.h>

#include <vector>

#include "CheckTestBuiltin.hpp"
#include "Torvane/Compile/Type/Core.hpp"

namespace {

using namespace Torvane::Compile::Type::Core;
using CheckTest::TestBuiltin;
using Torvane::Syntax::MetaID;
using V = Torvane::Expr::Normalised::Value<TestBuiltin>;

MetaSet metas(std::vector<std::int64_t> ns) {
  std::vector<MetaID> out;
  for (auto n : ns) out.push_back(MetaID{n});
  return MetaSet(out);
}

ConstraintContext<TestBuiltin> context(ConstraintID id) { return ConstraintContext<TestBuiltin>{id, {}, {}, std::nullopt, {}}; }

ContextualisedConstraint<TestBuiltin> unification(ConstraintID id) {
  return {Constraint<TestBuiltin>(UnificationConstraint<TestBuiltin>{CheckingAuxiliary{}, V::VUniverse({0}), V::VUniverse({0})}),
          context(id)};
}
ContextualisedConstraint<TestBuiltin> instance(ConstraintID id) {
  return {Constraint<TestBuiltin>(InstanceConstraint<TestBuiltin>{{}, MetaID{id}, Torvane::Syntax::Relevance::Relevant, V::VUniverse({0})}),
          context(id)};
}

std::vector<ConstraintID> ids(const ConstraintProgress<TestBuiltin>& p) {
  std::vector<ConstraintID> out;
  for (const auto& c : std::get<Progress<TestBuiltin>>(p).newConstraints) out.push_back(c.contextOf.constraintID);
  return out;
}

TEST(CheckTestCore, ProgressCombines) {
  using P = ConstraintProgress<TestBuiltin>;
  EXPECT_EQ(std::get<Stuck>(combineProgress<TestBuiltin>(P(Stuck{metas({1})}), P(Stuck{metas({1, 2})}))).metas, metas({1, 2}));
  EXPECT_TRUE(ids(combineProgress<TestBuiltin>(P(Stuck{metas({3})}), P(Progress<TestBuiltin>{}))).empty());
  EXPECT_TRUE(ids(combineProgress<TestBuiltin>(P(Progress<TestBuiltin>{}), P(Stuck{metas({3})}))).empty());
  P a = Progress<TestBuiltin>{{unification(0)}};
  P bc = Progress<TestBuiltin>{{unification(1), unification(2)}};
  EXPECT_EQ(ids(combineProgress<TestBuiltin>(a, bc)), (std::vector<ConstraintID>{0, 1, 2}));
  EXPECT_EQ(ids(combineProgress<TestBuiltin>(bc, a)), (std::vector<ConstraintID>{1, 2, 0}));
}

TEST(CheckTestCore, Blocking) {
  EXPECT_FALSE(isStillBlocked(MetaSet{}, unknownBlockingStatus));
  EXPECT_TRUE(isStillBlocked(metas({3}), BlockingStatus(metas({1, 2}))));
  EXPECT_FALSE(isStillBlocked(metas({2}), BlockingStatus(metas({1, 2}))));
  EXPECT_TRUE(isStillBlocked(metas({1, 2, 3}), BlockingStatus(MetaSet{})));
  ConstraintContext<TestBuiltin> ctx{7, {}, {}, std::nullopt, {}};
  ConstraintContext<TestBuiltin> blocked = blockCtxOn(metas({4}), ctx);
  EXPECT_EQ(blocked.constraintID, 7);
  EXPECT_EQ(blocked.blockedBy, BlockingStatus(metas({4})));
  EXPECT_EQ(Torvane::Prelude::layoutAsText(prettyBlockingStatus(unknownBlockingStatus)), "");
  EXPECT_EQ(contextDBLevel(ctx), Torvane::Expr::DeBruijn::Lv(0));
}

TEST(CheckTestCore, SeparateConstraintsKeepsOrderWithinEachKind) {
  auto [us, is] = separateConstraints<TestBuiltin>({unification(0), instance(1), unification(2)});
  ASSERT_EQ(us.size(), 2u);
  EXPECT_EQ(us[0].contextOf.constraintID, 0);
  EXPECT_EQ(us[1].contextOf.constraintID, 2);
  ASSERT_EQ(is.size(), 1u);
  EXPECT_EQ(is[0].contextOf.constraintID, 1);
  EXPECT_FALSE(getTypeClassConstraint<TestBuiltin>(unification(0)).has_value());
  EXPECT_TRUE(getTypeClassConstraint<TestBuiltin>(instance(1)).has_value());
}

} // namespace

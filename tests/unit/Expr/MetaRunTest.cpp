// A meta over a run of variables (`Expr::MetaOverVars`,
// `Value::VMetaOverVars`) against the same application written out: every
// generic walk must see the one as the other.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CoreFixtures.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Hashing.hpp"
#include "Torvane/Expr/Normalised.hpp"

namespace {

using namespace CoreFixtures;
using Torvane::Syntax::MetaID;
namespace DB = Torvane::Expr::DeBruijn;
using Sp = Torvane::Expr::Normalised::Spine<Builtin>;

// The application written out: `?m` applied to the variables of indices
// offset + count - 1 down to offset, every node with provenance p.
E writtenOut(const Provenance& p, MetaID m, std::int64_t count, std::int64_t offset) {
  // The highest index comes first: count 4 and offset 2 give 5, 4, 3, 2. The provenance goes on
  // the argument and on the variable inside it, because callers also compare provenance.
  std::vector<A> args;
  for (std::int64_t k = 0; k < count; ++k) args.push_back(arg(bv(offset + count - 1 - k, p), Visibility::Explicit(), Relevance::Relevant, p));
  return E::App(p, E::Meta(p, m), std::move(args));
}

TEST(MetaRun, IsTheApplicationWrittenOut) {
  const Provenance p = prov(3);
  const MetaID m{7};
  struct Case {
    std::int64_t count, offset;
    bool oneNode;  // past the loose bound's range the run is written out
  };
  // The last two cases sit on either side of the limit: 65532 + 2 = 65534 still fits in one node,
  // while 65533 + 2 = 65535 does not.
  for (Case c : {Case{1, 0, true}, Case{3, 0, true}, Case{4, 2, true}, Case{2, 65532, true}, Case{2, 65533, false}}) {
    SCOPED_TRACE(testing::Message() << c.count << " variables from " << c.offset);
    const E run = E::MetaOverVars(p, m, c.count, c.offset);
    const E written = writtenOut(p, m, c.count, c.offset);
    // Stops the test on a mismatch, because the checks below read through the optional.
    ASSERT_EQ(run.metaRun().has_value(), c.oneNode);
    if (c.oneNode) {
      EXPECT_EQ(run.metaRun()->meta, m);
      EXPECT_EQ(run.metaRun()->count, c.count);
      EXPECT_EQ(run.metaRun()->offset, c.offset);
    }
    // Equal, in order and with provenance, both ways; the same hashes and
    // facts; the same text.
    EXPECT_EQ(run, written);
    // The two operands are stored differently, so swapping them puts the run on the other side of
    // the comparison.
    EXPECT_EQ(written, run);
    EXPECT_TRUE(Torvane::Syntax::equalWithProvenance(run, written));
    EXPECT_TRUE(Torvane::Syntax::equalWithProvenance(written, run));
    EXPECT_EQ(Torvane::Syntax::compareExpr(run, written), std::strong_ordering::equal);
    EXPECT_EQ(run.hash(), written.hash());
    EXPECT_EQ(Torvane::Expr::Hashing::hash(run), Torvane::Expr::Hashing::hash(written));
    EXPECT_EQ(run.hasMetas(), written.hasMetas());
    // The highest index in the run is offset + count - 1, so these two bounds lie just above it
    // and exactly at it. For 4 variables from 2 the highest index is 5 and the bounds are 6 and 5.
    EXPECT_EQ(run.looseIndicesBelow(c.offset + c.count), written.looseIndicesBelow(c.offset + c.count));
    EXPECT_EQ(run.looseIndicesBelow(c.offset + c.count - 1), written.looseIndicesBelow(c.offset + c.count - 1));
    EXPECT_EQ(Torvane::Expr::Normalised::showIxExpr(run), Torvane::Expr::Normalised::showIxExpr(written));
    // Read as an application, the run has the written-out arguments.
    ASSERT_NE(run.asApp(), nullptr);
    // The sizes must agree before the loop indexes both argument lists with the same i.
    ASSERT_EQ(run.asApp()->args.size(), written.asApp()->args.size());
    for (std::size_t i = 0; i < run.asApp()->args.size(); ++i) {
      EXPECT_EQ(run.asApp()->args[i].provenance, p);
      EXPECT_TRUE(Torvane::Syntax::equalWithProvenance(run.asApp()->args[i].expr, written.asApp()->args[i].expr));
    }
  }
  // With no variables there is nothing to apply, so the result is the bare meta and not an
  // application.
  EXPECT_EQ(E::MetaOverVars(p, m, 0, 4).kind(), Torvane::Syntax::ExprKind::Meta);
  // Two runs differ by their meta, their length and their offset.
  EXPECT_NE(E::MetaOverVars(p, m, 3, 0), E::MetaOverVars(p, MetaID{8}, 3, 0));
  EXPECT_NE(E::MetaOverVars(p, m, 3, 0), E::MetaOverVars(p, m, 2, 0));
  EXPECT_NE(E::MetaOverVars(p, m, 3, 0), E::MetaOverVars(p, m, 3, 1));
  // Only the comparison with provenance tells these two apart.
  EXPECT_FALSE(Torvane::Syntax::equalWithProvenance(E::MetaOverVars(p, m, 3, 0), E::MetaOverVars(prov(4), m, 3, 0)));
  // A written-out application of other arguments is no run.
  EXPECT_FALSE(app(E::Meta(p, m), {bv(0), bv(1)}).metaRun());
}

TEST(MetaRun, SubstitutionGivesWhatItGivesTheWrittenOutForm) {
  const Provenance p = prov(2);
  const MetaID m{1};
  struct Case {
    std::string name;
    std::function<E(const E&)> rewrite;
    // A result can be one node only if its arguments are still variables whose indices go down by
    // one and none is negative. The input's indices are 2, 1, 0.
    bool staysOneNode;
  };
  // Lifting by 2 gives 4, 3, 2, and adding 5 gives 7, 6, 5, both still runs. Under one binder 0
  // stays, giving 3, 2, 0 with a gap. Reversing gives 8, 9, 10, which goes up. A value for index 1
  // puts f between 1 and 0. Lowering by 3 gives -1, -2, -3. In the last case three lambdas bind
  // all three variables, so nothing changes.
  const std::vector<Case> cases{
      {"lift by 2", [](const E& e) { return DB::liftDBIndices(DB::Lv(2), e); }, true},
      {"lift under a binder", [](const E& e) { return DB::liftDBIndices(DB::Lv(1), lam(type0(), e)); }, false},
      {"renaming that keeps the order",
       [](const E& e) { return DB::substDBAll<E>(DB::Lv(0), [](Ix i) { return std::optional<Ix>(Ix(i.value + 5)); }, e); },
       true},
      {"renaming that reverses",
       [](const E& e) { return DB::substDBAll<E>(DB::Lv(0), [](Ix i) { return std::optional<Ix>(Ix(10 - i.value)); }, e); },
       false},
      {"a value for index 1", [](const E& e) { return DB::substDBIntoAtLevel<E>(Ix(1), fv("f"), e); }, false},
      {"lowering into negative indices", [](const E& e) { return DB::liftDBIndices(DB::Lv(-3), e); }, false},
      {"nothing to do", [](const E& e) { return DB::liftDBIndices(DB::Lv(4), lam(type0(), lam(type0(), lam(type0(), e)))); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const E run = E::MetaOverVars(p, m, 3, 0);
    const E fromRun = c.rewrite(run);
    const E fromWritten = c.rewrite(writtenOut(p, m, 3, 0));
    // Checked with provenance, so a rewrite that expands the run must give the new nodes the run's
    // own provenance.
    EXPECT_TRUE(Torvane::Syntax::equalWithProvenance(fromRun, fromWritten))
        << Torvane::Expr::Normalised::showIxExpr(fromRun) << "\n" << Torvane::Expr::Normalised::showIxExpr(fromWritten);
    // Under binders the result's own node is below the lambdas.
    const E* inner = &fromRun;
    while (const auto* l = inner->asLam()) inner = &l->body;
    EXPECT_EQ(inner->metaRun().has_value(), c.staysOneNode);
  }
}

TEST(MetaRun, ValueIsTheSpineWrittenOut) {
  const Provenance p = prov(5);
  const MetaID m{3};
  for (std::int64_t start : {0, 2}) {
    SCOPED_TRACE(testing::Message() << "from level " << start);
    const V run = V::VMetaOverVars(m, p, Lv(start), 3);
    Sp spine;
    // Levels count from the outside, so they go up where the indices of an expression run go down:
    // start 2 gives levels 2, 3, 4.
    for (std::int64_t k = 0; k < 3; ++k) spine.push_back(varg(V::VBoundVar(Lv(start + k)), Visibility::Explicit(), Relevance::Relevant, p));
    const V written = V::VMeta(m, spine);
    ASSERT_NE(run.asMeta()->run(), nullptr);
    // A spine built by hand is not turned into a run, even though the two values compare equal
    // below.
    EXPECT_EQ(written.asMeta()->run(), nullptr);
    EXPECT_EQ(run.asMeta()->spineSize(), 3u);
    // Parts of the spine are written out without building it in the node.
    for (std::size_t from = 0; from <= 4; ++from) {
      Sp part = run.asMeta()->spineFrom(from);
      // Starting at or past the end gives an empty part. The condition also keeps 3 - from from
      // wrapping around when from is 4, as it is unsigned.
      ASSERT_EQ(part.size(), from < 3 ? 3 - from : 0) << "from " << from;
      for (std::size_t k = 0; k < part.size(); ++k) {
        EXPECT_EQ(part[k].provenance, p);
        EXPECT_EQ(part[k].expr, spine[from + k].expr);
      }
    }
    EXPECT_EQ(run, written);
    EXPECT_EQ(written, run);
    EXPECT_EQ(run.hash(), written.hash());
    EXPECT_EQ(run.facts(), written.facts());
    EXPECT_EQ(run.levels(), written.levels());
    // An environment works out its levels from the values put into it, so both forms must count
    // the same there too.
    EXPECT_EQ(Env{}.extend("a", run).levels(), Env{}.extend("a", written).levels());
    EXPECT_EQ(Torvane::Expr::Hashing::hash(run), Torvane::Expr::Hashing::hash(written));
    EXPECT_EQ(Torvane::Expr::Normalised::showValue(run), Torvane::Expr::Normalised::showValue(written));
    ASSERT_EQ(run.spine()->size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ((*run.spine())[k].provenance, p);
  }
  EXPECT_NE(V::VMetaOverVars(m, p, Lv(0), 3), V::VMetaOverVars(m, p, Lv(1), 3));
  EXPECT_NE(V::VMetaOverVars(m, p, Lv(0), 3), V::VMetaOverVars(m, p, Lv(0), 2));
  // A run of length 0 is stored as a plain meta, whatever its starting level.
  EXPECT_EQ(V::VMetaOverVars(m, p, Lv(4), 0).asMeta()->run(), nullptr);
}

TEST(MetaRun, EnvironmentsKnowWhenEachEntryIsItsOwnVariable) {
  const Env empty;
  // In an identity environment the entry at position k, counted from the outermost, is the
  // variable at level k with no arguments.
  const Env own = empty.extend("a", V::VBoundVar(Lv(0))).extend("b", V::VBoundVar(Lv(1)));
  EXPECT_TRUE(empty.isIdentity());
  EXPECT_TRUE(own.isIdentity());
  // This entry is at position 2 but holds level 3, so it is some other variable.
  EXPECT_FALSE(own.extend("c", V::VBoundVar(Lv(3))).isIdentity());
  EXPECT_FALSE(own.extend("c", vnat()).isIdentity());
  // The level is right here, but a variable applied to an argument is no longer just the variable.
  EXPECT_FALSE(own.extend("c", V::VBoundVar(Lv(2), {varg(vnat())})).isIdentity());
  // A matching entry on top does not make up for a wrong one further out.
  EXPECT_FALSE(empty.extend("a", vnat()).extend("b", V::VBoundVar(Lv(1))).isIdentity());
  // Dropping the newest entry leaves the two matching ones, so the answer is true again.
  EXPECT_TRUE(own.extend("c", vnat()).tail().isIdentity());
  // Each entry's value still counts for the highest level below.
  EXPECT_EQ(own.levels(), 2);
  // The count is one more than the highest level in use: level 5 gives 6, although there are only
  // three entries.
  EXPECT_EQ(own.extend("c", V::VBoundVar(Lv(5))).levels(), 6);
}

} // namespace

// Replacing network applications by network variables, per meta-network
// partition.
#include <gtest/gtest.h>

#include "NetworkEliminationFixtures.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Prelude/Logging.hpp"

using namespace NetworkEliminationFixtures;
namespace LE = Torvane::Backend::Queries::LinearExpr;
namespace Var = Torvane::Backend::Queries::Variable;
namespace Core = Torvane::Verify::Core;
using Torvane::Expr::Boolean::BooleanExprKind;
using Torvane::Prelude::InputOrOutput;

namespace {

// Applies a free variable of the user module to explicit arguments. It becomes a network
// application only when the name is a key of the networks map below, which is what the pass is
// given to look names up in. The list is taken by value so its elements can be moved into the
// spine.
StdValue apply(const std::string& f, std::vector<StdValue> xs) {
  StdSpine spine;
  for (auto& x : xs) spine.push_back(explicitArg(std::move(x)));
  return StdValue::VFreeVar(Identifier{Module::User, f}, std::move(spine));
}
StdValue app(const std::string& f, StdValue x) { return apply(f, {std::move(x)}); }
StdValue binop(BuiltinFunction f, StdValue a, StdValue b) {
  return StdValue::VBuiltin(Builtin(f), {explicitArg(std::move(a)), explicitArg(std::move(b))});
}
StdValue gt(StdValue a, StdValue b) {
  return binop(BuiltinFunction::Order(Torvane::Syntax::OrderDomain::OrderRat, Torvane::Syntax::OrderOp::Gt), a, b);
}
StdValue lt(StdValue a, StdValue b) {
  return binop(BuiltinFunction::Order(Torvane::Syntax::OrderDomain::OrderRat, Torvane::Syntax::OrderOp::Lt), a, b);
}
StdValue plus(StdValue a, StdValue b) { return binop(BuiltinFunction::Add(Torvane::Syntax::AddDomain::AddRat), a, b); }

// Wraps a comparison as a query holding the whole value. The input equalities that the pass adds
// are the other alternative, VectorEqualityAssertion, so valueOf reads atoms built here and
// equalityOf reads the added ones.
AssertionExpr atom(StdValue v) { return AssertionExpr::Query(LE::NonVectorEqualityAssertion{std::move(v)}); }

Torvane::Compile::Resource::NetworkType netType(std::vector<std::int64_t> in, std::vector<std::int64_t> out) {
  Torvane::Compile::Resource::NetworkType t;
  t.inputTensor.dimensions = std::move(in);
  t.outputTensor.dimensions = std::move(out);
  return t;
}

// f and g have no dimensions, so their inputs and outputs are single rationals. h takes a 2 by 3
// tensor, and TensorInputsUseTheVectorEquality depends on those two sizes.
const NetworkContext networks = {{"f", {"f.onnx", netType({}, {})}},
                                 {"g", {"g.onnx", netType({}, {})}},
                                 {"h", {"h.onnx", netType({2, 3}, {1})}}};
const std::vector<Var::UserVariable> xy = {{"y", {}, "y"}, {"x", {}, "x"}}; // x at level 0, y at 1
const StdValue x = var(0);
const StdValue y = var(1);
// The first level after the two user variables, so it must stay equal to the size of xy. The
// application processed k-th, counting from 0, takes level U + 2k for its input and U + 2k + 1 for
// its output: the first has 2 and 3, the second 4 and 5.
constexpr std::int64_t U = 2;

struct PassRun {
  std::vector<MetaNetworkPartition> partitions;
  std::string log;
};

// Runs the pass on one property under the name p and keeps both the partitions and the log, one
// message per line. An exception from the pass goes through to the caller, which is what
// devErrorText relies on.
PassRun run(const AssertionExpr& e) {
  PassRun r;
  // The most detailed level is needed because the tests search the log for individual messages,
  // and a lower level could leave them out.
  auto [partitions, records] = Torvane::Prelude::runDelayedLogger(Torvane::Prelude::MaxDetail, [&](auto& logger) {
    return replaceNetworkApplications(logger, {Identifier{Module::User, "p"}, Provenance{}}, networks, xy, e);
  });
  r.partitions = std::move(partitions);
  for (const auto& m : records) r.log += m.textOf + "\n";
  return r;
}

// std::get throws if the atom holds the other alternative, so a wrongly shaped partition ends the
// test there. The result refers into the atom, so the caller must keep the partition alive while
// using it.
const StdValue& valueOf(const AssertionExpr& e) {
  return std::get<LE::NonVectorEqualityAssertion>(e.atom()).value;
}
const LE::VectorEquality& equalityOf(const AssertionExpr& e) {
  return std::get<LE::VectorEqualityAssertion>(e.atom()).equality;
}

// Turns the outcome of f into text so that one comparison covers the cases: the message of a
// developer error, or a fixed phrase for another compile error or for none. An exception of
// another type is not caught and fails the test.
std::string devErrorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const Torvane::Compile::Error::CompileErrorException& e) {
    if (const auto* d = e.error().get_if<Torvane::Compile::Error::DevError>())
      return Torvane::Prelude::layoutAsText(d->message);
    return "another compile error";
  }
  return "no error";
}

} // namespace

TEST(NetworkElimination, NoApplicationGivesOneEmptyPartition) {
  AssertionExpr e = atom(gt(x, rat(0)));
  PassRun r = run(e);
  // An assertion that stops the test, since the next lines index partition 0. A property without
  // networks must still give a partition, as an empty list would lose the property.
  ASSERT_EQ(r.partitions.size(), 1u);
  EXPECT_TRUE(r.partitions[0].metaNetwork.empty());
  EXPECT_TRUE(r.partitions[0].networkVars.empty());
  EXPECT_TRUE(r.partitions[0].networkNormSteps.empty());
  ASSERT_TRUE(r.partitions[0].partitionExpr.isQuery());
  EXPECT_EQ(valueOf(r.partitions[0].partitionExpr), gt(x, rat(0)));
  EXPECT_NE(r.log.find("Found 1 meta-network partition(s)"), std::string::npos) << r.log;
  // Nothing to replace: the partition's structure is the property's own.
  EXPECT_EQ(r.partitions[0].partitionExpr.node(), e.node());
}

// The atoms without applications, and the subtrees of them, stay the
// property's own nodes in the partition; only the path to a replaced
// application is new.
TEST(NetworkElimination, SubtreesWithoutApplicationsAreShared) {
  // Held in its own variable so that its node can later be compared with the one found in the
  // partition.
  const AssertionExpr bounds = AssertionExpr::Conjunct(atom(gt(x, rat(0))), atom(lt(y, rat(1))));
  const AssertionExpr e = AssertionExpr::Conjunct(bounds, atom(gt(app("f", x), rat(0))));
  PassRun r = run(e);
  ASSERT_EQ(r.partitions.size(), 1u);
  const AssertionExpr& p = r.partitions[0].partitionExpr;
  ASSERT_EQ(p.kind(), BooleanExprKind::Conjunct); // Conjunct (input equality) (rewritten structure)
  ASSERT_EQ(p.right().kind(), BooleanExprKind::Conjunct);
  // Compares node identity, which is stricter than equality: a rebuilt but equal conjunction would
  // fail here.
  EXPECT_EQ(p.right().left().node(), bounds.node());
  // The one application f x has its input at level 2 and its output at level 3, so f x > 0 becomes
  // var(3) > 0.
  EXPECT_EQ(valueOf(p.right().right()), gt(var(U + 1), rat(0)));
}

// A subterm shared between atoms is looked at once for applications: one
// without any stays the node it is wherever it occurs (inside a network's
// argument too), one with an application is replaced in every atom.
TEST(NetworkElimination, SharedSubterms) {
  // The same node is used in the first atom and as the argument of f, while withApp below is
  // shared by the last two atoms.
  const StdValue free = plus(x, y);
  const StdValue withApp = plus(app("f", free), y);
  const AssertionExpr first = atom(gt(free, rat(0)));
  const AssertionExpr e = AssertionExpr::Conjunct(
      first, AssertionExpr::Conjunct(atom(gt(withApp, rat(0))), atom(lt(withApp, rat(1)))));
  PassRun r = run(e);
  ASSERT_EQ(r.partitions.size(), 1u);
  const MetaNetworkPartition& p = r.partitions[0];
  // withApp occurs in two atoms, yet f (x + y) counts as one application, so one pair of network
  // variables is enough.
  ASSERT_EQ(p.metaNetwork.size(), 1u);
  EXPECT_EQ(equalityOf(p.partitionExpr.left()).assertionRHS.node(), free.node());
  const AssertionExpr& body = p.partitionExpr.right();
  EXPECT_EQ(body.left().node(), first.node());
  // The sum is rebuilt around the replaced part: f (x + y) + y becomes var(3) + y.
  EXPECT_EQ(valueOf(body.right().left()), gt(plus(var(U + 1), y), rat(0)));
  EXPECT_EQ(valueOf(body.right().right()), lt(plus(var(U + 1), y), rat(1)));
}

// A subtree without applications beside one with them: under a conjunction
// it joins their partition, under a disjunction it is a partition of its
// own (the first: it has the fewest applications), kept as it is.
TEST(NetworkElimination, SubtreesWithoutApplicationsBesideApplications) {
  const AssertionExpr bounds = AssertionExpr::Conjunct(atom(gt(x, rat(0))), atom(lt(y, rat(1))));
  const AssertionExpr withF = atom(gt(app("f", x), rat(0)));
  PassRun either = run(AssertionExpr::Disjunct(bounds, withF));
  ASSERT_EQ(either.partitions.size(), 2u);
  EXPECT_TRUE(either.partitions[0].metaNetwork.empty());
  // With no application there is no input equality in front, so the partition's expression is the
  // subtree itself and not the right side of a conjunction.
  EXPECT_EQ(either.partitions[0].partitionExpr.node(), bounds.node());
  ASSERT_EQ(either.partitions[1].metaNetwork.size(), 1u);
  EXPECT_EQ(valueOf(either.partitions[1].partitionExpr.right()), gt(var(U + 1), rat(0)));

  PassRun both = run(AssertionExpr::Conjunct(withF, bounds));
  ASSERT_EQ(both.partitions.size(), 1u);
  // The first right() steps past the input equality of f, the second past the rewritten atom,
  // which leaves the untouched bounds.
  EXPECT_EQ(both.partitions[0].partitionExpr.right().right().node(), bounds.node());
}

TEST(NetworkElimination, DisjunctionOfTwoNetworksGivesTwoPartitions) {
  // g is written first, but the loop below expects the partition of f first: the order of
  // partitions does not follow the order of the disjuncts.
  PassRun r = run(AssertionExpr::Disjunct(atom(gt(app("g", x), rat(0))), atom(gt(app("f", x), rat(0)))));
  ASSERT_EQ(r.partitions.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const MetaNetworkPartition& p = r.partitions[i];
    const std::string name = i == 0 ? "f" : "g";
    ASSERT_EQ(p.metaNetwork.size(), 1u);
    EXPECT_EQ(p.metaNetwork[0].metaNetworkEntryName, name);
    EXPECT_EQ(p.metaNetwork[0].metaNetworkEntryFilePath, name + ".onnx");
    // Variables are listed innermost first, so the output at level 3 comes before the input at
    // level 2.
    EXPECT_EQ(p.networkVars, (std::vector<Var::NetworkVariable>{{name, 0, {}, InputOrOutput::Output, std::nullopt},
                                                                 {name, 0, {}, InputOrOutput::Input, std::nullopt}}));
    ASSERT_EQ(p.networkNormSteps.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Core::Introduce>(p.networkNormSteps[0]));
    // Conjunct (input equality) (rewritten assertion).
    ASSERT_EQ(p.partitionExpr.kind(), BooleanExprKind::Conjunct);
    // Holds for both partitions: numbering starts again at U in each of them, because a partition
    // is a separate problem with its own network variables.
    EXPECT_EQ(equalityOf(p.partitionExpr.left()).assertionLHS, var(U));
    EXPECT_EQ(equalityOf(p.partitionExpr.left()).assertionRHS, x);
    EXPECT_EQ(valueOf(p.partitionExpr.right()), gt(var(U + 1), rat(0)));
  }
  EXPECT_NE(r.log.find("Found 2 meta-network partition(s)"), std::string::npos);
  EXPECT_NE(r.log.find("variable substitution for meta-network partition 2"), std::string::npos);
}

TEST(NetworkElimination, ConjunctionSharesOnePartitionAndNumbersInOrder) {
  // The meta-network keeps the written order, g then f, while levels are given from the other end:
  // f has 2 and 3, g has 4 and 5. The input equalities are nested in processing order, so that of
  // f is the outermost.
  PassRun r = run(AssertionExpr::Conjunct(atom(gt(app("g", x), rat(0))), atom(gt(app("f", x), rat(0)))));
  ASSERT_EQ(r.partitions.size(), 1u);
  const MetaNetworkPartition& p = r.partitions[0];
  ASSERT_EQ(p.metaNetwork.size(), 2u);
  EXPECT_EQ(p.metaNetwork[0].metaNetworkEntryName, "g");
  EXPECT_EQ(p.metaNetwork[1].metaNetworkEntryName, "f");
  // The list runs from the highest level down: g output 5, g input 4, f output 3, f input 2.
  EXPECT_EQ(p.networkVars[0], (Var::NetworkVariable{"g", 0, {}, InputOrOutput::Output, std::nullopt}));
  EXPECT_EQ(p.networkVars[3], (Var::NetworkVariable{"f", 0, {}, InputOrOutput::Input, std::nullopt}));
  // Conjunct (Query f-eq) (Conjunct (Query g-eq) rewritten).
  const AssertionExpr& e = p.partitionExpr;
  ASSERT_EQ(e.kind(), BooleanExprKind::Conjunct);
  EXPECT_EQ(equalityOf(e.left()).assertionLHS, var(U));     // f processed first
  EXPECT_EQ(equalityOf(e.right().left()).assertionLHS, var(U + 2)); // then g
  const AssertionExpr& rewritten = e.right().right();
  EXPECT_EQ(valueOf(rewritten.left()), gt(var(U + 3), rat(0)));
  EXPECT_EQ(valueOf(rewritten.right()), gt(var(U + 1), rat(0)));
  // metaNetworkVariables gives the variables back in processing order.
  std::vector<Var::NetworkVariable> walked = Core::metaNetworkVariables(false, p.metaNetwork);
  // Reading networkVars backwards gives levels 2, 3, 4, 5, the order in which the variables were
  // introduced. The two functions must agree on it, or levels would point at the wrong variables.
  EXPECT_EQ(walked, (std::vector<Var::NetworkVariable>(p.networkVars.rbegin(), p.networkVars.rend())));
}

TEST(NetworkElimination, ProductsOnOneMetaNetworkAreDisjoined) {
  // (f(x) > 0 or g(x) > 0) and f(x) + g(x) < 1.
  PassRun r = run(AssertionExpr::Conjunct(
      AssertionExpr::Disjunct(atom(gt(app("f", x), rat(0))), atom(gt(app("g", x), rat(0)))),
      atom(lt(plus(app("f", x), app("g", x)), rat(1)))));
  // Distributing the conjunction gives two products, f x > 0 with the sum atom and g x > 0 with
  // the sum atom. Both use f and g on the same inputs, so they share one partition and one pair of
  // input equalities, which the two right() calls below step over.
  ASSERT_EQ(r.partitions.size(), 1u);
  const AssertionExpr& body = r.partitions[0].partitionExpr.right().right();
  EXPECT_EQ(body.kind(), BooleanExprKind::Disjunct);
  EXPECT_EQ(r.partitions[0].metaNetwork.size(), 2u);
}

TEST(NetworkElimination, RepeatedAndNestedApplications) {
  // f(x) > 0 and f(x) < 1: one application, both occurrences replaced alike.
  PassRun once = run(AssertionExpr::Conjunct(atom(gt(app("f", x), rat(0))), atom(lt(app("f", x), rat(1)))));
  ASSERT_EQ(once.partitions[0].metaNetwork.size(), 1u);
  // Both occurrences of f x take level 3, the output of the single application.
  EXPECT_EQ(valueOf(once.partitions[0].partitionExpr.right().right()), lt(var(U + 1), rat(1)));

  // f(x) + f(y) > 0: f(x) (x bound outside y) is application 0.
  PassRun two = run(atom(gt(plus(app("f", x), app("f", y)), rat(0))));
  const MetaNetworkPartition& p2 = two.partitions[0];
  ASSERT_EQ(p2.metaNetwork.size(), 2u);
  EXPECT_EQ(equalityOf(p2.partitionExpr.left()).assertionRHS, x);
  // Two applications of one network are told apart by their index. Entry 3 is the lowest level,
  // the input of application 0, and entry 1 is the input of application 1.
  EXPECT_EQ(p2.networkVars[3], (Var::NetworkVariable{"f", 0, {}, InputOrOutput::Input, std::nullopt}));
  EXPECT_EQ(p2.networkVars[1], (Var::NetworkVariable{"f", 1, {}, InputOrOutput::Input, std::nullopt}));

  // f(f(x)) > 0: the inner application first; the outer one's input is the
  // inner one's output.
  PassRun nested = run(atom(gt(app("f", app("f", x)), rat(0))));
  const MetaNetworkPartition& p3 = nested.partitions[0];
  ASSERT_EQ(p3.metaNetwork.size(), 2u);
  EXPECT_EQ(equalityOf(p3.partitionExpr.left()).assertionRHS, x);
  EXPECT_EQ(equalityOf(p3.partitionExpr.right().left()).assertionLHS, var(U + 2));
  // The inner application has levels 2 and 3, the outer one 4 and 5. The outer input 4 is
  // therefore equated with 3, the output of the inner one.
  EXPECT_EQ(equalityOf(p3.partitionExpr.right().left()).assertionRHS, var(U + 1));
  EXPECT_EQ(valueOf(p3.partitionExpr.right().right()), gt(var(U + 3), rat(0)));
  // Logged for the outer application only.
  const auto first = nested.log.find("Simplified network application to:");
  EXPECT_NE(first, std::string::npos) << nested.log;
  // Searches on from just after the first hit. Had there been none, first + 1 would wrap to 0 and
  // search the whole log again, so this check passes and the one above reports the failure.
  EXPECT_EQ(nested.log.find("Simplified network application to:", first + 1), std::string::npos);

  // f(x) > 0 and g(f(x)) > 0: f(x) is processed at the top and again inside
  // g's argument; both places take the output of f's application 0.
  PassRun shared = run(AssertionExpr::Conjunct(atom(gt(app("f", x), rat(0))), atom(gt(app("g", app("f", x)), rat(0)))));
  const MetaNetworkPartition& p4 = shared.partitions[0];
  // Three applications although two distinct ones are written, since f x is counted again inside
  // the argument of g. Levels are 2 and 3 for f's application 0, 4 and 5 for its application 1,
  // and 6 and 7 for g.
  ASSERT_EQ(p4.metaNetwork.size(), 3u);
  EXPECT_EQ(p4.networkVars[1], (Var::NetworkVariable{"g", 0, {}, InputOrOutput::Input, std::nullopt}));
  EXPECT_EQ(p4.networkVars[3], (Var::NetworkVariable{"f", 1, {}, InputOrOutput::Input, std::nullopt}));
  const AssertionExpr& gEquality = p4.partitionExpr.right().right().left();
  // The input of g is tied to level 3, the output of application 0, and not to level 5 of
  // application 1.
  EXPECT_EQ(equalityOf(gEquality).assertionRHS, var(U + 1));
  const AssertionExpr& body = p4.partitionExpr.right().right().right();
  EXPECT_EQ(valueOf(body.left()), gt(var(U + 1), rat(0)));
  EXPECT_EQ(valueOf(body.right()), gt(var(U + 5), rat(0)));
}

TEST(NetworkElimination, TensorInputsUseTheVectorEquality) {
  PassRun r = run(atom(gt(apply("h", {x}), rat(0))));
  const LE::VectorEquality& eq = equalityOf(r.partitions[0].partitionExpr.left());
  EXPECT_EQ(eq.assertionDims, (std::vector<std::int64_t>{2, 3}));
  // The relation is a function of its two sides. Levels 7 and 8 occur nowhere else here, so
  // finding 8 at the end of the spine shows that the given arguments were put in place.
  const StdValue rel = eq.assertionOriginalRel(explicitArg(var(7)), explicitArg(var(8)));
  const auto* outer = rel.asFreeVar();
  ASSERT_NE(outer, nullptr);
  using Torvane::Libraries::StandardLibrary::StdLibFunction;
  EXPECT_EQ(outer->identifier, Torvane::Libraries::StandardLibrary::identifierOf(StdLibFunction::StdEqualsVector));
  // The outer equality has size 2 and takes the relation on its elements as an instance argument.
  // That relation is itself a vector equality of size 3 whose elements are compared by rational
  // equality, which is how the dimensions 2, 3 become nested relations.
  ASSERT_EQ(outer->spine.size(), 6u);
  EXPECT_EQ(outer->spine[2].expr, StdValue::VBuiltin(Builtin(BuiltinConstructor::LNat(2))));
  EXPECT_EQ(outer->spine[2].relevance, Relevance::Irrelevant);
  EXPECT_TRUE(outer->spine[3].visibility.isInstance());
  const auto* inner = outer->spine[3].expr.asFreeVar();
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(inner->spine.size(), 4u); // no explicit arguments
  EXPECT_EQ(inner->spine[2].expr, StdValue::VBuiltin(Builtin(BuiltinConstructor::LNat(3))));
  EXPECT_EQ(inner->spine[3].expr,
            StdValue::VBuiltin(Builtin(BuiltinFunction::Equals(Torvane::Syntax::EqualityDomain::EqRat,
                                                               Torvane::Syntax::EqualityOp::Eq))));
  EXPECT_EQ(outer->spine[5].expr, var(8));
}

TEST(NetworkElimination, DeveloperErrors) {
  // The comparison around the malformed value matters little: the pass walks into the atom and
  // fails at the application, since f gets two explicit arguments and its input equality has room
  // for one.
  EXPECT_EQ(devErrorText([] { run(atom(gt(apply("f", {x, y}), rat(0)))); }),
            "Network 'f' does not seem to have a single explicit argument.");
  EXPECT_EQ(devErrorText([] { run(atom(StdValue::VUniverse({0}))); }),
            "encountered unexpected expression 'Universe' during insertion of magic network variables. We should not "
            "be processing types.");
  EXPECT_EQ(devErrorText([] { run(atom(StdValue::VMeta({3}))); }),
            "encountered unexpected expression 'Meta' during insertion of magic network variables. We should have "
            "resolved this during type-checking.");
}

// Pruning a checked program to the requested declarations and what they
// depend on.
#include <gtest/gtest.h>

#include "Fixtures.hpp"
#include "Torvane/Compile/Dependency.hpp"
#include "Torvane/Compile/Scope/Errors.hpp"

namespace {

using namespace FrontEndTest;
using Compile::Dependency::analyseDependenciesAndPrune;
using Compile::Dependency::buildDependencyGraph;
using Compile::Dependency::freeIdentifiersOf;
using Compile::Error::InvalidPrunedName;

// Builds one small program by hand, prunes it to a few requested names and compares the names that
// survive. prune() makes a new sample() on each call, so no test can disturb another, and
// namesOf() reduces a result to its names in program order. Two tests bypass pruning and call the
// free identifier collector and the graph builder directly; the last one builds its own long
// chain.
const IxExpr nat = builtinType(BuiltinType::Nat);

std::vector<std::string> namesOf(const IxProg& p) {
  std::vector<std::string> names;
  for (const auto& d : p.decls) names.push_back(Syntax::identifierOf(d).name);
  return names;
}

// c <- b <- a (a uses b, b uses c), an unrelated d, a type-only use of t by
// f, and a network whose type uses a synonym.
IxProg sample() {
  // Each declaration refers only to user names declared above it. The bigAnd used by a belongs to
  // StdLib and is not declared here, so pruning has to cope with a dependency it cannot keep.
  return IxProg{{
      function("c", nat, IxExpr::Builtin(Provenance{}, Builtin(Syntax::BuiltinConstructor::LNat(1)))),
      function("b", nat, freeVar("c")),
      function("a", nat, app(freeVar("b"), {arg(freeVar("bigAnd", Module::StdLib))})),
      function("d", nat, freeVar("c")),
      function("t", type0(), nat),
      function("f", pi("x", freeVar("t"), nat), lam("x", freeVar("t"), var(0))),
      function("s", type0(), pi(std::nullopt, nat, nat)),
      Syntax::DefAbstract<IxExpr>{Provenance{}, Identifier{Module::User, "net"}, Syntax::DefAbstractSort::NetworkDef(),
                                  freeVar("s")},
  }};
}

IxProg prune(const std::vector<std::string>& names) { return analyseDependenciesAndPrune(sample(), names); }

// An empty request means no pruning at all, not an empty result.
TEST(Dependency, NoRequestedNamesKeepsEverything) { EXPECT_EQ(prune({}), sample()); }

TEST(Dependency, KeepsTheRequestedAndWhatTheyReachInProgramOrder) {
  EXPECT_EQ(namesOf(prune({"c"})), (std::vector<std::string>{"c"}));
  EXPECT_EQ(namesOf(prune({"a"})), (std::vector<std::string>{"c", "b", "a"}));
  // Neither request order nor repetition shows in the result: a brings in b and c, d needs only c,
  // and the second a and the b add nothing.
  EXPECT_EQ(namesOf(prune({"a", "d", "a", "b"})), (std::vector<std::string>{"c", "b", "a", "d"}));
  // t occurs only in types of f, so references in types count as much as those in bodies.
  EXPECT_EQ(namesOf(prune({"f"})), (std::vector<std::string>{"t", "f"}));
  EXPECT_EQ(namesOf(prune({"net"})), (std::vector<std::string>{"s", "net"}));
}

TEST(Dependency, UnknownNamesAreReportedInRequestOrder) {
  // Being mentioned by a is not enough: a requested name must be declared in the program itself.
  auto error = expectCompileError([] { prune({"bigAnd"}); });
  ASSERT_NE(error.get_if<InvalidPrunedName>(), nullptr);
  EXPECT_EQ(error.get_if<InvalidPrunedName>()->name, "bigAnd");
  EXPECT_NE(errorText(error).find("Was asked to compile declaration 'bigAnd'"), std::string::npos) << errorText(error);

  error = expectCompileError([] { prune({"missing", "a", "other"}); });
  ASSERT_NE(error.get_if<InvalidPrunedName>(), nullptr);
  EXPECT_EQ(error.get_if<InvalidPrunedName>()->name, "missing");
}

TEST(Dependency, FreeIdentifiersAreCollectedLeftToRightWithDuplicates) {
  const IxExpr e = IxExpr::Let(Provenance{}, freeVar("x"), binder("y", freeVar("t")),
                               app(freeVar("f"), {arg(lam("z", freeVar("u"), freeVar("x"))), arg(freeVar("f"))}));
  // x comes from the bound value, t from the binder's type, and f, u, x, f from the body; the
  // local names y and z add nothing.
  EXPECT_EQ(freeIdentifiersOf(e), (std::vector<Identifier>{{Module::User, "x"},
                                                          {Module::User, "t"},
                                                          {Module::User, "f"},
                                                          {Module::User, "u"},
                                                          {Module::User, "x"},
                                                          {Module::User, "f"}}));
}

TEST(Dependency, TheGraphKeepsDependenciesOutsideTheProgramWithoutEdges) {
  const Identifier a{Module::User, "a"}, b{Module::User, "b"}, lib{Module::StdLib, "bigAnd"};
  const auto g = buildDependencyGraph({{a, {b, lib}}, {b, {}}});
  EXPECT_EQ(g.dependenciesFromVertex(0), (std::vector<Identifier>{b, lib}));
  // Vertex 0 has an edge only to b at vertex 1, while lib stays in its dependency list but has no
  // vertex.
  EXPECT_EQ(g.graph()[0], (std::vector<std::size_t>{1}));
  EXPECT_EQ(g.identFromVertex(1), b);
  EXPECT_EQ(g.vertexFromIdent(lib), std::nullopt);
}

TEST(Dependency, LongChainsNeedNoDeepStack) {
  IxProg prog;
  const int n = 20000;
  prog.decls.push_back(function("d0", nat, nat));
  // Each function refers to the previous one, so following the chain by recursion would nest about
  // 20000 calls deep.
  for (int k = 1; k < n; ++k) prog.decls.push_back(function("d" + std::to_string(k), nat, freeVar("d" + std::to_string(k - 1))));
  prog.decls.push_back(function("unused", nat, nat));
  // Requesting the last link keeps d0 to d19999, which is n declarations, and drops unused.
  EXPECT_EQ(analyseDependenciesAndPrune(prog, {"d" + std::to_string(n - 1)}).decls.size(), static_cast<std::size_t>(n));
}

} // namespace

#pragma once
// Elimination of the user's quantified variables from the queries of one
// meta-network partition.
//
// Per query (one conjunction of assertions over mixed variables): the
// equalities that mention user variables solve them by Gaussian elimination,
// the solutions are substituted into the inequalities, any user variable left
// is removed by Fourier–Motzkin elimination (with a warning), and the rest is
// converted to network variables. Every eliminated variable is recorded as a
// step so a verifier's assignment can be mapped back to the user's variables.
#include <set>
#include <variant>
#include <vector>

#include "Torvane/Backend/Queries/LinearExpr.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Expr/Boolean.hpp"
#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Expr/Boolean.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Verify/Core.hpp"
#include "Torvane/Verify/QueryFormat/Shared.hpp"

namespace Torvane::Backend::Queries::UserVariableElimination {

using LinearExpr::CLSTProblem;
using LinearExpr::MixedAssertion;
using Variable::MixedVariable;
using Variable::NetworkVariable;
using Variable::UserVariable;
using Verify::Core::VariableNormalisationStep;

// A finished query and the steps that rebuild the user variables from it.
struct EliminatedQuery {
  CLSTProblem problem;
  std::vector<VariableNormalisationStep> steps;
};


// One query: `userVariables` are the scalar user variables of the partition
// (S is their set; the list is the order of Gaussian elimination),
// `networkVariables` the reduced network variables, `conjunction` the query's
// assertions, `priorSteps` the steps of the earlier stages (they come first
// in the query's steps). `property` names the property in the warning and in
// the developer error of a user variable that survives.
Expr::Boolean::MaybeTrivial<EliminatedQuery> eliminateUserVariablesInQuery(Torvane::Prelude::Logger& logger, const Compile::Error::DeclProvenance& property,
                                           const std::vector<UserVariable>& userVariables,
                                           const std::vector<NetworkVariable>& networkVariables,
                                           const std::vector<MixedAssertion>& conjunction,
                                           const std::vector<VariableNormalisationStep>& priorSteps);

// The value of a user variable solved from a vector equality, as a
// normalised expression over the variable list (innermost first): the
// negated constant, minus each other variable with coefficient 1, plus each
// with coefficient −1. Other coefficients are a developer error; callers
// keep such equalities for the element-wise stage instead.
Variable::Value solvedVariableValue(const UserVariable& u, const std::vector<MixedVariable>& variables,
                                    const LinearExpr::MixedExpr& row);

// Whether every coefficient of the row other than u's is 1 or −1, so that
// `solvedVariableValue` can express the solution with vector addition and
// subtraction.
bool hasUnitCoefficients(const UserVariable& u, const LinearExpr::MixedExpr& row);

// ---- Partition stages ---------------------------------------------------------------

using Expr::Boolean::BooleanExpr;
using Expr::Boolean::MaybeTrivial;
using LinearExpr::UnreducedAssertion;

// What every stage of one partition may read: the property, the partition's
// meta-network and the normaliser's declaration context.
struct LCSState {
  Compile::Error::DeclProvenance declProvenance;
  Verify::Core::MetaNetwork metaNetwork;
  Compile::Prelude::Contexts::NormDeclCtx<Syntax::Builtin> normDeclCtx;
};

// Stage 1: tensor user variables solved whole from the vector equalities
// every query must satisfy (those not under a disjunction).
struct SolvedUserVariables {
  // Each solved variable with its value over the partition's variables.
  std::vector<std::pair<UserVariable, Variable::Value>> solved;
  BooleanExpr<UnreducedAssertion> remaining;
  // `EliminateViaGaussian` steps, in the order of solving.
  std::vector<VariableNormalisationStep> steps;
};

// The pass "attempt to solve for unreduced user variables" at MidDetail.
// `Trivial` true when every atom was a vector equality used as a pivot.
// When a solution needs a coefficient other than ±1 (x == y + y), nothing is
// solved here and the structure comes back unchanged, for the element-wise
// stage to solve.
MaybeTrivial<SolvedUserVariables> solveForUnreducedUserVariables(Torvane::Prelude::Logger& logger, const LCSState& state,
                                                                 const Variable::MixedVariables& variables,
                                                                 const BooleanExpr<UnreducedAssertion>& structure);

// Stage 2: every unsolved tensor user variable and every tensor network
// variable split into scalar element variables, the solved values and the
// atoms re-evaluated over them, and the atoms compiled into linear
// assertions.
struct ReducedPartition {
  // The new variables, each list highest level first; user variables hold
  // the levels from 0, network variables those above.
  Variable::MixedVariables variables;
  // The linear assertions, in the order they were compiled, and their
  // boolean structure, whose leaves are positions in `atoms` (held apart so
  // that their owner can move them on).
  std::vector<MixedAssertion> atoms;
  BooleanExpr<std::size_t> assertions;
  // The `Reduce` steps in the order the variables were processed.
  std::vector<VariableNormalisationStep> steps;

  // The structure with the assertions in place of their positions.
  BooleanExpr<MixedAssertion> assertionTree() const {
    return Expr::Boolean::mapBooleanExpr(assertions, [&](std::size_t k) { return atoms[k]; });
  }
};

// The pass "reduction of remaining unreduced user variables and assertions"
// at MidDetail.
MaybeTrivial<ReducedPartition> reduceUnreducedUserVariables(Torvane::Prelude::Logger& logger, const LCSState& state,
                                                            const std::vector<UserVariable>& userVariables,
                                                            const std::vector<NetworkVariable>& networkVariables,
                                                            const std::vector<std::pair<UserVariable, Variable::Value>>& solved,
                                                            const BooleanExpr<UnreducedAssertion>& structure);

// A re-evaluated atom as a structure of comparison triples (left, relation,
// right); `ifsLifted` tells whether conditionals were already lifted out.
using ComparisonTriple = std::tuple<Variable::Value, LinearExpr::Relation, Variable::Value>;
MaybeTrivial<BooleanExpr<ComparisonTriple>> compileReducedAssertion(Torvane::Prelude::Logger& logger, const LCSState& state,
                                                                    const Variable::MixedVariables& newVariables,
                                                                    bool ifsLifted, const Variable::Value& v);

// The queries of one meta-network partition, their assertions held once
// (see `SharedCLSTProblems`), and the steps of each query.
struct EliminatedQueries {
  LinearExpr::SharedCLSTProblems problems;
  // The step lists; query q's steps are stepLists[stepsOf[q]].
  std::vector<std::vector<VariableNormalisationStep>> stepLists;
  std::vector<std::size_t> stepsOf;
};

// The queries of one meta-network partition: stage 1, stage 2, the
// disjunctive normal form, and per disjunct the elimination of the user
// variables. `Trivial` when the partition is decided without a verifier.
//
// The disjuncts share the conjuncts outside the disjunction that splits
// them. When every disjunct has the same assertions with user variables (in
// the same order), those are eliminated once for all queries, and each
// assertion without user variables is converted once; the queries are the
// same as eliminating each disjunct apart with
// `eliminateUserVariablesInQuery`.
MaybeTrivial<EliminatedQueries> eliminateUserVariablesShared(
    Torvane::Prelude::Logger& logger, const Compile::Prelude::Contexts::NormDeclCtx<Syntax::Builtin>& normDeclCtx,
    const Compile::Error::DeclProvenance& property, const Verify::Core::MetaNetwork& metaNetwork,
    const Variable::MixedVariables& variables, const BooleanExpr<UnreducedAssertion>& structure);

// The same queries, each with its own copy of its assertions and steps.
MaybeTrivial<Expr::Boolean::DisjunctAll<EliminatedQuery>> eliminateUserVariables(
    Torvane::Prelude::Logger& logger, const Compile::Prelude::Contexts::NormDeclCtx<Syntax::Builtin>& normDeclCtx,
    const Compile::Error::DeclProvenance& property, const Verify::Core::MetaNetwork& metaNetwork,
    const Variable::MixedVariables& variables, const BooleanExpr<UnreducedAssertion>& structure);

} // namespace Torvane::Backend::Queries::UserVariableElimination

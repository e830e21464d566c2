/*
 * Rewrites a conjunction over user and network variables into one over network variables,
 * recording a step for each variable solved on the way. Equalities that mention user variables go
 * through Gaussian elimination first, its solutions are substituted into the inequalities, and
 * Fourier–Motzkin elimination handles the user variables still unsolved. The result is then either
 * decided outright or returned as a problem with its steps. The remaining functions turn a solved
 * row for a tensor variable into an expression over the other variables, built from nested vector
 * additions and subtractions.
 */
#include "Torvane/Backend/Queries/UserVariableElimination.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "Torvane/Backend/Queries/FourierMotzkinElimination.hpp"
#include "Torvane/Backend/Queries/GaussianElimination.hpp"
#include "Torvane/Compile/Warning.hpp"
#include "Torvane/Expr/BuiltinInterface/Builders.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Backend::Queries::UserVariableElimination {

using LinearExpr::MixedExpr;
using LinearExpr::Relation;
using Torvane::Prelude::Doc;
using Torvane::Prelude::LoggingLevel;
using Syntax::Builtin;
using Variable::Value;
using VArg = Expr::Normalised::VArg<Builtin>;
namespace BI = Expr::BuiltinInterface;

QueryOutcome eliminateUserVariablesInQuery(Torvane::Prelude::Logger& logger, const Compile::Error::DeclProvenance& property,
                                           const std::vector<UserVariable>& userVariables,
                                           const std::vector<NetworkVariable>& networkVariables,
                                           const std::vector<MixedAssertion>& conjunction,
                                           const std::vector<VariableNormalisationStep>& priorSteps) {
  // The list keeps the caller's order for Gaussian elimination, while the set serves membership
  // tests and the record of what is unsolved.
  std::vector<MixedVariable> userList(userVariables.begin(), userVariables.end());
  const std::set<MixedVariable> users(userList.begin(), userList.end());

  auto [assertions, ownSteps] = Torvane::Prelude::logCompilerPass(
      logger, LoggingLevel::MidDetail, Doc("elimination of user variables"), [&] {
        // a, b: assertions with and without user variables; equalities and inequalities.
        std::vector<MixedAssertion> withoutUsers;
        // Just the expressions are kept, as the relation is known; what Gaussian elimination
        // leaves over is wrapped as Equal again below.
        std::vector<MixedExpr> equalities;
        std::vector<MixedAssertion> inequalities;
        // With user variable x and network variable n, n <= 1 passes through untouched, x = n goes
        // to Gaussian elimination and x <= n to the inequalities. An equality between network
        // variables alone also passes through.
        for (const auto& a : conjunction) {
          if (!LinearExpr::referencesVariables(a, users)) withoutUsers.push_back(a);
          else if (LinearExpr::isEquality(a)) equalities.push_back(a.assertionExpr);
          else inequalities.push_back(a);
        }
        // c, d: Gaussian elimination and the unsolved variables.
        auto gauss = GaussianElimination::gaussianElimination(logger, userList, equalities);
        // Starts from the full set, so a user variable that occurs in no equality counts as
        // unsolved.
        std::set<MixedVariable> unsolved = users;
        for (const auto& [v, row] : gauss.solutions) unsolved.erase(v);
        // e: each solution substituted into the inequalities, the last solution
        // first. A solution mentions only variables of earlier solutions, so
        // eliminating the present variable with the latest solution, again and
        // again, gives the same result while touching only the variables
        // that occur.
        std::map<MixedVariable, std::size_t> solutionIndex;
        for (std::size_t k = 0; k < gauss.solutions.size(); ++k) solutionIndex.emplace(gauss.solutions[k].first, k);
        for (auto& a : inequalities)
          for (;;) {
            // Suppose solution 0 is for x and solution 1, for y, mentions x. An inequality in y
            // picks 1, which may bring in x, then picks 0, then finds nothing and stops. The index
            // falls each round, which is what ends the loop.
            std::optional<std::size_t> latest;
            // Entries with coefficient zero count as absent; otherwise a variable whose terms had
            // cancelled could be picked again without end.
            for (const auto& [v, c] : a.assertionExpr.coefficients)
              if (auto it = solutionIndex.find(v);
                  sgn(c) != 0 && it != solutionIndex.end() && (!latest || it->second > *latest))
                latest = it->second;
            if (!latest) break;
            const auto& [v, row] = gauss.solutions[*latest];
            a.assertionExpr = LinearExpr::eliminateVar(v, row, a.assertionExpr);
          }
        // f: Fourier–Motzkin elimination of what is left.
        std::vector<VariableNormalisationStep> fmSteps;
        // With no unsolved variables the inequalities pass on from here unchanged.
        std::vector<MixedAssertion> rest = std::move(inequalities);
        if (!unsolved.empty()) {
          Compile::Warning::logCompileWarning(
              logger, Compile::Warning::ResortingtoFMElimination{property.identifier.name, unsolved});
          auto fm = FourierMotzkinElimination::fourierMotzkinElimination(logger, unsolved, rest);
          // Recorded in reverse of the order in which the solutions are returned, as is done for
          // the Gaussian steps below.
          for (auto it = fm.solutions.rbegin(); it != fm.solutions.rend(); ++it)
            fmSteps.push_back(Verify::Core::EliminateViaFourierMotzkin{it->first, std::move(it->second)});
          rest = std::move(fm.remaining);
        }
        // g: the query's assertions over network variables.
        std::vector<MixedAssertion> all = std::move(withoutUsers);
        for (auto& e : gauss.remaining) all.push_back(MixedAssertion{Relation::Equal, std::move(e)});
        for (auto& a : rest) all.push_back(std::move(a));
        std::vector<LinearExpr::Assertion<NetworkVariable>> converted;
        converted.reserve(all.size());
        for (const auto& a : all)
          converted.push_back(LinearExpr::mapAssertionVariables<NetworkVariable>(
              [&](const MixedVariable& v) -> NetworkVariable {
                // The query's type admits network variables alone, so a user variable that
                // survived both eliminations is reported as an internal error.
                if (const auto* n = std::get_if<NetworkVariable>(&v)) return *n;
                Syntax::developerError(Doc("User variable ") + Torvane::Prelude::squotes(Variable::prettyMixedVariable(v)) +
                                       Doc(" not successfully eliminated in property ") +
                                       Torvane::Prelude::squotes(Syntax::prettyIdentifier(property.identifier)));
              },
              a));
        // h: the Gaussian steps in the order of solving, then the Fourier–Motzkin steps.
        std::vector<VariableNormalisationStep> steps;
        // Walking backwards puts a solution ahead of the earlier ones its row may mention: with
        // solutions for x and then y, the steps read y, x. Unsolved variables in those rows have
        // their Fourier–Motzkin steps later still.
        for (auto it = gauss.solutions.rbegin(); it != gauss.solutions.rend(); ++it)
          steps.push_back(Verify::Core::EliminateViaGaussian{
              it->first, Verify::Core::GaussianVariableSolution{LinearExpr::rearrangeExprToSolveFor(it->first, it->second)}});
        for (auto& s : fmSteps) steps.push_back(std::move(s));
        return std::make_pair(std::move(converted), std::move(steps));
      });

  // i: decide the assertions without variables.
  auto kept = LinearExpr::filterTrivialAssertions(assertions);
  // No result from the filter settles the query as false, and an empty list settles it as true,
  // since a conjunction of nothing holds. Both outcomes carry no steps.
  if (!kept) return false;
  if (kept->empty()) return true;
  EliminatedQuery q;
  q.problem = CLSTProblem{networkVariables, std::move(*kept)};
  // Steps from before this pass come first, so the whole list stays in the order in which the
  // steps were taken.
  q.steps = priorSteps;
  for (auto& s : ownSteps) q.steps.push_back(std::move(s));
  return q;
}

// ---- Values of solved tensor variables -----------------------------------------------

namespace {

// Arguments built here carry a default-constructed provenance.
VArg argOf(Syntax::Visibility vis, Syntax::Relevance rel, Value v) { return VArg{Syntax::Provenance{}, vis, rel, std::move(v)}; }

Value natLit(std::int64_t n) { return Value::VBuiltin(BI::mkBuiltinConstructor<Builtin>(Syntax::BuiltinConstructor::LNat(n))); }

// `Tensor Rat ds`.
Value tensorRat(const std::vector<std::int64_t>& ds) {
  std::vector<Value> dims;
  for (std::int64_t d : ds) dims.push_back(natLit(d));
  return Value::VFreeVar(Libraries::StandardLibrary::tensorIdent(),
                         {argOf(Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant,
                                Value::VBuiltin(Builtin(Syntax::BuiltinType::Rat))),
                          argOf(Syntax::Visibility::Explicit(), Syntax::Relevance::Irrelevant, BI::mkVList<Builtin>(dims))});
}

// The element-wise operation of the shape: the scalar builtin, or the
// vector function with its five leading arguments.
Value elementOp(bool subtract, std::vector<std::int64_t> ds) {
  // An empty shape is the scalar case and ends the recursion.
  if (ds.empty())
    return Value::VBuiltin(subtract ? Builtin(Syntax::BuiltinFunction::Sub(Syntax::SubDomain::SubRat))
                                    : Builtin(Syntax::BuiltinFunction::Add(Syntax::AddDomain::AddRat)));
  // For shape [2, 3], d is 2 and inner is [3]. The three implicit types are then Tensor Rat [3],
  // the size is 2, and the instance argument is the operation for [3], which itself holds the
  // scalar one.
  std::int64_t d = ds.front();
  std::vector<std::int64_t> inner(ds.begin() + 1, ds.end());
  Expr::Normalised::Spine<Builtin> spine;
  for (int k = 0; k < 3; ++k) spine.push_back(argOf(Syntax::Visibility::Implicit(true), Syntax::Relevance::Relevant, tensorRat(inner)));
  spine.push_back(argOf(Syntax::Visibility::Implicit(true), Syntax::Relevance::Irrelevant, natLit(d)));
  spine.push_back(argOf(Syntax::Visibility::Instance(true), Syntax::Relevance::Relevant, elementOp(subtract, inner)));
  using Libraries::StandardLibrary::StdLibFunction;
  return Value::VFreeVar(Libraries::StandardLibrary::identifierOf(subtract ? StdLibFunction::StdSubVector : StdLibFunction::StdAddVector),
                         std::move(spine));
}

// v − w or v + w of shape ds.
Value combine(bool subtract, const std::vector<std::int64_t>& ds, Value v, Value w) {
  Value op = elementOp(subtract, ds);
  // Extends the operation's own spine, so the five leading arguments of a vector function stay
  // ahead of the two operands.
  Expr::Normalised::Spine<Builtin> spine = *op.spine();
  spine.push_back(argOf(Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(v)));
  spine.push_back(argOf(Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(w)));
  // The value is rebuilt under the same head: a builtin for the empty shape, a library function
  // otherwise.
  if (auto b = op.asBuiltin()) return Value::VBuiltin(b->builtin, std::move(spine));
  return Value::VFreeVar(op.asFreeVar()->identifier, std::move(spine));
}

} // namespace

// Tests the condition that solvedVariableValue enforces with an error. The coefficient of u itself
// is exempt, and a stored zero for another variable fails.
bool hasUnitCoefficients(const UserVariable& u, const MixedExpr& row) {
  const MixedVariable self(u);
  return std::all_of(row.coefficients.begin(), row.coefficients.end(),
                     [&](const auto& entry) { return entry.first == self || entry.second == 1 || entry.second == -1; });
}

// Reads the row as u plus the other terms plus a constant equal to zero, and moves everything but
// u across. The coefficient of u is not read, so the formula fits rows where it is 1.
Value solvedVariableValue(const UserVariable& u, const std::vector<MixedVariable>& variables, const MixedExpr& row) {
  const MixedVariable self(u);
  const std::int64_t n = static_cast<std::int64_t>(variables.size());
  Value v = Variable::constantExpr(row.dimensions, Variable::scaleConstant(mpq_class(-1), row.constantValue));
  // Goes from the last entry to the first, which leaves the first entry's operation outermost. For
  // u + k1 - k2 + 3, with k1 stored before k2, the value grows from -3 to -3 + k2 to (-3 + k2) -
  // k1.
  for (auto it = row.coefficients.rbegin(); it != row.coefficients.rend(); ++it) {
    const auto& [k, a] = *it;
    if (k == self) continue;
    if (a != 1 && a != -1) Syntax::developerError(std::string("Vector equality coefficients should currently all be magnitude 1.0"));
    auto pos = std::find(variables.begin(), variables.end(), k);
    if (pos == variables.end())
      Syntax::developerError(Doc("Variable ") + Variable::prettyMixedVariable(k) + Doc(" not found"));
    // Levels run against the list order: of three variables, the first gets level 2 and the last
    // gets level 0. The list must therefore match the binding context in both length and order.
    Value var = Value::VBoundVar(Expr::Normalised::Lv(n - 1 - (pos - variables.begin())));
    // Crossing the equality flips the sign, so coefficient 1 subtracts and -1 adds.
    v = combine(a == 1, row.dimensions, std::move(v), std::move(var));
  }
  return v;
}

} // namespace Torvane::Backend::Queries::UserVariableElimination

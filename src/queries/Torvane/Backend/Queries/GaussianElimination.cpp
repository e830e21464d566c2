/*
 * Solves linear equations for chosen variables by exact elimination, and later evaluates a
 * recorded solution to get a variable's value. Variables are taken from the last to the first;
 * each one uses up an equation that mentions it, if one is left, and is then substituted out of
 * the others. An index from variables to equation positions saves scanning the whole list: it may
 * name too many equations but must not miss one. A solution can mention variables solved after it
 * or never solved, so values are rebuilt starting from the most recently solved variable.
 */
#include "Torvane/Backend/Queries/GaussianElimination.hpp"

#include <map>
#include <optional>

namespace Torvane::Backend::Queries::GaussianElimination {

using LinearExpr::Assertion;
using LinearExpr::MixedAssertion;
using LinearExpr::Relation;
using Torvane::Prelude::Doc;
using Torvane::Prelude::LoggingLevel;

namespace {

// Takes pointers so that callers can pass just the equations still in use, without copying them
// into a new list first.
Doc prettyEquations(const std::vector<const MixedExpr*>& eqs) {
  std::vector<Doc> docs;
  docs.reserve(eqs.size());
  for (const MixedExpr* e : eqs) docs.push_back(LinearExpr::prettyAssertion(MixedAssertion{Relation::Equal, *e}));
  return Torvane::Prelude::vsep(docs);
}

} // namespace

GaussianResult gaussianElimination(Torvane::Prelude::Logger& logger, const std::vector<MixedVariable>& variables,
                                   const std::vector<MixedExpr>& equations) {
  return Torvane::Prelude::logCompilerPass(logger, LoggingLevel::MidDetail, Doc("Gaussian elimination of user variables"), [&] {
    Torvane::Prelude::logDebug(logger, LoggingLevel::MaxDetail, [&] {
      std::vector<const MixedExpr*> eqs;
      for (const auto& e : equations) eqs.push_back(&e);
      return prettyEquations(eqs);
    });

    // Current equations by input position; an empty slot was used as a pivot.
    std::vector<std::optional<MixedExpr>> current(equations.begin(), equations.end());
    // The positions whose equation may mention each variable. Entries go
    // stale when a coefficient cancels; the coefficient is checked on use.
    std::map<MixedVariable, std::set<std::size_t>> occurrences;
    // Zero coefficients are indexed too, which is harmless because a pivot's coefficient is tested
    // before use.
    for (std::size_t i = 0; i < equations.size(); ++i)
      for (const auto& [v, c] : equations[i].coefficients) occurrences[v].insert(i);

    std::vector<std::pair<MixedVariable, MixedExpr>> solutions; // most recent first, reversed at the end
    // Positions in the input `equations`, which stay valid because slots are emptied rather than
    // erased.
    std::set<std::int64_t> used;

    auto logState = [&](const MixedVariable& v) {
      Torvane::Prelude::logDebug(logger, LoggingLevel::MaxDetail, [&] {
        std::vector<Doc> sols;
        for (auto it = solutions.rbegin(); it != solutions.rend(); ++it)
          sols.push_back(Torvane::Prelude::tupled({Variable::prettyMixedVariable(it->first), LinearExpr::prettySparseLinearExpr(it->second)}));
        std::vector<const MixedExpr*> eqs;
        for (const auto& e : current)
          if (e) eqs.push_back(&*e);
        return Doc("After solving for ") + Torvane::Prelude::squotes(Variable::prettyMixedVariable(v)) + Doc(":") +
               Torvane::Prelude::nest(2, Torvane::Prelude::hardline() + Doc("Solutions: ") + Torvane::Prelude::list(sols) + Torvane::Prelude::hardline() +
                                    Doc("Equations: ") + prettyEquations(eqs)) +
               Torvane::Prelude::hardline();
      });
    };

    for (auto vit = variables.rbegin(); vit != variables.rend(); ++vit) {
      const MixedVariable& v = *vit;
      auto occ = occurrences.find(v);
      std::optional<std::size_t> pivot;
      if (occ != occurrences.end()) {
        // Positions come in ascending order, so the earliest usable equation is the pivot and the
        // result does not depend on how the index was filled.
        for (std::size_t i : occ->second)
          if (current[i] && sgn(LinearExpr::lookupCoefficient(*current[i], v)) != 0) {
            pivot = i;
            break;
          }
      }
      if (pivot) {
        MixedExpr& e = *current[*pivot];
        // Must be built before the slot is reset, since `e` refers into it. For y in 2x + 4y - 8 =
        // 0 the scaled form is x/2 + y - 2 = 0, with coefficient 1 on y.
        MixedExpr solution = LinearExpr::scaleExpr(mpq_class(1) / LinearExpr::lookupCoefficient(e, v), e);
        current[*pivot].reset();
        used.insert(static_cast<std::int64_t>(*pivot));
        // Taken out of the index before the loop adds entries for other variables; v itself needs
        // no entry any more.
        std::set<std::size_t> targets = std::move(occ->second);
        occurrences.erase(occ);
        for (std::size_t i : targets) {
          // Skips the pivot itself, whose position is among the targets, and equations used up by
          // earlier variables.
          if (!current[i]) continue;
          // Solving 2x + y - 4 = 0 for y turns x - y = 0 into 3x - 4 = 0, which the later step for
          // x can use.
          MixedExpr updated = LinearExpr::eliminateVar(v, solution, *current[i]);
          // The pivot's other variables may now occur in this equation.
          for (const auto& [w, c] : solution.coefficients)
            if (!(w == v) && updated.coefficients.count(w)) occurrences[w].insert(i);
          current[i] = std::move(updated);
        }
        solutions.emplace_back(v, std::move(solution));
      }
      // Runs also when no pivot was found; the variable then gets no solution and may still appear
      // in those of others.
      logState(v);
    }

    GaussianResult result;
    // Leftovers keep their input order. One that repeated a pivot stays here with its coefficients
    // cancelled.
    for (auto& e : current)
      if (e) result.remaining.push_back(std::move(*e));
    if (!result.remaining.empty())
      Torvane::Prelude::logDebug(logger, LoggingLevel::MaxDetail, [&] {
        std::vector<const MixedExpr*> eqs;
        for (const auto& e : result.remaining) eqs.push_back(&e);
        return Torvane::Prelude::hardline() + Doc("Unused:") + Torvane::Prelude::nest(2, Torvane::Prelude::hardline() + prettyEquations(eqs));
      });
    // The reversal puts the most recently solved variable first, the order in which values can be
    // rebuilt.
    result.solutions.assign(std::make_move_iterator(solutions.rbegin()), std::make_move_iterator(solutions.rend()));
    result.usedPositions = std::move(used);
    return result;
  });
}

// The assignment must already hold the other variables of the solution; a variable it lacks is
// returned in place of a value.
std::variant<MixedVariable, Constant> reconstructGaussianVariableValue(const std::map<MixedVariable, Constant>& assignment,
                                                                       const Verify::Core::GaussianVariableSolution& solution) {
  return LinearExpr::evaluateExpr(solution.solutionEquality(), assignment);
}

} // namespace Torvane::Backend::Queries::GaussianElimination

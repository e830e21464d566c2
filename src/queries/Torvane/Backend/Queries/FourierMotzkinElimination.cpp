/*
 * Removes variables from a list of linear inequalities one after another, recording for each the
 * bounds it had at that moment, and later picks a value back out of those bounds. The elimination
 * keeps the live inequalities in a map ordered by key, with an index from each pending variable to
 * the keys that mention it; both must change together. A recorded bound can mention variables
 * eliminated later but not earlier ones. Values are therefore rebuilt in the reverse order of
 * elimination, each one joining the known values before the next is asked for.
 */
#include "Torvane/Backend/Queries/FourierMotzkinElimination.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>

namespace Torvane::Backend::Queries::FourierMotzkinElimination {

using LinearExpr::Relation;
using Torvane::Prelude::Doc;
using Torvane::Prelude::LoggingLevel;

namespace {

Doc block(const char* heading, const std::vector<MixedAssertion>& as) {
  return Doc(heading) + LinearExpr::prettyAssertions(as);
}

// Lexicographic order on constant vectors; a proper prefix is smaller.
int compareConstants(const Constant& a, const Constant& b) {
  // Only the shared length is compared element by element, so [1, 5] is below [2, 0] at the first
  // element, and [1, 2] is below [1, 2, 0] by length alone.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int c = cmp(a[i], b[i]);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// One evaluated bound. Only `LessThan` counts as strict; the other relations are read as allowing
// the value itself.
struct Bound {
  Constant value;
  Relation rel;
};

// Folds the bounds: `better(w, current)` tells whether w replaces the current
// value; an equal value only makes the relation strict.
template <class Better>
std::variant<MixedVariable, std::optional<Bound>> tightest(const std::vector<MixedAssertion>& bounds,
                                                           const std::map<MixedVariable, Constant>& known, Better better) {
  // Stays empty when there are no bounds, which the caller must tell apart from a missing
  // variable, the other alternative of the result.
  std::optional<Bound> best;
  for (const auto& b : bounds) {
    auto r = LinearExpr::evaluateExpr(b.assertionExpr, known);
    if (auto* missing = std::get_if<MixedVariable>(&r)) return *missing;
    Constant w = std::get<Constant>(std::move(r));
    if (!best) best = Bound{std::move(w), b.assertionRel};
    else {
      // With lower bounds 2 (non-strict) and then 3 (strict), c is 1 and 3 takes over with its
      // strictness. A further non-strict 3 gives c = 0 and changes nothing, so a strict bound is
      // not loosened by an equal one.
      int c = compareConstants(w, best->value);
      if (better(c)) best = Bound{std::move(w), b.assertionRel};
      else if (c == 0 && b.assertionRel == Relation::LessThan) best->rel = Relation::LessThan;
    }
  }
  return best;
}

} // namespace

FourierMotzkinResult fourierMotzkinElimination(Torvane::Prelude::Logger& logger, const std::set<MixedVariable>& variables,
                                               const std::vector<MixedAssertion>& assertions) {
  return Torvane::Prelude::logCompilerPass(logger, LoggingLevel::MidDetail, Doc("Fourier-Motzkin elimination"), [&] {
    Torvane::Prelude::logDebug(logger, LoggingLevel::MaxDetail, [&] { return LinearExpr::prettyAssertions(assertions); });
    FourierMotzkinResult result;
    // The assertions in their order, by key: a step takes out those that
    // mention its variable and puts their combinations in front of the
    // rest, which keep their order. Keys below every key so far put the
    // combinations in front, so the order is the one rebuilding the whole
    // list at each step gives, and a step touches only the assertions that
    // mention its variable (independent variables, each with its own bounds,
    // are then eliminated in time linear in their number).
    std::map<std::int64_t, MixedAssertion> current;
    // For each variable still to eliminate, the keys of the assertions in
    // which its coefficient is not zero.
    std::map<MixedVariable, std::set<std::int64_t>> mentions;
    // Records the keys before the assertion is moved into the map. Zero coefficients are left out,
    // so a step can divide by the coefficient of its variable.
    auto insert = [&](std::int64_t key, MixedAssertion a) {
      for (const auto& [w, c] : a.assertionExpr.coefficients)
        if (sgn(c) != 0 && variables.count(w)) mentions[w].insert(key);
      current.emplace(key, std::move(a));
    };
    for (std::size_t k = 0; k < assertions.size(); ++k) insert(static_cast<std::int64_t>(k), assertions[k]);
    // The smallest key handed out so far, or 0 before the first combination.
    std::int64_t front = 0;
    std::int64_t iteration = 0;
    for (const MixedVariable& v : variables) {
      ++iteration;
      std::set<std::int64_t> keys;
      // A variable that no live assertion mentions leaves `keys` empty. It still gets a solution,
      // with no bounds on either side.
      if (auto it = mentions.find(v); it != mentions.end()) {
        keys = std::move(it->second);
        mentions.erase(it);
      }
      std::vector<MixedAssertion> lower, upper;
      for (std::int64_t key : keys) {
        // The key must be present, since an empty node has no mapped value to take. That holds
        // because the loop below removes the key from the sets of the other pending variables as
        // the assertion leaves `current`.
        MixedAssertion a = std::move(current.extract(key).mapped());
        for (const auto& [w, c] : a.assertionExpr.coefficients)
          if (sgn(c) != 0 && !(w == v))
            if (auto it = mentions.find(w); it != mentions.end()) it->second.erase(key);
        // Both scale factors are positive, so the direction of the inequality is kept. For example
        // -2x + 4 <= 0 becomes -x + 2 <= 0, a lower bound of 2, and 3x - 9 <= 0 becomes x - 3 <=
        // 0, an upper bound of 3.
        mpq_class c = LinearExpr::lookupCoefficient(a.assertionExpr, v);
        if (sgn(c) < 0) lower.push_back(MixedAssertion{a.assertionRel, LinearExpr::scaleExpr(mpq_class(1) / -c, a.assertionExpr)});
        else upper.push_back(MixedAssertion{a.assertionRel, LinearExpr::scaleExpr(mpq_class(1) / c, a.assertionExpr)});
      }
      // Testing `untouched` first keeps the subtraction from wrapping around. With 10 untouched
      // and 1000 lower bounds, 1048566 / 1000 leaves room for 1048 upper bounds, and one more
      // throws. This has to come before the products are reserved and built.
      const std::size_t untouched = current.size();
      // lower × upper + untouched, compared without overflow.
      if (untouched > maxInequalities ||
          (!lower.empty() && upper.size() > (maxInequalities - untouched) / lower.size()))
        throw TooManyInequalities{};
      std::vector<MixedAssertion> combined;
      combined.reserve(lower.size() * upper.size());
      for (const auto& l : lower)
        for (const auto& u : upper) {
          // A sum is strict as soon as one of its parts is: a < x and x <= b give a < b.
          Relation rel = l.assertionRel == Relation::LessThan || u.assertionRel == Relation::LessThan ? Relation::LessThan
                                                                                                       : Relation::LessThanOrEqualTo;
          // The scaled coefficients of v are -1 and +1, so plain addition cancels it: -x + 2 <= 0
          // and x - 3 <= 0 give -1 <= 0.
          combined.push_back(MixedAssertion{rel, LinearExpr::addExprs(mpq_class(1), l.assertionExpr, mpq_class(1), u.assertionExpr)});
        }
      Torvane::Prelude::logDebug(logger, LoggingLevel::MaxDetail, [&] {
        return Doc("After iteration ") + Torvane::Prelude::pretty(iteration) + Doc(" solving for ") + Variable::prettyMixedVariable(v) +
               Doc(":") +
               Torvane::Prelude::nest(2, Torvane::Prelude::hardline() + block("LHS inequalities:", lower) + Torvane::Prelude::hardline() +
                                    block("RHS inequalities:", upper) + Torvane::Prelude::hardline() +
                                    block("New inequalities:", combined)) +
               Torvane::Prelude::hardline();
      });
      // Bounds are stored solved for v, so evaluating them needs only the values of the other
      // variables.
      FourierMotzkinVariableSolution solution;
      for (const auto& l : lower)
        solution.lowerBounds.push_back(MixedAssertion{l.assertionRel, LinearExpr::rearrangeExprToSolveFor(v, l.assertionExpr)});
      for (const auto& u : upper)
        solution.upperBounds.push_back(MixedAssertion{u.assertionRel, LinearExpr::rearrangeExprToSolveFor(v, u.assertionExpr)});
      result.solutions.emplace_back(v, std::move(solution));
      // Makes room for exactly the new keys below the old front, so none collides. Starting from
      // 0, two combinations take -2 and -1, and three in the next step take -5 to -3.
      front -= static_cast<std::int64_t>(combined.size());
      std::int64_t key = front;
      for (auto& a : combined) insert(key++, std::move(a));
    }
    result.remaining.reserve(current.size());
    for (auto& [key, a] : current) result.remaining.push_back(std::move(a));
    // Puts the last eliminated variable first, so that a walk from front to back meets a variable
    // before the bounds that depend on it.
    std::reverse(result.solutions.begin(), result.solutions.end());
    return result;
  });
}

std::variant<MixedVariable, FourierMotzkinValue> reconstructFourierMotzkinVariableValue(
    const std::map<MixedVariable, Constant>& knownValues, const FourierMotzkinVariableSolution& solution) {
  // The comparison is of the candidate against the current best, so a positive result keeps the
  // greatest lower bound and, below, a negative one keeps the least upper bound.
  auto lo = tightest(solution.lowerBounds, knownValues, [](int c) { return c > 0; });
  if (auto* missing = std::get_if<MixedVariable>(&lo)) return *missing;
  auto hi = tightest(solution.upperBounds, knownValues, [](int c) { return c < 0; });
  if (auto* missing = std::get_if<MixedVariable>(&hi)) return *missing;
  const std::optional<Bound>& l = std::get<std::optional<Bound>>(lo);
  const std::optional<Bound>& h = std::get<std::optional<Bound>>(hi);
  const mpq_class half(1, 2);
  if (l && h) {
    // Bounds 2 and 5 give 7/2, which meets them even when they are strict. Bounds 2 and 2 give 2,
    // which is flagged below if either is strict.
    Constant mid = Variable::addConstants(half, l->value, half, h->value);
    bool strict = l->rel == Relation::LessThan || h->rel == Relation::LessThan;
    if (compareConstants(l->value, h->value) < 0 || !strict) return FourierMotzkinValue{std::move(mid), false};
    return FourierMotzkinValue{std::move(mid), true};
  }
  // One side only: the bound itself, moved inside by 1 when it is strict.
  auto inside = [](const Bound& b, int direction) {
    // A strict lower bound 3 gives 4 and a strict upper bound 3 gives 2, while a non-strict one is
    // returned as it is. The shift applies to each element of the constant.
    if (b.rel != Relation::LessThan) return b.value;
    Constant out = b.value;
    for (auto& q : out) q += direction;
    return out;
  };
  if (l) return FourierMotzkinValue{inside(*l, +1), false};
  if (h) return FourierMotzkinValue{inside(*h, -1), false};
  // Reached for a variable that was in no assertion when its turn came.
  return FourierMotzkinValue{Constant{mpq_class(0)}, false};
}

Doc strictBoundaryWarning(const MixedVariable& variable) {
  return Doc("The value reconstructed for ") + Torvane::Prelude::squotes(Variable::prettyMixedVariable(variable)) +
         Doc(" lies on the boundary of a strict inequality: the verifier solves strict inequalities as non-strict ones, "
             "so the counter-example or witness may only satisfy the property's strict bounds in the limit.");
}

} // namespace Torvane::Backend::Queries::FourierMotzkinElimination

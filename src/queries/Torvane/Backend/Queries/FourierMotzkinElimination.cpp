#include "Torvane/Backend/Queries/FourierMotzkinElimination.hpp"

#include <optional>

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
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int c = cmp(a[i], b[i]);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

struct Bound {
  Constant value;
  Relation rel;
};

// Folds the bounds: `better(w, current)` tells whether w replaces the current
// value; an equal value only makes the relation strict.
template <class Better>
std::variant<MixedVariable, std::optional<Bound>> tightest(const std::vector<MixedAssertion>& bounds,
                                                           const std::map<MixedVariable, Constant>& known, Better better) {
  std::optional<Bound> best;
  for (const auto& b : bounds) {
    auto r = LinearExpr::evaluateExpr(b.assertionExpr, known);
    if (auto* missing = std::get_if<MixedVariable>(&r)) return *missing;
    Constant w = std::get<Constant>(std::move(r));
    if (!best) best = Bound{std::move(w), b.assertionRel};
    else {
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
    std::vector<MixedAssertion> current = assertions;
    std::int64_t iteration = 0;
    for (const MixedVariable& v : variables) {
      ++iteration;
      std::vector<MixedAssertion> lower, upper, untouched;
      for (auto& a : current) {
        mpq_class c = LinearExpr::lookupCoefficient(a.assertionExpr, v);
        if (sgn(c) < 0) lower.push_back(MixedAssertion{a.assertionRel, LinearExpr::scaleExpr(mpq_class(1) / -c, a.assertionExpr)});
        else if (sgn(c) > 0) upper.push_back(MixedAssertion{a.assertionRel, LinearExpr::scaleExpr(mpq_class(1) / c, a.assertionExpr)});
        else untouched.push_back(std::move(a));
      }
      // lower × upper + untouched, compared without overflow.
      if (untouched.size() > maxInequalities ||
          (!lower.empty() && upper.size() > (maxInequalities - untouched.size()) / lower.size()))
        throw TooManyInequalities{};
      std::vector<MixedAssertion> combined;
      combined.reserve(lower.size() * upper.size() + untouched.size());
      for (const auto& l : lower)
        for (const auto& u : upper) {
          Relation rel = l.assertionRel == Relation::LessThan || u.assertionRel == Relation::LessThan ? Relation::LessThan
                                                                                                       : Relation::LessThanOrEqualTo;
          combined.push_back(MixedAssertion{rel, LinearExpr::addExprs(mpq_class(1), l.assertionExpr, mpq_class(1), u.assertionExpr)});
        }
      Torvane::Prelude::logDebug(logger, LoggingLevel::MaxDetail, [&] {
        std::vector<MixedAssertion> fresh(combined.begin(), combined.end());
        return Doc("After iteration ") + Torvane::Prelude::pretty(iteration) + Doc(" solving for ") + Variable::prettyMixedVariable(v) +
               Doc(":") +
               Torvane::Prelude::nest(2, Torvane::Prelude::hardline() + block("LHS inequalities:", lower) + Torvane::Prelude::hardline() +
                                    block("RHS inequalities:", upper) + Torvane::Prelude::hardline() +
                                    block("New inequalities:", fresh)) +
               Torvane::Prelude::hardline();
      });
      FourierMotzkinVariableSolution solution;
      for (const auto& l : lower)
        solution.lowerBounds.push_back(MixedAssertion{l.assertionRel, LinearExpr::rearrangeExprToSolveFor(v, l.assertionExpr)});
      for (const auto& u : upper)
        solution.upperBounds.push_back(MixedAssertion{u.assertionRel, LinearExpr::rearrangeExprToSolveFor(v, u.assertionExpr)});
      result.solutions.emplace_back(v, std::move(solution));
      for (auto& a : untouched) combined.push_back(std::move(a));
      current = std::move(combined);
    }
    std::reverse(result.solutions.begin(), result.solutions.end());
    result.remaining = std::move(current);
    return result;
  });
}

std::variant<MixedVariable, FourierMotzkinValue> reconstructFourierMotzkinVariableValue(
    const std::map<MixedVariable, Constant>& knownValues, const FourierMotzkinVariableSolution& solution) {
  auto lo = tightest(solution.lowerBounds, knownValues, [](int c) { return c > 0; });
  if (auto* missing = std::get_if<MixedVariable>(&lo)) return *missing;
  auto hi = tightest(solution.upperBounds, knownValues, [](int c) { return c < 0; });
  if (auto* missing = std::get_if<MixedVariable>(&hi)) return *missing;
  const std::optional<Bound>& l = std::get<std::optional<Bound>>(lo);
  const std::optional<Bound>& h = std::get<std::optional<Bound>>(hi);
  const mpq_class half(1, 2);
  if (l && h) {
    Constant mid = Variable::addConstants(half, l->value, half, h->value);
    bool strict = l->rel == Relation::LessThan || h->rel == Relation::LessThan;
    if (compareConstants(l->value, h->value) < 0 || !strict) return FourierMotzkinValue{std::move(mid), false};
    return FourierMotzkinValue{std::move(mid), true};
  }
  // One side only: the bound itself, moved inside by 1 when it is strict.
  auto inside = [](const Bound& b, int direction) {
    if (b.rel != Relation::LessThan) return b.value;
    Constant out = b.value;
    for (auto& q : out) q += direction;
    return out;
  };
  if (l) return FourierMotzkinValue{inside(*l, +1), false};
  if (h) return FourierMotzkinValue{inside(*h, -1), false};
  return FourierMotzkinValue{Constant{mpq_class(0)}, false};
}

Doc strictBoundaryWarning(const MixedVariable& variable) {
  return Doc("The value reconstructed for ") + Torvane::Prelude::squotes(Variable::prettyMixedVariable(variable)) +
         Doc(" lies on the boundary of a strict inequality: the verifier solves strict inequalities as non-strict ones, "
             "so the counter-example or witness may only satisfy the property's strict bounds in the limit.");
}

} // namespace Torvane::Backend::Queries::FourierMotzkinElimination

#pragma once
// The defaults of the loss typing system (module
// Torvane.Backend.LossFunction.TypeSystem.InstanceDefaults): when solving is
// stuck, the still unknown type of a boolean literal or of an operand of a
// connective becomes the standard `Bool`. So a boolean stays standard unless
// a comparison, a quantifier or the property's own type forces it into the
// logic's truth type. The result of a connective with an operand of the
// logic's truth type takes that type first (every instance has it so),
// then a literal's type is defaulted, the others rank as equal.
#include <compare>
#include <optional>
#include <utility>
#include <vector>

#include "Torvane/Backend/LossFunction/TypeSystem/Core.hpp"
#include "Torvane/Compile/Type/Constraint/InstanceDefaultSolver.hpp"

namespace Torvane::Backend::LossFunction::TypeSystem::InstanceDefaults {

using ::Torvane::Compile::Type::Constraint::InstanceDefaultSolver::Candidate;
using Core::LossBuiltin;

using CandidateInfo = std::pair<::Torvane::Compile::Type::Core::ConstraintContext<LossBuiltin>,
                                ::Torvane::Compile::Type::Core::InstanceConstraintOrigin<LossBuiltin>>;

// One candidate (solution `Bool`) per argument whose value is a meta, in
// order.
std::vector<Candidate<LossBuiltin>> getCandidatesFromArgs(const CandidateInfo& info, const LossBuiltin& typeClass,
                                                          const std::vector<Expr::Normalised::VArg<LossBuiltin>>& args);

std::vector<Candidate<LossBuiltin>> getCandidates(const ::Torvane::Compile::Type::Core::ConstraintContext<LossBuiltin>& ctx,
                                                  const ::Torvane::Compile::Type::Core::InstanceConstraint<LossBuiltin>& k);

// A forced result ranks above everything: defaulting a literal or an
// operand it is bound to (`if c then (True and x <= y) else False`, where
// the `False` has the type of the `and`) to `Bool` first would contradict
// it. The type of a boolean literal is defaulted before an operand of a
// connective (it ranks above, and the greatest candidate is used): a literal made standard never stops its connective from being
// the logic's (each connective mixes the two), whereas an operand made
// standard first may be one that must carry the logic's truth value (a
// comparison under `and True` inside a quantifier over indices).
std::optional<std::partial_ordering> compareCandidate(const Candidate<LossBuiltin>& a, const Candidate<LossBuiltin>& b);

struct LossInstanceDefaults {
  static std::vector<Candidate<LossBuiltin>> getCandidatesFromConstraint(
      Torvane::Prelude::Logger&, const ::Torvane::Compile::Type::Core::ConstraintContext<LossBuiltin>& ctx,
      const ::Torvane::Compile::Type::Core::InstanceConstraint<LossBuiltin>& k) {
    return getCandidates(ctx, k);
  }
  static std::optional<std::partial_ordering> compareCandidates(const Candidate<LossBuiltin>& a,
                                                                const Candidate<LossBuiltin>& b) {
    return compareCandidate(a, b);
  }
};

} // namespace Torvane::Backend::LossFunction::TypeSystem::InstanceDefaults

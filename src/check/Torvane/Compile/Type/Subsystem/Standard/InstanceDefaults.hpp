#pragma once
// The defaults of the standard typing system: when solving is stuck, which
// unsolved type a constraint's class suggests (an unannotated natural
// literal is a `Nat`, a division is over `Rat`, an unknown container is a
// `List`, an index literal's unknown size is one more than the literal) and
// which of two suggestions wins.
//
// Families order the suggestions: numeric ones by type (`NatT` < `IntT` <
// `RatT`), then by whether they come from an arithmetic operation; container
// ones by whether they come from a vector literal. Suggestions of different
// families cannot be compared.
#include <compare>
#include <optional>
#include <vector>

#include "Torvane/Compile/Type/Constraint/InstanceDefaultSolver.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/Core.hpp"

namespace Torvane::Compile::Type::Subsystem::Standard::InstanceDefaults {

using Core::StandardTypingBuiltin;
using Constraint::InstanceDefaultSolver::Candidate;

enum class NumericType : std::uint8_t { NatT, IntT, RatT };

struct DefaultFamily {
  enum class Kind : std::uint8_t { NumericFamily, ContainerFamily, BooleanFamily, Other };
  Kind kind = Kind::Other;
  NumericType numeric = NumericType::NatT;  // NumericFamily only
  bool flag = false;                        // NumericFamily and ContainerFamily

  friend bool operator==(const DefaultFamily&, const DefaultFamily&) = default;
  friend std::strong_ordering operator<=>(const DefaultFamily&, const DefaultFamily&) = default;
};

DefaultFamily familyOf(const StandardTypingBuiltin& b);
bool sameFamily(const DefaultFamily& a, const DefaultFamily& b);

// The suggestions of one instance constraint, in argument order.
std::vector<Candidate<StandardTypingBuiltin>> getCandidates(const Compile::Type::Core::ConstraintContext<StandardTypingBuiltin>& ctx,
                                                            const Compile::Type::Core::InstanceConstraint<StandardTypingBuiltin>& k);

std::optional<std::partial_ordering> compareCandidate(const Candidate<StandardTypingBuiltin>& a,
                                                      const Candidate<StandardTypingBuiltin>& b);

// The standard `HasInstanceDefaults`.
struct StandardInstanceDefaults {
  static std::vector<Candidate<StandardTypingBuiltin>> getCandidatesFromConstraint(
      Torvane::Prelude::Logger&, const Compile::Type::Core::ConstraintContext<StandardTypingBuiltin>& ctx,
      const Compile::Type::Core::InstanceConstraint<StandardTypingBuiltin>& k) {
    return getCandidates(ctx, k);
  }
  static std::optional<std::partial_ordering> compareCandidates(const Candidate<StandardTypingBuiltin>& a,
                                                                const Candidate<StandardTypingBuiltin>& b) {
    return compareCandidate(a, b);
  }
};

} // namespace Torvane::Compile::Type::Subsystem::Standard::InstanceDefaults

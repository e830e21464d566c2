// The instance solver's trials of candidates (instantiating a candidate,
// unifying it with the goal and solving what that wakes, on a copy of the
// checker state) compiled for the standard typing system's builtins: they are most of the
// solver's code, so they are compiled apart from the rest of it (Solvers.cpp).
#include "Torvane/Compile/Type/Subsystem/Standard.hpp"

#include "Torvane/Compile/Type/Constraint/InstanceSolver.hpp"

namespace Torvane::Compile::Type::Constraint::InstanceSolver {

using Trialled = Subsystem::Standard::StandardTypingBuiltin;
using Checker = Monad::Class::TypeChecker<Trialled>;
using CheckerState = Monad::Class::TypeCheckerState<Trialled>;

template std::optional<CheckerState> Resolver<Checker, Trialled>::tryCandidate<CheckerState>(
    const CandidateInContext<Trialled>& c, Resolver<Checker, Trialled>::Changes& changes);

} // namespace Torvane::Compile::Type::Constraint::InstanceSolver

// The standard typing system's hooks into the constraint solvers: the
// default instances and the instance and index solvers, compiled for its
// builtins here (apart from the rest of the plug-in, Standard.cpp, since
// the solvers are large templates; the instance solver's trials of
// candidates are in InstanceTrials.cpp).
#include "Torvane/Compile/Type/Subsystem/Standard.hpp"

#include "Torvane/Compile/Type/Constraint/IndexSolver.hpp"
#include "Torvane/Compile/Type/Constraint/InstanceDefaultSolver.hpp"
#include "Torvane/Compile/Type/Constraint/InstanceSolver.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/InstanceDefaults.hpp"

namespace Torvane::Compile::Type::Constraint::InstanceSolver {

// The trials of candidates are compiled in InstanceTrials.cpp.
using Trialled = Subsystem::Standard::StandardTypingBuiltin;
using Checker = Monad::Class::TypeChecker<Trialled>;
using CheckerState = Monad::Class::TypeCheckerState<Trialled>;

extern template std::optional<CheckerState> Resolver<Checker, Trialled>::tryCandidate<CheckerState>(
    const CandidateInContext<Trialled>& c, Resolver<Checker, Trialled>::Changes& changes);

} // namespace Torvane::Compile::Type::Constraint::InstanceSolver

namespace Torvane::Compile::Type::Monad::Class {

using B = Subsystem::Standard::StandardTypingBuiltin;

bool TypeSystem<B>::generateDefaultConstraint(TypeChecker<B>& tc, const std::optional<Syntax::Decl<Ix, B>>& decl) {
  return Constraint::InstanceDefaultSolver::addNewConstraintUsingDefaults<
      Subsystem::Standard::InstanceDefaults::StandardInstanceDefaults>(tc, decl);
}

void TypeSystem<B>::solveInstance(TypeChecker<B>& tc, const InstanceCandidates<B>& table,
                                  const ContextualisedInstanceConstraint<B>& c) {
  const auto* goal = c.objectIn.instanceGoal.asBuiltin();
  if (!goal) Constraint::Core::malformedConstraintError<B>(c);
  if (goal->builtin.builtin.isNatInDomainConstraint()) {
    Constraint::IndexSolver::solveIndexConstraint(tc, c);
    return;
  }
  Constraint::InstanceSolver::resolveInstance(tc, table, c);
}

} // namespace Torvane::Compile::Type::Monad::Class

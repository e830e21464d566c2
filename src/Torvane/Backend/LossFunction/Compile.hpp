#pragma once
// The pass "compilation to loss functions" (module
// Torvane.Backend.LossFunction.Compile):
//
//   1. for a logic without a translation of negation (DL2Loss), every `not`
//      is pushed inwards and removed (`pushNegationInwards`);
//   2. the program is re-checked under the loss typing system with the
//      logic's instance table (`typeCheckWithSubsystem`);
//   3. the loss type-class operations are replaced by their instances
//      (`resolveInstanceArguments`), which puts the logic's translations in
//      place.
// A negation that cannot be pushed inwards is `UnsupportedNegatedOperation`
// at the position of the `not`; STLLoss has no translation and is refused
// with the developer error "STL logic not yet implemented".
#include "Torvane/Backend/LossFunction/Logics.hpp"
#include "Torvane/Backend/LossFunction/TypeSystem/Core.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Backend::LossFunction::Compile {

using Expr::DeBruijn::Ix;
using TypeSystem::Core::LossBuiltin;

Syntax::Prog<Ix, LossBuiltin> compile(Torvane::Prelude::Logger& logger, Backend::Prelude::DifferentiableLogicID logic,
                                      const Syntax::Prog<Ix, Syntax::Builtin>& prog);

// The negation of e, for the `not` at provenance p of a logic that
// eliminates negations.
Syntax::Expr<Ix, Syntax::Builtin> pushNegationInwards(const Logics::DifferentialLogicImplementation& logic,
                                                      const Syntax::Provenance& p,
                                                      const Syntax::Expr<Ix, Syntax::Builtin>& e);

// Step 1 alone: every `not` of the program removed under a logic whose
// negation is `TryToEliminate`; the program unchanged under any other.
Syntax::Prog<Ix, Syntax::Builtin> removeNegations(const Logics::DifferentialLogicImplementation& logic,
                                                  const Syntax::Prog<Ix, Syntax::Builtin>& prog);

} // namespace Torvane::Backend::LossFunction::Compile

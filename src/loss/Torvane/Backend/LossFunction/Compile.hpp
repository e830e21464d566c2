#pragma once
// The pass "compilation to loss functions" (module
// Torvane.Backend.LossFunction.Compile):
//
//   1. negation normal form (`removeNegations`): every `not` is pushed
//      inwards to the comparisons, and every `=>` whose premise can be
//      negated becomes the disjunction of the negated premise and the
//      conclusion. A logic maps a comparison to a graded value, and only
//      the complementary comparison, not a negation of that value, is false
//      exactly where the comparison holds;
//   2. the program is re-checked under the loss typing system with the
//      logic's instance table (`typeCheckWithSubsystem`);
//   3. the loss type-class operations are replaced by their instances
//      (`resolveInstanceArguments`), which puts the logic's translations in
//      place.
// Under a negation, a comparison becomes its complement (`<=` and `>`,
// `==` and `!=`, and the vector comparisons with their element
// comparison), a quantifier its dual (over rationals, vectors, indices and
// container elements), a conditional keeps its condition and negates its
// branches, a `let` keeps its binding and negates its body, and a call of a function of the program becomes a call of its
// negated copy, the declaration "not-<name>" made once, just before the
// first declaration that needs it. A variable bound by a `let` is read as
// the negation of its binding, bound beside it as "not-<name>", when
// something can be pushed into that. What is left (a parameter or argument,
// a fold, a function passed as an argument) takes the logic's own negation; a logic
// without one (DL2Loss) reports `UnsupportedNegatedOperation` at the `not`,
// and keeps an implication whose premise cannot be negated for its own
// implication. STLLoss has no translation and is refused with the developer
// error "STL logic not yet implemented".
#include "Torvane/Backend/LossFunction/Logics.hpp"
#include "Torvane/Backend/LossFunction/TypeSystem/Core.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Backend::LossFunction::Compile {

using Expr::DeBruijn::Ix;
using TypeSystem::Core::LossBuiltin;

// The program is taken by value: given the only copy, it is freed once its
// negations are removed, before the re-check.
Syntax::Prog<Ix, LossBuiltin> compile(Torvane::Prelude::Logger& logger, Backend::Prelude::DifferentiableLogicID logic,
                                      Syntax::Prog<Ix, Syntax::Builtin> prog);

// The negation of the expression e for the `not` at provenance p, pushed
// inwards (no function of a program is known here, so a call is negated by
// the logic's own negation); `UnsupportedNegatedOperation` at p when the
// logic has none and some part cannot be negated.
Syntax::Expr<Ix, Syntax::Builtin> pushNegationInwards(const Logics::DifferentialLogicImplementation& logic,
                                                      const Syntax::Provenance& p,
                                                      const Syntax::Expr<Ix, Syntax::Builtin>& e);

// Step 1 alone: the program in negation normal form, with the negated
// copies of its functions that the negations need.
Syntax::Prog<Ix, Syntax::Builtin> removeNegations(const Logics::DifferentialLogicImplementation& logic,
                                                  const Syntax::Prog<Ix, Syntax::Builtin>& prog);

} // namespace Torvane::Backend::LossFunction::Compile

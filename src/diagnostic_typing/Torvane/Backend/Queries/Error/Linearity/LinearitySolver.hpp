#pragma once
// The linearity solver: the linearity typing system's `solveInstance`.
//
// Every constraint of the linearity system is an instance constraint whose
// goal is a `LinearityRelation` applied to linearity types. A rule either
// finds the constraint stuck on an unsolved meta (it goes back to the store,
// blocked on that meta), or computes the linearity the relation demands and
// replaces the constraint by unifications with it, solving the constraint's
// own meta with the unit literal. Non-linearity is an ordinary result here:
// the diagnosis reads it from a property's type afterwards.
#include "Torvane/Backend/Queries/Error/Linearity/Core.hpp"
#include "Torvane/Compile/Type/Monad/Class.hpp"

namespace Torvane::Backend::Queries::Error::Linearity::LinearitySolver {

using Core::LinearityBuiltin;

// The operations on linearities, given the constraint's original
// provenance (recorded in the non-linearity sources they create).
Core::Linearity maxLinearity(const Syntax::Provenance& o, const Core::Linearity& l1, const Core::Linearity& l2);
Core::Linearity mulLinearity(const Syntax::Provenance& o, const Core::Linearity& l1, const Core::Linearity& l2);
Core::Linearity divLinearity(const Syntax::Provenance& o, const Core::Linearity& l1, const Core::Linearity& l2);
Core::Linearity powLinearity(const Syntax::Provenance& o, const Core::Linearity& l1, const Core::Linearity& l2);

// Decides one constraint (already taken out of the store); the candidates
// are ignored. A goal that is not a relation is the developer error
// "Unexpected non-type-class instance argument found."; a relation with the
// wrong number of arguments or an argument of a form its rule does not
// accept is a malformed constraint (developer error).
void solveLinearityConstraint(
    Compile::Type::Monad::Class::TypeChecker<LinearityBuiltin>& tc,
    const Compile::Type::Monad::Class::InstanceCandidates<LinearityBuiltin>& candidates,
    const Compile::Type::Monad::Class::ContextualisedInstanceConstraint<LinearityBuiltin>& constraint);

} // namespace Torvane::Backend::Queries::Error::Linearity::LinearitySolver

#pragma once
// The polarity solver: the polarity typing system's `solveInstance`.
//
// Every constraint of the polarity system is an instance constraint whose
// goal is a `PolarityRelation` applied to polarity types. A rule either
// finds the constraint stuck on an unsolved meta (it goes back to the store,
// blocked on that meta), or computes the polarity the relation demands and
// replaces the constraint by unifications with it or by sub-goals on
// smaller types, solving the constraint's own meta with the unit literal.
// Every polarity that describes a quantifier carries the chain of constructs
// it passed through; alternation is an ordinary result here, read from a
// property's type by the diagnosis afterwards.
#include "Torvane/Backend/Queries/Error/Polarity/Core.hpp"
#include "Torvane/Compile/Type/Monad/Class.hpp"

namespace Torvane::Backend::Queries::Error::Polarity::PolaritySolver {

using Core::PolarityBuiltin;

// The join of two polarities (favouring the first on every tie).
Core::Polarity joinPolarities(const Core::Polarity& x, const Core::Polarity& y);
// A quantifier of kind q put around a polarity; o is the provenance of the
// quantifier.
Core::Polarity addQuantifier(Syntax::Quantifier q, const Syntax::Provenance& o, const Core::Polarity& p);

// Decides one constraint (already taken out of the store); the candidates
// are ignored. A goal that is not a relation is the developer error
// "Unexpected non-type-class instance argument found."; a relation with the
// wrong number of arguments, or an argument of a form its rule does not
// accept, is a malformed constraint (developer error). In particular a rule
// that must wait for one of two arguments when neither is a meta finds the
// constraint malformed instead of blocking on nothing. A quantified
// condition of an `if` is the compile error `QuantifiedIfCondition`.
void solvePolarityConstraint(
    Compile::Type::Monad::Class::TypeChecker<PolarityBuiltin>& tc,
    const Compile::Type::Monad::Class::InstanceCandidates<PolarityBuiltin>& candidates,
    const Compile::Type::Monad::Class::ContextualisedInstanceConstraint<PolarityBuiltin>& constraint);

} // namespace Torvane::Backend::Queries::Error::Polarity::PolaritySolver

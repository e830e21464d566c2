#pragma once
// The instance table of the standard typing system: for each type class
// (with its operation, for `HasEq`, `HasOrd` and `HasQuantifier`) the
// candidates that implement it, newest definition first.
//
// A candidate's type is a run of implicit and instance Pi binders (its
// parameters) followed by the class applied to explicit relevant argument
// types; its solution has one lambda per binder, in the same order and with
// the same visibility, around the implementation (a builtin function, a
// standard-library function or the builtin quantifier). Every node carries
// the empty provenance and no binder or argument is marked as inserted.
//
// The table is built once, on first use, and never changes.
#include "Torvane/Compile/Type/Monad/Class.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/Core.hpp"

namespace Torvane::Compile::Type::Subsystem::Standard::InstanceBuiltins {

using Core::StandardTypingBuiltin;

// `standardBuiltinInstances`: 18 keys, 56 candidates.
const Monad::Class::InstanceCandidates<StandardTypingBuiltin>& standardBuiltinInstances();

} // namespace Torvane::Compile::Type::Subsystem::Standard::InstanceBuiltins

#pragma once
// The instance table of the loss type classes for one differentiable logic
// (module Torvane.Backend.LossFunction.TypeSystem.InstanceBuiltins).
//
// `IsBoolType` has two instances, the standard `Bool` and the logic's truth
// type B; the literals and connectives have standard instances and
// instances over B (a standard operand of a mixed connective is turned into
// the logic's true or false by a conditional); comparisons of rationals,
// quantifiers and `ValidPropertyBaseType` have instances over B only. The
// candidates of a class are kept newest first; candidate types and
// solutions carry the empty provenance.
#include "Torvane/Backend/LossFunction/Logics.hpp"
#include "Torvane/Backend/LossFunction/TypeSystem/Core.hpp"
#include "Torvane/Compile/Type/Monad/Class.hpp"

namespace Torvane::Backend::LossFunction::TypeSystem::InstanceBuiltins {

using LossInstanceCandidates = ::Torvane::Compile::Type::Monad::Class::InstanceCandidates<Core::LossBuiltin>;

// 16 keys for a logic that translates negation, 15 for one that eliminates
// it (no `HasNot` key).
LossInstanceCandidates lossBuiltinInstances(const Logics::DifferentialLogicImplementation& logic);

} // namespace Torvane::Backend::LossFunction::TypeSystem::InstanceBuiltins

#pragma once
// The types of the loss builtins (module
// Torvane.Backend.LossFunction.TypeSystem.Type): the standard constructors,
// functions and types keep their standard types, built over the loss
// builtins and stripped of irrelevant binders and arguments; the loss type
// classes are type-level functions of their parameters, and each operation
// takes implicit types, one instance argument of its class and its
// operands. Every node of a type carries the provenance given.
#include "Torvane/Backend/LossFunction/TypeSystem/Core.hpp"
#include "Torvane/Expr/DeBruijn.hpp"

namespace Torvane::Backend::LossFunction::TypeSystem::Type {

Syntax::Expr<Expr::DeBruijn::Ix, Core::LossBuiltin> typeLossBuiltin(const Syntax::Provenance& p, const Core::LossBuiltin& b);

} // namespace Torvane::Backend::LossFunction::TypeSystem::Type

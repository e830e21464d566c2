#pragma once
// The linearity typing system plugged into the generic checker:
// `TypeSystem<LinearityBuiltin>`, the shared diagnostic typing system
// (TypingSystem.hpp) with these parts of its own (Linearity.cpp):
//
//   - `Unit` is `Constant`; `Bool`, `Index`, `Nat`, `Int` and `Rat` each
//     become a fresh meta;
//   - networks get the `MaxLinearity` instance argument
//     (Linearity/AnnotationRestrictions.cpp); datasets and parameters must
//     be `Constant`;
//   - functions get input/output constraints (`FunctionLinearity`);
//   - every instance goal goes to the linearity solver.
//
// The checker, its solvers and the walks are instantiated for the set in
// Linearity/Instances/.
#include "Torvane/Backend/Queries/Error/Linearity/Core.hpp"
#include "Torvane/Backend/Queries/Error/TypingSystem.hpp"

namespace Torvane::Compile::Type::Monad::Class {

template <>
struct TypeSystem<Backend::Queries::Error::Linearity::Core::LinearityBuiltin>
    : Backend::Queries::Error::TypingSystem::DiagnosticTypeSystem<
          Backend::Queries::Error::Linearity::Core::LinearityBuiltin> {};

static_assert(HasTypeSystem<Backend::Queries::Error::Linearity::Core::LinearityBuiltin>);

} // namespace Torvane::Compile::Type::Monad::Class

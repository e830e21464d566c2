#pragma once
// The polarity typing system plugged into the generic checker:
// `TypeSystem<PolarityBuiltin>`, the shared diagnostic typing system
// (TypingSystem.hpp) with these parts of its own (Polarity.cpp):
//
//   - `Unit`, `Index`, `Nat` and `Int` are `Unquantified`; `Bool` and `Rat`
//     each become a fresh meta;
//   - the inputs and outputs of networks
//     (Polarity/AnnotationRestrictions.cpp), datasets and parameters must be
//     `Unquantified`;
//   - functions get input/output constraints (`FunctionPolarity`);
//   - every instance goal goes to the polarity solver.
//
// The checker, its solvers and the walks are instantiated for the set in
// Polarity/Instances/.
#include "Torvane/Backend/Queries/Error/Polarity/Core.hpp"
#include "Torvane/Backend/Queries/Error/TypingSystem.hpp"

namespace Torvane::Compile::Type::Monad::Class {

template <>
struct TypeSystem<Backend::Queries::Error::Polarity::Core::PolarityBuiltin>
    : Backend::Queries::Error::TypingSystem::DiagnosticTypeSystem<
          Backend::Queries::Error::Polarity::Core::PolarityBuiltin> {};

static_assert(HasTypeSystem<Backend::Queries::Error::Polarity::Core::PolarityBuiltin>);

} // namespace Torvane::Compile::Type::Monad::Class

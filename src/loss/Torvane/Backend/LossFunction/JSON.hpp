#pragma once
// The loss builtins in the JSON output: the standard constructors,
// functions and types convert as the standard ones do; the domain
// constraint, the loss type classes and their operations must be gone by
// the time a program is written and are refused.
#include "Torvane/Backend/JSON.hpp"
#include "Torvane/Backend/LossFunction/TypeSystem/Core.hpp"

namespace Torvane::Backend::JSON {

template <>
struct ToJBuiltin<LossFunction::TypeSystem::Core::LossBuiltin> {
  static JBuiltin toJBuiltin(const NamesEnv& names, const LossFunction::TypeSystem::Core::LossBuiltin& b);
};

} // namespace Torvane::Backend::JSON

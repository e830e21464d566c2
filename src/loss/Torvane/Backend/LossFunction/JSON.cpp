// The conversion of the loss builtins to the JSON builtins, and the JSON
// pass instantiated for loss programs.
#include "Torvane/Backend/LossFunction/JSON.hpp"

#include "Torvane/Backend/JSON.tpp"

namespace Torvane::Backend::JSON {

JBuiltin ToJBuiltin<LossFunction::TypeSystem::Core::LossBuiltin>::toJBuiltin(
    const NamesEnv& names, const LossFunction::TypeSystem::Core::LossBuiltin& b) {
  if (const auto* c = b.asConstructor()) return JSON::toJBuiltin(names, *c);
  if (const auto* f = b.asFunction()) return JSON::toJBuiltin(names, *f);
  if (const auto* t = b.asType()) return JSON::toJBuiltin(names, *t);
  refuseUnresolvedTypeClass();
}

} // namespace Torvane::Backend::JSON

TORVANE_INSTANTIATE_BACKEND_JSON(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)

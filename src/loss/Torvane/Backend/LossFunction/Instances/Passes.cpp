// The passes the loss-function target runs after the translation, which
// are not part of a layer's line: instance resolution, monomorphisation and
// coercion removal, the clean-up of higher-order tensor code, and
// eta-expansion.
#include "Torvane/Backend/LossFunction/TypeSystem.hpp"
#include "Torvane/Backend/Tensors/Clean.tpp"
#include "Torvane/Compile/EtaConversion.tpp"
#include "Torvane/Compile/Monomorphisation.tpp"
#include "Torvane/Compile/Type/Subsystem.tpp"

template struct Torvane::Compile::Type::Subsystem::ResolveFamily<Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin>;
template struct Torvane::Compile::Monomorphisation::MonomorphisationFamily<Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin>;
template struct Torvane::Backend::Tensors::Clean::CleanFamily<Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin>;
template struct Torvane::Compile::EtaConversion::EtaConversionFamily<Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin>;

/*
 * Instantiates the monomorphisation templates for the standard builtins and defines the name
 * helper that needs no builtin set.
 */
#include "Torvane/Compile/Monomorphisation.tpp"

namespace Torvane::Compile::Monomorphisation {

std::string baseName(const std::string& separator, const Syntax::Name& name) {
  // With separator "-", "f--Nat" gives "f", while "a-b" stays whole.
  const std::size_t at = name.find(separator + separator);
  return at == std::string::npos ? name : name.substr(0, at);
}

} // namespace Torvane::Compile::Monomorphisation

TORVANE_INSTANTIATE_MONOMORPHISATION(Torvane::Syntax::Builtin)

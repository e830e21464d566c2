#pragma once
// The errors of scope checking and of choosing the declarations to compile:
// unknown and shadowed names, and a declaration asked for that the
// specification lacks.
#include <optional>

#include "Torvane/Compile/Error.hpp"

namespace Torvane::Compile::Error {

// A declaration asked for (--declaration) that the specification lacks.
struct InvalidPrunedName {
  Name name;
};
TORVANE_ERROR_PAYLOAD(InvalidPrunedName);
// A name that is not in scope, where it is used. When the specification
// declares the name after all, where: the declaration being defined (its
// body refers to itself) or a declaration further down. Otherwise, the name
// in scope (or builtin) it was most likely meant to be, if any.
struct UnboundName {
  Provenance provenance;
  Name name;
  std::optional<Provenance> declaredBelow = std::nullopt;
  bool ownDefinition = false;
  std::optional<Name> suggestion = std::nullopt;
};
TORVANE_ERROR_PAYLOAD(UnboundName);
// A later declaration reusing a name; the declaration already in scope
// (one of the standard library's, or an earlier one of the specification).
struct DeclarationDeclarationShadowing {
  Provenance provenance;
  Name name;
  Identifier existing;
};
TORVANE_ERROR_PAYLOAD(DeclarationDeclarationShadowing);
// A local variable bearing the name of a declaration.
struct DeclarationBoundShadowing {
  Provenance provenance;
  Name name;
};
TORVANE_ERROR_PAYLOAD(DeclarationBoundShadowing);

} // namespace Torvane::Compile::Error

#pragma once
// The errors of compiling a specification to an Agda module.
#include <optional>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Backend/Prelude.hpp"

namespace Torvane::Compile::Error {

using Backend::Prelude::ITP;

// An equality over a type variable, where it is used.
struct UnsupportedPolymorphicEquality {
  ITP itp;
  Provenance provenance;
  Name typeVariable;
};
TORVANE_ERROR_PAYLOAD(UnsupportedPolymorphicEquality);
// Two declarations that the Agda module would define under one name (a
// predicate is capitalised there): the earlier declaration, the later one
// and the name they share in Agda.
struct AgdaNameClash {
  DeclProvenance first;
  DeclProvenance second;
  Name agdaName;
};
TORVANE_ERROR_PAYLOAD(AgdaNameClash);
// A declaration, or a variable bound in one, named by a reserved word of
// Agda: the declaration, the variable's binder when it is one (else none),
// and the name.
struct AgdaReservedName {
  DeclProvenance decl;
  std::optional<Provenance> binder;
  Name name;
};
TORVANE_ERROR_PAYLOAD(AgdaReservedName);

} // namespace Torvane::Compile::Error

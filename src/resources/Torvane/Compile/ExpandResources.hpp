#pragma once
// The pass "expansion of external resources": connects the resource
// declarations of a checked program with the files and values given on the
// command line, before the verifier-query target compiles any property.
//
// Declarations are walked once, in order, each added to a declaration
// context (glued with its normal form in the context of the declarations
// before it) before it is expanded:
//  - a network: its type becomes a NetworkType, recorded with its file in the
//    network context; its abstract declaration stands for it;
//  - a dataset: its file is read (IDX); a definition whose normal form is
//    the value read stands for it;
//  - a parameter: its value text is parsed; a definition of the value
//    stands for it;
//  - an inferable parameter: only noted; after the walk it becomes a
//    definition of the natural number that a dataset fixed.
// Every resource declaration leaves the program; function definitions and
// postulates stay, in order. Resources given but not declared draw a
// warning; finally the integrity record of the resource files is made.
//
// Normalising in a declaration context that holds the resource definitions
// replaces each dataset and parameter by its value, while networks stay
// free variables.
#include <map>

#include "Torvane/Compile/ExpandResources/Core.hpp"
#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Resource.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Compile::ExpandResources {

using CheckedProg = Syntax::Prog<Expr::DeBruijn::Ix, Syntax::Builtin>;
// Identifier -> the declaration standing for that resource.
using ResourceDefinitions = Prelude::Contexts::GluedDeclCtx<Syntax::Builtin>;

struct ResourceExpansionResult {
  CheckedProg program;
  Core::NetworkContext networkContext;
  ResourceDefinitions resourceDefinitions;
  Torvane::Resource::ResourcesIntegrityInfo integrityInfo;
};

// The program must hold every declaration its types refer to (the standard
// library's first). Raises the resource errors (`CompileErrorException`); a
// resource file that cannot be hashed ends the run (see
// `generateResourceIntegrityInfo`).
ResourceExpansionResult expandResources(Torvane::Prelude::Logger& logger, const Torvane::Resource::Resources& resources,
                                        const CheckedProg& program);

// The definition standing for a dataset or parameter: a function of the unit
// type whose body is the unit literal glued with the resource's value.
Prelude::Contexts::GluedDecl<Syntax::Builtin> resourceDefinition(const Syntax::Provenance& provenance,
                                                                 const Syntax::Identifier& identifier,
                                                                 Expr::Normalised::Value<Syntax::Builtin> value);

} // namespace Torvane::Compile::ExpandResources

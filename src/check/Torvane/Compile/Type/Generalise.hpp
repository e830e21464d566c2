#pragma once
// Generalisation of a checked declaration over what solving left open.
//
//  - `generaliseOverUnsolvedConstraints`: each leftover type-class
//    constraint whose goal mentions only metas linked to the declaration's
//    type becomes an instance binder in front of the declaration (and a
//    lambda in front of a function's body); its solution meta is solved as
//    the new variable. The others stay in the checker state.
//  - `generaliseOverUnsolvedMetaVariables`: each unsolved meta of the
//    declaration's type (of a function's body when its type is a type
//    synonym; nothing for an abstract type synonym) becomes an implicit
//    binder in front of the declaration, and the meta is solved as the new
//    variable.
//
// The binder of the last meta (or constraint) processed is outermost. A
// meta whose type is itself an unsolved meta, and a meta that occurs in its
// own binder's type, are developer errors.
//
// Generic over the builtin set; defined in Generalise.tpp and instantiated
// per builtin set with its type-check layer (`GeneraliseFamily<B>`).
#include "Torvane/Compile/Type/Core.hpp"
#include "Torvane/Compile/Type/Monad/Class.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Type::Generalise {

using Expr::DeBruijn::Ix;
using Monad::Class::TypeChecker;

template <class B>
struct GeneraliseFamily;

template <class B>
Syntax::Decl<Ix, B> generaliseOverUnsolvedConstraints(TypeChecker<B>& tc, const Syntax::Decl<Ix, B>& decl) {
  return GeneraliseFamily<B>::generaliseOverUnsolvedConstraintsImpl(tc, decl);
}

template <class B>
Syntax::Decl<Ix, B> generaliseOverUnsolvedMetaVariables(TypeChecker<B>& tc, const Syntax::Decl<Ix, B>& decl) {
  return GeneraliseFamily<B>::generaliseOverUnsolvedMetaVariablesImpl(tc, decl);
}

// The family's functions, instantiated together for a builtin set with
// `template struct GeneraliseFamily<B>;` (see the layer's Instantiate.tpp);
// the free functions above forward to these members.
template <class B>
struct GeneraliseFamily {
  TORVANE_FAMILY_OF_LAYER(TypeCheck, B);
  static Syntax::Decl<Ix, B> generaliseOverUnsolvedConstraintsImpl(TypeChecker<B>& tc, const Syntax::Decl<Ix, B>& decl);
  static Syntax::Decl<Ix, B> generaliseOverUnsolvedMetaVariablesImpl(TypeChecker<B>& tc,
                                                                     const Syntax::Decl<Ix, B>& decl);
};

// `e` with every use of meta m applied to the bound variable of index
// `depth` (counted at the top of e, one more under each binder) as its new
// first argument, or as its new last argument when `asLastArgument`.
// Iterative: deep expressions are safe.
template <class B>
Syntax::Expr<Ix, B> extendMetaApplications(Syntax::MetaID m, std::int64_t depth, const Syntax::Expr<Ix, B>& e,
                                           bool asLastArgument = false);

} // namespace Torvane::Compile::Type::Generalise

#pragma once
// Program transformations that prepare a checked program for another
// typing system or for a tensor back end (module
// Torvane.Compile.Monomorphisation):
//
//   monomorphise            one copy of every function per list of type
//                           arguments it is used with; unused functions are
//                           dropped unless a predicate keeps them;
//   removeLiteralCoercions  literal coercions and vector-literal conversions
//                           replaced by plain literals;
//   hoistInferableParameters  inferable parameters moved to the front.
//
// Copies are named after their function: the function's name, then for
// each implicit type argument the separator written twice and the
// argument's printed text (spaces become the separator, arrows vanish,
// backslashes become "lam"). `removeLiteralCoercions` must be given the
// same separator as `monomorphise`: it recognises the copies of the
// standard library's vector conversions by their base name, the part of a
// name before the first doubled separator.
//
// A use whose type arguments mention a variable bound around it (a size
// parameter of the enclosing function, say) cannot be copied to the top
// level: it is left as it is, and the function's declaration is kept for it
// beside the copies made for the other uses (which then take new names).
//
// Two type-unique uses whose names would coincide (they differ only in
// instance arguments, or their implicit arguments print alike) get distinct
// names: the later one has the separator twice and a number (2, 3, ...)
// appended, the first number that no other copy or declaration of the
// program uses. Each use thus keeps its own body.
//
// Generic over the builtin set (it needs the printing interface, and
// `HasStandardData` for the coercion removal); defined in
// Monomorphisation.tpp and instantiated per builtin set with
// `template struct MonomorphisationFamily<B>;`.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Monomorphisation {

using Expr::DeBruijn::Ix;

// Decides whether a function declaration that nothing uses stays.
template <class B>
using KeepUnused = std::function<bool(const Syntax::Decl<Ix, B>&)>;

template <class B>
struct MonomorphisationFamily;

// The pass "monomorphisation" (bracketed at MinDetail; every other record
// at MaxDetail). Declarations keep their order; the copies of one function
// take its place, in the reverse of the order they were made. A function
// applied to more type arguments than it has leading binders is a
// `DeveloperError` ("Unexpected type/body of function undergoing
// monomorphisation").
template <class B>
std::vector<Syntax::Decl<Ix, B>> monomorphise(Torvane::Prelude::Logger& logger, const KeepUnused<B>& keepUnused,
                                              const std::string& separator,
                                              const std::vector<Syntax::Decl<Ix, B>>& decls) {
  return MonomorphisationFamily<B>::monomorphiseImpl(logger, keepUnused, separator, decls);
}

// The name of the copy of the function `name` for the type arguments (only
// the implicit ones show).
template <class B>
std::string copyName(const std::string& separator, const Syntax::Name& name,
                     const std::vector<Syntax::Arg<Ix, B>>& typeArgs) {
  return MonomorphisationFamily<B>::copyNameImpl(separator, name, typeArgs);
}

// The part of the name before the first occurrence of the separator
// written twice; the whole name when there is none.
std::string baseName(const std::string& separator, const Syntax::Name& name);

// Literal coercions (`FromNat`, `FromRat`) become literals of their target
// type; uses of the copies of the standard library's "vectorToVector" and
// "vectorToList" become their converted vector literal; the copies
// themselves are dropped. Only declarations and references of the standard
// library's module count as those conversions. A "vectorToList" applied to
// anything but a vector literal (the user's own call on a variable), or a
// conversion passed on unapplied, stays a call, and its declaration stays
// in the program. A coercion whose arguments do not have the shape the
// standard checker produces raises `DevError` ("Found partially applied
// ...").
template <class B>
Syntax::Prog<Ix, B> removeLiteralCoercions(const std::string& separator, const Syntax::Prog<Ix, B>& prog) {
  return MonomorphisationFamily<B>::removeLiteralCoercionsImpl(separator, prog);
}

// The family's functions, instantiated together for a builtin set with
// `template struct MonomorphisationFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct MonomorphisationFamily {
  TORVANE_FAMILY_OF_LAYER(Recheck, B);
  static std::vector<Syntax::Decl<Ix, B>> monomorphiseImpl(Torvane::Prelude::Logger& logger,
                                                           const KeepUnused<B>& keepUnused,
                                                           const std::string& separator,
                                                           const std::vector<Syntax::Decl<Ix, B>>& decls);
  static std::string copyNameImpl(const std::string& separator, const Syntax::Name& name,
                                  const std::vector<Syntax::Arg<Ix, B>>& typeArgs);
  static Syntax::Prog<Ix, B> removeLiteralCoercionsImpl(const std::string& separator, const Syntax::Prog<Ix, B>& prog);
};

// The inferable-parameter declarations first, in the reverse of their
// order, then every other declaration in its order. Nothing else changes.
template <class E>
Syntax::GenericProg<E> hoistInferableParameters(const Syntax::GenericProg<E>& prog) {
  std::vector<Syntax::GenericDecl<E>> inferable;
  std::vector<Syntax::GenericDecl<E>> ordinary;
  for (auto it = prog.decls.rbegin(); it != prog.decls.rend(); ++it) {
    const auto* a = std::get_if<Syntax::DefAbstract<E>>(&*it);
    if (a && a->sort.isInferableParameter())
      inferable.push_back(*it);
    else
      ordinary.push_back(*it);
  }
  std::vector<Syntax::GenericDecl<E>> out = std::move(inferable);
  out.insert(out.end(), ordinary.rbegin(), ordinary.rend());
  return Syntax::GenericProg<E>{std::move(out)};
}

} // namespace Torvane::Compile::Monomorphisation

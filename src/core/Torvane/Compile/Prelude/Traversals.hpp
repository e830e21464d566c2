#pragma once
// The standard traversals of expressions: rewriting every builtin occurrence
// (`traverseBuiltinsM`, `mapBuiltins`), every reference to a declaration
// (`traverseFreeVarsM`, `freeVarsIn`), and the program and application
// helpers `mergeImports` and `substArgs`. Part of the module
// Torvane.Compile.Prelude.
//
// A builtin update receives the provenance of the application the builtin
// occurs in, the builtin's own provenance, the builtin, and its arguments
// already rewritten to the target set (empty for a builtin that stands
// alone); its result replaces the whole application. Updates run
// depth-first, left to right: an application's function before its
// arguments, a binder's type before its body, a `Let`'s bound expression
// first. Effects of an update are its own (it may throw); the state an
// update works on is the caller's own.
//
// The builtin traversal, `freeVarsIn` and `substArgs` use explicit work
// stacks (100,000-deep nests are safe). `traverseFreeVarsM` recurses once per
// binder it enters, because its hook wraps the traversal of each body.
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Prelude {

using Syntax::Arg;
using Syntax::Binder;
using Syntax::Identifier;
using Syntax::Provenance;

// ---------------------------------------------------------------------------
// Builtin traversal

// (application provenance, builtin provenance, builtin, rewritten arguments)
// -> the replacement of the whole occurrence.
template <class Var, class B1, class B2>
using BuiltinUpdate = std::function<Syntax::Expr<Var, B2>(const Provenance& appProvenance,
                                                          const Provenance& builtinProvenance, const B1& builtin,
                                                          std::vector<Arg<Var, B2>> args)>;

template <class Var, class B1, class B2>
struct BuiltinConversionFamily;

// The walk behind the builtin traversals (explicitly instantiated).
template <class Var, class B1, class B2>
Syntax::Expr<Var, B2> traverseBuiltinsWith(const BuiltinUpdate<Var, B1, B2>& f, const Syntax::Expr<Var, B1>& e) {
  return BuiltinConversionFamily<Var, B1, B2>::traverseBuiltinsWithImpl(f, e);
}

// The family's functions, instantiated together for a builtin set with
// `template struct BuiltinConversionFamily<Var, B1, B2>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class Var, class B1, class B2>
struct BuiltinConversionFamily {
  TORVANE_FAMILY_OF_LAYER(Expr, B1);
  TORVANE_FAMILY_OF_LAYER(Expr, B2);
  static Syntax::Expr<Var, B2> traverseBuiltinsWithImpl(const BuiltinUpdate<Var, B1, B2>& f,
                                                        const Syntax::Expr<Var, B1>& e);
  // The same walk for an update without effects: a subterm held more than
  // once is converted once, and its occurrences share the result.
  static Syntax::Expr<Var, B2> mapBuiltinsWithImpl(const BuiltinUpdate<Var, B1, B2>& f, const Syntax::Expr<Var, B1>& e);
};

// Every builtin occurrence of e replaced by f's result. Applications whose
// function is rebuilt into an application are merged into one node. The
// target builtin set B2 is given explicitly: traverseBuiltinsM<B2>(f, e).
template <class B2, class Var, class B1, class F>
Syntax::Expr<Var, B2> traverseBuiltinsM(F&& f, const Syntax::Expr<Var, B1>& e) {
  return traverseBuiltinsWith<Var, B1, B2>(BuiltinUpdate<Var, B1, B2>(std::forward<F>(f)), e);
}
// The same rewrite for a pure update.
template <class B2, class Var, class B1, class F>
Syntax::Expr<Var, B2> mapBuiltins(F&& f, const Syntax::Expr<Var, B1>& e) {
  return BuiltinConversionFamily<Var, B1, B2>::mapBuiltinsWithImpl(BuiltinUpdate<Var, B1, B2>(std::forward<F>(f)), e);
}

// ---------------------------------------------------------------------------
// Free-variable traversal

// The traversal itself, handed to the update so it can rewrite arguments.
template <class Var, class B>
using FreeVarTraversal = std::function<Syntax::Expr<Var, B>(const Syntax::Expr<Var, B>&)>;
// Wrapped around the traversal of every body under a binder: receives the
// already rewritten binder and the traversal of the body to run.
template <class Var, class B>
using BinderHook =
    std::function<Syntax::Expr<Var, B>(const Binder<Var, B>&, const std::function<Syntax::Expr<Var, B>()>& body)>;
// (traversal, application provenance, variable provenance, identifier,
// arguments as they stand) -> the replacement of the whole occurrence. The
// arguments are not traversed unless the update does it.
template <class Var, class B>
using FreeVarUpdate = std::function<Syntax::Expr<Var, B>(
    const FreeVarTraversal<Var, B>& traverse, const Provenance& appProvenance, const Provenance& varProvenance,
    const Identifier& identifier, const std::vector<Arg<Var, B>>& args)>;

template <class Var, class B>
struct TraversalsFamily;

// Every reference to a declaration in e replaced by the update's result.
template <class Var, class B>
Syntax::Expr<Var, B> traverseFreeVarsM(const BinderHook<Var, B>& hook, const FreeVarUpdate<Var, B>& update,
                                       const Syntax::Expr<Var, B>& e) {
  return TraversalsFamily<Var, B>::traverseFreeVarsMImpl(hook, update, e);
}

// The identifiers of every free variable anywhere in e.
template <class Var, class B>
std::set<Identifier> freeVarsIn(const Syntax::Expr<Var, B>& e) {
  return TraversalsFamily<Var, B>::freeVarsInImpl(e);
}

// The family's functions, instantiated together for a builtin set with
// `template struct TraversalsFamily<Var, B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class Var, class B>
struct TraversalsFamily {
  TORVANE_FAMILY_OF_LAYER(Expr, B);
  static Syntax::Expr<Var, B> traverseFreeVarsMImpl(const BinderHook<Var, B>& hook, const FreeVarUpdate<Var, B>& update,
                                                    const Syntax::Expr<Var, B>& e);
  static std::set<Identifier> freeVarsInImpl(const Syntax::Expr<Var, B>& e);
};

// ---------------------------------------------------------------------------
// Programs and applications

// The declarations of the imports, in order, followed by the program's own.
// Nothing is removed or merged.
template <class E>
Syntax::GenericProg<E> mergeImports(const std::vector<Syntax::GenericProg<E>>& imports,
                                    const Syntax::GenericProg<E>& prog) {
  Syntax::GenericProg<E> out;
  for (const auto& imported : imports) out.decls.insert(out.decls.end(), imported.decls.begin(), imported.decls.end());
  out.decls.insert(out.decls.end(), prog.decls.begin(), prog.decls.end());
  return out;
}

// e applied to args with one beta-reduction per leading lambda of e (the
// argument's visibility is not compared with the binder's); the remaining
// arguments are appended to e's own application (provenance p), or applied
// to e. No arguments: e itself.
template <class B>
Syntax::Expr<Expr::DeBruijn::Ix, B> substArgs(const Provenance& p, Syntax::Expr<Expr::DeBruijn::Ix, B> e,
                                              const std::vector<Arg<Expr::DeBruijn::Ix, B>>& args) {
  std::size_t k = 0;
  for (; k < args.size(); ++k) {
    auto lam = e.asLam();
    if (!lam) break;
    e = Expr::DeBruijn::substDBInto(args[k].expr, lam->body);
  }
  if (k == args.size()) return e;
  std::vector<Arg<Expr::DeBruijn::Ix, B>> rest(args.begin() + static_cast<std::ptrdiff_t>(k), args.end());
  return Expr::DeBruijn::mkAppMerged(p, e, std::move(rest));
}

} // namespace Torvane::Compile::Prelude

// Display simplifications over the standard builtins, for named and for de
// Bruijn syntax.
#include "Torvane/Compile/Simplify.hpp"

#include <string>
#include <utility>
#include <vector>

#include "Torvane/Compile/Prelude/ExprWalk.hpp"
#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Syntax/Name.hpp"

namespace Torvane::Compile::Simplify {

using Syntax::Provenance;

namespace {

// Two rewrites make terms shorter to print, and each does its real work at the expression level.
// `uninsert` hands a policy to a generic rebuild that calls back at applications, while
// `shortenVec` hands a lambda to a generic map over builtins. The overloads for arguments,
// binders, declarations and programs rebuild the wrapper and pass the expressions inside down to
// the expression overload. Inputs are taken by const reference and results are new values, so
// calls share no state.
struct NoCtx {};

// The rewrite of `uninsert` as a bottom-up rebuild: only applications change.
template <class Var>
struct UninsertPolicy {
  using E = Syntax::Expr<Var, Builtin>;
  using A = Syntax::Arg<Var, Builtin>;

  // Whether an argument is dropped depends on its own flag and on the head, not on the binders
  // around it, so there is nothing to record here.
  NoCtx under(const NoCtx&, const Syntax::Binder<Var, Builtin>&) const { return {}; }
  E builtin(const E& e, const NoCtx&) const { return e; }
  E boundVar(const E& e, const NoCtx&) const { return e; }

  // `fun` and `args` arrive already simplified; the original `e` supplies just the provenance.
  // With `x` inserted, `f {x} y` becomes `f y`.
  E app(const E& e, E fun, std::vector<A> args, const NoCtx&) const {
    std::vector<A> remaining;
    remaining.reserve(args.size());
    for (A& a : args)
      if (!a.visibility.inserted()) remaining.push_back(std::move(a));

    const Provenance& p = e.provenance();
    if (const auto* b = fun.asBuiltin()) {
      // The argument is returned as it stands, so it keeps its own provenance instead of `p`. A
      // coercion whose arguments were all inserted has no literal to show and stays as the bare
      // builtin.
      if (Syntax::isCoercion(b->builtin)) return remaining.empty() ? fun : remaining.back().expr;
      return Syntax::normAppList(p, std::move(fun), std::move(remaining));
    }
    if (remaining.empty()) return fun;
    // The head may itself have become an application: `f a` applied to `b` gives `f a b`, not a
    // nested application.
    return Expr::DeBruijn::mkAppMerged(p, fun, std::move(remaining));
  }
};

// The placeholder standing for the elided elements of a vector literal.
template <class Var>
Syntax::Arg<Var, Builtin> placeholderArg(const Provenance& p, std::size_t elided) {
  Syntax::Identifier ident{Syntax::Module::StdLib, "<" + std::to_string(elided) + " more>"};
  return Syntax::Arg<Var, Builtin>{p, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant,
                                   Syntax::Expr<Var, Builtin>::FreeVar(p, std::move(ident))};
}

template <class F, class E>
auto traverseDeclExprs(F f, const Syntax::GenericDecl<E>& d) {
  return Syntax::traverseDecl(f, d);
}

} // namespace

template <class Var>
Syntax::Expr<Var, Builtin> uninsert(const Syntax::Expr<Var, Builtin>& e) {
  UninsertPolicy<Var> policy;
  return Prelude::ExprWalk::rebuildExpr<Var, Builtin>(e, NoCtx{}, policy);
}
template <class Var>
Syntax::Arg<Var, Builtin> uninsert(const Syntax::Arg<Var, Builtin>& a) {
  // The argument's own inserted flag is not tested here. Dropping happens in the enclosing
  // application, so an inserted argument passed directly is kept.
  return Syntax::Arg<Var, Builtin>{a.provenance, a.visibility, a.relevance, uninsert(a.expr)};
}
template <class Var>
Syntax::Binder<Var, Builtin> uninsert(const Syntax::Binder<Var, Builtin>& b) {
  return Syntax::Binder<Var, Builtin>{b.provenance, b.displayForm, b.visibility, b.relevance, uninsert(b.type)};
}
template <class Var>
Syntax::Decl<Var, Builtin> uninsert(const Syntax::Decl<Var, Builtin>& d) {
  // The lambda is needed because `uninsert` names a set of overloaded templates, from which `F`
  // could not be deduced.
  return traverseDeclExprs([](const Syntax::Expr<Var, Builtin>& e) { return uninsert(e); }, d);
}
template <class Var>
Syntax::Prog<Var, Builtin> uninsert(const Syntax::Prog<Var, Builtin>& p) {
  Syntax::Prog<Var, Builtin> out;
  out.decls.reserve(p.decls.size());
  for (const auto& d : p.decls) out.decls.push_back(uninsert(d));
  return out;
}

template <class Var>
Syntax::Expr<Var, Builtin> shortenVec(const Syntax::Expr<Var, Builtin>& e) {
  using E = Syntax::Expr<Var, Builtin>;
  using A = Syntax::Arg<Var, Builtin>;
  // `pa` marks the application and `pb` the builtin at its head. The lambda does not recurse, so
  // it relies on the traversal to shorten literals nested in `args`.
  auto shorten = [](const Provenance& pa, const Provenance& pb, const Builtin& b, std::vector<A> args) -> E {
    const auto* c = b.asConstructor();
    const bool isVecLiteral = c && c->kind() == Syntax::BuiltinConstructor::Kind::LVec;
    // Five arguments stay as they are; six become the first, `<4 more>` and the last. The
    // threshold must stay at 2 or above, or `args.size() - 2` could wrap around. The result has
    // three arguments, so a second pass leaves it alone.
    if (isVecLiteral && args.size() >= shortenVecThreshold) {
      std::vector<A> kept;
      kept.reserve(3);
      kept.push_back(args.front());
      kept.push_back(placeholderArg<Var>(pb, args.size() - 2));
      kept.push_back(args.back());
      return E::App(pa, E::Builtin(pb, b), std::move(kept));
    }
    return Syntax::normAppList(pa, E::Builtin(pb, b), std::move(args));
  };
  return Prelude::mapBuiltins<Builtin>(shorten, e);
}
template <class Var>
Syntax::Arg<Var, Builtin> shortenVec(const Syntax::Arg<Var, Builtin>& a) {
  return Syntax::Arg<Var, Builtin>{a.provenance, a.visibility, a.relevance, shortenVec(a.expr)};
}
template <class Var>
Syntax::Binder<Var, Builtin> shortenVec(const Syntax::Binder<Var, Builtin>& b) {
  return Syntax::Binder<Var, Builtin>{b.provenance, b.displayForm, b.visibility, b.relevance, shortenVec(b.type)};
}
template <class Var>
Syntax::Decl<Var, Builtin> shortenVec(const Syntax::Decl<Var, Builtin>& d) {
  return traverseDeclExprs([](const Syntax::Expr<Var, Builtin>& e) { return shortenVec(e); }, d);
}
template <class Var>
Syntax::Prog<Var, Builtin> shortenVec(const Syntax::Prog<Var, Builtin>& p) {
  Syntax::Prog<Var, Builtin> out;
  out.decls.reserve(p.decls.size());
  for (const auto& d : p.decls) out.decls.push_back(shortenVec(d));
  return out;
}

// The template bodies live in this source file, so other translation units can link only to the
// instantiations listed here. A new overload needs a line in this macro, and a new variable
// representation needs its own use of it below.
#define TORVANE_INSTANTIATE_SIMPLIFY(VAR)                                           \
  template Syntax::Expr<VAR, Builtin> uninsert(const Syntax::Expr<VAR, Builtin>&);     \
  template Syntax::Arg<VAR, Builtin> uninsert(const Syntax::Arg<VAR, Builtin>&);       \
  template Syntax::Binder<VAR, Builtin> uninsert(const Syntax::Binder<VAR, Builtin>&); \
  template Syntax::Decl<VAR, Builtin> uninsert(const Syntax::Decl<VAR, Builtin>&);     \
  template Syntax::Prog<VAR, Builtin> uninsert(const Syntax::Prog<VAR, Builtin>&);     \
  template Syntax::Expr<VAR, Builtin> shortenVec(const Syntax::Expr<VAR, Builtin>&);   \
  template Syntax::Arg<VAR, Builtin> shortenVec(const Syntax::Arg<VAR, Builtin>&);     \
  template Syntax::Binder<VAR, Builtin> shortenVec(const Syntax::Binder<VAR, Builtin>&); \
  template Syntax::Decl<VAR, Builtin> shortenVec(const Syntax::Decl<VAR, Builtin>&);   \
  template Syntax::Prog<VAR, Builtin> shortenVec(const Syntax::Prog<VAR, Builtin>&);

TORVANE_INSTANTIATE_SIMPLIFY(Syntax::Name)
TORVANE_INSTANTIATE_SIMPLIFY(Expr::DeBruijn::Ix)

} // namespace Torvane::Compile::Simplify

#pragma once
// Definitions of the generic parts of Print.hpp (builtin conversion).
// Included only by the .cpp that instantiates the expression core for a
// builtin set.
#include <utility>
#include <vector>

#include "Torvane/Compile/Descope.tpp"
#include "Torvane/Compile/Prelude/ExprWalk.hpp"
#include "Torvane/Compile/Prelude/Unnormalise.tpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Expr/BuiltinInterface.hpp"

namespace Torvane::Compile::Print {

namespace detail {

struct NoContext {};

// Every builtin occurrence becomes its `convertBuiltin` form; an application
// is rebuilt with its (converted) function merged when that is itself an
// application.
template <class B>
struct ConvertBuiltinsPolicy {
  NoContext under(NoContext, const Syntax::Binder<Name, B>&) const { return {}; }
  NamedExpr builtin(const Syntax::Expr<Name, B>& e, NoContext) const {
    return Expr::BuiltinInterface::convertBuiltin<Name>(e.provenance(), e.asBuiltin()->builtin);
  }
  NamedExpr boundVar(const Syntax::Expr<Name, B>& e, NoContext) const {
    return NamedExpr::BoundVar(e.provenance(), e.asBoundVar()->var);
  }
  NamedExpr app(const Syntax::Expr<Name, B>& e, NamedExpr fun, std::vector<NamedArg> args, NoContext) const {
    return Expr::DeBruijn::mkAppMerged(e.provenance(), fun, std::move(args));
  }
};

} // namespace detail

template <class B>
NamedExpr ConvertBuiltinsFamily<B>::convertBuiltinsImpl(const Syntax::Expr<Name, B>& e) {
  detail::ConvertBuiltinsPolicy<B> policy;
  return Prelude::ExprWalk::rebuildExpr<Name, Builtin>(e, detail::NoContext{}, policy);
}
template <class B>
NamedArg ConvertBuiltinsFamily<B>::convertBuiltinsImpl(const Syntax::Arg<Name, B>& a) {
  return NamedArg{a.provenance, a.visibility, a.relevance, convertBuiltins<B>(a.expr)};
}
template <class B>
NamedBinder ConvertBuiltinsFamily<B>::convertBuiltinsImpl(const Syntax::Binder<Name, B>& b) {
  return NamedBinder{b.provenance, b.displayForm, b.visibility, b.relevance, convertBuiltins<B>(b.type)};
}
template <class B>
NamedDecl ConvertBuiltinsFamily<B>::convertBuiltinsImpl(const Syntax::Decl<Name, B>& d) {
  return Syntax::traverseDecl([](const Syntax::Expr<Name, B>& e) { return convertBuiltins<B>(e); }, d);
}
template <class B>
NamedProg ConvertBuiltinsFamily<B>::convertBuiltinsImpl(const Syntax::Prog<Name, B>& p) {
  NamedProg out;
  out.decls.reserve(p.decls.size());
  for (const auto& d : p.decls) out.decls.push_back(convertBuiltins<B>(d));
  return out;
}

} // namespace Torvane::Compile::Print

// Instantiates the builtin conversion for one builtin set.
#define TORVANE_INSTANTIATE_COMPILE_CONVERT_BUILTINS(BUILTIN)               \
  template struct Torvane::Compile::Print::ConvertBuiltinsFamily<BUILTIN>;

// Instantiates everything printing needs for one builtin set (descoping,
// quoting, builtin conversion); use once, in one .cpp per builtin set, at
// namespace scope.
#define TORVANE_INSTANTIATE_COMPILE_PRINT(BUILTIN)                                                                    \
  TORVANE_INSTANTIATE_COMPILE_DESCOPE(BUILTIN)                                                                        \
  TORVANE_INSTANTIATE_COMPILE_UNNORMALISE(BUILTIN)                                                                    \
  TORVANE_INSTANTIATE_COMPILE_CONVERT_BUILTINS(BUILTIN)

// The standard builtins' instances are compiled once, in Compile/Print.cpp;
// every other file that includes this one links against them instead of
// compiling the members it uses again.
extern template struct Torvane::Compile::Print::ConvertBuiltinsFamily<Torvane::Syntax::Builtin>;

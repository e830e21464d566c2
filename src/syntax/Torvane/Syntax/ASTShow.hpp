#pragma once
// Debug (Haskell-style) text forms of the syntax types, for logs and
// developer errors:
//
//   App (FreeVar (Identifier User "f")) [Arg Explicit Relevant (BoundVar "x")]
//   Lam (Binder (OnlyName "x",True) (Implicit False) Irrelevant (Hole "_")) ...
//
// Provenances are not shown. A form with fields is enclosed in parentheses
// at precedence 11 and above (as a constructor argument). Expressions are
// written by an explicit work stack straight into one string, so deep terms
// cost neither stack nor quadratic copying.
#include <string>

#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Syntax {

// How a variable or builtin shows itself at a precedence.
template <class T>
using ShowFn = std::string (*)(const T&, int prec);

template <class Var, class B>
struct ShowFamily;

template <class Var, class B>
std::string showExpr(const Expr<Var, B>& e, int prec, ShowFn<Var> showVar, ShowFn<B> showBuiltin) {
  return ShowFamily<Var, B>::showExprImpl(e, prec, std::move(showVar), std::move(showBuiltin));
}
template <class Var, class B>
std::string showArg(const Arg<Var, B>& a, int prec, ShowFn<Var> showVar, ShowFn<B> showBuiltin) {
  return ShowFamily<Var, B>::showArgImpl(a, prec, std::move(showVar), std::move(showBuiltin));
}
template <class Var, class B>
std::string showBinder(const Binder<Var, B>& b, int prec, ShowFn<Var> showVar, ShowFn<B> showBuiltin) {
  return ShowFamily<Var, B>::showBinderImpl(b, prec, std::move(showVar), std::move(showBuiltin));
}
template <class Var, class B>
std::string showDecl(const Decl<Var, B>& d, int prec, ShowFn<Var> showVar, ShowFn<B> showBuiltin) {
  return ShowFamily<Var, B>::showDeclImpl(d, prec, std::move(showVar), std::move(showBuiltin));
}
template <class Var, class B>
std::string showProg(const Prog<Var, B>& p, int prec, ShowFn<Var> showVar, ShowFn<B> showBuiltin) {
  return ShowFamily<Var, B>::showProgImpl(p, prec, std::move(showVar), std::move(showBuiltin));
}

// The family's functions, instantiated together for a builtin set with
// `template struct ShowFamily<Var, B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class Var, class B>
struct ShowFamily {
  TORVANE_FAMILY_OF_LAYER(Syntax, B);
  static std::string showExprImpl(const Expr<Var, B>& e, int prec, ShowFn<Var> showVar, ShowFn<B> showBuiltin);
  static std::string showArgImpl(const Arg<Var, B>& a, int prec, ShowFn<Var> showVar, ShowFn<B> showBuiltin);
  static std::string showBinderImpl(const Binder<Var, B>& b, int prec, ShowFn<Var> showVar, ShowFn<B> showBuiltin);
  static std::string showDeclImpl(const Decl<Var, B>& d, int prec, ShowFn<Var> showVar, ShowFn<B> showBuiltin);
  static std::string showProgImpl(const Prog<Var, B>& p, int prec, ShowFn<Var> showVar, ShowFn<B> showBuiltin);
};

// Named syntax over the standard builtins (names show as string literals).
std::string showNamedExpr(const Expr<Name, Builtin>& e, int prec = 0);
std::string showNamedArg(const Arg<Name, Builtin>& a, int prec = 0);
std::string showNamedBinder(const Binder<Name, Builtin>& b, int prec = 0);
std::string showNamedDecl(const Decl<Name, Builtin>& d, int prec = 0);
std::string showNamedProg(const Prog<Name, Builtin>& p, int prec = 0);

// The small types.
std::string showName(const Name& n, int prec = 0);          // "\"x\""
std::string showModule(Module m);                          // "User", "StdLib"
std::string showIdentifier(const Identifier& i, int prec = 0);  // Identifier User "f"
std::string showMetaID(MetaID m, int prec = 0);            // MetaID 3
std::string showUniverseLevel(UniverseLevel l, int prec = 0);  // UniverseLevel 0
std::string showProvenance(const Provenance& p);           // "" (provenances are not shown)
std::string showPosition(const Position& p, int prec = 0); // Position {posLine = 1, posColumn = 2}
std::string showVisibility(Visibility v, int prec = 0);    // Explicit, Implicit True, Instance False
std::string showRelevance(Relevance r);                    // Relevant, Irrelevant
std::string showBinderDisplayForm(const BinderDisplayForm& d);  // (OnlyName "x",True)
std::string showDefAbstractSort(const DefAbstractSort& s, int prec = 0);  // NetworkDef, ParameterDef Inferable
std::string showAnnotation(Annotation a);                  // AnnProperty, AnnNoInline

} // namespace Torvane::Syntax

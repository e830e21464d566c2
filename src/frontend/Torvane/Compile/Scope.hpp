#pragma once
// Scope checking: from the named syntax the parser delivers to the de
// Bruijn syntax the type checker works on.
//
//  - a variable bound by an enclosing binder becomes `BoundVar` with the
//    de Bruijn index of the innermost binder of that name;
//  - a variable naming a declaration in scope becomes `FreeVar` with the
//    declaration's identifier;
//  - any other name is `UnboundName`, except in the type of a function
//    declaration, where each such name becomes an implicit argument of the
//    function (generalisation).
// Binders named like a declaration in scope (`DeclarationBoundShadowing`)
// and declarations named like an earlier or imported one
// (`DeclarationDeclarationShadowing`) are rejected. Names are compared as
// exact texts.
//
// A declaration sees the imported declarations and the earlier ones of its
// own program, never itself or later ones: there is no recursion and no
// forward reference. The first error met, in program order and then in
// traversal order (an application's function before its arguments, a
// binder's name before its type, its type before its body, a let's bound
// expression first), is the one raised; no partial program is returned.
//
// Every walk uses explicit work stacks and a name index for the binders in
// scope, so deep and long terms cost neither C++ stack nor quadratic time.
//
// Generic over the builtin set; defined in Scope.tpp and instantiated for
// the standard builtins in Scope.cpp.
#include <map>
#include <optional>
#include <vector>

#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Scope {

using Expr::DeBruijn::Ix;
using Syntax::Identifier;
using Syntax::Name;
using Syntax::Provenance;
using Torvane::Prelude::Logger;

// The declarations in scope, by name.
using DeclScopeCtx = std::map<Name, Identifier>;
// The binders in scope, innermost first; a binder shown by its type alone
// has no name but still takes a position.
using LocalScopeCtx = std::vector<std::optional<Name>>;

// One occurrence of an unbound name in a function's type.
struct GeneralisableVariable {
  Provenance provenance;
  Name name;

  friend bool operator==(const GeneralisableVariable&, const GeneralisableVariable&) = default;
};

// The declaration context of the imported programs: for every program in
// order and every declaration in order, its name mapped to its identifier;
// of two declarations with the same name the later one is kept.
template <class E>
DeclScopeCtx importedDeclScopeCtx(const std::vector<Syntax::GenericProg<E>>& imports) {
  DeclScopeCtx ctx;
  for (const auto& prog : imports)
    for (const auto& decl : prog.decls) {
      const Identifier& ident = Syntax::identifierOf(decl);
      ctx.insert_or_assign(Syntax::identifierName(ident), ident);
    }
  return ctx;
}

template <class B>
struct ScopeFamily;

// Scope-checks a program under the given declaration context, inside the
// pass bracket "scope checking" (MinDetail); each declaration in a bracket
// "scoping '<name>'" (MidDetail) whose result is the scoped declaration in
// the user's form. Throws CompileErrorException.
template <class B>
Syntax::Prog<Ix, B> scopeCheckWith(Logger& logger, const DeclScopeCtx& imported, const Syntax::Prog<Name, B>& prog) {
  return ScopeFamily<B>::scopeCheckWithImpl(logger, imported, prog);
}

// `scopeCheck`: the program scope-checked with the declarations of the
// imported programs in scope (only their identifiers are used).
template <class B, class E>
Syntax::Prog<Ix, B> scopeCheck(Logger& logger, const std::vector<Syntax::GenericProg<E>>& imports,
                               const Syntax::Prog<Name, B>& prog) {
  return scopeCheckWith<B>(logger, importedDeclScopeCtx(imports), prog);
}

// One expression on its own: no declarations in scope, no generalisation,
// nothing logged; every name not bound inside it is `UnboundName`.
template <class B>
Syntax::Expr<Ix, B> scopeCheckClosedExpr(const Syntax::Expr<Name, B>& e) {
  return ScopeFamily<B>::scopeCheckClosedExprImpl(e);
}

// The scoping of one expression under a scoping context.
template <class B>
Syntax::Expr<Ix, B> scopeExpr(const DeclScopeCtx& decls, const LocalScopeCtx& locals, const Syntax::Expr<Name, B>& e) {
  return ScopeFamily<B>::scopeExprImpl(decls, locals, e);
}

// The unbound names of e (neither declarations nor bound inside e), one
// entry per occurrence in traversal order, duplicates kept. Never fails.
template <class B>
std::vector<GeneralisableVariable> findGeneralisableVariables(const DeclScopeCtx& decls,
                                                              const Syntax::Expr<Name, B>& e) {
  return ScopeFamily<B>::findGeneralisableVariablesImpl(decls, e);
}

// t wrapped in an implicit, inserted, relevant function-type binder named
// n (display form: name only, flag set) whose type is the hole named
// "typeOf[" n "]" after the hole prefix; binder, hole and function type
// carry p.
template <class B>
Syntax::Expr<Name, B> generaliseOverVariable(const Provenance& p, const Name& n, const Syntax::Expr<Name, B>& t) {
  return ScopeFamily<B>::generaliseOverVariableImpl(p, n, t);
}

// The type of a function declaration with its unbound names generalised:
// the occurrences are walked from the last to the first, each name wrapped
// once, from the inside out, so the binders are ordered by the last
// occurrence of each name (the name whose last occurrence comes first is
// outermost) and carry that occurrence's provenance. Each wrapping is
// logged at MaxDetail: "Generalising over unbound variable '<n>'".
template <class B>
Syntax::Expr<Name, B> generaliseType(Logger& logger, const DeclScopeCtx& decls, const Syntax::Expr<Name, B>& type) {
  return ScopeFamily<B>::generaliseTypeImpl(logger, decls, type);
}

// The family's functions, instantiated together for a builtin set with
// `template struct ScopeFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct ScopeFamily {
  TORVANE_FAMILY_OF_LAYER(FrontEnd, B);
  static Syntax::Prog<Ix, B> scopeCheckWithImpl(Logger& logger, const DeclScopeCtx& imported,
                                                const Syntax::Prog<Name, B>& prog);
  static Syntax::Expr<Ix, B> scopeCheckClosedExprImpl(const Syntax::Expr<Name, B>& e);
  static Syntax::Expr<Ix, B> scopeExprImpl(const DeclScopeCtx& decls, const LocalScopeCtx& locals,
                                           const Syntax::Expr<Name, B>& e);
  static std::vector<GeneralisableVariable> findGeneralisableVariablesImpl(const DeclScopeCtx& decls,
                                                                           const Syntax::Expr<Name, B>& e);
  static Syntax::Expr<Name, B> generaliseOverVariableImpl(const Provenance& p, const Name& n,
                                                          const Syntax::Expr<Name, B>& t);
  static Syntax::Expr<Name, B> generaliseTypeImpl(Logger& logger, const DeclScopeCtx& decls,
                                                  const Syntax::Expr<Name, B>& type);
};

} // namespace Torvane::Compile::Scope

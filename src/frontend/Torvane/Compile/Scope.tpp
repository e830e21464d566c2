#pragma once
// Definitions of the scope checker (see Scope.hpp). Included by Scope.cpp,
// which instantiates them per builtin set (TORVANE_INSTANTIATE_COMPILE_SCOPE).
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include "Torvane/Compile/Descope.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Scope.hpp"
#include "Torvane/Compile/Scope/Errors.hpp"
#include "Torvane/Compile/Simplify.hpp"
#include "Torvane/Syntax/Elaborate.hpp"
#include "Torvane/Syntax/Lexer.hpp"
#include "Torvane/Syntax/Print.hpp"
#include "Torvane/Syntax/Rewrite.hpp"

namespace Torvane::Compile::Scope {

namespace detail {

using Syntax::ExprKind;

// The binders in scope during one walk: their names outermost first, and
// for every name the positions (outermost first) of the binders bearing it.
class LocalScope {
public:
  explicit LocalScope(const LocalScopeCtx& innermostFirst) {
    for (auto it = innermostFirst.rbegin(); it != innermostFirst.rend(); ++it) push(*it);
  }

  void push(const std::optional<Name>& name) {
    if (name) positions_[*name].push_back(names_.size());
    names_.push_back(name);
  }
  void pop() {
    const std::optional<Name>& name = names_.back();
    if (name) {
      auto it = positions_.find(*name);
      it->second.pop_back();
      if (it->second.empty()) positions_.erase(it);
    }
    names_.pop_back();
  }
  // The names of the binders in scope, innermost first.
  std::vector<std::string_view> names() const {
    std::vector<std::string_view> out;
    for (auto it = names_.rbegin(); it != names_.rend(); ++it)
      if (*it) out.push_back(**it);
    return out;
  }
  // The index of the innermost binder named n, if any.
  std::optional<Ix> lookup(const Name& n) const {
    auto it = positions_.find(n);
    if (it == positions_.end()) return std::nullopt;
    return Ix(static_cast<std::int64_t>(names_.size() - 1 - it->second.back()));
  }

private:
  std::vector<std::optional<Name>> names_;
  std::unordered_map<Name, std::vector<std::size_t>> positions_;
};

// `traverseNames`: rebuilds e over VarOut. `nameHook(p, n, locals)` gives
// the replacement of every variable occurrence; `binderHook(binder)` runs on
// every binder as written, before its type is walked. A binder's type is
// walked in the scope outside it, its body with its name pushed; a let's
// bound expression is walked first, outside the let's binder.
template <class VarOut, class B, class NameHook, class BinderHook>
Syntax::Expr<VarOut, B> traverseNames(const LocalScopeCtx& initial, NameHook&& nameHook, BinderHook&& binderHook,
                                      const Syntax::Expr<Name, B>& root) {
  using E = Syntax::Expr<Name, B>;
  using E2 = Syntax::Expr<VarOut, B>;
  using Binder = Syntax::Binder<Name, B>;
  using Syntax::Rewrite::NoCtx;
  struct Policy {
    LocalScope locals;
    NameHook& nameHook;
    BinderHook& binderHook;

    E2 boundVar(const E& e, NoCtx) {
      return nameHook(e.provenance(), e.asBoundVar()->var, static_cast<const LocalScope&>(locals));
    }
    void beforeBinder(const Binder& b) { binderHook(b); }
    void enter(const E&, const Binder& b, bool) { locals.push(Syntax::nameOf(b)); }
    void exit() { locals.pop(); }
    E2 app(const E& e, E2 fun, std::vector<Syntax::Arg<VarOut, B>> args, NoCtx) const {
      return E2::App(e.provenance(), std::move(fun), std::move(args));
    }
  };
  Policy policy{LocalScope(initial), nameHook, binderHook};
  return Syntax::Rewrite::rewrite<VarOut, B>(root, NoCtx{}, policy);
}

template <class B>
Syntax::Decl<Ix, B> scopeDecl(Logger& logger, const DeclScopeCtx& decls, const Syntax::Decl<Name, B>& decl) {
  if (const auto* a = std::get_if<Syntax::DefAbstract<Syntax::Expr<Name, B>>>(&decl))
    return Syntax::DefAbstract<Syntax::Expr<Ix, B>>{a->provenance, a->identifier, a->sort, scopeExpr<B>(decls, {}, a->type)};
  const auto& f = std::get<Syntax::DefFunction<Syntax::Expr<Name, B>>>(decl);
  Syntax::Expr<Ix, B> type = scopeExpr<B>(decls, {}, generaliseType<B>(logger, decls, f.type));
  Syntax::Expr<Ix, B> body = scopeExpr<B>(decls, {}, f.body);
  return Syntax::DefFunction<Syntax::Expr<Ix, B>>{f.provenance, f.identifier, f.annotations, std::move(type),
                                                  std::move(body)};
}

// An unbound name in declaration k that the program declares after all
// (declaration k itself, or a later one) is raised again saying so; any
// other failure is left to the caller.
template <class B>
void explainUnboundName(const Error::CompileErrorException& e, const Syntax::Prog<Name, B>& prog, std::size_t k) {
  const auto* unbound = e.error().get_if<Error::UnboundName>();
  if (!unbound) return;
  for (std::size_t j = k; j < prog.decls.size(); ++j) {
    if (Syntax::identifierName(Syntax::identifierOf(prog.decls[j])) != unbound->name) continue;
    Error::UnboundName explained = *unbound;
    explained.suggestion = std::nullopt;
    if (j == k)
      explained.ownDefinition = true;
    else
      explained.declaredBelow = Syntax::provenanceOf(prog.decls[j]);
    Error::throwCompileError(std::move(explained));
  }
}

// The scoped declaration as the user would write it.
template <class B>
Torvane::Prelude::Doc prettyScopedDecl(const Syntax::Decl<Ix, B>& decl) {
  return Syntax::printExternal(Simplify::uninsert(Print::convertBuiltins<B>(Descope::descopeNamed<B>(decl))));
}

} // namespace detail

template <class B>
Syntax::Expr<Ix, B> ScopeFamily<B>::scopeExprImpl(const DeclScopeCtx& decls, const LocalScopeCtx& locals, const Syntax::Expr<Name, B>& e) {
  auto resolveName = [&decls](const Provenance& p, const Name& n, const detail::LocalScope& scope) {
    if (std::optional<Ix> ix = scope.lookup(n)) return Syntax::Expr<Ix, B>::BoundVar(p, *ix);
    if (auto it = decls.find(n); it != decls.end()) return Syntax::Expr<Ix, B>::FreeVar(p, it->second);
    // What the name was likely meant to be: the nearest variable in scope,
    // declaration or builtin, variables first among equally near ones.
    std::vector<std::string_view> known = scope.names();
    for (const std::string_view b : Syntax::Lexer::builtinValueNames()) known.push_back(b);
    for (const auto& [name, ident] : decls) known.push_back(name);
    Error::throwCompileError(
        Error::UnboundName{p, n, std::nullopt, false, Syntax::Elaborate::likelyMeant(n, known)});
  };
  auto checkBinderName = [&decls](const Syntax::Binder<Name, B>& b) {
    std::optional<Name> n = Syntax::nameOf(b);
    if (n && decls.contains(*n)) Error::throwCompileError(Error::DeclarationBoundShadowing{b.provenance, *n});
  };
  return detail::traverseNames<Ix, B>(locals, resolveName, checkBinderName, e);
}

template <class B>
Syntax::Expr<Ix, B> ScopeFamily<B>::scopeCheckClosedExprImpl(const Syntax::Expr<Name, B>& e) {
  return scopeExpr<B>(DeclScopeCtx{}, LocalScopeCtx{}, e);
}

template <class B>
std::vector<GeneralisableVariable> ScopeFamily<B>::findGeneralisableVariablesImpl(const DeclScopeCtx& decls, const Syntax::Expr<Name, B>& e) {
  std::vector<GeneralisableVariable> found;
  auto record = [&](const Provenance& p, const Name& n, const detail::LocalScope& scope) {
    if (!decls.contains(n) && !scope.lookup(n)) found.push_back(GeneralisableVariable{p, n});
    return Syntax::Expr<Name, B>::BoundVar(p, n);
  };
  auto ignore = [](const Syntax::Binder<Name, B>&) {};
  detail::traverseNames<Name, B>(LocalScopeCtx{}, record, ignore, e);
  return found;
}

template <class B>
Syntax::Expr<Name, B> ScopeFamily<B>::generaliseOverVariableImpl(const Provenance& p, const Name& n, const Syntax::Expr<Name, B>& t) {
  Syntax::Binder<Name, B> binder{p, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(n), true},
                                 Syntax::Visibility::Implicit(true), Syntax::Relevance::Relevant,
                                 Syntax::mkHole<Name, B>(p, "typeOf[" + n + "]")};
  return Syntax::Expr<Name, B>::Pi(p, std::move(binder), t);
}

template <class B>
Syntax::Expr<Name, B> ScopeFamily<B>::generaliseTypeImpl(Logger& logger, const DeclScopeCtx& decls, const Syntax::Expr<Name, B>& type) {
  using namespace Torvane::Prelude;
  const std::vector<GeneralisableVariable> vars = findGeneralisableVariables<B>(decls, type);
  Syntax::Expr<Name, B> current = type;
  std::set<Name> done;
  for (auto it = vars.rbegin(); it != vars.rend(); ++it) {
    if (done.contains(it->name)) continue;
    logDebug(logger, MaxDetail, [&] { return Doc("Generalising over unbound variable") + " " + squotes(pretty(it->name)); });
    current = generaliseOverVariable<B>(it->provenance, it->name, current);
    done.insert(it->name);
  }
  return current;
}

template <class B>
Syntax::Prog<Ix, B> ScopeFamily<B>::scopeCheckWithImpl(Logger& logger, const DeclScopeCtx& imported, const Syntax::Prog<Name, B>& prog) {
  using namespace Torvane::Prelude;
  return logCompilerPass(logger, MinDetail, Doc("scope checking"), [&] {
    DeclScopeCtx decls = imported;
    Syntax::Prog<Ix, B> out;
    out.decls.reserve(prog.decls.size());
    for (std::size_t k = 0; k < prog.decls.size(); ++k) {
      const auto& decl = prog.decls[k];
      const Identifier& ident = Syntax::identifierOf(decl);
      const Doc passName = Doc("scoping") + " " + squotes(Syntax::prettyIdentifier(ident));
      Syntax::Decl<Ix, B> scoped = logCompilerPass(logger, MidDetail, passName, [&] {
        try {
          Syntax::Decl<Ix, B> d = detail::scopeDecl<B>(logger, decls, decl);
          logCompilerPassOutput(logger, [&] { return detail::prettyScopedDecl<B>(d); });
          return d;
        } catch (const Error::CompileErrorException& e) {
          detail::explainUnboundName(e, prog, k);
          throw;
        }
      });
      const Name& name = Syntax::identifierName(ident);
      if (auto it = decls.find(name); it != decls.end())
        Error::throwCompileError(Error::DeclarationDeclarationShadowing{Syntax::provenanceOf(decl), name, it->second});
      decls.emplace(name, ident);
      out.decls.push_back(std::move(scoped));
    }
    return out;
  });
}

} // namespace Torvane::Compile::Scope

#define TORVANE_INSTANTIATE_COMPILE_SCOPE(BUILTIN) template struct Torvane::Compile::Scope::ScopeFamily<BUILTIN>;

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
#include "Torvane/Compile/Simplify.hpp"
#include "Torvane/Syntax/Print.hpp"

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
  enum class Op : std::uint8_t { Visit, Hook, Push, Pop, App, Pi, Lam, Let };
  struct Task {
    Op op;
    const E* expr;
    const Binder* binder;
  };
  auto rebinder = [](const Binder& b, E2 type) {
    return Syntax::Binder<VarOut, B>{b.provenance, b.displayForm, b.visibility, b.relevance, std::move(type)};
  };

  LocalScope locals(initial);
  std::vector<Task> tasks;
  std::vector<E2> results;
  // The steps of a binder, pushed in reverse: hook, type, push, body, pop.
  auto pushBinderSteps = [&](const Binder& b, const E& body) {
    tasks.push_back(Task{Op::Pop, nullptr, nullptr});
    tasks.push_back(Task{Op::Visit, &body, nullptr});
    tasks.push_back(Task{Op::Push, nullptr, &b});
    tasks.push_back(Task{Op::Visit, &b.type, nullptr});
    tasks.push_back(Task{Op::Hook, nullptr, &b});
  };

  tasks.push_back(Task{Op::Visit, &root, nullptr});
  while (!tasks.empty()) {
    const Task task = tasks.back();
    tasks.pop_back();
    switch (task.op) {
    case Op::Hook: binderHook(*task.binder); break;
    case Op::Push: locals.push(Syntax::nameOf(*task.binder)); break;
    case Op::Pop: locals.pop(); break;
    case Op::Visit: {
      const E& e = *task.expr;
      switch (e.kind()) {
      case ExprKind::Universe: results.push_back(E2::Universe(e.provenance(), e.asUniverse()->level)); break;
      case ExprKind::Builtin: results.push_back(E2::Builtin(e.provenance(), e.asBuiltin()->builtin)); break;
      case ExprKind::FreeVar: results.push_back(E2::FreeVar(e.provenance(), e.asFreeVar()->identifier)); break;
      case ExprKind::Hole: results.push_back(E2::Hole(e.provenance(), e.asHole()->name)); break;
      case ExprKind::Meta: results.push_back(E2::Meta(e.provenance(), e.asMeta()->meta)); break;
      case ExprKind::BoundVar:
        results.push_back(nameHook(e.provenance(), e.asBoundVar()->var, static_cast<const LocalScope&>(locals)));
        break;
      case ExprKind::App: {
        const auto* app = e.asApp();
        tasks.push_back(Task{Op::App, &e, nullptr});
        for (auto it = app->args.rbegin(); it != app->args.rend(); ++it) tasks.push_back(Task{Op::Visit, &it->expr, nullptr});
        tasks.push_back(Task{Op::Visit, &app->fun, nullptr});
        break;
      }
      case ExprKind::Pi:
        tasks.push_back(Task{Op::Pi, &e, nullptr});
        pushBinderSteps(e.asPi()->binder, e.asPi()->body);
        break;
      case ExprKind::Lam:
        tasks.push_back(Task{Op::Lam, &e, nullptr});
        pushBinderSteps(e.asLam()->binder, e.asLam()->body);
        break;
      case ExprKind::Let:
        tasks.push_back(Task{Op::Let, &e, nullptr});
        pushBinderSteps(e.asLet()->binder, e.asLet()->body);
        tasks.push_back(Task{Op::Visit, &e.asLet()->bound, nullptr});
        break;
      }
      break;
    }
    case Op::App: {
      const E& e = *task.expr;
      const auto* app = e.asApp();
      const std::size_t n = app->args.size();
      const std::size_t base = results.size() - n - 1;
      std::vector<Syntax::Arg<VarOut, B>> args;
      args.reserve(n);
      for (std::size_t k = 0; k < n; ++k) {
        const auto& a = app->args[k];
        args.push_back(Syntax::Arg<VarOut, B>{a.provenance, a.visibility, a.relevance, std::move(results[base + 1 + k])});
      }
      E2 fun = std::move(results[base]);
      results.resize(base);
      results.push_back(E2::App(e.provenance(), std::move(fun), std::move(args)));
      break;
    }
    case Op::Pi:
    case Op::Lam: {
      const E& e = *task.expr;
      const Binder& binder = task.op == Op::Pi ? e.asPi()->binder : e.asLam()->binder;
      const std::size_t base = results.size() - 2;
      auto b = rebinder(binder, std::move(results[base]));
      E2 body = std::move(results[base + 1]);
      results.resize(base);
      results.push_back(task.op == Op::Pi ? E2::Pi(e.provenance(), std::move(b), std::move(body))
                                          : E2::Lam(e.provenance(), std::move(b), std::move(body)));
      break;
    }
    case Op::Let: {
      const E& e = *task.expr;
      const std::size_t base = results.size() - 3;
      E2 bound = std::move(results[base]);
      auto b = rebinder(e.asLet()->binder, std::move(results[base + 1]));
      E2 body = std::move(results[base + 2]);
      results.resize(base);
      results.push_back(E2::Let(e.provenance(), std::move(bound), std::move(b), std::move(body)));
      break;
    }
    }
  }
  return std::move(results.back());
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

// The scoped declaration as the user would write it.
template <class B>
Torvane::Prelude::Doc prettyScopedDecl(const Syntax::Decl<Ix, B>& decl) {
  return Syntax::printExternal(Simplify::uninsert(Print::convertBuiltins<B>(Descope::descopeNamed<B>(decl))));
}

} // namespace detail

template <class B>
Syntax::Expr<Ix, B> scopeExpr(const DeclScopeCtx& decls, const LocalScopeCtx& locals, const Syntax::Expr<Name, B>& e) {
  auto resolveName = [&decls](const Provenance& p, const Name& n, const detail::LocalScope& scope) {
    if (std::optional<Ix> ix = scope.lookup(n)) return Syntax::Expr<Ix, B>::BoundVar(p, *ix);
    if (auto it = decls.find(n); it != decls.end()) return Syntax::Expr<Ix, B>::FreeVar(p, it->second);
    Error::throwCompileError(Error::UnboundName{p, n});
  };
  auto checkBinderName = [&decls](const Syntax::Binder<Name, B>& b) {
    std::optional<Name> n = Syntax::nameOf(b);
    if (n && decls.contains(*n)) Error::throwCompileError(Error::DeclarationBoundShadowing{b.provenance, *n});
  };
  return detail::traverseNames<Ix, B>(locals, resolveName, checkBinderName, e);
}

template <class B>
Syntax::Expr<Ix, B> scopeCheckClosedExpr(const Syntax::Expr<Name, B>& e) {
  return scopeExpr<B>(DeclScopeCtx{}, LocalScopeCtx{}, e);
}

template <class B>
std::vector<GeneralisableVariable> findGeneralisableVariables(const DeclScopeCtx& decls, const Syntax::Expr<Name, B>& e) {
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
Syntax::Expr<Name, B> generaliseOverVariable(const Provenance& p, const Name& n, const Syntax::Expr<Name, B>& t) {
  Syntax::Binder<Name, B> binder{p, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(n), true},
                                 Syntax::Visibility::Implicit(true), Syntax::Relevance::Relevant,
                                 Syntax::mkHole<Name, B>(p, "typeOf[" + n + "]")};
  return Syntax::Expr<Name, B>::Pi(p, std::move(binder), t);
}

template <class B>
Syntax::Expr<Name, B> generaliseType(Logger& logger, const DeclScopeCtx& decls, const Syntax::Expr<Name, B>& type) {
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
Syntax::Prog<Ix, B> scopeCheckWith(Logger& logger, const DeclScopeCtx& imported, const Syntax::Prog<Name, B>& prog) {
  using namespace Torvane::Prelude;
  return logCompilerPass(logger, MinDetail, Doc("scope checking"), [&] {
    DeclScopeCtx decls = imported;
    Syntax::Prog<Ix, B> out;
    out.decls.reserve(prog.decls.size());
    for (const auto& decl : prog.decls) {
      const Identifier& ident = Syntax::identifierOf(decl);
      const Doc passName = Doc("scoping") + " " + squotes(Syntax::prettyIdentifier(ident));
      Syntax::Decl<Ix, B> scoped = logCompilerPass(logger, MidDetail, passName, [&] {
        Syntax::Decl<Ix, B> d = detail::scopeDecl<B>(logger, decls, decl);
        logCompilerPassOutput(logger, [&] { return detail::prettyScopedDecl<B>(d); });
        return d;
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

#define TORVANE_INSTANTIATE_COMPILE_SCOPE(BUILTIN)                                                                     \
  namespace Torvane::Compile::Scope {                                                                                 \
  template Syntax::Prog<Ix, BUILTIN> scopeCheckWith<BUILTIN>(Logger&, const DeclScopeCtx&,                            \
                                                             const Syntax::Prog<Name, BUILTIN>&);                     \
  template Syntax::Expr<Ix, BUILTIN> scopeCheckClosedExpr<BUILTIN>(const Syntax::Expr<Name, BUILTIN>&);               \
  template Syntax::Expr<Ix, BUILTIN> scopeExpr<BUILTIN>(const DeclScopeCtx&, const LocalScopeCtx&,                    \
                                                        const Syntax::Expr<Name, BUILTIN>&);                          \
  template std::vector<GeneralisableVariable> findGeneralisableVariables<BUILTIN>(const DeclScopeCtx&,                \
                                                                                  const Syntax::Expr<Name, BUILTIN>&); \
  template Syntax::Expr<Name, BUILTIN> generaliseOverVariable<BUILTIN>(const Provenance&, const Name&,                 \
                                                                       const Syntax::Expr<Name, BUILTIN>&);           \
  template Syntax::Expr<Name, BUILTIN> generaliseType<BUILTIN>(Logger&, const DeclScopeCtx&,                          \
                                                               const Syntax::Expr<Name, BUILTIN>&);                   \
  }

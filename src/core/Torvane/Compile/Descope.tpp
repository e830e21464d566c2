#pragma once
// Definitions of Descope.hpp. Included only by the .cpp that instantiates the
// expression core for a builtin set.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Torvane/Compile/Descope.hpp"
#include "Torvane/Compile/Prelude/ExprWalk.hpp"

namespace Torvane::Compile::Descope {

namespace detail {

template <class B>
struct DescopePolicy {
  const IxNaming& naming;

  NamedBoundCtx under(const NamedBoundCtx& ctx, const Syntax::Binder<Ix, B>& b) const {
    return ctx.push(Syntax::nameOf(b));
  }
  Syntax::Expr<Name, B> builtin(const Syntax::Expr<Ix, B>& e, const NamedBoundCtx&) const {
    return Syntax::Expr<Name, B>::Builtin(e.provenance(), e.asBuiltin()->builtin);
  }
  Syntax::Expr<Name, B> boundVar(const Syntax::Expr<Ix, B>& e, const NamedBoundCtx& ctx) const {
    return Syntax::Expr<Name, B>::BoundVar(e.provenance(), naming(e.provenance(), e.asBoundVar()->var, ctx));
  }
  Syntax::Expr<Name, B> app(const Syntax::Expr<Ix, B>& e, Syntax::Expr<Name, B> fun,
                            std::vector<Syntax::Arg<Name, B>> args, const NamedBoundCtx&) const {
    return Expr::DeBruijn::mkAppMerged(e.provenance(), fun, std::move(args));
  }
};

template <class B>
struct NormExprPolicy {
  const LvNaming& naming;
  Syntax::Provenance empty{};

  const Syntax::Provenance& provenance() const { return empty; }
  Syntax::Expr<Name, B> head(const Value<B>& v, Lv) const {
    using E = Syntax::Expr<Name, B>;
    switch (v.kind()) {
    case Expr::Normalised::ValueKind::VMeta: return E::Meta(empty, v.asMeta()->meta);
    case Expr::Normalised::ValueKind::VFreeVar: return E::FreeVar(empty, v.asFreeVar()->identifier);
    case Expr::Normalised::ValueKind::VBoundVar: return E::BoundVar(empty, naming(empty, v.asBoundVar()->level));
    default: return E::Builtin(empty, v.asBuiltin()->builtin);
    }
  }
  Syntax::Expr<Name, B> lam(const Expr::Normalised::VLamNode<B>& closure, Syntax::Binder<Name, B> binder, Lv) const {
    return Syntax::Expr<Name, B>::Lam(empty, std::move(binder), descopeNaive<B>(closure.body));
  }
};

// DescopePolicy that stops converting when the budget runs out.
template <class B>
struct BoundedDescopePolicy : DescopePolicy<B> {
  NodeBudget& budget;

  Syntax::Rewrite::Step<Syntax::Expr<Ix, B>, Syntax::Expr<Name, B>> pre(const Syntax::Expr<Ix, B>&,
                                                                       const NamedBoundCtx&) {
    using Step = Syntax::Rewrite::Step<Syntax::Expr<Ix, B>, Syntax::Expr<Name, B>>;
    if (budget.left == 0) return Step::done(Syntax::Expr<Name, B>::BoundVar(Syntax::Provenance{}, elidedTermName));
    --budget.left;
    return Step::descend();
  }
};

// NormExprPolicy that stops converting when the budget runs out (closure
// bodies draw on the same budget).
template <class B>
struct BoundedNormExprPolicy : NormExprPolicy<B> {
  NodeBudget& budget;

  std::optional<Syntax::Expr<Name, B>> elide(const Value<B>&) {
    if (budget.left == 0) return Syntax::Expr<Name, B>::BoundVar(this->empty, elidedTermName);
    --budget.left;
    return std::nullopt;
  }
  Syntax::Expr<Name, B> lam(const Expr::Normalised::VLamNode<B>& closure, Syntax::Binder<Name, B> binder, Lv) const {
    return Syntax::Expr<Name, B>::Lam(this->empty, std::move(binder), descopeNaiveUpTo<B>(budget, closure.body));
  }
};

template <class B>
Syntax::Decl<Name, B> descopeDecl(const IxNaming& naming, const Syntax::Decl<Ix, B>& d) {
  return Syntax::traverseDecl([&](const Syntax::Expr<Ix, B>& e) { return descopeExpr<B>(naming, NamedBoundCtx{}, e); },
                              d);
}

template <class B>
Syntax::Prog<Name, B> descopeProg(const IxNaming& naming, const Syntax::Prog<Ix, B>& p) {
  Syntax::Prog<Name, B> out;
  out.decls.reserve(p.decls.size());
  for (const auto& d : p.decls) out.decls.push_back(descopeDecl<B>(naming, d));
  return out;
}

// Named descoping of a relevant-only expression, with an explicit work
// stack.
template <class B>
Expr::Relevant::RelExpr<Name, B> descopeRel(const NamedBoundCtx& rootCtx, const Expr::Relevant::RelExpr<Ix, B>& root) {
  using Expr::Relevant::RelExprKind;
  using R = Expr::Relevant::RelExpr<Ix, B>;
  using R2 = Expr::Relevant::RelExpr<Name, B>;
  using Binder2 = Expr::Relevant::RelBinder<Name, B>;
  enum class Op : std::uint8_t { Visit, Rebuild };
  struct Task {
    Op op;
    const R* expr;
    NamedBoundCtx ctx;
  };

  std::vector<Task> tasks;
  std::vector<R2> results;
  tasks.push_back(Task{Op::Visit, &root, rootCtx});
  while (!tasks.empty()) {
    Task task = std::move(tasks.back());
    tasks.pop_back();
    const R& e = *task.expr;
    const Syntax::Provenance& p = e.provenance();
    if (task.op == Op::Visit) {
      switch (e.kind()) {
      case RelExprKind::Universe: results.push_back(R2::Universe(p, e.level())); break;
      case RelExprKind::Builtin: results.push_back(R2::Builtin(p, e.builtin())); break;
      case RelExprKind::FreeVar: results.push_back(R2::FreeVar(p, e.identifier())); break;
      case RelExprKind::BoundVar: results.push_back(R2::BoundVar(p, namedIxName(p, e.var(), task.ctx))); break;
      case RelExprKind::App:
      case RelExprKind::PartialApp:
        tasks.push_back(Task{Op::Rebuild, &e, task.ctx});
        for (auto it = e.args().rbegin(); it != e.args().rend(); ++it) tasks.push_back(Task{Op::Visit, &*it, task.ctx});
        tasks.push_back(Task{Op::Visit, &e.fun(), task.ctx});
        break;
      case RelExprKind::Pi:
        tasks.push_back(Task{Op::Rebuild, &e, task.ctx});
        tasks.push_back(Task{Op::Visit, &e.body(), task.ctx.push(e.binder().name)});
        tasks.push_back(Task{Op::Visit, &e.binder().type, task.ctx});
        break;
      case RelExprKind::Let:
        tasks.push_back(Task{Op::Rebuild, &e, task.ctx});
        tasks.push_back(Task{Op::Visit, &e.body(), task.ctx.push(e.binder().name)});
        tasks.push_back(Task{Op::Visit, &e.binder().type, task.ctx});
        tasks.push_back(Task{Op::Visit, &e.bound(), task.ctx});
        break;
      case RelExprKind::Lam: {
        // Binder k's type sees binders 0 .. k-1; the body sees them all.
        std::vector<NamedBoundCtx> ctxs{task.ctx};
        for (const auto& b : e.binders()) ctxs.push_back(ctxs.back().push(b.name));
        tasks.push_back(Task{Op::Rebuild, &e, task.ctx});
        tasks.push_back(Task{Op::Visit, &e.body(), ctxs.back()});
        for (std::size_t k = e.binders().size(); k-- > 0;) tasks.push_back(Task{Op::Visit, &e.binders()[k].type, ctxs[k]});
        break;
      }
      }
      continue;
    }
    // Rebuild from the children's results, which sit on top of `results` in
    // field order.
    auto take = [&results](std::size_t n) {
      std::vector<R2> out(std::make_move_iterator(results.end() - static_cast<std::ptrdiff_t>(n)),
                          std::make_move_iterator(results.end()));
      results.resize(results.size() - n);
      return out;
    };
    switch (e.kind()) {
    case RelExprKind::App:
    case RelExprKind::PartialApp: {
      std::vector<R2> parts = take(e.args().size() + 1);
      R2 fun = std::move(parts.front());
      std::vector<R2> args(std::make_move_iterator(parts.begin() + 1), std::make_move_iterator(parts.end()));
      results.push_back(e.kind() == RelExprKind::App ? R2::App(p, std::move(fun), std::move(args))
                                                     : R2::PartialApp(p, e.arity(), std::move(fun), std::move(args)));
      break;
    }
    case RelExprKind::Pi: {
      std::vector<R2> parts = take(2);
      results.push_back(R2::Pi(p, Binder2{e.binder().provenance, e.binder().name, std::move(parts[0])}, std::move(parts[1])));
      break;
    }
    case RelExprKind::Let: {
      std::vector<R2> parts = take(3);
      results.push_back(R2::Let(p, std::move(parts[0]), Binder2{e.binder().provenance, e.binder().name, std::move(parts[1])},
                                std::move(parts[2])));
      break;
    }
    case RelExprKind::Lam: {
      const auto& binders = e.binders();
      std::vector<R2> parts = take(binders.size() + 1);
      std::vector<Binder2> bs;
      bs.reserve(binders.size());
      for (std::size_t k = 0; k < binders.size(); ++k)
        bs.push_back(Binder2{binders[k].provenance, binders[k].name, std::move(parts[k])});
      results.push_back(R2::Lam(p, std::move(bs), std::move(parts.back())));
      break;
    }
    default: break;
    }
  }
  return std::move(results.back());
}

} // namespace detail

template <class B>
Syntax::Expr<Name, B> DescopeFamily<B>::descopeExprImpl(const IxNaming& naming, const NamedBoundCtx& ctx, const Syntax::Expr<Ix, B>& e) {
  detail::DescopePolicy<B> policy{naming};
  return Prelude::ExprWalk::rebuildExpr<Name, B>(e, ctx, policy);
}

template <class B>
Syntax::Expr<Name, B> DescopeFamily<B>::descopeNormExprImpl(const LvNaming& naming, const Value<B>& v) {
  detail::NormExprPolicy<B> policy{naming};
  return Prelude::ExprWalk::valueToExpr<Name, B>(v, Lv(0), policy);
}

// ---- `DescopeNaive` ---------------------------------------------------------

template <class B>
Syntax::Expr<Name, B> DescopeFamily<B>::descopeNaiveImpl(const Syntax::Expr<Ix, B>& e) {
  static const IxNaming naming = naiveIxName;
  return descopeExpr<B>(naming, NamedBoundCtx{}, e);
}
template <class B>
Syntax::Arg<Name, B> DescopeFamily<B>::descopeNaiveImpl(const Syntax::Arg<Ix, B>& a) {
  return Syntax::Arg<Name, B>{a.provenance, a.visibility, a.relevance, descopeNaive<B>(a.expr)};
}
template <class B>
Syntax::Binder<Name, B> DescopeFamily<B>::descopeNaiveImpl(const Syntax::Binder<Ix, B>& b) {
  return Syntax::Binder<Name, B>{b.provenance, b.displayForm, b.visibility, b.relevance, descopeNaive<B>(b.type)};
}
template <class B>
Syntax::Decl<Name, B> DescopeFamily<B>::descopeNaiveImpl(const Syntax::Decl<Ix, B>& d) {
  static const IxNaming naming = naiveIxName;
  return detail::descopeDecl<B>(naming, d);
}
template <class B>
Syntax::Prog<Name, B> DescopeFamily<B>::descopeNaiveImpl(const Syntax::Prog<Ix, B>& p) {
  static const IxNaming naming = naiveIxName;
  return detail::descopeProg<B>(naming, p);
}
template <class B>
Syntax::Expr<Name, B> DescopeFamily<B>::descopeNaiveImpl(const Value<B>& v) {
  static const LvNaming naming = naiveLvName;
  return descopeNormExpr<B>(naming, v);
}
template <class B>
Syntax::Arg<Name, B> DescopeFamily<B>::descopeNaiveImpl(const VArg<B>& a) {
  return Syntax::Arg<Name, B>{a.provenance, a.visibility, a.relevance, descopeNaive<B>(a.expr)};
}
template <class B>
Syntax::Binder<Name, B> DescopeFamily<B>::descopeNaiveImpl(const VBinder<B>& b) {
  return Syntax::Binder<Name, B>{b.provenance, b.displayForm, b.visibility, b.relevance, descopeNaive<B>(b.type)};
}

// ---- Naive descoping within a budget ----------------------------------------

template <class B>
Syntax::Expr<Name, B> DescopeFamily<B>::descopeNaiveUpToImpl(NodeBudget& budget, const Syntax::Expr<Ix, B>& e) {
  static const IxNaming naming = naiveIxName;
  detail::BoundedDescopePolicy<B> policy{{naming}, budget};
  return Prelude::ExprWalk::rebuildExpr<Name, B>(e, NamedBoundCtx{}, policy);
}
template <class B>
Syntax::Arg<Name, B> DescopeFamily<B>::descopeNaiveUpToImpl(NodeBudget& budget, const Syntax::Arg<Ix, B>& a) {
  return Syntax::Arg<Name, B>{a.provenance, a.visibility, a.relevance, descopeNaiveUpTo<B>(budget, a.expr)};
}
template <class B>
Syntax::Binder<Name, B> DescopeFamily<B>::descopeNaiveUpToImpl(NodeBudget& budget, const Syntax::Binder<Ix, B>& b) {
  return Syntax::Binder<Name, B>{b.provenance, b.displayForm, b.visibility, b.relevance,
                                 descopeNaiveUpTo<B>(budget, b.type)};
}
template <class B>
Syntax::Decl<Name, B> DescopeFamily<B>::descopeNaiveUpToImpl(NodeBudget& budget, const Syntax::Decl<Ix, B>& d) {
  return Syntax::traverseDecl([&](const Syntax::Expr<Ix, B>& e) { return descopeNaiveUpTo<B>(budget, e); }, d);
}
template <class B>
Syntax::Prog<Name, B> DescopeFamily<B>::descopeNaiveUpToImpl(NodeBudget& budget, const Syntax::Prog<Ix, B>& p) {
  Syntax::Prog<Name, B> out;
  out.decls.reserve(p.decls.size());
  for (const auto& d : p.decls) out.decls.push_back(descopeNaiveUpTo<B>(budget, d));
  return out;
}
template <class B>
Syntax::Expr<Name, B> DescopeFamily<B>::descopeNaiveUpToImpl(NodeBudget& budget, const Value<B>& v) {
  static const LvNaming naming = naiveLvName;
  detail::BoundedNormExprPolicy<B> policy{{naming}, budget};
  return Prelude::ExprWalk::valueToExpr<Name, B>(v, Lv(0), policy);
}
template <class B>
Syntax::Arg<Name, B> DescopeFamily<B>::descopeNaiveUpToImpl(NodeBudget& budget, const VArg<B>& a) {
  return Syntax::Arg<Name, B>{a.provenance, a.visibility, a.relevance, descopeNaiveUpTo<B>(budget, a.expr)};
}
template <class B>
Syntax::Binder<Name, B> DescopeFamily<B>::descopeNaiveUpToImpl(NodeBudget& budget, const VBinder<B>& b) {
  return Syntax::Binder<Name, B>{b.provenance, b.displayForm, b.visibility, b.relevance,
                                 descopeNaiveUpTo<B>(budget, b.type)};
}

// ---- `DescopeNamed` ---------------------------------------------------------

template <class B>
Syntax::Expr<Name, B> DescopeFamily<B>::descopeNamedImpl(const Contextualised<Syntax::Expr<Ix, B>, NamedBoundCtx>& e) {
  static const IxNaming naming = namedIxName;
  return descopeExpr<B>(naming, e.contextOf, e.objectIn);
}
template <class B>
Syntax::Arg<Name, B> DescopeFamily<B>::descopeNamedImpl(const Contextualised<Syntax::Arg<Ix, B>, NamedBoundCtx>& a) {
  const auto& arg = a.objectIn;
  return Syntax::Arg<Name, B>{arg.provenance, arg.visibility, arg.relevance,
                              descopeNamed<B>(Prelude::WithContext(arg.expr, a.contextOf))};
}
template <class B>
Syntax::Binder<Name, B> DescopeFamily<B>::descopeNamedImpl(const Contextualised<Syntax::Binder<Ix, B>, NamedBoundCtx>& b) {
  const auto& binder = b.objectIn;
  return Syntax::Binder<Name, B>{binder.provenance, binder.displayForm, binder.visibility, binder.relevance,
                                 descopeNamed<B>(Prelude::WithContext(binder.type, b.contextOf))};
}
template <class B>
Syntax::Decl<Name, B> DescopeFamily<B>::descopeNamedImpl(const Syntax::Decl<Ix, B>& d) {
  static const IxNaming naming = namedIxName;
  return detail::descopeDecl<B>(naming, d);
}
template <class B>
Syntax::Prog<Name, B> DescopeFamily<B>::descopeNamedImpl(const Syntax::Prog<Ix, B>& p) {
  static const IxNaming naming = namedIxName;
  return detail::descopeProg<B>(naming, p);
}
template <class B>
Expr::Relevant::RelExpr<Name, B> DescopeFamily<B>::descopeNamedImpl(const Contextualised<Expr::Relevant::RelExpr<Ix, B>, NamedBoundCtx>& e) {
  return detail::descopeRel<B>(e.contextOf, e.objectIn);
}
template <class B>
Expr::Relevant::RelProg<Name, B> DescopeFamily<B>::descopeNamedImpl(const Expr::Relevant::RelProg<Ix, B>& p) {
  return Expr::Relevant::fmapRelProg(
      [](const Expr::Relevant::RelExpr<Ix, B>& e) { return detail::descopeRel<B>(NamedBoundCtx{}, e); }, p);
}

} // namespace Torvane::Compile::Descope

// Instantiates descoping for one builtin set; use once, in one .cpp, at
// namespace scope.
#define TORVANE_INSTANTIATE_COMPILE_DESCOPE(BUILTIN)                  \
  template struct Torvane::Compile::Descope::DescopeFamily<BUILTIN>;

// The standard builtins' instances are compiled once, in Compile/Descope.cpp;
// every other file that includes this one links against them instead of
// compiling the members it uses again.
extern template struct Torvane::Compile::Descope::DescopeFamily<Torvane::Syntax::Builtin>;

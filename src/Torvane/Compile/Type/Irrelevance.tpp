#pragma once
// Definitions of Irrelevance.hpp. Include only from the .cpp that
// instantiates them for a builtin set.
#include <cstdint>
#include <vector>

#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Type/Irrelevance.hpp"

namespace Torvane::Compile::Type::Irrelevance {

template <class B>
Syntax::Expr<Ix, B> removeIrrelevantCode(const Syntax::Expr<Ix, B>& root) {
  using E = Syntax::Expr<Ix, B>;
  using A = Syntax::Arg<Ix, B>;
  enum class Op : std::uint8_t { Visit, App, PiLam, Let, Enter, Exit };
  struct Task {
    Op op;
    const E* e;
    bool removed = false;  // for Enter
  };
  // The binders crossed, outermost first: whether each was removed, where
  // it was (for its unit literal), and how many of the binders up to and
  // including it were removed.
  struct Crossed {
    bool removed;
    const E* node;
    std::int64_t removedSoFar;
  };
  std::vector<Crossed> crossed;
  auto removedUpTo = [&](std::int64_t level) -> std::int64_t {  // levels 0 .. level
    return level < 0 ? 0 : crossed[static_cast<std::size_t>(level)].removedSoFar;
  };
  auto boundVar = [&](const E& e) -> E {
    const std::int64_t depth = static_cast<std::int64_t>(crossed.size());
    const std::int64_t i = e.asBoundVar()->var.unIx();
    if (i < 0) return e;  // not a variable of this term; left alone
    if (i >= depth) {
      const std::int64_t shift = removedUpTo(depth - 1);
      return shift == 0 ? e : E::BoundVar(e.provenance(), Ix(i - shift));
    }
    const std::int64_t level = depth - 1 - i;
    const Crossed& c = crossed[static_cast<std::size_t>(level)];
    if (c.removed)
      return E::Builtin(c.node->provenance(),
                        Expr::BuiltinInterface::BuiltinInterface<B>::mkBuiltinConstructor(Syntax::BuiltinConstructor::LUnit()));
    const std::int64_t shift = removedUpTo(depth - 1) - removedUpTo(level);
    return shift == 0 ? e : E::BoundVar(e.provenance(), Ix(i - shift));
  };

  std::vector<Task> tasks{{Op::Visit, &root}};
  std::vector<E> results;
  auto pop = [&] {
    E r = std::move(results.back());
    results.pop_back();
    return r;
  };
  while (!tasks.empty()) {
    Task task = tasks.back();
    tasks.pop_back();
    const E& e = *task.e;
    switch (task.op) {
    case Op::Visit:
      switch (e.kind()) {
      case Syntax::ExprKind::BoundVar: results.push_back(boundVar(e)); break;
      case Syntax::ExprKind::App: {
        const auto* app = e.asApp();
        tasks.push_back(Task{Op::App, &e});
        for (auto it = app->args.rbegin(); it != app->args.rend(); ++it)
          if (it->relevance == Syntax::Relevance::Relevant) tasks.push_back(Task{Op::Visit, &it->expr});
        tasks.push_back(Task{Op::Visit, &app->fun});
        break;
      }
      case Syntax::ExprKind::Pi:
      case Syntax::ExprKind::Lam: {
        const auto& binder = e.asPi() ? e.asPi()->binder : e.asLam()->binder;
        const E& body = e.asPi() ? e.asPi()->body : e.asLam()->body;
        if (binder.relevance == Syntax::Relevance::Irrelevant) {
          // The node disappears: its body, with the variable as unit.
          tasks.push_back(Task{Op::Exit, &e});
          tasks.push_back(Task{Op::Visit, &body});
          tasks.push_back(Task{Op::Enter, &e, true});
          break;
        }
        tasks.push_back(Task{Op::PiLam, &e});
        tasks.push_back(Task{Op::Exit, &e});
        tasks.push_back(Task{Op::Visit, &body});
        tasks.push_back(Task{Op::Enter, &e, false});
        tasks.push_back(Task{Op::Visit, &binder.type});
        break;
      }
      case Syntax::ExprKind::Let:
        tasks.push_back(Task{Op::Let, &e});
        tasks.push_back(Task{Op::Exit, &e});
        tasks.push_back(Task{Op::Visit, &e.asLet()->body});
        tasks.push_back(Task{Op::Enter, &e, false});
        tasks.push_back(Task{Op::Visit, &e.asLet()->binder.type});
        tasks.push_back(Task{Op::Visit, &e.asLet()->bound});
        break;
      default: results.push_back(e); break;
      }
      break;
    case Op::Enter:
      crossed.push_back(Crossed{task.removed, &e,
                                removedUpTo(static_cast<std::int64_t>(crossed.size()) - 1) + (task.removed ? 1 : 0)});
      break;
    case Op::Exit: crossed.pop_back(); break;
    case Op::App: {
      const auto* app = e.asApp();
      std::size_t kept = 0;
      for (const A& a : app->args)
        if (a.relevance == Syntax::Relevance::Relevant) ++kept;
      std::vector<A> args;
      args.reserve(kept);
      const std::size_t first = results.size() - kept;
      std::size_t k = first;
      for (const A& a : app->args)
        if (a.relevance == Syntax::Relevance::Relevant)
          args.push_back(A{a.provenance, a.visibility, Syntax::Relevance::Relevant, std::move(results[k++])});
      results.resize(first);
      E fun = pop();
      results.push_back(Syntax::normAppList(e.provenance(), std::move(fun), std::move(args)));
      break;
    }
    case Op::PiLam: {
      E body = pop();
      E type = pop();
      const auto& b = e.asPi() ? e.asPi()->binder : e.asLam()->binder;
      Syntax::Binder<Ix, B> binder{b.provenance, b.displayForm, b.visibility, Syntax::Relevance::Relevant, std::move(type)};
      results.push_back(e.asPi() ? E::Pi(e.provenance(), std::move(binder), std::move(body))
                                 : E::Lam(e.provenance(), std::move(binder), std::move(body)));
      break;
    }
    case Op::Let: {
      E body = pop();
      E type = pop();
      E bound = pop();
      const auto& b = e.asLet()->binder;
      Syntax::Binder<Ix, B> binder{b.provenance, b.displayForm, b.visibility, b.relevance, std::move(type)};
      results.push_back(E::Let(e.provenance(), std::move(bound), std::move(binder), std::move(body)));
      break;
    }
    }
  }
  return std::move(results.back());
}

template <class B>
Syntax::Arg<Ix, B> removeIrrelevantCode(const Syntax::Arg<Ix, B>& a) {
  return Syntax::Arg<Ix, B>{a.provenance, a.visibility, a.relevance, removeIrrelevantCode<B>(a.expr)};
}
template <class B>
Syntax::Binder<Ix, B> removeIrrelevantCode(const Syntax::Binder<Ix, B>& b) {
  return Syntax::Binder<Ix, B>{b.provenance, b.displayForm, b.visibility, b.relevance, removeIrrelevantCode<B>(b.type)};
}
template <class B>
Syntax::Decl<Ix, B> removeIrrelevantCode(const Syntax::Decl<Ix, B>& d) {
  return Syntax::traverseDecl([](const Syntax::Expr<Ix, B>& e) { return removeIrrelevantCode<B>(e); }, d);
}
template <class B>
Syntax::Prog<Ix, B> removeIrrelevantCode(const Syntax::Prog<Ix, B>& p) {
  std::vector<Syntax::Decl<Ix, B>> decls;
  decls.reserve(p.decls.size());
  for (const auto& d : p.decls) decls.push_back(removeIrrelevantCode<B>(d));
  return Syntax::Prog<Ix, B>{std::move(decls)};
}

template <class B>
Syntax::Prog<Ix, B> removeIrrelevantCodeFromProg(Torvane::Prelude::Logger& logger, const Syntax::Prog<Ix, B>& p) {
  using Torvane::Prelude::LoggingLevel;
  return Torvane::Prelude::logCompilerPass(logger, LoggingLevel::MinDetail, Torvane::Prelude::Doc("removal of irrelevant code"), [&] {
    Syntax::Prog<Ix, B> result = removeIrrelevantCode<B>(p);
    Torvane::Prelude::logDebug(logger, LoggingLevel::MaxDetail, [&] { return Print::prettyFriendly(result); });
    return result;
  });
}

} // namespace Torvane::Compile::Type::Irrelevance

#define TORVANE_INSTANTIATE_TYPE_IRRELEVANCE(B)                                                                          \
  namespace Torvane::Compile::Type::Irrelevance {                                                                        \
  template Syntax::Expr<Ix, B> removeIrrelevantCode<B>(const Syntax::Expr<Ix, B>&);                                      \
  template Syntax::Arg<Ix, B> removeIrrelevantCode<B>(const Syntax::Arg<Ix, B>&);                                        \
  template Syntax::Binder<Ix, B> removeIrrelevantCode<B>(const Syntax::Binder<Ix, B>&);                                  \
  template Syntax::Decl<Ix, B> removeIrrelevantCode<B>(const Syntax::Decl<Ix, B>&);                                      \
  template Syntax::Prog<Ix, B> removeIrrelevantCode<B>(const Syntax::Prog<Ix, B>&);                                      \
  template Syntax::Prog<Ix, B> removeIrrelevantCodeFromProg<B>(Torvane::Prelude::Logger&, const Syntax::Prog<Ix, B>&);   \
  }

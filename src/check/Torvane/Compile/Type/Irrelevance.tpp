#pragma once
// Definitions of Irrelevance.hpp. Include only from the .cpp that
// instantiates them for a builtin set.
#include <cstdint>
#include <vector>

#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Type/Irrelevance.hpp"
#include "Torvane/Syntax/Rewrite.hpp"

namespace Torvane::Compile::Type::Irrelevance {

namespace detail {

// Irrelevant arguments are dropped, an irrelevant Pi or Lam is replaced by
// its body (its variable becomes the unit literal), and the indices are
// lowered past the removed binders.
template <class B>
struct RemoveIrrelevantPolicy {
  using E = Syntax::Expr<Ix, B>;
  using A = Syntax::Arg<Ix, B>;
  using NoCtx = Syntax::Rewrite::NoCtx;
  // The binders crossed, outermost first: whether each was removed, where
  // it was (for its unit literal), and how many of the binders up to and
  // including it were removed.
  struct Crossed {
    bool removed;
    Syntax::Provenance provenance;
    std::int64_t removedSoFar;
  };
  std::vector<Crossed> crossed;

  std::int64_t removedUpTo(std::int64_t level) const {  // levels 0 .. level
    return level < 0 ? 0 : crossed[static_cast<std::size_t>(level)].removedSoFar;
  }
  bool dropBinder(const E&, const Syntax::Binder<Ix, B>& b) const { return b.relevance == Syntax::Relevance::Irrelevant; }
  void enter(const E& node, const Syntax::Binder<Ix, B>&, bool removed) {
    crossed.push_back(Crossed{removed, node.provenance(),
                              removedUpTo(static_cast<std::int64_t>(crossed.size()) - 1) + (removed ? 1 : 0)});
  }
  void exit() { crossed.pop_back(); }
  bool visitArg(const A& a) const { return a.relevance == Syntax::Relevance::Relevant; }

  E boundVar(const E& e, NoCtx) const {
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
      return E::Builtin(c.provenance,
                        Expr::BuiltinInterface::BuiltinInterface<B>::mkBuiltinConstructor(Syntax::BuiltinConstructor::LUnit()));
    const std::int64_t shift = removedUpTo(depth - 1) - removedUpTo(level);
    return shift == 0 ? e : E::BoundVar(e.provenance(), Ix(i - shift));
  }

  E app(const E& e, E fun, std::vector<A> args, NoCtx) const {
    const auto* node = e.asApp();
    bool same = args.size() == node->args.size() && fun.sameNode(node->fun);
    for (std::size_t k = 0; k < args.size() && same; ++k) same = args[k].expr.sameNode(node->args[k].expr);
    return same ? e : Syntax::normAppList(e.provenance(), std::move(fun), std::move(args));
  }
};

} // namespace detail

template <class B>
Syntax::Expr<Ix, B> IrrelevanceFamily<B>::removeIrrelevantCodeImpl(const Syntax::Expr<Ix, B>& root) {
  detail::RemoveIrrelevantPolicy<B> policy;
  return Syntax::Rewrite::rewrite<Ix, B>(root, Syntax::Rewrite::NoCtx{}, policy);
}

template <class B>
Syntax::Arg<Ix, B> IrrelevanceFamily<B>::removeIrrelevantCodeImpl(const Syntax::Arg<Ix, B>& a) {
  return Syntax::Arg<Ix, B>{a.provenance, a.visibility, a.relevance, removeIrrelevantCode<B>(a.expr)};
}
template <class B>
Syntax::Binder<Ix, B> IrrelevanceFamily<B>::removeIrrelevantCodeImpl(const Syntax::Binder<Ix, B>& b) {
  return Syntax::Binder<Ix, B>{b.provenance, b.displayForm, b.visibility, b.relevance, removeIrrelevantCode<B>(b.type)};
}
template <class B>
Syntax::Decl<Ix, B> IrrelevanceFamily<B>::removeIrrelevantCodeImpl(const Syntax::Decl<Ix, B>& d) {
  return Syntax::traverseDecl([](const Syntax::Expr<Ix, B>& e) { return removeIrrelevantCode<B>(e); }, d);
}
template <class B>
Syntax::Prog<Ix, B> IrrelevanceFamily<B>::removeIrrelevantCodeImpl(const Syntax::Prog<Ix, B>& p) {
  std::vector<Syntax::Decl<Ix, B>> decls;
  decls.reserve(p.decls.size());
  for (const auto& d : p.decls) decls.push_back(removeIrrelevantCode<B>(d));
  return Syntax::Prog<Ix, B>{std::move(decls)};
}

template <class B>
Syntax::Prog<Ix, B> IrrelevanceFamily<B>::removeIrrelevantCodeFromProgImpl(Torvane::Prelude::Logger& logger, const Syntax::Prog<Ix, B>& p) {
  using Torvane::Prelude::LoggingLevel;
  return Torvane::Prelude::logCompilerPass(logger, LoggingLevel::MinDetail, Torvane::Prelude::Doc("removal of irrelevant code"), [&] {
    Syntax::Prog<Ix, B> result = removeIrrelevantCode<B>(p);
    Torvane::Prelude::logDebug(logger, LoggingLevel::MaxDetail, [&] { return Print::prettyFriendly(result); });
    return result;
  });
}

} // namespace Torvane::Compile::Type::Irrelevance

#pragma once
// Definitions of the meta substitution (Substitution.hpp). Include only
// from the .cpp that instantiates it for a builtin set.
//
// Closed solutions. For each solved meta the walks need the solution with
// the solutions substituted into it: `closedExpr` (of its expression) and
// `closedValue` (of its value). They are computed once per substituter, in
// dependency order, by an explicit depth-first search over the solved metas
// each solution mentions; meeting a meta that is still on the search path
// is a cycle, reported as a developer error. With the closed solutions at
// hand:
//  - an occurrence `?m a1 .. an` drops the arguments the solution ignores
//    and becomes closedExpr(m) applied to the rest with its leading lambdas
//    beta-reduced at once (`betaReduceArgs`),
//    which is walked again (its arguments, and any solved meta they bring
//    to a head position, are substituted in turn; the closed part holds no
//    solved meta, so this ends);
//  - a value `VMeta m spine` becomes closedValue(m) applied to the spine
//    without the ignored arguments.
// An occurrence with fewer arguments than the solution ignores gets the
// closed form, lambdas and all (`MetaSolution::closedExpr`). An open
// solution's body takes the arguments past the ignored ones for its
// variables; a forwarded solution is never walked: its meta is taken as
// the end of its chain of forwarded solutions, applied to the same
// arguments (see `forwardEnd`).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Normalise/Builtin.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Type/Meta/Substitution.hpp"
#include "Torvane/Expr/ValueWalk.hpp"
#include "Torvane/Syntax/Rewrite.hpp"

namespace Torvane::Compile::Type::Meta::Substitution {

namespace detail {

// A set of keys that stays a short vector while it is small, as most sets
// of the searches below are (a solution's few records and metas), and
// becomes a hash set once it is not.
template <class K>
class SeenSet {
public:
  // Whether k was absent (it is present now).
  bool insert(K k) {
    if (spilled_) return spilled_->insert(k).second;
    if (std::find(few_.begin(), few_.end(), k) != few_.end()) return false;
    if (few_.size() < 16) {
      few_.push_back(k);
      return true;
    }
    spilled_ = std::make_unique<std::unordered_set<K>>(few_.begin(), few_.end());
    few_.clear();
    return spilled_->insert(k).second;
  }
  bool contains(K k) const {
    return spilled_ ? spilled_->count(k) > 0 : std::find(few_.begin(), few_.end(), k) != few_.end();
  }

private:
  std::vector<K> few_;
  std::unique_ptr<std::unordered_set<K>> spilled_;
};

[[noreturn]] inline void cyclicSolutionError(MetaID m) {
  using Torvane::Prelude::Doc;
  Compile::Error::compilerDeveloperError(Doc("Meta variable") + " " + Print::prettyMetaID(m) + " " +
                                         "found in own solution");
}

// f applied to args with every leading lambda of f that meets an argument
// beta-reduced: what substArgs gives, but with one parallel substitution
// into the body of the k lambdas instead of one substitution per lambda
// (each of which walked what remains of the chain). A solution made under
// n binders is a chain of n lambdas, so its n-argument application cost
// O(n^2) the other way when its body mentions a variable outside the chain.
//
// With `open` > 0, f is the body of `open` lambdas not built (an open
// solution, at most as many as the arguments): they take the first
// arguments, as the lambdas would.
template <class B>
Syntax::Expr<Ix, B> betaReduceArgs(const Syntax::Provenance& p, const Syntax::Expr<Ix, B>& f,
                                   const std::vector<Syntax::Arg<Ix, B>>& args, std::size_t open = 0) {
  using E = Syntax::Expr<Ix, B>;
  E body = f;
  std::size_t k = open;
  while (k < args.size()) {
    const auto* lam = body.asLam();
    if (!lam) break;
    body = lam->body;
    ++k;
  }
  if (k > 0) {
    const auto n = static_cast<std::int64_t>(k);
    body = Expr::DeBruijn::substituteDB<E>(
        Expr::DeBruijn::Lv(0),
        [&](Ix i) -> Expr::DeBruijn::SubstResult<E> {
          // Index j < k is the lambda k-1-j (outermost first), which takes
          // argument k-1-j; the indices past the chain move down by k.
          if (i.value >= 0 && i.value < n) return args[static_cast<std::size_t>(n - 1 - i.value)].expr;
          return Ix(i.value - n);
        },
        body);
  }
  if (k == args.size()) return body;
  std::vector<Syntax::Arg<Ix, B>> rest(args.begin() + static_cast<std::ptrdiff_t>(k), args.end());
  return Expr::DeBruijn::mkAppMerged(p, body, std::move(rest));
}

// The solution `sol`, with `body` for its body, applied to args.
template <class B>
Syntax::Expr<Ix, B> applySolutionExpr(const Syntax::Provenance& p, const MetaSolution<B>& sol,
                                      const Syntax::Expr<Ix, B>& body, const std::vector<Syntax::Arg<Ix, B>>& args) {
  const auto n = static_cast<std::size_t>(sol.ignored);
  if (n == 0) return betaReduceArgs<B>(p, body, args);
  if (args.size() < n) return betaReduceArgs<B>(p, sol.closedExpr(body), args);
  if (args.size() == n) return body;
  std::vector<Syntax::Arg<Ix, B>> rest(args.begin() + static_cast<std::ptrdiff_t>(n), args.end());
  return betaReduceArgs<B>(p, body, rest);
}

// The solution `sol` applied to a meta over a run of variables
// (`Expr::MetaOverVars`): only the arguments past those the solution
// ignores are written out, so a solution found by pruning replaces the
// run in O(1).
template <class B>
Syntax::Expr<Ix, B> applySolutionToRun(const Syntax::Provenance& p, const MetaSolution<B>& sol,
                                       const Syntax::Expr<Ix, B>& body, const typename Syntax::Expr<Ix, B>::MetaRun& run) {
  const std::int64_t n = sol.ignored;
  if (run.count < n) return betaReduceArgs<B>(p, sol.closedExpr(body), Syntax::runArgs<Ix, B>(p, run.count, run.offset));
  if (run.count == n) return body;
  return betaReduceArgs<B>(p, body, Syntax::runArgs<Ix, B>(p, run.count - n, run.offset));
}

// The solution `sol`, with `body` (its expression `bodyExpr`) for its body,
// applied to the `size` arguments of a spine; `from(k)` gives those from
// position k on.
template <class B, class SpineFrom>
Value<B> applySolutionValue(MonadNorm<B>& norm, const MetaSolution<B>& sol, const Value<B>& body,
                            const Syntax::Expr<Ix, B>& bodyExpr, std::size_t size, const SpineFrom& from) {
  const auto n = static_cast<std::size_t>(sol.ignored);
  if (n == 0) return size == 0 ? body : Normalise::NBE::evalApp<B>(norm, body, from(0));
  // The body is evaluated afresh, as applying the closed form's lambdas
  // would: its stored value may be the very node of another meta's
  // solution, and a solution read back from a value names such a node as
  // that meta (see TypeChecker::solvedMetaWithValue).
  if (size == n) return Normalise::NBE::eval<B>(norm, Expr::Normalised::Env<B>{}, bodyExpr);
  if (size < n) {
    // The closed form mentions no variable (nothing is ignored otherwise).
    Value<B> closed = Normalise::NBE::eval<B>(norm, Expr::Normalised::Env<B>{}, sol.closedExpr(bodyExpr));
    return size == 0 ? closed : Normalise::NBE::evalApp<B>(norm, closed, from(0));
  }
  return Normalise::NBE::evalApp<B>(norm, body, from(n));
}
template <class B>
Value<B> applySolutionValue(MonadNorm<B>& norm, const MetaSolution<B>& sol, const Value<B>& body,
                            const Syntax::Expr<Ix, B>& bodyExpr, const Expr::Normalised::Spine<B>& spine) {
  return applySolutionValue<B>(norm, sol, body, bodyExpr, spine.size(), [&](std::size_t k) {
    return k == 0 ? spine : Expr::Normalised::Spine<B>(spine.begin() + static_cast<std::ptrdiff_t>(k), spine.end());
  });
}
// The same applied to the arguments of a meta: of a run, only those the
// solution does not ignore are written out.
template <class B>
Value<B> applySolutionValue(MonadNorm<B>& norm, const MetaSolution<B>& sol, const Value<B>& body,
                            const Syntax::Expr<Ix, B>& bodyExpr, const Expr::Normalised::VMetaNode<B>& meta) {
  if (!meta.run()) return applySolutionValue<B>(norm, sol, body, bodyExpr, meta.spine());
  return applySolutionValue<B>(norm, sol, body, bodyExpr, meta.spineSize(), [&](std::size_t k) { return meta.spineFrom(k); });
}

// An open solution (`MetaSolution::open`), with `body` for its body (over
// its open variables), applied to `size` arguments, `at(k)` the value of
// argument k and `from(k)` those from position k on: the ignored arguments
// dropped, the body evaluated with the next ones for its variables (named
// as the closed form's lambdas name them), the result applied to the rest.
// Fewer arguments than the solution ignores and is over: the closed form,
// lambdas and all, applied to them.
template <class B, class At, class From>
Value<B> applyOpenValue(MonadNorm<B>& norm, const MetaSolution<B>& sol, const Syntax::Expr<Ix, B>& body,
                        std::size_t size, const At& at, const From& from) {
  using Env = Expr::Normalised::Env<B>;
  const auto n = static_cast<std::size_t>(sol.ignored);
  const auto u = static_cast<std::size_t>(sol.open);
  if (size < n + u) {
    Value<B> closed = Normalise::NBE::eval<B>(norm, Env{}, sol.closedExpr(body));
    return size == 0 ? closed : Normalise::NBE::evalApp<B>(norm, closed, from(0));
  }
  std::vector<std::optional<Syntax::Name>> names(u);
  const Core::TypingBoundCtx<B>* rest = &sol.openBinders;
  for (std::size_t i = 0; i < u; ++i, rest = &rest->tail()) {
    std::optional<Syntax::Name> name = Syntax::nameOf(rest->front());
    names[u - 1 - i] = name ? std::move(name) : std::optional<Syntax::Name>(Syntax::Name("_"));
  }
  Env env;
  for (std::size_t j = 0; j < u; ++j) env = env.extend(names[j], at(n + j));
  Value<B> value = Normalise::NBE::eval<B>(norm, env, body);
  return size == n + u ? value : Normalise::NBE::evalApp<B>(norm, value, from(n + u));
}
template <class B>
Value<B> applyOpenValue(MonadNorm<B>& norm, const MetaSolution<B>& sol, const Syntax::Expr<Ix, B>& body,
                        const Expr::Normalised::VMetaNode<B>& meta) {
  const auto* run = meta.run();
  return applyOpenValue<B>(
      norm, sol, body, meta.spineSize(),
      [&](std::size_t k) {
        return run ? Value<B>::VBoundVar(Expr::DeBruijn::Lv(run->start.value + static_cast<std::int64_t>(k))) : meta.spine()[k].expr;
      },
      [&](std::size_t k) { return meta.spineFrom(k); });
}
template <class B>
Value<B> applyOpenValue(MonadNorm<B>& norm, const MetaSolution<B>& sol, const Syntax::Expr<Ix, B>& body,
                        const Expr::Normalised::Spine<B>& spine) {
  return applyOpenValue<B>(
      norm, sol, body, spine.size(), [&](std::size_t k) { return spine[k].expr; },
      [&](std::size_t k) { return Expr::Normalised::Spine<B>(spine.begin() + static_cast<std::ptrdiff_t>(k), spine.end()); });
}

// A forwarded solution (`MetaSolution::forwarded`) standing for `target`
// applied to the arguments of a meta: at least the k variables the
// solution is over, the target over the same arguments (over the same run,
// in O(1)); fewer, the closed form `closed` (an expression over no
// variable) applied to them.
template <class B>
Value<B> applyForwardedValue(MonadNorm<B>& norm, const MetaSolution<B>& sol, MetaID target,
                             const Expr::Normalised::VMetaNode<B>& meta, const Syntax::Expr<Ix, B>& closed) {
  const std::size_t size = meta.spineSize();
  if (static_cast<std::int64_t>(size) >= sol.forwarded) {
    if (const auto* run = meta.run()) return Value<B>::VMetaOverVars(target, run->provenance, run->start, run->count);
    return Value<B>::VMeta(target, meta.spine());
  }
  Value<B> value = Normalise::NBE::eval<B>(norm, Expr::Normalised::Env<B>{}, closed);
  return size == 0 ? value : Normalise::NBE::evalApp<B>(norm, value, meta.spineFrom(0));
}

} // namespace detail

template <class B>
struct MetaSubstituter<B>::Memo {
  using E = Syntax::Expr<Ix, B>;
  using V = Value<B>;
  using A = Syntax::Arg<Ix, B>;

  MonadNorm<B>* norm;  // null for a substituter of expressions only
  const MetaSubstitution<B>& s;
  std::unordered_map<std::int64_t, E> closedExpr;
  std::unordered_map<std::int64_t, V> closedValue;
  // Search nodes on the current path: 2m for m's expression, 2m+1 for its
  // value.
  std::unordered_set<std::int64_t> onPath;
  // What the solutions mention: the caller's record, or one of our own.
  std::unique_ptr<SolutionMentions<B>> ownMentions;
  SolutionMentions<B>* mentions;
  // The results of the shared nodes walked so far, kept from one walk to
  // the next: a node's result depends only on the node and the
  // substitution, so a solution that holds another solution's node (the
  // element type of each level of a nested literal holds the one below)
  // takes that solution's closed form as it is instead of walking it again.
  Syntax::Rewrite::SharedResults<E, E> exprResults;
  Expr::Normalised::ValueWalk::SharedResults<B> valueResults;

  // The solve log of the state s belongs to (-1: not known).
  Core::SolveLog log;
  // The search nodes of solutions met as recorded nodes inside others.
  detail::SeenSet<std::int64_t> recognised;
  // Records found to mention no meta solved in s.
  detail::SeenSet<const typename SolutionMentions<B>::Record*> freeRecords;

  Memo(MonadNorm<B>* n, const MetaSubstitution<B>& sub, SolutionMentions<B>* record, Core::SolveLog solveLog)
      : norm(n), s(sub), ownMentions(record ? nullptr : std::make_unique<SolutionMentions<B>>()),
        mentions(record ? record : ownMentions.get()), log(solveLog) {}

  bool done(std::int64_t node) const {
    return (node % 2 == 0) ? closedExpr.count(node / 2) > 0 : closedValue.count(node / 2) > 0;
  }

  using Record = typename SolutionMentions<B>::Record;
  using Child = typename SolutionMentions<B>::Child;

  // Forwarded solutions are never walked nor given closed forms: an
  // occurrence of such a meta is taken as one of the meta at the end of its
  // chain of forwarded solutions (unsolved, or with a solution of its own),
  // found once per substituter.
  std::unordered_map<std::int64_t, MetaID> forwardEnds;

  bool isForwarded(MetaID m) const {
    const MetaSolution<B>* sol = s.lookup(m);
    return sol && sol->forwarded > 0;
  }
  // The end of the chain of forwarded solutions from m (m itself unless
  // forwarded).
  MetaID forwardEnd(MetaID m) {
    std::vector<MetaID> path;
    detail::SeenSet<std::int64_t> seen;
    MetaID at = m;
    for (;;) {
      const MetaSolution<B>* sol = s.lookup(at);
      if (!sol || sol->forwarded == 0) break;
      if (auto hit = forwardEnds.find(at.id); hit != forwardEnds.end()) {
        at = hit->second;
        break;
      }
      if (!seen.insert(at.id)) detail::cyclicSolutionError(at);
      path.push_back(at);
      at = *sol->forwardedTo();
    }
    for (MetaID p : path) forwardEnds[p.id] = at;
    return at;
  }
  // The search node standing for meta m's expression (or value): that of
  // the end of m's chain of forwarded solutions; none when that end is
  // unsolved.
  // An open solution has no value: its expression stands for both. A
  // forwarded meta whose end is unsolved has no node, yet a solution that
  // mentions it is not its own closed form (`forwards`).
  std::optional<std::int64_t> searchNode(MetaID m, bool value, bool& forwards) {
    if (isForwarded(m)) {
      forwards = true;
      m = forwardEnd(m);
    }
    const MetaSolution<B>* sol = s.lookup(m);
    if (!sol) return std::nullopt;
    return value && sol->open == 0 ? 2 * m.id + 1 : 2 * m.id;
  }

  // The meta of s whose stored solution a recorded node is, as a search
  // node (a forwarded solution's bare meta is looked into as any node).
  std::optional<std::int64_t> solutionNode(const Child& c) const {
    const std::optional<MetaID> j = mentions->solvedWith(s, c);
    if (!j || isForwarded(*j)) return std::nullopt;
    return c.value.isNull() ? 2 * j->id : 2 * j->id + 1;
  }

  // The solved metas node's solution needs, as search nodes: the solved
  // metas its records hold, where a recorded node below that is another
  // solved meta's stored solution stands for that meta (the walk then
  // takes that meta's closed form for the node: see `exprResults`). A
  // solution known closed needs none. `forwards` tells whether it mentions
  // a forwarded meta (so it must be walked, even without dependencies).
  std::vector<std::int64_t> dependencies(std::int64_t node, bool& forwards) {
    const MetaSolution<B>& solution = *s.lookup(MetaID{node / 2});
    std::vector<std::int64_t> out;
    forwards = false;
    if (knownClosed(*mentions, log, solution)) return out;
    const Record* root = node % 2 == 0 ? mentions->ofExpr(solution.body.unnormalised).get()
                                       : mentions->ofValue(solution.body.normalised).get();
    std::vector<const Record*> work;
    detail::SeenSet<const Record*> seen;
    for (const Record* r = root; r;) {
      for (MetaID m : r->exprMetas)
        if (std::optional<std::int64_t> j = searchNode(m, false, forwards)) out.push_back(*j);
      for (MetaID m : r->valueMetas)
        if (std::optional<std::int64_t> j = searchNode(m, true, forwards)) out.push_back(*j);
      for (const Child& c : r->children) {
        if (std::optional<std::int64_t> j = solutionNode(c)) {
          out.push_back(*j);
          if (done(*j)) rememberClosed(*j);
          else recognised.insert(*j);
        } else if (seen.insert(c.record.get())) {
          work.push_back(c.record.get());
        }
      }
      r = nullptr;
      if (!work.empty()) {
        r = work.back();
        work.pop_back();
      }
    }
    return out;
  }

  // Whether nothing below a record is solved in s; a recorded node below
  // that is a solution known closed is not looked into.
  bool freeOfSolved(const Record* root) {
    std::vector<const Record*> work{root};
    std::vector<const Record*> seen;
    while (!work.empty()) {
      const Record* r = work.back();
      work.pop_back();
      if (freeRecords.contains(r)) continue;
      for (MetaID m : r->exprMetas)
        if (s.member(m)) return false;
      for (MetaID m : r->valueMetas)
        if (s.member(m)) return false;
      for (const Child& c : r->children) {
        if (freeRecords.contains(c.record.get())) continue;
        std::optional<std::int64_t> j = solutionNode(c);
        if (j && knownClosed(*mentions, log, *s.lookup(MetaID{*j / 2}))) continue;
        work.push_back(c.record.get());
      }
      seen.push_back(r);
    }
    for (const Record* r : seen) freeRecords.insert(r);
    return true;
  }

  // The closed form of a solution met inside another is the result of its
  // stored node from now on: the walk of the other takes the node as it is.
  // (The expression walk that made a closed form remembers it for its root
  // itself; a solution that is its own closed form is remembered here once
  // it is met inside another, `recognised`.)
  void rememberClosed(std::int64_t node) {
    const GluedExpr<B>& stored = s.lookup(MetaID{node / 2})->body;
    if (node % 2 == 0) {
      if (stored.unnormalised.isShared()) exprResults.remember(stored.unnormalised, 0, closedExpr.at(node / 2));
    } else if (stored.normalised.node()->useCount() > 1) {
      valueResults.emplace(stored.normalised.node(), std::pair<V, V>{stored.normalised, closedValue.at(node / 2)});
    }
  }

  // Computes the closed solution of `root` and of everything it depends on.
  void ensureClosed(std::int64_t root) {
    if (done(root)) return;
    if (onPath.count(root)) detail::cyclicSolutionError(MetaID{root / 2});
    struct Frame {
      std::int64_t node;
      bool expanded;
    };
    std::vector<Frame> stack{{root, false}};
    while (!stack.empty()) {
      Frame& top = stack.back();
      const std::int64_t node = top.node;
      if (!top.expanded) {
        if (done(node)) {
          stack.pop_back();
          continue;
        }
        bool forwards = false;
        std::vector<std::int64_t> deps = dependencies(node, forwards);
        if (deps.empty() && !forwards) {
          // A solution that mentions no solved meta is its own closed
          // form: the walk would give back the same node, after visiting
          // all of it (a large solution, such as the element type of a
          // deep literal, every time a substitution starts afresh).
          const GluedExpr<B>& sol = s.lookup(MetaID{node / 2})->body;
          if (node % 2 == 0) closedExpr.emplace(node / 2, sol.unnormalised);
          else closedValue.emplace(node / 2, sol.normalised);
          if (recognised.contains(node)) rememberClosed(node);
          stack.pop_back();
          continue;
        }
        top.expanded = true;
        onPath.insert(node);
        for (std::int64_t dep : deps) {
          if (done(dep)) continue;
          if (onPath.count(dep)) detail::cyclicSolutionError(MetaID{dep / 2});
          stack.push_back(Frame{dep, false});
        }
        continue;
      }
      stack.pop_back();
      const GluedExpr<B>& sol = s.lookup(MetaID{node / 2})->body;
      if (node % 2 == 0) {
        E closed = walkExpr(sol.unnormalised);
        closedExpr.emplace(node / 2, std::move(closed));
      } else {
        V closed = walkValue(sol.normalised);
        closedValue.emplace(node / 2, std::move(closed));
        // The walk remembers what it met, but not its root.
        rememberClosed(node);
      }
      onPath.erase(node);
    }
  }

  const E& closedExprOf(MetaID m) {
    ensureClosed(2 * m.id);
    return closedExpr.at(m.id);
  }
  const V& closedValueOf(MetaID m) {
    ensureClosed(2 * m.id + 1);
    return closedValue.at(m.id);
  }

  // The closed form of a forwarded solution, lambdas and all, with the
  // solutions substituted: for an occurrence with fewer arguments than the
  // variables it is over (none made by the checker).
  E forwardedClosedExpr(const MetaSolution<B>& sol) { return walkExpr(sol.closedExpr()); }

  // Solved meta m applied to args.
  E applyExpr(const Syntax::Provenance& p, MetaID m, const std::vector<A>& args) {
    const MetaSolution<B>& sol = *s.lookup(m);
    if (sol.forwarded > 0) {
      if (static_cast<std::int64_t>(args.size()) < sol.forwarded)
        return detail::betaReduceArgs<B>(p, forwardedClosedExpr(sol), args);
      const MetaID end = forwardEnd(m);
      if (s.member(end)) return applyExpr(p, end, args);
      return Syntax::normAppList(p, E::Meta(p, end), args);
    }
    if (sol.open > 0) {
      const auto n = static_cast<std::size_t>(sol.ignored);
      if (args.size() < n + static_cast<std::size_t>(sol.open))
        return detail::betaReduceArgs<B>(p, sol.closedExpr(closedExprOf(m)), args);
      const std::vector<A> rest(args.begin() + static_cast<std::ptrdiff_t>(n), args.end());
      return detail::betaReduceArgs<B>(p, closedExprOf(m), rest, static_cast<std::size_t>(sol.open));
    }
    return detail::applySolutionExpr<B>(p, sol, closedExprOf(m), args);
  }
  // Solved meta m applied to a run of variables.
  E applyExprToRun(const Syntax::Provenance& p, const typename E::MetaRun& run) {
    const MetaSolution<B>& sol = *s.lookup(run.meta);
    if (sol.forwarded > 0) {
      if (run.count < sol.forwarded)
        return detail::betaReduceArgs<B>(p, forwardedClosedExpr(sol), Syntax::runArgs<Ix, B>(p, run.count, run.offset));
      typename E::MetaRun at = run;
      at.meta = forwardEnd(run.meta);
      if (s.member(at.meta)) return applyExprToRun(p, at);
      return E::MetaOverVars(p, at.meta, at.count, at.offset);
    }
    if (sol.open > 0) {
      const std::int64_t need = sol.ignored + sol.open;
      if (run.count < need)
        return detail::betaReduceArgs<B>(p, sol.closedExpr(closedExprOf(run.meta)), Syntax::runArgs<Ix, B>(p, run.count, run.offset));
      return detail::betaReduceArgs<B>(p, closedExprOf(run.meta), Syntax::runArgs<Ix, B>(p, run.count - sol.ignored, run.offset),
                                       static_cast<std::size_t>(sol.open));
    }
    return detail::applySolutionToRun<B>(p, sol, closedExprOf(run.meta), run);
  }
  // The solved meta of a VMeta node applied to its arguments.
  V applyValue(const Expr::Normalised::VMetaNode<B>& meta) { return applyValueOf(meta.meta, meta); }
  // Solved meta m applied to the arguments of a VMeta node.
  V applyValueOf(MetaID m, const Expr::Normalised::VMetaNode<B>& meta) {
    const MetaSolution<B>& sol = *s.lookup(m);
    if (sol.forwarded > 0) {
      if (static_cast<std::int64_t>(meta.spineSize()) < sol.forwarded) {
        requireNorm();
        return detail::applyForwardedValue<B>(*norm, sol, m, meta, forwardedClosedExpr(sol));
      }
      const MetaID end = forwardEnd(m);
      if (s.member(end)) return applyValueOf(end, meta);
      if (const auto* run = meta.run()) return V::VMetaOverVars(end, run->provenance, run->start, run->count);
      return V::VMeta(end, meta.spine());
    }
    if (sol.open > 0) {
      requireNorm();
      return detail::applyOpenValue<B>(*norm, sol, closedExprOf(m), meta);
    }
    const V& body = closedValueOf(m);
    const std::size_t size = meta.spineSize();
    if (sol.ignored == 0 && size == 0) return body;
    requireNorm();
    // The closed body's expression only when the spine does not reach past
    // what the solution ignores.
    const bool upTo = static_cast<std::int64_t>(size) <= sol.ignored;
    return detail::applySolutionValue<B>(*norm, sol, body, upTo ? closedExprOf(m) : sol.body.unnormalised, meta);
  }

  // ---- Expressions -------------------------------------------------------------------

  // Solved metas replaced by their closed solutions; an application of a
  // solved meta becomes the solution applied to the arguments, walked again.
  struct ExprPolicy {
    Memo& memo;
    using Step = Syntax::Rewrite::Step<E, E>;
    using NoCtx = Syntax::Rewrite::NoCtx;
    // A solution substituted into a term is shared between its occurrences:
    // walk such a node once.
    static constexpr bool shareResults = true;
    Syntax::Rewrite::SharedResults<E, E>& sharedResults() const { return memo.exprResults; }

    Step pre(const E& e, NoCtx) const {
      if (!e.hasMetas()) return Step::done(e);
      // A meta over a run of variables: replaced without writing out the
      // run, or (unsolved, its arguments free of metas) kept as it is.
      if (auto run = e.metaRun())
        return memo.s.member(run->meta) ? Step::instead(memo.applyExprToRun(e.provenance(), *run)) : Step::done(e);
      const auto* app = e.asApp();
      if (!app) return Step::descend();
      const auto* head = app->fun.asMeta();
      if (head && memo.s.member(head->meta))
        return Step::instead(memo.applyExpr(e.provenance(), head->meta, app->args));
      // An unsolved meta applied to arguments without metas (the variables
      // of its context) stays as it is.
      if (head && std::none_of(app->args.begin(), app->args.end(), [](const A& a) { return a.expr.hasMetas(); }))
        return Step::done(e);
      return Step::descend();
    }
    E meta(const E& e, NoCtx) const {
      const MetaID m = e.asMeta()->meta;
      return memo.s.member(m) ? memo.applyExpr(e.provenance(), m, {}) : e;
    }
    // The function of an application headed by an unsolved meta is kept.
    bool visitFun(const E& e) const { return e.asApp()->fun.asMeta() == nullptr; }
    E app(const E& e, E fun, std::vector<A> args, NoCtx) const {
      const auto* node = e.asApp();
      bool same = true;
      for (std::size_t i = 0; i < args.size() && same; ++i) same = args[i].expr.sameNode(node->args[i].expr);
      if (fun.isNull()) fun = node->fun;
      else same = same && fun.sameNode(node->fun);
      return same ? e : Syntax::normAppList(e.provenance(), std::move(fun), std::move(args));
    }
  };

  E walkExpr(const E& root) {
    ExprPolicy policy{*this};
    return Syntax::Rewrite::rewrite<Ix, B>(root, Syntax::Rewrite::NoCtx{}, policy);
  }

  // ---- Values ------------------------------------------------------------------------

  void requireNorm() const {
    if (!norm) Compile::Error::compilerDeveloperError(Torvane::Prelude::Doc("Substituting into a value without a normaliser"));
  }
  V applyValue(const V& f, const Expr::Normalised::Spine<B>& spine) {
    requireNorm();
    return Normalise::NBE::evalApp<B>(*norm, f, spine);
  }

  // Whether v is a head (a meta, variable or builtin with its spine) other
  // than a solved meta. Neither test builds the spine of a meta over a run
  // of variables.
  bool unchangedHead(const V& v) const {
    switch (v.kind()) {
    case Expr::Normalised::ValueKind::VMeta: return !s.member(v.asMeta()->meta);
    case Expr::Normalised::ValueKind::VFreeVar:
    case Expr::Normalised::ValueKind::VBoundVar:
    case Expr::Normalised::ValueKind::VBuiltin: return true;
    default: return false;
    }
  }
  // Whether a head has no arguments.
  static bool bareHead(const V& v) {
    if (const auto* meta = v.asMeta()) return meta->spineSize() == 0;
    return v.spine()->empty();
  }

  // Solved metas replaced by their closed solutions applied to their
  // spines; a builtin whose arguments changed is evaluated again.
  struct ValuePolicy {
    Memo& memo;
    using Step = Expr::Normalised::ValueWalk::Step<B>;
    using NoCtx = Expr::Normalised::ValueWalk::NoCtx;
    // A value built by evaluation shares a substituted value between
    // occurrences: walk such a node once, keeping the graph a graph.
    static constexpr bool shareResults = true;
    Expr::Normalised::ValueWalk::SharedResults<B>& sharedResults() { return memo.valueResults; }
    // A closure's environment and body may mention solved metas.
    static constexpr bool rewriteClosures = true;

    Step pre(const V& v, const NoCtx&) {
      // Nothing below mentions a meta (closures' bodies included).
      if (!v.hasMetas()) return Step::done(v);
      // A meta over a run of variables, whose spine holds no meta: its own
      // result unless solved; never written out.
      if (const auto* meta = v.asMeta(); meta && meta->run())
        return Step::done(memo.s.member(meta->meta) ? memo.applyValue(*meta) : v);
      // A head other than a solved meta whose arguments are all such heads
      // without arguments is its own result (a meta applied to the
      // variables of its context, or one of those variables).
      if (memo.unchangedHead(v) && std::all_of(v.spine()->begin(), v.spine()->end(), [&](const auto& a) {
            return memo.unchangedHead(a.expr) && bareHead(a.expr);
          }))
        return Step::done(v);
      const auto* meta = v.asMeta();
      if (!meta || !memo.s.member(meta->meta)) return Step::descend();
      // The solution applied to a spine that mentions metas is walked in
      // the meta's place, so what it keeps of the spine (not the arguments
      // it ignores) is substituted with the results the rest of the walk
      // shares. Left as it is, the result would hold unsubstituted nodes
      // beside their substituted copies met elsewhere, and each later
      // substitution would double them again (a value that nests lets,
      // each level's value holding the one below, grew exponentially in
      // the number of lets).
      if (std::any_of(meta->spine().begin(), meta->spine().end(), [](const auto& a) { return a.expr.hasMetas(); }))
        return Step::instead(memo.applyValue(*meta));
      return Step::done(memo.applyValue(*meta));
    }
    E closureBody(const Expr::Normalised::VLamNode<B>& lam, const NoCtx&) { return memo.walkExpr(lam.body); }
    V rebuild(const V& v, std::vector<V> kids, const NoCtx&) {
      const auto* builtin = v.asBuiltin();
      if (!builtin) return Expr::Normalised::ValueWalk::withChildren<B>(v, std::move(kids));
      // A builtin whose arguments changed may compute now.
      Expr::Normalised::Spine<B> spine = *v.spine();
      for (std::size_t i = 0; i < spine.size(); ++i) spine[i].expr = std::move(kids[i]);
      Normalise::Builtin::EvalApp<B> evalApp = [this](const V& f, const Expr::Normalised::Spine<B>& args) {
        return memo.applyValue(f, args);
      };
      return Normalise::Builtin::evalBuiltin<B>(evalApp, builtin->builtin, std::move(spine));
    }
  };

  V walkValue(const V& root) {
    ValuePolicy policy{*this};
    return Expr::Normalised::ValueWalk::rewrite<B>(root, Expr::Normalised::ValueWalk::NoCtx{}, policy);
  }
};

// The walks below stop at a node recorded before (a solution that shares
// the solution of another meta, such as the element type of each level of
// a nested literal, or a closed solution built from other closed ones) and
// keep its record as a child: a new solution costs what it adds, not what
// it shares. A recorded node is held at least twice when met inside
// another term, so only shared nodes are looked up.
namespace detail {

template <class Record>
void widen(Record& r, MetaID m) {
  r.least = std::min(r.least, m.id);
  r.greatest = std::max(r.greatest, m.id);
}
template <class Record>
void widen(Record& r, const Record& child) {
  r.least = std::min(r.least, child.least);
  r.greatest = std::max(r.greatest, child.greatest);
}

} // namespace detail

template <class B>
void SolutionMentions<B>::exprInto(const Syntax::Expr<Ix, B>& root, Record& out) const {
  Syntax::Rewrite::forEachDistinctSubterm(root, [&](const Syntax::Expr<Ix, B>& e) {
    if (!e.hasMetas()) return false;
    if (const auto* m = e.asMeta()) {
      out.exprMetas.push_back(m->meta);
      detail::widen(out, m->meta);
      return false;
    }
    // A meta over a run of variables: nothing more below.
    if (auto run = e.metaRun()) {
      out.exprMetas.push_back(run->meta);
      detail::widen(out, run->meta);
      return false;
    }
    if (&e != &root && e.isShared()) {
      auto hit = exprs_.find(e.node());
      if (hit != exprs_.end()) {
        detail::widen(out, *hit->second.second);
        out.children.push_back(Child{hit->second.second, {}, e});
        return false;
      }
    }
    return true;
  });
}

template <class B>
const typename SolutionMentions<B>::RecordPtr& SolutionMentions<B>::ofExpr(const Syntax::Expr<Ix, B>& e) {
  auto hit = exprs_.find(e.node());
  if (hit != exprs_.end()) return hit->second.second;
  dropUnheld();
  auto record = std::make_shared<Record>();
  exprInto(e, *record);
  ++walks_;
  return exprs_.emplace(e.node(), std::pair<Syntax::Expr<Ix, B>, RecordPtr>{e, std::move(record)}).first->second.second;
}

template <class B>
const typename SolutionMentions<B>::RecordPtr& SolutionMentions<B>::ofValue(const Value<B>& root) {
  auto hit = values_.find(root.node());
  if (hit != values_.end()) return hit->second.second;
  dropUnheld();
  auto record = std::make_shared<Record>();
  Expr::Normalised::forEachDistinctNode(root, [&](const Value<B>& v) {
    if (v.kind() == Expr::Normalised::ValueKind::VUniverse) return true;
    if (&v != &root && v.node()->useCount() > 1) {
      auto known = values_.find(v.node());
      if (known != values_.end()) {
        detail::widen(*record, *known->second.second);
        record->children.push_back(Child{known->second.second, v, {}});
        return false;
      }
    }
    if (const auto* m = v.asMeta()) {
      record->valueMetas.push_back(m->meta);
      detail::widen(*record, m->meta);
      // A run's spine holds variables only.
      if (m->run()) return false;
    }
    // A closure's body is recorded once, as a child: the closures of
    // successive versions of a solution (rebuilt when their environment
    // changes) keep their body, and each would walk it again.
    if (const auto* lam = v.asLam()) {
      const RecordPtr& body = ofExpr(lam->body);
      detail::widen(*record, *body);
      record->children.push_back(Child{body, {}, lam->body});
    }
    return true;
  });
  ++walks_;
  return values_.emplace(root.node(), std::pair<Value<B>, RecordPtr>{root, std::move(record)}).first->second.second;
}

template <class B>
bool SolutionMentions<B>::mayMention(const MetaSolution<B>& solution, MetaID m) {
  if (ofExpr(solution.body.unnormalised)->mayMention(m)) return true;
  return !solution.body.normalised.isNull() && ofValue(solution.body.normalised)->mayMention(m);
}

// The occurs check records a solution before it is stored, and the
// substitution records the closed solutions it stores back, so the records
// are at hand.
template <class B>
void SolutionMentions<B>::rememberSolution(MetaID m, const MetaSolution<B>& solution) {
  if (auto e = exprs_.find(solution.body.unnormalised.node()); e != exprs_.end()) e->second.second->solutionOf = m.id;
  if (solution.body.normalised.isNull()) return;
  if (auto v = values_.find(solution.body.normalised.node()); v != values_.end()) v->second.second->solutionOf = m.id;
}

template <class B>
std::optional<MetaID> SolutionMentions<B>::solvedWith(const MetaSubstitution<B>& s, const Child& c) {
  if (c.record->solutionOf < 0) return std::nullopt;
  const MetaID j{c.record->solutionOf};
  const MetaSolution<B>* stored = s.lookup(j);
  if (!stored) return std::nullopt;
  const bool same =
      c.value.isNull() ? stored->body.unnormalised.sameNode(c.expr) : stored->body.normalised.sameNode(c.value);
  return same ? std::optional<MetaID>(j) : std::nullopt;
}

// Drops the entries whose node only the record holds (no solution can be
// that node any more, and no record holds it as a child) once the record
// has doubled since the last time, so the record stays proportional to the
// live solutions at amortised constant cost per entry.
template <class B>
void SolutionMentions<B>::dropUnheld() {
  if (exprs_.size() + values_.size() < dropAt_) return;
  std::erase_if(exprs_, [](const auto& entry) { return !entry.second.first.isShared(); });
  std::erase_if(values_, [](const auto& entry) {
    const Value<B>& v = entry.second.first;
    return v.kind() != Expr::Normalised::ValueKind::VUniverse && v.node()->useCount() < 2;
  });
  dropAt_ = std::max<std::size_t>(1024, 2 * (exprs_.size() + values_.size()));
}

template <class B>
MetaSubstituter<B>::MetaSubstituter(MonadNorm<B>& norm, const MetaSubstitution<B>& s)
    : s_(s), memo_(std::make_unique<Memo>(&norm, s, nullptr, -1)) {}

template <class B>
MetaSubstituter<B>::MetaSubstituter(MonadNorm<B>& norm, const MetaSubstitution<B>& s, SolutionMentions<B>& mentions,
                                    Core::SolveLog log)
    : s_(s), memo_(std::make_unique<Memo>(&norm, s, &mentions, log)) {}

template <class B>
MetaSubstituter<B>::MetaSubstituter(const MetaSubstitution<B>& s)
    : s_(s), memo_(std::make_unique<Memo>(nullptr, s, nullptr, -1)) {}

template <class B>
MetaSubstituter<B>::~MetaSubstituter() = default;

template <class B>
Syntax::Expr<Ix, B> MetaSubstituter<B>::expr(const Syntax::Expr<Ix, B>& e) {
  if (s_.empty()) return e;
  return memo_->walkExpr(e);
}

template <class B>
Value<B> MetaSubstituter<B>::value(const Value<B>& v) {
  if (s_.empty()) return v;
  return memo_->walkValue(v);
}

template <class B>
std::vector<std::pair<MetaID, MetaSolution<B>>> MetaSubstituter<B>::closedSolutions() {
  std::vector<std::int64_t> metas;
  for (const auto& entry : memo_->closedExpr) metas.push_back(entry.first);
  for (const auto& entry : memo_->closedValue)
    if (!memo_->closedExpr.count(entry.first)) metas.push_back(entry.first);
  std::sort(metas.begin(), metas.end());
  std::vector<std::pair<MetaID, MetaSolution<B>>> out;
  for (std::int64_t id : metas) {
    const MetaID m{id};
    const MetaSolution<B>& solution = *s_.lookup(m);
    const GluedExpr<B>& stored = solution.body;
    // Both halves closed; the missing one is cheap now that the solutions
    // it depends on are closed.
    const auto& e = memo_->closedExprOf(m);
    // An open solution has no value.
    const Value<B> v = solution.open > 0 ? Value<B>{} : memo_->closedValueOf(m);
    if (e.sameNode(stored.unnormalised) && v.sameNode(stored.normalised)) continue;
    MetaSolution<B> closed = solution.withBody(GluedExpr<B>{e, v});
    // Closed here, it stays closed until one of its metas is solved.
    if (memo_->log >= 0 && memo_->freeOfSolved(memo_->mentions->ofExpr(e).get()) &&
        (v.isNull() || memo_->freeOfSolved(memo_->mentions->ofValue(v).get())))
      closed.closedAt = memo_->log;
    out.emplace_back(m, std::move(closed));
  }
  // A forwarded solution whose chain this substituter followed past its
  // own meta now names the end of that chain, so the next substitution
  // finds it in one step (still O(1): no closed form is made).
  std::vector<std::pair<std::int64_t, MetaID>> ends(memo_->forwardEnds.begin(), memo_->forwardEnds.end());
  std::sort(ends.begin(), ends.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [id, end] : ends) {
    const MetaSolution<B>& solution = *s_.lookup(MetaID{id});
    if (*solution.forwardedTo() == end) continue;
    out.emplace_back(MetaID{id}, MetaSolution<B>::forwardTo(end, solution.ignoredBinders));
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

template <class B>
MetaID MetaSubstituter<B>::metaID(MetaID m) const {
  return substMetaID(s_, m);
}

template <class B>
MetaID MetaSubstitutionFamily<B>::substMetaIDImpl(const MetaSubstitution<B>& s, MetaID m) {
  Set::MetaSet seen;
  for (;;) {
    const MetaSolution<B>* sol = s.lookup(m);
    if (!sol) return m;
    // A forwarded solution is a function of its k > 0 variables, not the
    // bare meta it stores.
    if (sol->ignored > 0 || sol->forwarded > 0) return m;
    const auto* meta = sol->body.normalised.asMeta();
    if (!meta || meta->spineSize() != 0) return m;
    if (seen.member(m)) detail::cyclicSolutionError(m);
    seen.insertInPlace(m);
    m = meta->meta;
  }
}

template <class B>
bool MetaSubstitutionFamily<B>::occursInSolutionImpl(const MetaSubstitution<B>& s, MetaID m, const MetaSolution<B>& solution,
                                                     SolutionMentions<B>& mentions, Core::SolveLog log) {
  using Record = typename SolutionMentions<B>::Record;
  // Most solutions hold no recorded node and mention a few metas, none of
  // them m or solved: nothing to follow.
  const auto plain = [&](const Record& r) {
    if (!r.children.empty()) return false;
    for (const auto* metas : {&r.valueMetas, &r.exprMetas})
      for (MetaID k : *metas)
        if (k == m || s.member(k)) return false;
    return true;
  };
  if (plain(*mentions.ofExpr(solution.body.unnormalised)) &&
      (solution.body.normalised.isNull() || plain(*mentions.ofValue(solution.body.normalised))))
    return false;
  detail::SeenSet<std::int64_t> seenMetas;
  detail::SeenSet<const Record*> seenRecords;
  std::vector<const Record*> work;
  auto push = [&](const Record* r) {
    if (seenRecords.insert(r)) work.push_back(r);
  };
  auto add = [&](const MetaSolution<B>& sol) {
    push(mentions.ofExpr(sol.body.unnormalised).get());
    if (!sol.body.normalised.isNull()) push(mentions.ofValue(sol.body.normalised).get());
  };
  // A solution known closed reaches only what it mentions.
  auto closedWithout = [&](const MetaSolution<B>& sol) {
    return log >= 0 && knownClosed(mentions, log, sol) && !mentions.mayMention(sol, m);
  };
  auto follow = [&](MetaID k) {
    if (!seenMetas.insert(k.id)) return;
    if (const MetaSolution<B>* sol = s.lookup(k); sol && !closedWithout(*sol)) add(*sol);
  };
  // The new solution is usually stored next, so what it mentions is
  // recorded as well.
  add(solution);
  while (!work.empty()) {
    const Record* r = work.back();
    work.pop_back();
    for (const auto* metas : {&r->valueMetas, &r->exprMetas})
      for (MetaID k : *metas) {
        if (k == m) return true;
        follow(k);
      }
    for (const auto& c : r->children) {
      // The stored node of a solution known closed holds no solved meta.
      const std::optional<MetaID> j = mentions.solvedWith(s, c);
      if (j && log >= 0 && !c.record->mayMention(m) && knownClosed(mentions, log, *s.lookup(*j))) continue;
      push(c.record.get());
    }
  }
  return false;
}

template <class B>
bool MetaSubstitutionFamily<B>::knownClosedImpl(SolutionMentions<B>& mentions, Core::SolveLog log,
                                                const MetaSolution<B>& solution) {
  // Enough for the metas solved between a substitution that closes a
  // solution and the next that meets it; a longer way back is not looked
  // for.
  constexpr int maxSteps = 16;
  if (solution.closedAt < 0) return false;
  // Positions only grow along a state's list: one below closedAt means it
  // is not on it.
  for (int step = 0; log != solution.closedAt; ++step) {
    if (log < solution.closedAt || step == maxSteps) return false;
    const auto* entry = mentions.solvedAt(log);
    if (!entry || mentions.mayMention(solution, entry->meta)) return false;
    log = entry->earlier;
  }
  return true;
}

template <class B>
Value<B> MetaSubstitutionFamily<B>::applySolutionImpl(MonadNorm<B>& norm, const MetaSolution<B>& solution,
                                                      const Expr::Normalised::Spine<B>& spine) {
  if (solution.forwarded > 0) {
    const MetaID target = *solution.forwardedTo();
    if (static_cast<std::int64_t>(spine.size()) >= solution.forwarded) return Value<B>::VMeta(target, spine);
    Value<B> closed = Normalise::NBE::eval<B>(norm, Expr::Normalised::Env<B>{}, solution.closedExpr());
    return spine.empty() ? closed : Normalise::NBE::evalApp<B>(norm, closed, spine);
  }
  if (solution.open > 0) return detail::applyOpenValue<B>(norm, solution, solution.body.unnormalised, spine);
  return detail::applySolutionValue<B>(norm, solution, solution.body.normalised, solution.body.unnormalised, spine);
}

template <class B>
Value<B> MetaSubstitutionFamily<B>::applySolutionImpl(MonadNorm<B>& norm, const MetaSolution<B>& solution,
                                                      const Expr::Normalised::VMetaNode<B>& meta) {
  if (solution.forwarded > 0)
    return detail::applyForwardedValue<B>(norm, solution, *solution.forwardedTo(), meta, solution.closedExpr());
  if (solution.open > 0) return detail::applyOpenValue<B>(norm, solution, solution.body.unnormalised, meta);
  return detail::applySolutionValue<B>(norm, solution, solution.body.normalised, solution.body.unnormalised, meta);
}

} // namespace Torvane::Compile::Type::Meta::Substitution

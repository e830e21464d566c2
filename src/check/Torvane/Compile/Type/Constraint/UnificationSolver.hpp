#pragma once
// The unification solver: attempts one unification constraint between two
// normalised values by pattern unification.
//
// Rigid heads are compared and their arguments decomposed into new
// constraints; a meta applied to distinct bound variables (a pattern) is
// solved by abstracting the other side over those variables; everything
// else waits for metas. A rigid mismatch waits while a meta blocks the
// evaluation of either head and fails when nothing does.
//
// Soundness rules kept here:
//  - a pattern is a meta applied to exactly the variables of its context
//    (a shorter spine would make the solution a function of the rest);
//  - a pattern solution is written only when every variable of the other
//    side is among the pattern's variables; otherwise the constraint waits
//    on the meta (and the metas of the other side), since solving would let
//    the outside variable be captured by the meta's own context;
//  - the bodies of two function types are unified in the context extended
//    by the binder, as for lambdas;
//  - under dependent metas the other side is checked for the meta itself
//    (also inside closures and the spines of other metas: a cyclic solution
//    would never finish substituting) and the dependencies of other metas
//    are pruned to the pattern's variables; a pruned meta's solution is
//    indexed over its own context.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Prelude/ExprWalk.hpp"
#include "Torvane/Compile/Prelude/Unnormalise.tpp"
#include "Torvane/Compile/Type/Constraint/Core.hpp"
#include "Torvane/Compile/Type/Constraint/Walk.hpp"
#include "Torvane/Expr/DeBruijn.hpp"

namespace Torvane::Compile::Type::Constraint::UnificationSolver {

using namespace Core;
using Expr::DeBruijn::Ix;

// ---- Results --------------------------------------------------------------------------

// `Success` (new constraints; none: solved), `HardFailure` (never equal) or
// `SoftFailure` (not equal now; solving one of the metas may change that).
template <class B>
struct UnificationResult {
  enum class Kind { Success, HardFailure, SoftFailure };
  Kind kind = Kind::Success;
  std::vector<UnificationWithContext<B>> constraints;
  MetaSet blockers;

  static UnificationResult Success(std::vector<UnificationWithContext<B>> cs = {}) {
    return UnificationResult{Kind::Success, std::move(cs), {}};
  }
  static UnificationResult HardFailure() { return UnificationResult{Kind::HardFailure, {}, {}}; }
  static UnificationResult SoftFailure(MetaSet ms) { return UnificationResult{Kind::SoftFailure, {}, std::move(ms)}; }
};

// Left first: a hard failure wins, soft failures unite their metas, soft
// beats success, successes concatenate their constraints.
template <class B>
UnificationResult<B> combine(UnificationResult<B> a, UnificationResult<B> b) {
  using K = typename UnificationResult<B>::Kind;
  if (a.kind == K::HardFailure || b.kind == K::HardFailure) return UnificationResult<B>::HardFailure();
  if (a.kind == K::SoftFailure && b.kind == K::SoftFailure)
    return UnificationResult<B>::SoftFailure(metaSetUnion(std::move(a.blockers), b.blockers));
  if (a.kind == K::SoftFailure) return a;
  if (b.kind == K::SoftFailure) return b;
  for (auto& c : b.constraints) a.constraints.push_back(std::move(c));
  return a;
}

// ---- The solver -----------------------------------------------------------------------

template <class TC, class B>
class Unifier {
public:
  Unifier(TC& tc, const ConstraintContext<B>& ctx, const UnificationConstraintOrigin<B>& origin, MetaSet headBlockers)
      : tc_(tc), ctx_(ctx), origin_(origin), headBlockers_(std::move(headBlockers)),
        n_(static_cast<std::int64_t>(ctx.boundContext.size())) {}

  using Result = UnificationResult<B>;

  Result compare(const Value<B>& l, const Value<B>& r) {
    if (auto lm = l.asMeta()) {
      const MetaArgs ls(*lm);
      if (auto rm = r.asMeta()) {
        const MetaArgs rs(*rm);
        if (lm->meta == rm->meta) return spineStep(ls.spine(), rs.spine());
        if (rs.size() > ls.size()) return flexFlex(rs, ls);
        return flexFlex(ls, rs);
      }
      return flexRigid(ls, r);
    }
    if (auto rm = r.asMeta()) return flexRigid(MetaArgs(*rm), l);
    switch (l.kind()) {
    case ValueKind::VUniverse:
      if (auto ru = r.asUniverse(); ru && ru->level == l.asUniverse()->level) {
        Torvane::Prelude::logDebug(tc_.logger(), LoggingLevel::MaxDetail, Doc("solved-trivially"));
        return Result::Success();
      }
      return blocked();
    case ValueKind::VLam:
      if (auto rl = r.asLam()) return lambdaStep(*l.asLam(), *rl);
      return blocked();
    case ValueKind::VPi:
      if (auto rp = r.asPi()) return piStep(*l.asPi(), *rp);
      return blocked();
    case ValueKind::VFreeVar:
      if (auto rf = r.asFreeVar(); rf && rf->identifier == l.asFreeVar()->identifier)
        return spineStep(l.asFreeVar()->spine, rf->spine);
      return blocked();
    case ValueKind::VBoundVar:
      if (auto rb = r.asBoundVar(); rb && rb->level == l.asBoundVar()->level)
        return spineStep(l.asBoundVar()->spine, rb->spine);
      return blocked();
    case ValueKind::VBuiltin:
      if (auto rb = r.asBuiltin(); rb && rb->builtin == l.asBuiltin()->builtin)
        return spineStep(l.asBuiltin()->spine, rb->spine);
      return blocked();
    default: return blocked();
    }
  }

private:
  // A flexible side: its meta and its arguments. Those of a run of
  // variables (`VMetaNode::run`) are read as the run; when a step needs
  // them as a spine they are written out for this attempt only, not kept in
  // the node (which stays one node).
  class MetaArgs {
  public:
    explicit MetaArgs(const Expr::Normalised::VMetaNode<B>& m) : node_(m) {}
    MetaArgs(const MetaArgs&) = delete;
    MetaArgs& operator=(const MetaArgs&) = delete;
    MetaID meta() const noexcept { return node_.meta; }
    const Expr::Normalised::VarRun* run() const noexcept { return node_.run(); }
    std::size_t size() const noexcept { return node_.spineSize(); }
    const Spine<B>& spine() const {
      if (!node_.run()) return node_.spine();
      if (!written_) written_ = node_.spineFrom(0);
      return *written_;
    }
    // The same meta and arguments as a value of their own (a new node, as
    // when it is rebuilt from its spine).
    Value<B> value() const {
      if (const auto* r = node_.run()) return Value<B>::VMetaOverVars(node_.meta, r->provenance, r->start, r->count);
      return Value<B>::VMeta(node_.meta, node_.spine());
    }

  private:
    const Expr::Normalised::VMetaNode<B>& node_;
    mutable std::optional<Spine<B>> written_;
  };

  Result blocked() const { return Result::SoftFailure(headBlockers_); }

  UnificationWithContext<B> sub(const ConstraintContext<B>& ctx, Value<B> l, Value<B> r) {
    return unify<TC, B>(tc_, ctx, origin_, std::move(l), std::move(r));
  }

  // The context one binder deeper: the binder with its type quoted at the
  // current size.
  ConstraintContext<B> extended(const Expr::Normalised::VBinder<B>& b) const {
    ConstraintContext<B> c = ctx_;
    c.boundContext = ctx_.boundContext.push(Syntax::Binder<Ix, B>{
        b.provenance, b.displayForm, b.visibility, b.relevance, Normalise::Quote::unnormalise<B>(Lv(n_), b.type)});
    return c;
  }

  Value<B> freshVariable() const { return Value<B>::VBoundVar(Lv(n_)); }

  Result lambdaStep(const Expr::Normalised::VLamNode<B>& a, const Expr::Normalised::VLamNode<B>& b) {
    auto cB = sub(ctx_, a.binder.type, b.binder.type);
    Value<B> u1 = Normalise::NBE::eval<B>(tc_, a.env.extend(Syntax::nameOf(a.binder), freshVariable()), a.body);
    Value<B> u2 = Normalise::NBE::eval<B>(tc_, b.env.extend(Syntax::nameOf(b.binder), freshVariable()), b.body);
    auto cBody = sub(extended(a.binder), std::move(u1), std::move(u2));
    return Result::Success({std::move(cB), std::move(cBody)});
  }

  // Bodies of function types are values with the binder's variable at the
  // current size: they are unified one binder deeper.
  Result piStep(const Expr::Normalised::VPiNode<B>& a, const Expr::Normalised::VPiNode<B>& b) {
    if (a.binder.visibility.kind() != b.binder.visibility.kind()) return blocked();
    auto c1 = sub(ctx_, a.binder.type, b.binder.type);
    auto c2 = sub(extended(a.binder), a.body, b.body);
    return Result::Success({std::move(c1), std::move(c2)});
  }

  Result spineStep(const Spine<B>& s1, const Spine<B>& s2) {
    if (s1.size() != s2.size()) return Result::HardFailure();
    Result out = Result::Success();
    for (std::size_t i = 0; i < s1.size(); ++i) {
      Result step = Result::Success();
      if (s1[i].visibility.kind() != s2[i].visibility.kind())
        step = Result::HardFailure();
      else if (!s1[i].visibility.isInstance())
        step = Result::Success({sub(ctx_, s1[i].expr, s2[i].expr)});
      out = combine<B>(std::move(out), std::move(step));
    }
    return out;
  }

  // Index in the constraint's context -> index in the meta's context (-1:
  // not among the pattern's variables). A flat table: a meta made under n
  // binders is renamed in O(n) without a node per variable; for a run of
  // variables, the shift of the indices lo .. hi - 1 it covers, in O(1).
  struct Renaming {
    std::vector<std::int64_t> table;
    bool shifted = false;
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    std::int64_t shift = 0;
    std::int64_t operator()(std::int64_t i) const {
      if (shifted) return i >= lo && i < hi ? i + shift : -1;
      return i >= 0 && i < static_cast<std::int64_t>(table.size()) ? table[static_cast<std::size_t>(i)] : -1;
    }
  };

  // A meta applied, explicitly, to distinct bound variables, exactly one
  // per variable of its context, the outermost first.
  std::optional<Renaming> patternRenaming(const MetaArgs& s) {
    const auto k = static_cast<std::int64_t>(getMetaCtx(tc_, s.meta()).size());
    if (k != static_cast<std::int64_t>(s.size())) return std::nullopt;
    if (const auto* run = s.run()) {
      // The levels start .. start + k - 1, ascending: the variable of index
      // i (level n - 1 - i) is argument n - 1 - i - start, whose index in
      // the meta's context is k - 1 minus that.
      const std::int64_t start = run->start.value;
      if (start < 0 || start + k > n_) return std::nullopt;
      return Renaming{{}, true, n_ - start - k, n_ - start, start + k - n_};
    }
    Renaming rho{std::vector<std::int64_t>(static_cast<std::size_t>(std::max<std::int64_t>(n_, 0)), -1)};
    std::int64_t target = k - 1;
    for (const VArg<B>& a : s.spine()) {
      auto bv = a.expr.asBoundVar();
      if (!a.visibility.isExplicit() || !bv || !bv->spine.empty()) return std::nullopt;
      const std::int64_t level = bv->level.value;
      if (level < 0 || level >= n_) return std::nullopt;
      const std::int64_t i = n_ - level - 1;
      if (rho.table[static_cast<std::size_t>(i)] >= 0) return std::nullopt;
      rho.table[static_cast<std::size_t>(i)] = target--;
    }
    return rho;
  }

  Result flexRigid(const MetaArgs& s, const Value<B>& w) {
    auto rho = patternRenaming(s);
    if (!rho) return Result::SoftFailure(MetaSet{s.meta()});
    return solvePattern(s, *rho, w);
  }

  Result flexFlex(const MetaArgs& s1, const MetaArgs& s2) {
    if (auto rho = patternRenaming(s1)) return solvePattern(s1, *rho, s2.value());
    return flexRigid(s2, s1.value());
  }

  Result solvePattern(const MetaArgs& s, const Renaming& rho, const Value<B>& w) {
    const MetaID m = s.meta();
    Value<B> w1 = w;
    if (solverUsesDependentMetas(tc_)) {
      std::optional<Value<B>> pruned = pruneOtherSide(s, w);
      // The meta occurs in the other side (x applied to itself): no
      // solution makes the two equal.
      if (!pruned) return Result::HardFailure();
      w1 = std::move(*pruned);
    }
    auto e = quoteNamingSolutions(w1);
    bool outside = false;
    auto renamed = Expr::DeBruijn::substDBAll<Syntax::Expr<Ix, B>>(
        Lv(0),
        [&](Ix i) -> std::optional<Ix> {
          const std::int64_t j = rho(i.value);
          if (j < 0) {
            outside = true;
            return std::nullopt;
          }
          return Ix(j);
        },
        e);
    if (outside) {
      MetaSet waits = Walk::valueMetas<B>(w1);
      waits.insertInPlace(m);
      return Result::SoftFailure(std::move(waits));
    }
    solveMeta(tc_, m, renamed, ctx_.boundContext);
    return Result::Success();
  }

  // w read back at the current size, with every node of w that is the
  // stored value of a solved meta's solution written as that meta: the
  // meta stands for exactly that value, and the solution being made shares
  // the other one instead of holding a copy of it.
  Syntax::Expr<Ix, B> quoteNamingSolutions(const Value<B>& w) {
    struct Policy : Compile::Prelude::Unnormalise::detail::QuotePolicy<B> {
      const TC* tc;
      std::optional<Syntax::Expr<Ix, B>> elide(const Value<B>& v) const {
        if constexpr (requires { tc->solvedMetaWithValue(v); }) {
          // The substitution holds a solution's value, so a node held once
          // is no solution.
          if (v.kind() == ValueKind::VUniverse || v.node()->useCount() < 2) return std::nullopt;
          if (std::optional<MetaID> m = tc->solvedMetaWithValue(v)) return Syntax::Expr<Ix, B>::Meta(this->p, *m);
        }
        return std::nullopt;
      }
    };
    Policy policy{{Syntax::Provenance{}}, &tc_};
    return Compile::Prelude::ExprWalk::valueToExpr<Ix, B>(w, Lv(n_), policy);
  }

  // The levels of the leading explicit bare variables of a spine.
  static std::vector<std::int64_t> dependencies(const Spine<B>& s, std::size_t* consumed = nullptr) {
    std::vector<std::int64_t> out;
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
      auto bv = s[i].expr.asBoundVar();
      if (!s[i].visibility.isExplicit() || !bv || !bv->spine.empty()) break;
      out.push_back(bv->level.value);
    }
    if (consumed) *consumed = i;
    return out;
  }

  // Whether no level occurs twice in ls. A meta applied to the variables
  // of its context has them in ascending order, which one pass confirms;
  // any other order is sorted.
  static bool distinctLevels(const std::vector<std::int64_t>& ls) {
    if (std::adjacent_find(ls.begin(), ls.end(), std::greater_equal<>()) == ls.end()) return true;
    std::vector<std::int64_t> sorted = ls;
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
  }

  // Occurs check and pruning of the other side of a pattern for meta m,
  // whose variables are those of the flexible side s; nothing when m
  // occurs in it.
  std::optional<Value<B>> pruneOtherSide(const MetaArgs& s, const Value<B>& w) {
    const MetaID m = s.meta();
    // The levels of s, read when a meta to prune is met.
    std::optional<std::vector<std::int64_t>> written;
    auto flexLevels = [&]() -> Levels {
      if (const auto* run = s.run()) return Levels{nullptr, run->start.value, run->count};
      if (!written) written = dependencies(s.spine());
      return Levels{&*written};
    };
    bool occurs = false;
    Value<B> pruned = Walk::rewriteValue<B>(w, [&](const Value<B>& v) -> Walk::Visit<B> {
      if (occurs || closedWithout(m, v)) return Walk::Visit<B>::done(v);
      if (auto lam = v.asLam()) {
        if (Walk::valueMetas<B>(v).member(m)) occurs = true;
        return Walk::Visit<B>::done(v);
      }
      auto meta = v.asMeta();
      if (!meta) return Walk::Visit<B>::descend();
      const MetaID p = meta->meta;
      if (p == m) {
        occurs = true;
        return Walk::Visit<B>::done(v);
      }
      if (auto sol = lookupMetaSolution(tc_, p))
        return Walk::Visit<B>::revisit(Meta::Substitution::applySolution<B>(tc_, *sol, *meta));
      const Levels dm = flexLevels();
      if (const auto* run = meta->run()) return pruneRun(p, *run, dm, v);
      std::size_t consumed = 0;
      const std::vector<std::int64_t> dp = dependencies(meta->spine(), &consumed);
      std::vector<std::int64_t> keep;
      for (std::int64_t j = 0; j < dm.size(); ++j)
        if (std::find(dp.begin(), dp.end(), dm[j]) != dp.end()) keep.push_back(dm[j]);
      if (keep == dp) return Walk::Visit<B>::descend();
      // Only a meta applied to exactly its context's variables, each once,
      // can be restricted; any other stays (and its variables are checked
      // when the solution is written).
      if (consumed != meta->spine().size() || getMetaCtx(tc_, p).size() != dp.size() || !distinctLevels(dp))
        return Walk::Visit<B>::descend();
      std::optional<Syntax::Expr<Ix, B>> type = strengthenedType(p, Levels{&dp}, keep);
      if (!type) return Walk::Visit<B>::descend();
      return Walk::Visit<B>::done(restrict(p, *type, Levels{&dp}, keep));
    });
    if (occurs) return std::nullopt;
    return pruned;
  }

  // Whether v is the stored value of a solved meta without a context (a
  // solution that mentions no variable, evaluated in the empty
  // environment), holds no function type or closure (so no variable of a
  // binder of its own either), and is known to mention no solved meta and
  // not m: the walk below would give v back unchanged (nothing to follow,
  // nothing applied to a variable to prune, no m), so it is not walked.
  // The element type of each level of a nested literal is the level
  // below's solution: walking it again at every level cost the square of
  // the depth.
  bool closedWithout(MetaID m, const Value<B>& v) {
    if constexpr (requires { tc_.solvedMetaWithValue(v); tc_.solutionMentions(); }) {
      if ((v.facts() & Expr::Normalised::ValueFacts::hasNonSpine) || v.node()->useCount() < 2) return false;
      const std::optional<MetaID> k = tc_.solvedMetaWithValue(v);
      if (!k) return false;
      const auto& state = tc_.getMetaState();
      const auto* solution = state.currentSubstitution.lookup(*k);
      auto& mentions = tc_.solutionMentions();
      return !mentions.mayMention(*solution, m) && Meta::Substitution::knownClosed(mentions, state.solveLog, *solution);
    }
    return false;
  }

  // The levels of the variables a meta is applied to, outermost argument
  // first: written out, or the run first, ..., first + count - 1.
  struct Levels {
    const std::vector<std::int64_t>* written = nullptr;
    std::int64_t first = 0;
    std::int64_t count = 0;
    std::int64_t size() const { return written ? static_cast<std::int64_t>(written->size()) : count; }
    std::int64_t operator[](std::int64_t j) const { return written ? (*written)[static_cast<std::size_t>(j)] : first + j; }
    // The position of level l; size() when absent.
    std::int64_t find(std::int64_t l) const {
      if (written) return static_cast<std::int64_t>(std::find(written->begin(), written->end(), l) - written->begin());
      return l >= first && l < first + count ? l - first : count;
    }
  };

  // The pruning of a meta over a run of variables, as for the same spine
  // written out (ascending, distinct levels) but without writing it: the
  // levels of dm it holds are kept; with all of them in order the meta
  // stays (its variables hold nothing to rewrite), as it does when it is
  // not over exactly its context.
  Walk::Visit<B> pruneRun(MetaID p, const Expr::Normalised::VarRun& run, const Levels& dm, const Value<B>& v) {
    const Levels dp{nullptr, run.start.value, run.count};
    // Two runs keep the levels both hold, ascending: all of them when dm
    // holds dp.
    if (!dm.written && dm.first <= dp.first && dp.first + dp.count <= dm.first + dm.count) return Walk::Visit<B>::done(v);
    std::vector<std::int64_t> keep;
    if (!dm.written) {
      for (std::int64_t l = std::max(dm.first, dp.first); l < std::min(dm.first + dm.count, dp.first + dp.count); ++l)
        keep.push_back(l);
    } else {
      for (std::int64_t j = 0; j < dm.size(); ++j)
        if (dp.find(dm[j]) < dp.size()) keep.push_back(dm[j]);
    }
    bool all = static_cast<std::int64_t>(keep.size()) == dp.size();
    for (std::size_t j = 0; all && j < keep.size(); ++j) all = keep[j] == dp[static_cast<std::int64_t>(j)];
    if (all || static_cast<std::int64_t>(getMetaCtx(tc_, p).size()) != dp.size()) return Walk::Visit<B>::done(v);
    std::optional<Syntax::Expr<Ix, B>> type = strengthenedType(p, dp, keep);
    if (!type) return Walk::Visit<B>::done(v);
    return Walk::Visit<B>::done(restrict(p, *type, dp, keep));
  }

  // p's type moved from p's context (its variables standing for the
  // levels dp) to the context of the kept levels, ascending; none when the
  // type mentions a variable that is not kept (p cannot be restricted).
  std::optional<Syntax::Expr<Ix, B>> strengthenedType(MetaID p, const Levels& dp, const std::vector<std::int64_t>& keep) {
    std::vector<std::int64_t> sortedKeep = keep;
    std::sort(sortedKeep.begin(), sortedKeep.end());
    const auto kp = static_cast<std::int64_t>(dp.size());
    const auto kq = static_cast<std::int64_t>(sortedKeep.size());
    bool lost = false;
    auto type = Expr::DeBruijn::substDBAll<Syntax::Expr<Ix, B>>(
        Lv(0),
        [&](Ix i) -> std::optional<Ix> {
          const std::int64_t j = kp - 1 - i.value;  // position in p's context, outermost first
          if (j < 0 || j >= kp) {
            lost = true;
            return std::nullopt;
          }
          auto it = std::lower_bound(sortedKeep.begin(), sortedKeep.end(), dp[j]);
          if (it == sortedKeep.end() || *it != dp[j]) {
            lost = true;
            return std::nullopt;
          }
          return Ix(kq - 1 - static_cast<std::int64_t>(it - sortedKeep.begin()));
        },
        getMetaType(tc_, p));
    if (lost) return std::nullopt;
    return type;
  }

  // Solves p with a fresh meta of the given type over the variables `keep`
  // only; gives the value that replaces p's occurrence.
  Value<B> restrict(MetaID p, const Syntax::Expr<Ix, B>& type, const Levels& dp, const std::vector<std::int64_t>& keep) {
    using namespace Torvane::Prelude;
    std::vector<std::int64_t> sortedKeep = keep;
    std::sort(sortedKeep.begin(), sortedKeep.end());
    const Syntax::Provenance prov = getMetaProvenance(tc_, p);
    std::vector<Doc> names;
    for (std::int64_t l : keep) {
      const auto* b = Prelude::Contexts::lookupLv(ctx_.boundContext, Lv(l));
      std::optional<Name> name = b ? Syntax::nameOf(*b) : std::nullopt;
      names.push_back(pretty(name ? *name : Name("_")));
    }
    Doc header = Doc("restricting dependencies of") + " " + Print::prettyMetaID(p) + " " + "to" + " " + sep(names);
    return logCompilerSection(tc_.logger(), LoggingLevel::MaxDetail, header, [&] {
      std::vector<Syntax::Binder<Ix, B>> restricted;  // innermost first
      std::int64_t level = n_ - 1;
      ctx_.boundContext.forEach([&](const Syntax::Binder<Ix, B>& b) {
        if (std::binary_search(sortedKeep.begin(), sortedKeep.end(), level)) restricted.push_back(b);
        --level;
      });
      auto [q, glued] = freshMeta(tc_, prov, type, TypingBoundCtx<B>::fromInnermostFirst(restricted));
      (void)glued;
      // p's solution over p's own context: q applied to the variables of
      // that context that stand for the kept levels.
      const auto kp = static_cast<std::int64_t>(dp.size());
      std::vector<Syntax::Arg<Ix, B>> args;
      Spine<B> spine;
      for (std::int64_t l : sortedKeep) {
        const std::int64_t j = dp.find(l);
        args.push_back(Syntax::Arg<Ix, B>{prov, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant,
                                          Syntax::Expr<Ix, B>::BoundVar(prov, Ix(kp - 1 - j))});
        spine.push_back(VArg<B>{prov, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, Value<B>::VBoundVar(Lv(l))});
      }
      auto solution = Syntax::normAppList(prov, Syntax::Expr<Ix, B>::Meta(prov, q), std::move(args));
      solveMeta(tc_, p, solution, ctx_.boundContext);
      return Value<B>::VMeta(q, std::move(spine));
    });
  }

  TC& tc_;
  const ConstraintContext<B>& ctx_;
  const UnificationConstraintOrigin<B>& origin_;
  MetaSet headBlockers_;
  std::int64_t n_;
};

// Attempts one unification constraint (already taken out of the store):
// adds the constraints it decomposes into, puts it back blocked on metas,
// or raises `FailedUnificationConstraints` when the sides can never be
// equal.
template <class TC, class B>
void solveUnificationConstraint(TC& tc, const UnificationWithContext<B>& c) {
  const ConstraintContext<B>& ctx = c.contextOf;
  // Substituting first stores the solutions it follows back closed
  // (substMetas), so forcing the heads does not walk a chain of solutions
  // (?a := ?b, ?b := ?c, ...) at every attempt. Forcing the substituted
  // sides gives what forcing the stored ones would.
  const UnificationConstraint<B> current = substMetas(tc, c.objectIn);
  auto [l1, bl] = forceHeadOf(tc, ctx, current.lhs);
  auto [r1, br] = forceHeadOf(tc, ctx, current.rhs);
  // Forcing that changed neither side leaves nothing to substitute (a
  // substitution leaves no solved meta behind): walking the constraint
  // again would give it back as it is.
  UnificationConstraint<B> u = l1.sameNode(current.lhs) && r1.sameNode(current.rhs)
                                   ? current
                                   : substMetas(tc, UnificationConstraint<B>{c.objectIn.origin, l1, r1});
  Unifier<TC, B> unifier(tc, ctx, u.origin, metaSetUnion(std::move(bl), br));
  UnificationResult<B> result = unifier.compare(u.lhs, u.rhs);
  using K = typename UnificationResult<B>::Kind;
  if (result.kind == K::Success) {
    if (!result.constraints.empty()) addUnificationConstraints(tc, std::move(result.constraints));
    return;
  }
  if (result.kind == K::SoftFailure && !result.blockers.empty()) {
    ConstraintContext<B> blockedCtx = ctx;
    blockedCtx.blockedBy = std::move(result.blockers);
    addUnificationConstraints(tc, {UnificationWithContext<B>{std::move(u), std::move(blockedCtx)}});
    return;
  }
  raiseTypingError<B>(FailedUnificationConstraints<B>{{UnificationWithContext<B>{std::move(u), ctx}}});
}

} // namespace Torvane::Compile::Type::Constraint::UnificationSolver

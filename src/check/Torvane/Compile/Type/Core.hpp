#pragma once
// The vocabulary of type checking: typing constraints, the context that
// travels with every constraint, why a constraint exists, instance
// candidates, and the typing failures.
//
// Also here: a meta's solution (`MetaSolution`), the result of one solver step (`ConstraintProgress`) and how
// results combine, blocking, changing a context's bound variables, sorting
// constraints by kind, the typing declaration context and its entries, and
// the printed and debug text forms. Everything is an immutable value and
// every operation is pure.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Compile/Prelude/Contextualised.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Type/Meta/Map.hpp"
#include "Torvane/Compile/Type/Meta/Set.hpp"
#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Show.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Type::Core {

using Expr::DeBruijn::Ix;
using Expr::Normalised::GluedExpr;
using Syntax::MetaID;
using Syntax::Name;
using Syntax::Provenance;

using ConstraintID = std::int64_t;

using Meta::Set::MetaSet;

// Absent: not found stuck since made. Present: stuck on these metas.
using BlockingStatus = std::optional<MetaSet>;

// The checker's bound context: the binders in scope, innermost first.
template <class B>
using TypingBoundCtx = Prelude::Contexts::BinderCtx<B>;

// A position in the log of solved metas of the checker that made the state
// (Meta::Substitution::SolutionMentions::logSolved), or -1 before any. Each
// entry names the one before it in its state, so a state's position is the
// list of the metas solved in it, the latest first; a state made from
// another goes on from that one's list, and positions are never reused, so
// finding an older position again from a state's says which metas were
// solved since (and that the state descends from the one at the older
// position).
using SolveLog = std::int64_t;

// The solution of a meta made under k binders. Its closed form is a chain
// of k lambdas, one per binder of the meta's context, over the solution.
// When the solution mentions none of the outermost `ignored` variables of
// that context, those lambdas are not built: an occurrence `?m a1 .. an`
// drops its first `ignored` arguments and applies `body` to the rest. A
// solution found by pruning mentions none of the context at all, so a meta
// made under n binders costs O(1) here, not n lambdas (n^2 nodes for n
// binders, each with such a meta). Nor are the lambdas over the variables
// it mentions built: `body` is left open over them (`open`), and takes the
// next arguments for them.
//
// A solution that is another meta applied to exactly the variables of the
// context, in order (`?m := \x1 .. xk -> ?n x1 .. xk`, what unifying two
// metas made under the same k binders gives), is stored as that meta alone
// (`forwarded`): `body` is the bare `?n`, and an occurrence `?m a1 .. aj`
// with j >= k becomes `?n a1 .. aj`, a meta over a run of variables the
// same meta over the same run, in O(1). Its lambdas are built only where
// the closed form is printed, or for an occurrence with fewer than k
// arguments (see Meta::Substitution). A chain of n lets each of whose types
// is such a meta so costs O(n), not n chains of up to n lambdas.
template <class B>
struct MetaSolution {
  // The closed form itself (nothing ignored).
  MetaSolution(GluedExpr<B> closed) : body(std::move(closed)) {}
  MetaSolution(std::int64_t n, GluedExpr<B> b, TypingBoundCtx<B> binders)
      : ignored(n), body(std::move(b)), ignoredBinders(std::move(binders)) {}

  // The solution `?target` applied to the variables of ctx (k > 0 binders,
  // innermost first), in order.
  static MetaSolution forwardTo(MetaID target, TypingBoundCtx<B> ctx) {
    MetaSolution s{GluedExpr<B>{Syntax::Expr<Ix, B>::Meta(Provenance{}, target),
                                Expr::Normalised::Value<B>::VMeta(target)}};
    s.forwarded = static_cast<std::int64_t>(ctx.size());
    s.ignoredBinders = std::move(ctx);
    return s;
  }
  // A solution over the innermost `used` variables of the context, stored
  // open: `body` is the expression over those variables itself, without
  // its `used` lambdas, and has no stored value (see `open`).
  static MetaSolution openOver(std::int64_t ignored, std::int64_t used, Syntax::Expr<Ix, B> e, TypingBoundCtx<B> ctx,
                               TypingBoundCtx<B> outer) {
    MetaSolution s{ignored, GluedExpr<B>{std::move(e), Expr::Normalised::Value<B>{}}, std::move(outer)};
    s.open = used;
    s.openBinders = std::move(ctx);
    return s;
  }
  // The same solution with another body (one with solutions substituted
  // into it), not known closed.
  MetaSolution withBody(GluedExpr<B> b) const {
    MetaSolution s = *this;
    s.body = std::move(b);
    s.closedAt = -1;
    return s;
  }

  // The meta a forwarded solution stands for (none for another solution).
  std::optional<MetaID> forwardedTo() const {
    if (forwarded == 0) return std::nullopt;
    return body.unnormalised.asMeta()->meta;
  }

  // The number of leading arguments the solution does not look at.
  std::int64_t ignored = 0;
  // The solution after those arguments, with its value.
  GluedExpr<B> body;
  // The binders of the ignored arguments, innermost first: the names and
  // relevances of the lambdas of the closed form.
  TypingBoundCtx<B> ignoredBinders;
  // The solve log of a state in which the body (expression and value)
  // mentioned no solved meta, or -1: a closed solution stored back by a
  // substitution stays closed until one of its metas is solved, which the
  // log since then tells (see Meta::Substitution::knownClosed).
  SolveLog closedAt = -1;
  // Of a forwarded solution, the number k of variables `body` is applied
  // to, and `ignoredBinders` holds those k binders; 0 for any other.
  std::int64_t forwarded = 0;
  // Of an open solution, the number of innermost variables of the context
  // `body` is over (index 0 the innermost), and the whole context (the
  // names of the lambdas of the closed form and of the environment an
  // application evaluates the body in); 0 for a body closed over what it
  // does not ignore. An open solution has no stored value: applied to a
  // spine, its body is evaluated with the spine's values for its
  // variables, which is what applying the closed form's lambdas one by one
  // gives, without building them.
  std::int64_t open = 0;
  TypingBoundCtx<B> openBinders;

  // The closed form of a body (this one, or one with solutions substituted
  // into it): one explicit lambda per ignored binder, outermost outermost.
  // Of a forwarded solution, the k lambdas over the body applied to their
  // variables.
  Syntax::Expr<Ix, B> closedExpr(Syntax::Expr<Ix, B> b) const {
    if (open > 0)
      return abstractOver(ignoredBinders, abstractOver(openBinders, std::move(b), static_cast<std::size_t>(open)));
    if (forwarded == 0) return abstractOver(ignoredBinders, std::move(b));
    using E = Syntax::Expr<Ix, B>;
    E applied = b.asMeta() ? E::MetaOverVars(Provenance{}, b.asMeta()->meta, forwarded, 0)
                           : E::App(Provenance{}, std::move(b), Syntax::runArgs<Ix, B>(Provenance{}, forwarded, 0));
    return abstractOver(ignoredBinders, std::move(applied));
  }
  Syntax::Expr<Ix, B> closedExpr() const { return closedExpr(body.unnormalised); }

  // e wrapped in one explicit lambda per binder of ctx (innermost first),
  // or per innermost `count` binders of it, the outermost binder
  // outermost; each lambda is shown by name ("_" for a binder without
  // one), keeps the binder's relevance, and has the type placeholder
  // `Type 0`.
  static Syntax::Expr<Ix, B> abstractOver(const TypingBoundCtx<B>& ctx, Syntax::Expr<Ix, B> e,
                                          std::size_t count = static_cast<std::size_t>(-1)) {
    using E = Syntax::Expr<Ix, B>;
    // Every binder's type is the same node: n lambdas, not 2n nodes.
    const E type = E::Universe(Syntax::Provenance{}, Syntax::UniverseLevel{0});
    // Only the innermost `count` binders are visited: a solution that
    // ignores the outer ones costs nothing for them.
    std::size_t wrapped = 0;
    for (const TypingBoundCtx<B>* rest = &ctx; wrapped < count && !rest->empty(); rest = &rest->tail(), ++wrapped) {
      const Syntax::Binder<Ix, B>& b = rest->front();
      std::optional<Syntax::Name> name = Syntax::nameOf(b);
      Syntax::BinderDisplayForm form{Syntax::BinderNamingForm::OnlyName(name ? std::move(*name) : Syntax::Name("_")),
                                     true};
      e = E::Lam(Syntax::Provenance{},
                 Syntax::Binder<Ix, B>{Syntax::Provenance{}, std::move(form), Syntax::Visibility::Explicit(), b.relevance, type},
                 std::move(e));
    }
    return e;
  }
};

template <class B>
struct ConstraintContext {
  ConstraintID constraintID = 0;
  Provenance originalProvenance;
  // Where errors about the constraint point.
  Provenance creationProvenance;
  BlockingStatus blockedBy;
  TypingBoundCtx<B> boundContext;
};

template <class B>
Prelude::Contexts::NamedBoundCtx boundContextOf(const ConstraintContext<B>& ctx) {
  return Prelude::Contexts::boundContextOf(ctx.boundContext);
}

template <class B>
const Provenance& provenanceOf(const ConstraintContext<B>& ctx) noexcept {
  return ctx.creationProvenance;
}

// A unification made while checking an expression against a type.
template <class B>
struct CheckingExprType {
  Syntax::Expr<Ix, B> checkedExpr;
  Syntax::Expr<Ix, B> checkedExprExpectedType;
  Syntax::Expr<Ix, B> checkedExprActualType;
};

// A unification made while checking a lambda's binder against the binder
// of the expected function type.
template <class B>
struct CheckingBinderType {
  std::optional<Name> checkedBinderName;
  Syntax::Expr<Ix, B> checkedBinderExpectedType;
  Syntax::Expr<Ix, B> checkedBinderActualType;
};

// Where an instance argument had to be found.
template <class B>
struct InstanceConstraintOrigin {
  Syntax::Expr<Ix, B> checkedInstanceOp;
  std::vector<Syntax::Arg<Ix, B>> checkedInstanceOpArgs;
  Syntax::Expr<Ix, B> checkedInstanceOpType;
  Syntax::Expr<Ix, B> checkedInstanceType;
};

// An auxiliary constraint that a typing system adds.
struct CheckingAuxiliary {};

// `CheckingExprType`, `CheckingBinderType`, `CheckingInstanceType`,
// `CheckingAuxiliary`, in this order.
template <class B>
using UnificationConstraintOrigin =
    std::variant<CheckingExprType<B>, CheckingBinderType<B>, InstanceConstraintOrigin<B>, CheckingAuxiliary>;

// `Unify`: the origin and the two sides to be made equal.
template <class B>
struct UnificationConstraint {
  UnificationConstraintOrigin<B> origin;
  Expr::Normalised::Value<B> lhs;
  Expr::Normalised::Value<B> rhs;
  // The solutions the origin is shown under. The origin holds the checked
  // expression, as large as the term around the constraint, and only error
  // messages show it: substituting a constraint records the solutions here
  // instead of walking the origin at every attempt, and the origin is
  // substituted when an error shows it (Meta::Substitution::resolveOrigin).
  Meta::Map::MetaMap<MetaSolution<B>> originSolutions{};
};

// `Resolve`.
template <class B>
struct InstanceConstraint {
  InstanceConstraintOrigin<B> instanceOrigin;
  MetaID instanceSolutionMeta;
  Syntax::Relevance instanceRelevance = Syntax::Relevance::Relevant;
  Expr::Normalised::Value<B> instanceGoal;
};

// `UnificationConstraint`, `InstanceConstraint`, in this order.
template <class B>
using Constraint = std::variant<UnificationConstraint<B>, InstanceConstraint<B>>;

template <class T, class B>
using WithConstraintContext = Prelude::Contextualised<T, ConstraintContext<B>>;

// An instance goal taken apart: the binders before the head, the
// type-class builtin at the head and its arguments.
template <class B>
struct InstanceGoal {
  TypingBoundCtx<B> goalTelescope;
  B goalHead;
  Expr::Normalised::Spine<B> goalSpine;
};

// One way to solve an instance goal: the candidate's type and the
// expression that becomes the instance argument.
template <class B>
struct InstanceCandidate {
  Syntax::Expr<Ix, B> candidateExpr;
  Syntax::Expr<Ix, B> candidateSolution;
};

// ---- Typing failures, in this order ----------------------------------------------

template <class B>
struct MissingExplicitArgument {
  Prelude::Contexts::NamedBoundCtx names;
  Syntax::Binder<Ix, B> expectedBinder;
  Syntax::Arg<Ix, B> foundArg;
};

template <class B>
struct FunctionTypeMismatch {
  Prelude::Contexts::NamedBoundCtx names;
  Syntax::Expr<Ix, B> function;
  std::vector<Syntax::Arg<Ix, B>> originalArgs;
  Syntax::Expr<Ix, B> inferredType;
  std::vector<Syntax::Arg<Ix, B>> remainingArgs;  // never empty
};

template <class B>
struct FailedUnificationConstraints {
  std::vector<WithConstraintContext<UnificationConstraint<B>, B>> constraints;  // never empty
};

template <class B>
struct FailedInstanceConstraint {
  ConstraintContext<B> context;
  InstanceConstraintOrigin<B> origin;
  InstanceGoal<B> goal;
  std::vector<Prelude::Contextualised<InstanceCandidate<B>, TypingBoundCtx<B>>> candidates;
};

template <class B>
struct UnsolvedConstraints {
  std::vector<WithConstraintContext<Constraint<B>, B>> constraints;  // never empty
};

template <class B>
struct FailedIndexConstraintTooBig {
  ConstraintContext<B> context;
  std::int64_t value = 0;
  std::int64_t size = 0;
};

template <class B>
struct FailedIndexConstraintUnknown {
  ConstraintContext<B> context;
  Expr::Normalised::Value<B> value;
  Expr::Normalised::Value<B> size;
};

template <class B>
using TypingError = std::variant<MissingExplicitArgument<B>, FunctionTypeMismatch<B>, FailedUnificationConstraints<B>,
                                 FailedInstanceConstraint<B>, UnsolvedConstraints<B>, FailedIndexConstraintTooBig<B>,
                                 FailedIndexConstraintUnknown<B>>;

// ---- Progress of one solver step ------------------------------------------------------

template <class B>
using ContextualisedConstraint = WithConstraintContext<Constraint<B>, B>;

// No progress: the constraint waits for one of these metas.
struct Stuck {
  MetaSet metas;
};
// The constraint is dealt with and replaced by these (possibly none).
template <class B>
struct Progress {
  std::vector<ContextualisedConstraint<B>> newConstraints;
};

// `Stuck`, `Progress`, in this order.
template <class B>
using ConstraintProgress = std::variant<Stuck, Progress<B>>;

// Two stuck results give the union of their metas; progress on either side
// wins over a stuck one; two progress results give the left constraints
// followed by the right ones. Associative.
template <class B>
ConstraintProgress<B> combineProgress(ConstraintProgress<B> left, ConstraintProgress<B> right) {
  auto* ls = std::get_if<Stuck>(&left);
  auto* rs = std::get_if<Stuck>(&right);
  if (ls && rs) {
    ls->metas.unionInPlace(rs->metas);
    return left;
  }
  if (ls) return right;
  if (rs) return left;
  auto& l = std::get<Progress<B>>(left).newConstraints;
  auto& r = std::get<Progress<B>>(right).newConstraints;
  for (auto& c : r) l.push_back(std::move(c));
  return left;
}

// ---- Blocking ----------------------------------------------------------------------------

inline const BlockingStatus unknownBlockingStatus = std::nullopt;

// False for an unknown status; otherwise true exactly when none of its metas
// is among the solved ones (so a status blocked on no meta stays blocked).
inline bool isStillBlocked(const MetaSet& solved, const BlockingStatus& status) {
  return status && Meta::Set::disjoint(*status, solved);
}

template <class B>
bool isBlocked(const MetaSet& solved, const ConstraintContext<B>& ctx) {
  return isStillBlocked(solved, ctx.blockedBy);
}

template <class T, class B>
bool constraintIsBlocked(const MetaSet& solved, const WithConstraintContext<T, B>& c) {
  return isBlocked(solved, c.contextOf);
}

template <class B>
ConstraintContext<B> blockCtxOn(MetaSet metas, ConstraintContext<B> ctx) {
  ctx.blockedBy = std::move(metas);
  return ctx;
}

// ---- Changing a context ------------------------------------------------------------------

// The level a variable bound next would get.
template <class B>
Expr::DeBruijn::Lv contextDBLevel(const ConstraintContext<B>& ctx) noexcept {
  return Expr::DeBruijn::Lv(static_cast<std::int64_t>(ctx.boundContext.size()));
}

// ---- Sorting constraints -----------------------------------------------------------------

template <class B>
std::pair<std::vector<WithConstraintContext<UnificationConstraint<B>, B>>,
          std::vector<WithConstraintContext<InstanceConstraint<B>, B>>>
separateConstraints(const std::vector<ContextualisedConstraint<B>>& constraints) {
  std::pair<std::vector<WithConstraintContext<UnificationConstraint<B>, B>>,
            std::vector<WithConstraintContext<InstanceConstraint<B>, B>>>
      out;
  for (const auto& c : constraints) {
    if (const auto* u = std::get_if<UnificationConstraint<B>>(&c.objectIn))
      out.first.push_back({*u, c.contextOf});
    else
      out.second.push_back({std::get<InstanceConstraint<B>>(c.objectIn), c.contextOf});
  }
  return out;
}

template <class B>
std::optional<WithConstraintContext<InstanceConstraint<B>, B>> getTypeClassConstraint(const ContextualisedConstraint<B>& c) {
  if (const auto* i = std::get_if<InstanceConstraint<B>>(&c.objectIn))
    return WithConstraintContext<InstanceConstraint<B>, B>{*i, c.contextOf};
  return std::nullopt;
}

// ---- Typing contexts -----------------------------------------------------------------------

// The checked declarations by identifier; the normaliser reads the same map
// as its declaration substitution.
template <class B>
using TypingDeclCtxEntry = Prelude::Contexts::TypingDeclCtxEntry<B>;
template <class B>
using TypingDeclCtx = Prelude::Contexts::NormDeclCtx<B>;

using Prelude::Contexts::NamedBoundCtx;
using Prelude::Contexts::typingBoundContextToEnv;

// The entry of a checked declaration: an abstract declaration has no
// annotations and no body; a function its annotations and its body's value.
template <class B>
TypingDeclCtxEntry<B> mkTypingDeclCtxEntry(const Prelude::Contexts::GluedDecl<B>& decl) {
  return Prelude::Contexts::toTypingDeclCtxEntry<B>(decl);
}

// The context with the declaration's entry stored under its identifier (an
// entry already there is replaced).
template <class B>
TypingDeclCtx<B> addToTypingDeclCtx(const Prelude::Contexts::GluedDecl<B>& decl, TypingDeclCtx<B> ctx) {
  ctx.insert_or_assign(Syntax::identifierOf(decl), mkTypingDeclCtxEntry<B>(decl));
  return ctx;
}

// ---- Printed forms -------------------------------------------------------------------------

// Nothing for an unknown status; "blockedBy: [?1, ?2]" otherwise.
inline Torvane::Prelude::Doc prettyBlockingStatus(const BlockingStatus& status) {
  if (!status) return Torvane::Prelude::Doc();
  return Torvane::Prelude::Doc("blockedBy: ") + Meta::Set::prettyMetaSet(*status);
}

// ---- Debug text forms ------------------------------------------------------------------
// The standard derived forms: a constructor's name and its fields at argument
// precedence, records as "Name {field = value, ...}"; provenances show as
// nothing; a form is parenthesised when it is an argument (prec > 10).

namespace detail {

using Torvane::Prelude::Shown;

inline Shown shownVisibility(Syntax::Visibility v) {
  if (v.isExplicit()) return Shown("Explicit", false);
  return Shown(std::string(v.isImplicit() ? "Implicit " : "Instance ") + (v.inserted() ? "True" : "False"), true);
}
inline Shown shownRelevance(Syntax::Relevance r) {
  return Shown(r == Syntax::Relevance::Relevant ? "Relevant" : "Irrelevant", false);
}
inline Shown shownMeta(MetaID m) { return Torvane::Prelude::showCon("MetaID", {Torvane::Prelude::showInt(m.id)}); }
template <class B>
Shown shownExpr(const Syntax::Expr<Ix, B>& e) {
  return Shown(Expr::Normalised::showIxExpr(e, 0), true);
}
template <class B>
Shown shownValue(const Expr::Normalised::Value<B>& v) {
  return Shown(Expr::Normalised::showValue(v, 0), true);
}
template <class B>
Shown shownBinder(const Syntax::Binder<Ix, B>& b) {
  using K = Syntax::BinderNamingForm::Kind;
  const auto& d = b.displayForm;
  std::string naming = d.namingForm.kind() == K::OnlyType
                           ? "OnlyType"
                           : std::string(d.namingForm.kind() == K::OnlyName ? "OnlyName " : "NameAndType ") +
                                 Torvane::Prelude::showString(d.namingForm.nameOrEmpty()).str();
  return Torvane::Prelude::showCon("Binder", {Shown("(" + naming + "," + (d.flag ? "True" : "False") + ")", false),
                                              shownVisibility(b.visibility), shownRelevance(b.relevance),
                                              shownExpr(b.type)});
}
template <class B>
Shown shownArg(const Syntax::Arg<Ix, B>& a) {
  return Torvane::Prelude::showCon("Arg", {shownVisibility(a.visibility), shownRelevance(a.relevance), shownExpr(a.expr)});
}
template <class B>
Shown shownArgs(const std::vector<Syntax::Arg<Ix, B>>& args) {
  return Torvane::Prelude::showListOf(args, [](const auto& a) { return shownArg<B>(a); });
}
template <class B>
Shown shownBoundCtx(const TypingBoundCtx<B>& ctx) {
  std::vector<Shown> binders;
  ctx.forEach([&](const Syntax::Binder<Ix, B>& b) { binders.push_back(shownBinder<B>(b)); });
  return Torvane::Prelude::showList(binders);
}
inline Shown shownNames(const Prelude::Contexts::NamedBoundCtx& names) {
  std::vector<Shown> out;
  names.forEach([&](const std::optional<Name>& n) {
    out.push_back(Torvane::Prelude::showMaybeOf(n, [](const Name& x) { return Torvane::Prelude::showString(x); }));
  });
  return Torvane::Prelude::showList(out);
}
template <class B>
Shown shownContext(const ConstraintContext<B>& ctx) {
  std::optional<Shown> blocked;
  if (ctx.blockedBy) {
    std::vector<Shown> metas;
    for (MetaID m : *ctx.blockedBy) metas.push_back(shownMeta(m));
    blocked = Torvane::Prelude::showList(metas);
  }
  return Torvane::Prelude::showRecord(
      "ConstraintContext", {{"constraintID", Torvane::Prelude::showInt(ctx.constraintID)},
                            {"originalProvenance", Shown("", false)},
                            {"creationProvenance", Shown("", false)},
                            {"blockedBy", Torvane::Prelude::showCon("BlockingStatus", {Torvane::Prelude::showMaybe(blocked)})},
                            {"boundContext", shownBoundCtx<B>(ctx.boundContext)}});
}
template <class B>
Shown shownInstanceOrigin(const InstanceConstraintOrigin<B>& o) {
  return Torvane::Prelude::showRecord("InstanceConstraintOrigin",
                                      {{"checkedInstanceOp", shownExpr(o.checkedInstanceOp)},
                                       {"checkedInstanceOpArgs", shownArgs<B>(o.checkedInstanceOpArgs)},
                                       {"checkedInstanceOpType", shownExpr(o.checkedInstanceOpType)},
                                       {"checkedInstanceType", shownExpr(o.checkedInstanceType)}});
}
template <class B>
Shown shownOrigin(const UnificationConstraintOrigin<B>& origin) {
  using Torvane::Prelude::showCon;
  using Torvane::Prelude::showRecord;
  if (const auto* e = std::get_if<CheckingExprType<B>>(&origin))
    return showCon("CheckingExprType", {showRecord("CheckingExpr", {{"checkedExpr", shownExpr(e->checkedExpr)},
                                                                     {"checkedExprExpectedType", shownExpr(e->checkedExprExpectedType)},
                                                                     {"checkedExprActualType", shownExpr(e->checkedExprActualType)}})});
  if (const auto* b = std::get_if<CheckingBinderType<B>>(&origin))
    return showCon("CheckingBinderType",
                   {showRecord("CheckingBinder",
                               {{"checkedBinderName", Torvane::Prelude::showMaybeOf(b->checkedBinderName, [](const Name& x) {
                                   return Torvane::Prelude::showString(x);
                                 })},
                                {"checkedBinderExpectedType", shownExpr(b->checkedBinderExpectedType)},
                                {"checkedBinderActualType", shownExpr(b->checkedBinderActualType)}})});
  if (const auto* i = std::get_if<InstanceConstraintOrigin<B>>(&origin))
    return showCon("CheckingInstanceType", {shownInstanceOrigin<B>(*i)});
  return showCon("CheckingAuxiliary");
}
template <class B>
Shown shownUnification(const UnificationConstraint<B>& c) {
  return Torvane::Prelude::showCon("Unify", {shownOrigin<B>(c.origin), shownValue(c.lhs), shownValue(c.rhs)});
}
template <class B>
Shown shownInstance(const InstanceConstraint<B>& c) {
  return Torvane::Prelude::showRecord("Resolve", {{"instanceOrigin", shownInstanceOrigin<B>(c.instanceOrigin)},
                                                  {"instanceSolutionMeta", shownMeta(c.instanceSolutionMeta)},
                                                  {"instanceRelevance", shownRelevance(c.instanceRelevance)},
                                                  {"instanceGoal", shownValue(c.instanceGoal)}});
}
template <class B>
Shown shownConstraint(const Constraint<B>& c) {
  if (const auto* u = std::get_if<UnificationConstraint<B>>(&c))
    return Torvane::Prelude::showCon("UnificationConstraint", {shownUnification<B>(*u)});
  return Torvane::Prelude::showCon("InstanceConstraint", {shownInstance<B>(std::get<InstanceConstraint<B>>(c))});
}
template <class T, class B, class F>
Shown shownWithContext(const WithConstraintContext<T, B>& c, F&& showObject) {
  return Torvane::Prelude::showRecord("WithContext", {{"objectIn", showObject(c.objectIn)}, {"contextOf", shownContext<B>(c.contextOf)}});
}

template <class B>
struct TypingErrorShower {
  using S = Torvane::Prelude::Shown;
  S operator()(const MissingExplicitArgument<B>& e) const {
    return Torvane::Prelude::showCon("MissingExplicitArgument",
                                     {shownNames(e.names), shownBinder<B>(e.expectedBinder), shownArg<B>(e.foundArg)});
  }
  S operator()(const FunctionTypeMismatch<B>& e) const {
    return Torvane::Prelude::showCon("FunctionTypeMismatch", {shownNames(e.names), shownExpr(e.function), shownArgs<B>(e.originalArgs),
                                                              shownExpr(e.inferredType), shownArgs<B>(e.remainingArgs)});
  }
  S operator()(const FailedUnificationConstraints<B>& e) const {
    return Torvane::Prelude::showCon("FailedUnificationConstraints",
                                     {Torvane::Prelude::showListOf(e.constraints, [](const auto& c) {
                                       return shownWithContext<UnificationConstraint<B>, B>(c, shownUnification<B>);
                                     })});
  }
  S operator()(const FailedInstanceConstraint<B>& e) const {
    S goal = Torvane::Prelude::showRecord(
        "InstanceGoal", {{"goalTelescope", shownBoundCtx<B>(e.goal.goalTelescope)},
                         {"goalHead", S(Expr::BuiltinInterface::BuiltinInterface<B>::show(e.goal.goalHead, 0), true)},
                         {"goalSpine", S(Expr::Normalised::showSpine(e.goal.goalSpine), false)}});
    S candidates = Torvane::Prelude::showListOf(e.candidates, [](const auto& c) {
      return Torvane::Prelude::showRecord(
          "WithContext", {{"objectIn", Torvane::Prelude::showRecord("InstanceCandidate",
                                                                    {{"candidateExpr", shownExpr(c.objectIn.candidateExpr)},
                                                                     {"candidateSolution", shownExpr(c.objectIn.candidateSolution)}})},
                          {"contextOf", shownBoundCtx<B>(c.contextOf)}});
    });
    return Torvane::Prelude::showCon("FailedInstanceConstraint",
                                     {shownContext<B>(e.context), shownInstanceOrigin<B>(e.origin), goal, candidates});
  }
  S operator()(const UnsolvedConstraints<B>& e) const {
    return Torvane::Prelude::showCon("UnsolvedConstraints", {Torvane::Prelude::showListOf(e.constraints, [](const auto& c) {
                                       return shownWithContext<Constraint<B>, B>(c, shownConstraint<B>);
                                     })});
  }
  S operator()(const FailedIndexConstraintTooBig<B>& e) const {
    return Torvane::Prelude::showCon("FailedIndexConstraintTooBig",
                                     {shownContext<B>(e.context), Torvane::Prelude::showInt(e.value), Torvane::Prelude::showInt(e.size)});
  }
  S operator()(const FailedIndexConstraintUnknown<B>& e) const {
    return Torvane::Prelude::showCon("FailedIndexConstraintUnknown",
                                     {shownContext<B>(e.context), shownValue(e.value), shownValue(e.size)});
  }
};

} // namespace detail

// "ConstraintContext {constraintID = 3, originalProvenance = ,
// creationProvenance = , blockedBy = BlockingStatus Nothing, boundContext =
// [...]}".
template <class B>
std::string showConstraintContext(const ConstraintContext<B>& ctx, int prec = 0) {
  auto shown = detail::shownContext<B>(ctx);
  return prec > 10 ? shown.inArgument() : shown.str();
}

template <class B>
std::string showTypingError(const TypingError<B>& error, int prec = 0) {
  auto shown = std::visit(detail::TypingErrorShower<B>{}, error);
  return prec > 10 ? shown.inArgument() : shown.str();
}

} // namespace Torvane::Compile::Type::Core

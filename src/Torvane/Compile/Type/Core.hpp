#pragma once
// The vocabulary of type checking: typing constraints, the context that
// travels with every constraint, why a constraint exists, instance
// candidates, and the typing failures.
//
// Only the data that the typing messages read is here so far; blocking,
// progress, the operations on contexts and the text forms join this module
// with the type checker.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Compile/Prelude/Contextualised.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Show.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Type::Core {

using Expr::DeBruijn::Ix;
using Syntax::MetaID;
using Syntax::Name;
using Syntax::Provenance;

using ConstraintID = std::int64_t;

// Absent: not found stuck since made. Present: stuck on these metas.
using BlockingStatus = std::optional<std::set<MetaID>>;

// The checker's bound context: the binders in scope, innermost first.
template <class B>
using TypingBoundCtx = Prelude::Contexts::BinderCtx<B>;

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

// The debug text form: "ConstraintContext {constraintID = 3,
// originalProvenance = , creationProvenance = , blockedBy = BlockingStatus
// Nothing, boundContext = [...]}"; provenances show as nothing, binders as
// "Binder (naming,flag) visibility relevance type". Parenthesised as an
// argument.
template <class B>
std::string showConstraintContext(const ConstraintContext<B>& ctx, int prec = 0) {
  using Torvane::Prelude::Shown;
  auto showBinder = [](const Syntax::Binder<Ix, B>& b) {
    using K = Syntax::BinderNamingForm::Kind;
    const auto& d = b.displayForm;
    std::string naming = d.namingForm.kind() == K::OnlyType
                             ? "OnlyType"
                             : std::string(d.namingForm.kind() == K::OnlyName ? "OnlyName " : "NameAndType ") +
                                   Torvane::Prelude::showString(d.namingForm.nameOrEmpty()).str();
    std::string visibility =
        b.visibility.isExplicit()
            ? "Explicit"
            : std::string(b.visibility.isImplicit() ? "(Implicit " : "(Instance ") + (b.visibility.inserted() ? "True)" : "False)");
    std::string relevance = b.relevance == Syntax::Relevance::Relevant ? "Relevant" : "Irrelevant";
    return Shown("Binder (" + naming + "," + (d.flag ? "True" : "False") + ") " + visibility + " " + relevance + " " +
                     Expr::Normalised::showIxExpr(b.type, 11),
                 true);
  };
  std::vector<Shown> binders;
  ctx.boundContext.forEach([&](const Syntax::Binder<Ix, B>& b) { binders.push_back(showBinder(b)); });
  std::optional<Shown> blocked;
  if (ctx.blockedBy) {
    std::vector<Shown> metas;
    for (MetaID m : *ctx.blockedBy) metas.push_back(Torvane::Prelude::showCon("MetaID", {Torvane::Prelude::showInt(m.id)}));
    blocked = Torvane::Prelude::showList(metas);
  }
  Shown shown = Torvane::Prelude::showRecord(
      "ConstraintContext", {{"constraintID", Torvane::Prelude::showInt(ctx.constraintID)},
                            {"originalProvenance", Shown("", false)},
                            {"creationProvenance", Shown("", false)},
                            {"blockedBy", Torvane::Prelude::showCon("BlockingStatus", {Torvane::Prelude::showMaybe(blocked)})},
                            {"boundContext", Torvane::Prelude::showList(binders)}});
  return prec > 10 ? shown.inArgument() : shown.str();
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

} // namespace Torvane::Compile::Type::Core

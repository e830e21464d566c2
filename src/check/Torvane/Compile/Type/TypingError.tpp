#pragma once
// Definitions of TypingError.hpp: the messages of typing failures and the
// holder that keeps a failure with its builtin set. Include only from the
// .cpp that instantiates them for a builtin set; that builtin set's printing
// walks (TORVANE_INSTANTIATE_COMPILE_PRINT, ..._EXPR_DEBRUIJN,
// ..._EXPR_NORMALISED) must be instantiated too.
#include <optional>
#include <string>
#include <vector>

#include "Torvane/Compile/Error/Message/Print.tpp"
#include "Torvane/Compile/Type/TypingError.hpp"
#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Error {

namespace Message::detail {

namespace typing {

using namespace Torvane::Prelude;
using Prelude::Contexts::NamedBoundCtx;
namespace Core = Type::Core;

template <class B>
using IxExpr = Syntax::Expr<Ix, B>;

template <class B>
Doc fr(const IxExpr<B>& e, const NamedBoundCtx& names) {
  return friendlyExpr(e, names);
}
// Terms inside a sentence stay on one line (`quotedExpr`).
template <class B>
Doc frQuoted(const IxExpr<B>& e, const NamedBoundCtx& names) {
  return quotedExpr(e, names);
}
template <class B>
Doc frvQuoted(const Value<B>& v, const NamedBoundCtx& names) {
  return quotedValue(v, names);
}

[[noreturn]] inline void auxiliaryConstraintError() {
  Syntax::developerError(Doc("Auxiliary constraints should not be unsolved."));
}

// The overloaded expression of an instance constraint: for a coercion the
// user's own term it was inserted around (its last argument), otherwise the
// operation itself. A coercion without arguments shows the coercion.
template <class B>
Doc overloadedExprDoc(const NamedBoundCtx& names, const IxExpr<B>& op, const std::vector<Syntax::Arg<Ix, B>>& args) {
  if (const auto* b = op.asBuiltin(); b && Expr::BuiltinInterface::isCoercion(b->builtin) && !args.empty())
    return fr(args.back().expr, names);
  return fr(op, names);
}

// The overloaded expression as the sentences quote it: on one line.
template <class B>
Doc overloadedOf(const Core::ConstraintContext<B>& ctx, const Core::InstanceConstraintOrigin<B>& origin) {
  return flatten(overloadedExprDoc(Core::boundContextOf(ctx), origin.checkedInstanceOp, origin.checkedInstanceOpArgs));
}

template <class B>
IxExpr<B> unitLiteral() {
  return IxExpr<B>::Builtin(Syntax::emptyProvenance(),
                            Expr::BuiltinInterface::mkBuiltinConstructor<B>(Syntax::BuiltinConstructor::LUnit()));
}

// Whether both expressions are the same builtin (a type class).
template <class B>
bool sameBuiltin(const IxExpr<B>& a, const IxExpr<B>& b) {
  const auto* x = a.asBuiltin();
  const auto* y = b.asBuiltin();
  return x && y && x->builtin == y->builtin;
}

// Whether the operation's type binds the type class's k arguments first, in
// order, and then the instance of the class applied to them, as the type of
// every type-class operation does.
template <class B>
bool bindsClassArgumentsFirst(const IxExpr<B>& opType, const IxExpr<B>& typeClass, std::size_t k) {
  const IxExpr<B>* type = &opType;
  for (std::size_t i = 0; i < k; ++i) {
    const auto* pi = type->asPi();
    if (!pi) return false;
    type = &pi->body;
  }
  const auto* pi = type->asPi();
  if (!pi || !pi->binder.visibility.isInstance()) return false;
  const auto* app = pi->binder.type.asApp();
  if (!app || app->args.size() != k || !sameBuiltin(app->fun, typeClass)) return false;
  for (std::size_t j = 0; j < k; ++j) {
    const auto* v = app->args[j].expr.asBoundVar();
    if (!v || v->var.unIx() != static_cast<std::int64_t>(k - 1 - j)) return false;
  }
  return true;
}

// Matches the argument `pattern` of an instance binder, written over the
// binders before it, with the class argument `e`: a binder standing where
// `e` has an expression is given that expression (the first one found), and
// applications and non-dependent arrows are matched part by part, so that
// `{{HasQuant (t1 -> t2) t2}}` against `Rat -> Bool` and `Bool` gives t1 and
// t2. `depth` counts the arrows gone under; `e` is lowered out of them,
// which a non-dependent arrow allows.
template <class B>
void matchBinders(const IxExpr<B>& pattern, const IxExpr<B>& e, std::int64_t depth,
                  std::vector<std::optional<IxExpr<B>>>& given) {
  if (const auto* v = pattern.asBoundVar()) {
    const std::int64_t i = v->var.unIx() - depth;
    if (i < 0 || i >= static_cast<std::int64_t>(given.size())) return;
    auto& slot = given[given.size() - 1 - static_cast<std::size_t>(i)];
    if (!slot) slot = Expr::DeBruijn::liftDBIndices(Expr::DeBruijn::Lv(-depth), e);
  } else if (const auto* pa = pattern.asApp()) {
    const auto* ea = e.asApp();
    if (!ea || ea->args.size() != pa->args.size()) return;
    matchBinders<B>(pa->fun, ea->fun, depth, given);
    for (std::size_t j = 0; j < pa->args.size(); ++j) matchBinders<B>(pa->args[j].expr, ea->args[j].expr, depth, given);
  } else if (const auto* pp = pattern.asPi()) {
    const auto* ep = e.asPi();
    if (!ep || pp->binder.displayForm.namingForm.kind() != Syntax::BinderNamingForm::Kind::OnlyType) return;
    matchBinders<B>(pp->binder.type, ep->binder.type, depth, given);
    matchBinders<B>(pp->body, ep->body, depth + 1, given);
  }
}

// Any other function with an instance argument (a library function such as
// `existsIn`, or the user's own) may bind the class's arguments in another
// order, among other implicit arguments, or fewer of them
// (`{{HasAdd A A A}} -> A -> A`). Its instance binder of the class tells
// which of the binders before it each argument stands for: those are
// instantiated, the others kept, and the instance binder itself is
// instantiated with the unit literal. A type without such a binder is shown
// as it is.
template <class B>
IxExpr<B> instantiateThroughInstanceBinder(const IxExpr<B>& opType, const IxExpr<B>& typeClass,
                                           const std::vector<IxExpr<B>>& exprs) {
  std::vector<const Syntax::Expr<Ix, B>*> binders; // the Pi nodes before the instance binder
  const IxExpr<B>* type = &opType;
  for (;;) {
    const auto* pi = type->asPi();
    if (!pi) return opType;
    const auto* app = pi->binder.type.asApp();
    if (pi->binder.visibility.isInstance() && app && sameBuiltin(app->fun, typeClass)) break;
    binders.push_back(type);
    type = &pi->body;
  }
  const auto* app = type->asPi()->binder.type.asApp();
  std::vector<std::optional<IxExpr<B>>> given(binders.size());
  for (std::size_t j = 0; j < app->args.size() && j < exprs.size(); ++j)
    matchBinders<B>(app->args[j].expr, exprs[j], 0, given);
  // Rebuilt from the instance binder outwards. An expression of the
  // constraint's context put in for binder i is lifted over the i binders
  // still around it; putting in the given ones among them lowers it again.
  IxExpr<B> rest = Expr::DeBruijn::substDBInto<IxExpr<B>>(unitLiteral<B>(), type->asPi()->body);
  for (std::size_t i = binders.size(); i-- > 0;) {
    if (given[i])
      rest = Expr::DeBruijn::substDBInto<IxExpr<B>>(
          Expr::DeBruijn::liftDBIndices(Expr::DeBruijn::Lv(static_cast<std::int64_t>(i)), *given[i]), rest);
    else
      rest = IxExpr<B>::Pi(binders[i]->provenance(), binders[i]->asPi()->binder, std::move(rest));
  }
  return rest;
}

// The operation's type instantiated with the expressions (the arguments of
// the type class) and then the unit literal, one binder each, when it binds
// them in that order; otherwise through its instance binder (above).
template <class B>
Doc instantiateOpType(const Core::InstanceConstraintOrigin<B>& origin, std::vector<IxExpr<B>> exprs,
                      const NamedBoundCtx& names) {
  const auto* goal = origin.checkedInstanceType.asApp();
  if (goal && !bindsClassArgumentsFirst(origin.checkedInstanceOpType, goal->fun, exprs.size()))
    return fr(instantiateThroughInstanceBinder(origin.checkedInstanceOpType, goal->fun, exprs), names);
  exprs.push_back(unitLiteral<B>());
  IxExpr<B> type = origin.checkedInstanceOpType;
  for (const IxExpr<B>& e : exprs) {
    const auto* pi = type.asPi();
    if (!pi) Syntax::developerError(Doc("Malformed type-class operation type"));
    type = Expr::DeBruijn::substDBInto<IxExpr<B>>(e, pi->body);
  }
  return fr(type, names);
}

template <class B>
std::vector<IxExpr<B>> argExprs(const IxExpr<B>& e) {
  std::vector<IxExpr<B>> out;
  if (const auto* app = e.asApp())
    for (const auto& a : app->args) out.push_back(a.expr);
  return out;
}

// The type of one instance candidate, with its own binders named.
template <class B>
Doc candidateDoc(const Core::InstanceConstraintOrigin<B>& origin,
                 const Prelude::Contextualised<Core::InstanceCandidate<B>, Core::TypingBoundCtx<B>>& candidate) {
  NamedBoundCtx names = Prelude::Contexts::boundContextOf(candidate.contextOf);
  IxExpr<B> e = candidate.objectIn.candidateExpr;
  while (const auto* pi = e.asPi()) {
    names = names.push(Syntax::nameOf(pi->binder));
    e = IxExpr<B>(pi->body);
  }
  if (const auto* app = e.asApp(); app && app->fun.kind() == Syntax::ExprKind::Builtin)
    return instantiateOpType(origin, argExprs(e), names);
  return Doc("UNSUPPORTED PRINTING");
}

template <class B>
Doc binderNameDoc(const std::optional<Syntax::Name>& name) {
  return squotes(name ? pretty(*name) : Doc());
}

// The function type that the arguments call for: one binder per argument,
// typed by the hole "arg<i>", ending in the hole "res".
template <class B>
IxExpr<B> expectedFunctionType(const Provenance& p, const std::vector<Syntax::Arg<Ix, B>>& args) {
  IxExpr<B> type = IxExpr<B>::Hole(p, "res");
  for (std::size_t k = args.size(); k-- > 0;) {
    const auto& arg = args[k];
    Syntax::BinderDisplayForm form = arg.visibility.isImplicit()
                                         ? Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName("_"), true}
                                         : Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyType(), false};
    Syntax::Binder<Ix, B> binder{p, form, arg.visibility, arg.relevance, IxExpr<B>::Hole(p, "arg" + std::to_string(k))};
    type = IxExpr<B>::Pi(p, std::move(binder), std::move(type));
  }
  return type;
}

template <class B>
struct Explainer {
  UserError operator()(const Core::MissingExplicitArgument<B>& e) const {
    const Doc type = flatten(fr(e.expectedBinder.type, e.names));
    return UserError{e.foundArg.provenance,
                     hsep({"expected an", Syntax::prettyVisibility(Syntax::Visibility::Explicit()), "argument of type",
                           type, "but instead found", Syntax::prettyVisibility(e.foundArg.visibility), "argument",
                           frQuoted(e.foundArg.expr, e.names)}),
                     Doc("try inserting an argument of type") + " " + type};
  }

  UserError operator()(const Core::FunctionTypeMismatch<B>& e) const {
    const Provenance& p = e.function.provenance();
    return UserError{p,
                     hsep({"expected", frQuoted(e.function, e.names), "to have something of type",
                           frQuoted(expectedFunctionType(p, e.remainingArgs), e.names), "but inferred type",
                           frQuoted(e.inferredType, e.names)}),
                     std::nullopt};
  }

  UserError operator()(const Core::FailedUnificationConstraints<B>& e) const {
    if (e.constraints.empty()) Syntax::developerError(Doc("No failed unification constraint to report"));
    const auto& c = e.constraints.front();
    const NamedBoundCtx names = Core::boundContextOf(c.contextOf);
    Doc origin = std::visit(
        [&](const auto& o) -> Doc {
          using O = std::decay_t<decltype(o)>;
          if constexpr (std::is_same_v<O, Core::CheckingExprType<B>>) {
            return hsep({"expected", frQuoted(o.checkedExpr, names), "to be of type",
                         frQuoted(o.checkedExprExpectedType, names), "but was found to be of type",
                         frQuoted(o.checkedExprActualType, names)});
          } else if constexpr (std::is_same_v<O, Core::CheckingBinderType<B>>) {
            return hsep({"expected the variable", binderNameDoc<B>(o.checkedBinderName), "to be of type",
                         frQuoted(o.checkedBinderExpectedType, names), "but was found to be of type",
                         frQuoted(o.checkedBinderActualType, names)});
          } else if constexpr (std::is_same_v<O, Core::InstanceConstraintOrigin<B>>) {
            return Doc("unable to find a consistent type for the overloaded expression") + " " +
                   squotes(overloadedOf(c.contextOf, o));
          } else {
            auxiliaryConstraintError();
          }
        },
        c.objectIn.origin);
    return UserError{c.contextOf.creationProvenance,
                     origin + "." + " " + "In particular" + " " + frvQuoted(c.objectIn.lhs, names) + " " +
                         "is not equal to" + " " + frvQuoted(c.objectIn.rhs, names) + ".",
                     Doc("check your types")};
  }

  UserError operator()(const Core::FailedInstanceConstraint<B>& e) const {
    const NamedBoundCtx names = Core::boundContextOf(e.context);
    const Doc overloaded = squotes(overloadedOf(e.context, e.origin));
    std::vector<Doc> valid;
    for (const auto& candidate : e.candidates) valid.push_back(candidateDoc(e.origin, candidate));
    return UserError{
        e.context.creationProvenance,
        Doc("unable to work out a valid type for the overloaded expression") + " " + overloaded + "." + line() +
            "Type checking has deduced that it is of type:" + line() +
            indent(2, instantiateOpType(e.origin, argExprs(e.origin.checkedInstanceType), names)) + line() + "but" +
            " " + overloaded + " " + "has only the following valid types:" + line() + indent(2, vsep(valid)),
        std::nullopt};
  }

  UserError operator()(const Core::UnsolvedConstraints<B>& e) const {
    if (e.constraints.empty()) Syntax::developerError(Doc("No unsolved constraint to report"));
    const auto& c = e.constraints.front();
    const NamedBoundCtx names = Core::boundContextOf(c.contextOf);
    auto insufficient = [&](const Core::InstanceConstraintOrigin<B>& o) {
      return Doc("insufficient information to find a valid type for the overloaded expression") + " " +
             squotes(overloadedOf(c.contextOf, o)) + ".";
    };
    Doc what;
    if (const auto* u = std::get_if<Core::UnificationConstraint<B>>(&c.objectIn)) {
      what = std::visit(
          [&](const auto& o) -> Doc {
            using O = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<O, Core::CheckingExprType<B>>) {
              return hsep({"expected", frQuoted(o.checkedExpr, names), "to be of type",
                           frQuoted(o.checkedExprExpectedType, names), "but was unable to prove it."});
            } else if constexpr (std::is_same_v<O, Core::CheckingBinderType<B>>) {
              return hsep({"expected the variable", binderNameDoc<B>(o.checkedBinderName), "to be of type",
                           frQuoted(o.checkedBinderExpectedType, names), "but was unable to prove it."});
            } else if constexpr (std::is_same_v<O, Core::InstanceConstraintOrigin<B>>) {
              return insufficient(o);
            } else {
              auxiliaryConstraintError();
            }
          },
          u->origin);
    } else {
      what = insufficient(std::get<Core::InstanceConstraint<B>>(c.objectIn).instanceOrigin);
    }
    return UserError{c.contextOf.creationProvenance, what, Doc("try adding more type annotations")};
  }

  UserError operator()(const Core::FailedIndexConstraintTooBig<B>& e) const {
    return UserError{e.context.creationProvenance,
                     hsep({"the value", squotes(pretty(e.value)), "is too big to", "be used as an index of size",
                           squotes(pretty(e.size)) + "."}),
                     std::nullopt};
  }

  UserError operator()(const Core::FailedIndexConstraintUnknown<B>& e) const {
    const NamedBoundCtx names = Core::boundContextOf(e.context);
    return UserError{e.context.creationProvenance,
                     hsep({"unable to determine if", frvQuoted(e.value, names), "is a valid index of size",
                           frvQuoted(e.size, names) + "."}),
                     std::nullopt};
  }
};

} // namespace typing

} // namespace Message::detail

template <class B>
Message::UserError TypingErrorFamily<B>::explainTypingErrorImpl(const Type::Core::TypingError<B>& error) {
  return std::visit(Message::detail::typing::Explainer<B>{}, error);
}

namespace detail {

template <class B>
class TypingErrorOf final : public TypingErrorHolder {
public:
  TypingErrorOf(Type::Core::TypingError<B> error, TypingErrorResolver<B> resolve)
      : error_(std::move(error)), resolve_(resolve) {}
  Message::UserError explain() const override { return Message::explainTypingError<B>(resolved()); }
  std::string show(int prec) const override { return Type::Core::showTypingError<B>(resolved(), prec); }

private:
  Type::Core::TypingError<B> resolved() const { return resolve_ ? resolve_(error_) : error_; }
  Type::Core::TypingError<B> error_;
  TypingErrorResolver<B> resolve_;
};

} // namespace detail

template <class B>
CompileError TypingErrorFamily<B>::mkTypingErrorImpl(Type::Core::TypingError<B> error) {
  return TypingError{std::make_shared<const detail::TypingErrorOf<B>>(std::move(error), nullptr)};
}

template <class B>
CompileError TypingErrorFamily<B>::mkTypingErrorImpl(Type::Core::TypingError<B> error, TypingErrorResolver<B> resolve) {
  return TypingError{std::make_shared<const detail::TypingErrorOf<B>>(std::move(error), resolve)};
}

} // namespace Torvane::Compile::Error

#define TORVANE_INSTANTIATE_TYPING_ERROR(BUILTIN) template struct Torvane::Compile::Error::TypingErrorFamily<BUILTIN>;

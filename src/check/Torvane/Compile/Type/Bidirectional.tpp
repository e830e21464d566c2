#pragma once
// Definitions of Bidirectional.hpp. Included only by the .cpp files that
// instantiate the checker for a builtin set (`BidirectionalFamily<B>`).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Normalise/Quote.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Type/Bidirectional.hpp"
#include "Torvane/Compile/Type/Errors.hpp"
#include "Torvane/Compile/Type/LetType.hpp"
#include "Torvane/Compile/Type/Monad.hpp"
#include "Torvane/Compile/Type/TypingError.hpp"
#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Expr/BuiltinInterface/Builders.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"
#include "Torvane/Expr/DSL.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace Torvane::Compile::Type::Bidirectional {

namespace detail {

using Torvane::Prelude::Doc;
using Torvane::Prelude::LoggingLevel;
using Expr::DeBruijn::Lv;

template <class B>
using E = Syntax::Expr<Ix, B>;
template <class B>
using A = Syntax::Arg<Ix, B>;
template <class B>
using Bd = Syntax::Binder<Ix, B>;

template <class B>
E<B> universe0(const Syntax::Provenance& p) {
  return E<B>::Universe(p, Syntax::UniverseLevel{0});
}

template <class B>
BidirectionalCtx<B> pushBinder(const BidirectionalCtx<B>& ctx, const Bd<B>& b) {
  return BidirectionalCtx<B>{ctx.boundCtx.push(b), ctx.relevance};
}

template <class B>
BidirectionalCtx<B> forBinder(const BidirectionalCtx<B>& ctx, const Bd<B>& b) {
  return BidirectionalCtx<B>{ctx.boundCtx,
                             b.relevance == Syntax::Relevance::Irrelevant ? Syntax::Relevance::Irrelevant : ctx.relevance};
}

inline bool visibilitiesMatch(Syntax::Visibility a, Syntax::Visibility b) noexcept { return a.kind() == b.kind(); }

template <class B>
[[noreturn]] void raiseTypingError(Core::TypingError<B> error) {
  Error::throwCompileError(Error::mkTypingError<B>(std::move(error)));
}

// A type under k pending instantiations: the actual type is `raw` with its
// free index i < k replaced by the argument given for the i-th innermost
// removed binder and every other free index lowered by k. Instantiating
// binder after binder this way touches the rest of the type once, at the
// end, instead of once per argument.
template <class B>
struct PendingType {
  E<B> raw;
  std::vector<E<B>> args;  // outermost removed binder first

  E<B> resolve(const E<B>& target) const {
    if (args.empty()) return target;
    const auto k = static_cast<std::int64_t>(args.size());
    const std::vector<E<B>>* pending = &args;
    return Expr::DeBruijn::substituteDB<E<B>>(
        Lv(0),
        [pending, k](Ix i) -> Expr::DeBruijn::SubstResult<E<B>> {
          if (i.value >= 0 && i.value < k) return (*pending)[static_cast<std::size_t>(k - 1 - i.value)];
          return Ix(i.value - k);
        },
        target);
  }
  E<B> resolved() const { return resolve(raw); }
};

// The site of one application: the function, the arguments as written, the
// function's type. What errors and inserted instance constraints report.
template <class B>
struct Site {
  E<B> fun;
  std::vector<A<B>> args;
  E<B> funType;
};

// Checks a written argument against its binder's type, in place of
// `checkExpr`, for a caller that elaborates that argument itself.
template <class B>
using ArgChecker = std::function<E<B>(const BidirectionalCtx<B>& ctx, const E<B>& expectedType, const E<B>& arg)>;

template <class B>
std::pair<E<B>, std::vector<A<B>>> inferArguments(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const Site<B>& site,
                                                  const E<B>& startType, const std::vector<A<B>>& rs,
                                                  const ArgChecker<B>* checkArg = nullptr) {
  std::vector<A<B>> out;
  PendingType<B> s{startType, {}};
  std::size_t ri = 0;
  const Syntax::Provenance& funProvenance = site.fun.provenance();
  for (;;) {
    if (!s.raw.asPi()) {
      E<B> current = s.resolved();
      s = PendingType<B>{current, {}};
      if (!current.asPi()) {
        if (ri == rs.size()) return {current, std::move(out)};
        // A meta, bare or applied to the variables in scope (a let-bound
        // function's type, inferred before its value is checked).
        const auto* app = current.asApp();
        const auto* meta = app ? app->fun.asMeta() : current.asMeta();
        if (meta) {
          // The function's type is not known yet: make it a function type.
          const Syntax::Provenance& q = meta->provenance;
          E<B> dom = Monad::freshMetaTerm(tc, q, universe0<B>(q), ctx.boundCtx);
          Bd<B> n{q, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyType(), false}, rs[ri].visibility,
                  rs[ri].relevance, dom};
          E<B> cod = Monad::freshMetaTerm(tc, q, universe0<B>(q), ctx.boundCtx.push(n));
          E<B> pi = E<B>::Pi(q, n, cod);
          checkExprTypesEqual<B>(tc, ctx, q, rs[ri].expr, current, pi);
          s = PendingType<B>{pi, {}};
          continue;
        }
        std::vector<A<B>> remaining(rs.begin() + static_cast<std::ptrdiff_t>(ri), rs.end());
        raiseTypingError<B>(Core::FunctionTypeMismatch<B>{Prelude::Contexts::boundContextOf(ctx.boundCtx),
                                                           site.fun, site.args, current, std::move(remaining)});
      }
    }
    const auto* pi = s.raw.asPi();
    const Bd<B>& rawBinder = pi->binder;
    const bool isExplicit = rawBinder.visibility.isExplicit();
    if (isExplicit && ri == rs.size()) return {s.resolved(), std::move(out)};
    Bd<B> binder{rawBinder.provenance, rawBinder.displayForm, rawBinder.visibility, rawBinder.relevance,
                 s.resolve(rawBinder.type)};
    bool matched = false;
    if (ri < rs.size()) {
      if (visibilitiesMatch(rs[ri].visibility, binder.visibility))
        matched = true;
      else if (isExplicit)
        raiseTypingError<B>(Core::MissingExplicitArgument<B>{Prelude::Contexts::boundContextOf(ctx.boundCtx), binder, rs[ri]});
    }
    A<B> checked;
    if (matched) {
      E<B> e = checkArg ? (*checkArg)(forBinder(ctx, binder), binder.type, rs[ri].expr)
                        : checkExpr<B>(tc, forBinder(ctx, binder), binder.type, rs[ri].expr);
      checked = A<B>{funProvenance, binder.visibility, binder.relevance, std::move(e)};
      ++ri;
    } else {
      auto inserted = Monad::instantiateArgForNonExplicitBinder(
          tc, ctx.boundCtx, funProvenance, Monad::InstanceOp<B>{site.fun, site.args, site.funType}, binder);
      checked = A<B>{inserted.provenance, inserted.visibility, inserted.relevance, inserted.expr.unnormalised};
    }
    s.args.push_back(checked.expr);
    s.raw = pi->body;
    out.push_back(std::move(checked));
    if (ri == rs.size() && isExplicit) return {s.resolved(), std::move(out)};
  }
}

template <class B>
std::pair<E<B>, E<B>> inferApplication(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const Syntax::Provenance& p,
                                       const E<B>& f, const E<B>& inferredType, const std::vector<A<B>>& args,
                                       const ArgChecker<B>* checkArg = nullptr) {
  // Arguments and function types read the form of the type: a let's type
  // is substituted here (see LetType.hpp).
  const E<B> fType = (!args.empty() || inferredType.asPi()) && LetType::holdsPending<B>(inferredType)
                         ? LetType::expand<B>(inferredType)
                         : inferredType;
  auto [type, checked] = inferArguments<B>(tc, ctx, Site<B>{f, args, fType}, fType, args, checkArg);
  if (checked.empty()) return {f, std::move(type)};
  if (auto app = f.asApp()) {
    std::vector<A<B>> all = app->args;
    all.reserve(all.size() + checked.size());
    for (auto& a : checked) all.push_back(std::move(a));
    return {E<B>::App(p, app->fun, std::move(all)), std::move(type)};
  }
  return {E<B>::App(p, f, std::move(checked)), std::move(type)};
}

template <class B>
E<B> checkByInference(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const E<B>& expected, const E<B>& e) {
  const Syntax::Provenance& p = e.provenance();
  auto [e1, type1] = inferExpr<B>(tc, ctx, e);
  auto [e2, type2] = inferApplication<B>(tc, ctx, p, e1, type1, {});
  checkExprTypesEqual<B>(tc, ctx, p, e, expected, type2);
  return e2;
}

template <class B>
[[gnu::noinline]] E<B> checkLamAgainstPi(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const Syntax::PiExpr<Ix, B>& pi,
                                         const Syntax::LamExpr<Ix, B>& lam) {
  const Bd<B>& binder = pi.binder;
  const Syntax::Provenance& p = lam.provenance;
  E<B> lamType = checkExpr<B>(tc, ctx, universe0<B>(p), lam.binder.type);
  createFreshUnificationConstraint(
      tc, p, ctx.boundCtx,
      Core::UnificationConstraintOrigin<B>(Core::CheckingBinderType<B>{Syntax::nameOf(lam.binder), binder.type, lamType}),
      binder.type, lamType);
  Bd<B> n{lam.binder.provenance, lam.binder.displayForm, lam.binder.visibility, binder.relevance, binder.type};
  E<B> body = checkExpr<B>(tc, pushBinder(ctx, n), pi.body, lam.body);
  return E<B>::Lam(p, std::move(n), std::move(body));
}

// A lambda inserted for an implicit or instance binder of the expected type.
template <class B>
[[gnu::noinline]] E<B> insertLam(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const Syntax::PiExpr<Ix, B>& pi,
                                 const E<B>& e) {
  const Bd<B>& binder = pi.binder;
  Syntax::Name name = getBinderNameOrFreshName(tc, Syntax::nameOf(binder), binder.type);
  Bd<B> n{binder.provenance, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(name), false},
          binder.visibility, binder.relevance, binder.type};
  E<B> body = checkExpr<B>(tc, pushBinder(ctx, n), pi.body, Expr::DeBruijn::liftDBIndices(Lv(1), e));
  return E<B>::Lam(binder.provenance, std::move(n), std::move(body));
}

// The standard builtin that a builtin of B is or wraps; none for a set that
// has no type-class operations.
template <class B>
const Syntax::Builtin* standardBuiltinOf(const B& b) {
  if constexpr (std::is_same_v<B, Syntax::Builtin>)
    return &b;
  else if constexpr (requires(const B& x) {
                       { x.builtin } -> std::convertible_to<const Syntax::Builtin&>;
                     })
    return &b.builtin;
  else
    return nullptr;
}

template <class B>
const Syntax::Builtin* standardHeadOf(const E<B>& e) {
  const auto* b = e.asBuiltin();
  return b ? standardBuiltinOf<B>(b->builtin) : nullptr;
}

template <class B>
bool isTypeClassOpNode(const E<B>& e, Syntax::TypeClassOp::Kind kind) {
  const Syntax::Builtin* b = standardHeadOf<B>(e);
  const Syntax::TypeClassOp* op = b ? b->asTypeClassOp() : nullptr;
  return op && op->kind() == kind;
}

// `op x` as elaboration writes a literal x built with constructor `lit`
// (`FromNatTC k`, `FromRatTC r`).
template <class B>
bool isWrittenLiteral(const E<B>& e, Syntax::TypeClassOp::Kind op, Syntax::BuiltinConstructor::Kind lit) {
  const auto* app = e.asApp();
  if (!app || app->args.size() != 1 || !app->args[0].visibility.isExplicit()) return false;
  if (!isTypeClassOpNode<B>(app->fun, op)) return false;
  const Syntax::Builtin* k = standardHeadOf<B>(app->args[0].expr);
  const Syntax::BuiltinConstructor* c = k ? k->asConstructor() : nullptr;
  return c && c->kind() == lit;
}

// A number as elaboration writes it: a whole number (`FromNatTC k`), a
// decimal (`FromRatTC r`), or one of them negated (`NegTC x`).
struct WrittenNumber {
  bool decimal = false;
  bool negated = false;
};

template <class B>
std::optional<WrittenNumber> writtenNumber(const E<B>& e, bool underNegation = false) {
  using Op = Syntax::TypeClassOp::Kind;
  using Lit = Syntax::BuiltinConstructor::Kind;
  if (isWrittenLiteral<B>(e, Op::FromNatTC, Lit::LNat)) return WrittenNumber{false, underNegation};
  if (isWrittenLiteral<B>(e, Op::FromRatTC, Lit::LRat)) return WrittenNumber{true, underNegation};
  if (underNegation) return std::nullopt;
  const auto* app = e.asApp();
  if (!app || app->args.size() != 1 || !app->args[0].visibility.isExplicit()) return std::nullopt;
  if (!isTypeClassOpNode<B>(app->fun, Op::NegTC)) return std::nullopt;
  return writtenNumber<B>(app->args[0].expr, true);
}

// The `LVec` application of `FromVecTC (LVec e1 ... en)` as elaboration
// writes a vector literal: n explicit elements.
template <class B>
const Syntax::AppExpr<Ix, B>* writtenVectorLiteral(const E<B>& e) {
  const auto* app = e.asApp();
  if (!app || app->args.size() != 1 || !app->args[0].visibility.isExplicit()) return nullptr;
  if (!isTypeClassOpNode<B>(app->fun, Syntax::TypeClassOp::Kind::FromVecTC)) return nullptr;
  const auto* vec = app->args[0].expr.asApp();
  if (!vec) return nullptr;
  const Syntax::Builtin* lvec = standardHeadOf<B>(vec->fun);
  const Syntax::BuiltinConstructor* c = lvec ? lvec->asConstructor() : nullptr;
  if (!c || c->kind() != Syntax::BuiltinConstructor::Kind::LVec) return nullptr;
  if (c->intValue() != static_cast<std::int64_t>(vec->args.size())) return nullptr;
  for (const A<B>& a : vec->args)
    if (!a.visibility.isExplicit()) return nullptr;
  return vec;
}

// The value of a whole-number literal as it stands in a type: the literal
// itself (a solution read back), or, as written, `FromNatTC k` whose
// instance arguments may still be open. Where the type needs a `Nat` (a
// vector's size, a tensor's dimension) the open instance can only be
// solved to the literal's own value.
template <class B>
std::optional<std::int64_t> natLiteralInType(const E<B>& e) {
  auto literalOf = [](const E<B>& x) -> std::optional<std::int64_t> {
    const Syntax::Builtin* b = standardHeadOf<B>(x);
    const Syntax::BuiltinConstructor* c = b ? b->asConstructor() : nullptr;
    if (!c || c->kind() != Syntax::BuiltinConstructor::Kind::LNat) return std::nullopt;
    return c->intValue();
  };
  if (auto k = literalOf(e)) return k;
  const auto* app = e.asApp();
  if (!app || !isTypeClassOpNode<B>(app->fun, Syntax::TypeClassOp::Kind::FromNatTC)) return std::nullopt;
  std::optional<std::int64_t> k;
  for (const A<B>& a : app->args) {
    if (!a.visibility.isExplicit()) continue;
    if (k) return std::nullopt;
    k = literalOf(a.expr);
    if (!k) return std::nullopt;
  }
  return k;
}

// The dimensions of `Tensor T [d1, ..., dk]` as written (the standard
// library's `Tensor`, whose dimensions are a `List Nat`), when each is a
// whole-number literal; the tensor type is then
// `Vector (... (Vector T dk) ...) d1`.
template <class B>
std::optional<std::pair<E<B>, std::vector<std::int64_t>>> writtenTensorType(const E<B>& e) {
  const auto* app = e.asApp();
  const auto* head = app ? app->fun.asFreeVar() : nullptr;
  if (!head || !(head->identifier == Expr::BuiltinInterface::tensorIdentifier()) || app->args.size() != 2) return std::nullopt;
  for (const A<B>& a : app->args)
    if (!a.visibility.isExplicit()) return std::nullopt;
  const auto* list = app->args[1].expr.asApp();
  if (!list || !isTypeClassOpNode<B>(list->fun, Syntax::TypeClassOp::Kind::FromVecTC)) return std::nullopt;
  const E<B>* written = nullptr;
  for (const A<B>& a : list->args) {
    if (!a.visibility.isExplicit()) continue;
    if (written) return std::nullopt;
    written = &a.expr;
  }
  const auto* vec = written ? written->asApp() : nullptr;
  const Syntax::Builtin* lvec = vec ? standardHeadOf<B>(vec->fun) : nullptr;
  const Syntax::BuiltinConstructor* c = lvec ? lvec->asConstructor() : nullptr;
  if (!c || c->kind() != Syntax::BuiltinConstructor::Kind::LVec) return std::nullopt;
  std::vector<std::int64_t> dims;
  for (const A<B>& a : vec->args) {
    if (!a.visibility.isExplicit()) continue;
    std::optional<std::int64_t> d = natLiteralInType<B>(a.expr);
    if (!d) return std::nullopt;
    dims.push_back(*d);
  }
  if (c->intValue() != static_cast<std::int64_t>(dims.size())) return std::nullopt;
  return std::pair{app->args[0].expr, std::move(dims)};
}

// A vector type whose shape is known while it is checked: its lengths,
// outermost first, and the number type of its innermost elements (`Nat`,
// `Int` or `Rat`).
struct KnownShape {
  std::vector<std::int64_t> lengths;
  Syntax::BuiltinType number = Syntax::BuiltinType::Rat;
};

// The shape of the type `written` (in the bound context of `env`) when it
// is a vector or tensor type of number literals: read from its value where
// evaluation got that far, else from what is written (sizes whose
// instances are open, a tensor whose dimension list is).
template <class B>
std::optional<KnownShape> knownShape(TypeChecker<B>& tc, const Expr::Normalised::Env<B>& env, E<B> written) {
  namespace BI = Expr::BuiltinInterface;
  KnownShape shape;
  Expr::Normalised::Value<B> value = Normalise::NBE::eval<B>(tc, env, written);
  for (;;) {
    if (BI::VNatType::match<B>(value)) shape.number = Syntax::BuiltinType::Nat;
    else if (BI::VIntType::match<B>(value)) shape.number = Syntax::BuiltinType::Int;
    else if (BI::VRatType::match<B>(value)) shape.number = Syntax::BuiltinType::Rat;
    if (BI::VNatType::match<B>(value) || BI::VIntType::match<B>(value) || BI::VRatType::match<B>(value)) {
      if (shape.lengths.empty()) return std::nullopt;
      return shape;
    }
    auto writtenVector = written.isNull() ? std::nullopt : BI::VectorType::match<Ix, B>(written);
    if (auto vector = BI::VVectorType::match<B>(value)) {
      std::optional<std::int64_t> size = BI::VNatLiteral::match<B>(vector->second);
      if (!size && writtenVector) size = natLiteralInType<B>(std::get<2>(*writtenVector));
      if (!size) return std::nullopt;
      shape.lengths.push_back(*size);
      written = writtenVector ? std::get<1>(*writtenVector) : E<B>{};
      value = vector->first;
      continue;
    }
    auto tensor = written.isNull() ? std::nullopt : writtenTensorType<B>(written);
    if (!tensor) return std::nullopt;
    for (std::int64_t d : tensor->second) shape.lengths.push_back(d);
    written = tensor->first;
    value = Normalise::NBE::eval<B>(tc, env, written);
  }
}

// Whether a number literal's solved form at a number type is known: a
// whole number is a `Nat`, `Int` or `Rat`, a negated one an `Int` or `Rat`,
// a decimal a `Rat`. Any other pairing is a type error, left to the general
// path and its messages.
inline bool numberFits(Syntax::BuiltinType t, WrittenNumber w) {
  switch (t) {
  case Syntax::BuiltinType::Nat: return !w.decimal && !w.negated;
  case Syntax::BuiltinType::Int: return !w.decimal;
  case Syntax::BuiltinType::Rat: return true;
  default: return false;
  }
}

// Whether the literal `vec` (the `LVec` application) has the shape from
// level `level` on: the length there, and at the last level numbers that
// fit the shape's number type, at the others literals that fit in turn.
template <class B>
bool literalFits(const KnownShape& shape, std::size_t level, const Syntax::AppExpr<Ix, B>& vec) {
  if (static_cast<std::int64_t>(vec.args.size()) != shape.lengths[level]) return false;
  const bool innermost = level + 1 == shape.lengths.size();
  for (const A<B>& a : vec.args) {
    if (innermost) {
      std::optional<WrittenNumber> w = writtenNumber<B>(a.expr);
      if (!w || !numberFits(shape.number, *w)) return false;
    } else {
      const auto* row = writtenVectorLiteral<B>(a.expr);
      if (!row || !literalFits<B>(shape, level + 1, *row)) return false;
    }
  }
  return true;
}

// The solved form of number literal `written` at number type t, as the
// general path leaves it once its metas and constraints are solved:
// `FromNatTC {t} {{FromNat t}} k {{()}}`, `FromRatTC {Rat} {{FromRat}} r`,
// and `NegTC {t} {t} {{Neg t}} x` around either. The implicit type is the
// shared `typeArg` (no position, as a read-back solution has); arguments
// and instances take the position of their type-class operation, as
// inserted arguments do.
template <class B>
E<B> solvedNumber(Syntax::BuiltinType t, const E<B>& typeArg, const E<B>& written) {
  namespace BI = Expr::BuiltinInterface;
  const Syntax::Visibility insertedImplicit = Syntax::markInserted(Syntax::Visibility::Implicit());
  const Syntax::Visibility insertedInstance = Syntax::markInserted(Syntax::Visibility::Instance());
  const Syntax::Relevance relevant = Syntax::Relevance::Relevant;
  const auto* app = written.asApp();
  const Syntax::Provenance& q = app->fun.provenance();
  auto function = [&](const Syntax::BuiltinFunction& f) { return E<B>::Builtin(q, BI::mkBuiltinFunction<B>(f)); };
  std::vector<A<B>> args;
  args.reserve(4);
  if (isTypeClassOpNode<B>(app->fun, Syntax::TypeClassOp::Kind::NegTC)) {
    const auto domain = t == Syntax::BuiltinType::Int ? Syntax::NegDomain::NegInt : Syntax::NegDomain::NegRat;
    args.push_back(A<B>{q, insertedImplicit, relevant, typeArg});
    args.push_back(A<B>{q, insertedImplicit, relevant, typeArg});
    args.push_back(A<B>{q, insertedInstance, relevant, function(Syntax::BuiltinFunction::Neg(domain))});
    args.push_back(A<B>{q, Syntax::Visibility::Explicit(), relevant, solvedNumber<B>(t, typeArg, app->args[0].expr)});
  } else if (isTypeClassOpNode<B>(app->fun, Syntax::TypeClassOp::Kind::FromRatTC)) {
    args.push_back(A<B>{q, insertedImplicit, relevant, typeArg});
    args.push_back(A<B>{q, insertedInstance, relevant,
                        function(Syntax::BuiltinFunction::FromRat(Syntax::FromRatDomain::FromRatToRat))});
    args.push_back(A<B>{q, Syntax::Visibility::Explicit(), relevant, app->args[0].expr});
  } else {
    const auto domain = t == Syntax::BuiltinType::Nat   ? Syntax::FromNatDomain::FromNatToNat
                        : t == Syntax::BuiltinType::Int ? Syntax::FromNatDomain::FromNatToInt
                                                        : Syntax::FromNatDomain::FromNatToRat;
    args.push_back(A<B>{q, insertedImplicit, relevant, typeArg});
    args.push_back(A<B>{q, insertedInstance, relevant, function(Syntax::BuiltinFunction::FromNat(domain))});
    args.push_back(A<B>{q, Syntax::Visibility::Explicit(), relevant, app->args[0].expr});
    args.push_back(A<B>{q, insertedInstance, Syntax::Relevance::Irrelevant,
                        E<B>::Builtin(q, BI::mkBuiltinConstructor<B>(Syntax::BuiltinConstructor::LUnit()))});
  }
  return E<B>::App(written.provenance(), app->fun, std::move(args));
}

// `f args` checked against `expected` as `checkByInference` checks it,
// with `checkArg` elaborating its explicit arguments.
template <class B>
E<B> checkApplicationWith(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const E<B>& expected, const E<B>& e,
                          const ArgChecker<B>& checkArg) {
  const auto* app = e.asApp();
  const Syntax::Provenance& p = e.provenance();
  auto [f, fType] = inferExpr<B>(tc, ctx, app->fun);
  auto [e1, type1] = inferApplication<B>(tc, ctx, p, f, fType, app->args, &checkArg);
  auto [e2, type2] = inferApplication<B>(tc, ctx, p, e1, type1, {});
  checkExprTypesEqual<B>(tc, ctx, p, e, expected, type2);
  return e2;
}

// Checks the vector literal e (`FromVecTC (LVec e1 ... en)`, which fits
// `shape` from `level` on) against `expected`. `FromVecTC` and the
// literals of the outer levels go through the general path, with the same
// metas and constraints; the numbers of the innermost level are built in
// their solved form at once, with the literal's element type given, instead
// of each getting a type meta, instance constraints (`HasNatLits`,
// `HasRatLits`, `HasNeg`), a domain constraint and a unification
// constraint that all end solved the same way. The innermost element type
// is a number type, so its solution is the same builtin whenever it is
// found; the element types of the outer levels (vector types, whose sizes
// may be read back before or after their instances are solved) are left
// to their metas.
template <class B>
E<B> checkKnownVectorLiteral(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const E<B>& expected,
                             const KnownShape& shape, std::size_t level, const E<B>& e) {
  namespace BI = Expr::BuiltinInterface;
  const auto* vec = e.asApp()->args[0].expr.asApp();
  ArgChecker<B> checkLiteral;
  ArgChecker<B> checkRow;
  if (level + 1 == shape.lengths.size()) {
    // `LVec {T} e1 ... en`, its type `Vector T n`, and the constraint that
    // this type is the one `FromVecTC` expects of its argument.
    checkLiteral = [&](const BidirectionalCtx<B>& argCtx, const E<B>& argType, const E<B>& arg) -> E<B> {
      const std::size_t n = vec->args.size();
      const Syntax::Provenance& vecProvenance = vec->fun.provenance();
      // The element type as the solution of a type meta gives it: a value
      // read back, with no source position.
      const E<B> typeArg = E<B>::Builtin(Syntax::Provenance{}, BI::mkBuiltinType<B>(shape.number));
      std::vector<A<B>> args;
      args.reserve(n + 1);
      args.push_back(A<B>{vecProvenance, Syntax::markInserted(Syntax::Visibility::Implicit()), Syntax::Relevance::Relevant,
                          typeArg});
      for (const A<B>& written : vec->args)
        args.push_back(A<B>{vecProvenance, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant,
                            solvedNumber<B>(shape.number, typeArg, written.expr)});
      const Syntax::Provenance& p = arg.provenance();
      E<B> literalType = Expr::DSL::fromDSL(
          vecProvenance, BI::tVector<B>(BI::builtinType<B>(shape.number), BI::natLit<B>(static_cast<std::int64_t>(n))));
      checkExprTypesEqual<B>(tc, argCtx, p, arg, argType, literalType);
      return E<B>::App(p, vec->fun, std::move(args));
    };
  } else {
    // `LVec` as the general path checks it, each row by this function.
    checkRow = [&](const BidirectionalCtx<B>& rowCtx, const E<B>& rowType, const E<B>& row) -> E<B> {
      return checkKnownVectorLiteral<B>(tc, rowCtx, rowType, shape, level + 1, row);
    };
    checkLiteral = [&](const BidirectionalCtx<B>& argCtx, const E<B>& argType, const E<B>& arg) -> E<B> {
      return checkApplicationWith<B>(tc, argCtx, argType, arg, checkRow);
    };
  }
  return checkApplicationWith<B>(tc, ctx, expected, e, checkLiteral);
}

// A vector literal checked against a vector or tensor type of numbers
// whose shape is known (`Vector Rat 3`, `Vector (Vector Int 2) 4`,
// `Tensor Rat [28, 28]`), every level of the literal having that length
// and its innermost elements being number literals of that type: see
// `checkKnownVectorLiteral`. Taken only when no log is written, so a log
// shows every step; anything else (another element, an unknown or other
// type, a length or depth that differs anywhere) takes the general path
// and its messages.
template <class B>
[[gnu::noinline]] std::optional<E<B>> checkLiteralAgainstKnownType(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx,
                                                                   const E<B>& expected, const E<B>& e) {
  if constexpr (!(Expr::BuiltinInterface::HasStandardTypes<B> && Expr::BuiltinInterface::HasStandardData<B>)) {
    return std::nullopt;
  } else {
    if (Torvane::Prelude::isLogged(tc.logger(), LoggingLevel::MinDetail)) return std::nullopt;
    const auto* vec = writtenVectorLiteral<B>(e);
    if (!vec) return std::nullopt;
    std::optional<KnownShape> shape =
        knownShape<B>(tc, tc.boundContextEnv(ctx.boundCtx), substMetas(tc, expected));
    if (!shape || !literalFits<B>(*shape, 0, *vec)) return std::nullopt;
    return checkKnownVectorLiteral<B>(tc, ctx, expected, *shape, 0, e);
  }
}

template <class B>
E<B> checkExprBody(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const E<B>& expected, const E<B>& e) {
  if (const auto* pi = expected.asPi()) {
    if (const auto* lam = e.asLam(); lam && visibilitiesMatch(pi->binder.visibility, lam->binder.visibility))
      return checkLamAgainstPi<B>(tc, ctx, *pi, *lam);
    if (!pi->binder.visibility.isExplicit()) return insertLam<B>(tc, ctx, *pi, e);
  }
  if (const auto* hole = e.asHole())
    return Monad::freshMetaTerm(tc, hole->provenance, expected, ctx.boundCtx);
  if (e.asApp())
    if (std::optional<E<B>> literal = checkLiteralAgainstKnownType<B>(tc, ctx, expected, e)) return std::move(*literal);
  return checkByInference<B>(tc, ctx, expected, e);
}

template <class B>
[[gnu::noinline]] void logEntry(Torvane::Prelude::Logger& logger, const char* what, const E<B>& e, const E<B>* type) {
  Torvane::Prelude::logDebug(logger, LoggingLevel::MaxDetail, [&] {
    Doc doc = Doc(what) + Print::prettyVerbose(e);
    return type ? doc + Doc(" : ") + Print::prettyVerbose(*type) : doc;
  });
}

// Each form has its own function, so that the frame of the dispatcher,
// which is on the stack once per nesting level of the expression, stays
// small.
template <class B>
[[gnu::noinline]] std::pair<E<B>, E<B>> inferApp(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const E<B>& e) {
  const auto* app = e.asApp();
  auto [f, fType] = inferExpr<B>(tc, ctx, app->fun);
  return inferApplication<B>(tc, ctx, e.provenance(), f, fType, app->args);
}

template <class B>
[[gnu::noinline]] std::pair<E<B>, E<B>> inferPi(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const E<B>& e) {
  const Syntax::Provenance& p = e.provenance();
  const auto* pi = e.asPi();
  E<B> binderType = checkExpr<B>(tc, ctx, universe0<B>(p), pi->binder.type);
  Bd<B> binder{pi->binder.provenance, pi->binder.displayForm, pi->binder.visibility, pi->binder.relevance, binderType};
  E<B> body = checkExpr<B>(tc, pushBinder(ctx, binder), universe0<B>(p), pi->body);
  return {E<B>::Pi(p, std::move(binder), std::move(body)), universe0<B>(p)};
}

template <class B>
[[gnu::noinline]] std::pair<E<B>, E<B>> inferBoundVar(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const E<B>& e) {
  const Ix ix = e.asBoundVar()->var;
  const Bd<B>* binder = Prelude::Contexts::lookupIx(ctx.boundCtx, ix);
  if (!binder) Error::outOfBoundsError(Doc("bidirectional type-checking"), ctx.boundCtx.size(), ix);
  if (ctx.relevance == Syntax::Relevance::Relevant && binder->relevance == Syntax::Relevance::Irrelevant)
    Error::throwCompileError(
        Error::RelevantUseOfIrrelevantVariable{e.provenance(), Syntax::nameOf(*binder).value_or("<unknown>")});
  return {e, Expr::DeBruijn::liftDBIndices(Lv(ix.value + 1), binder->type)};
}

template <class B>
[[gnu::noinline]] std::pair<E<B>, E<B>> inferHole(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const E<B>& e) {
  const Syntax::Provenance& p = e.provenance();
  E<B> metaType = Monad::freshMetaTerm(tc, p, universe0<B>(p), ctx.boundCtx);
  E<B> meta = Monad::freshMetaTerm(tc, p, metaType, ctx.boundCtx);
  checkExprTypesEqual<B>(tc, ctx, p, meta, metaType, universe0<B>(p));
  return {meta, metaType};
}

// The checked type of a binder whose type is inferred. A binder without a
// type (a hole) gets one meta that is a type, as when it is checked against
// a type: inferring the hole would make a meta for its kind as well and
// solve it to the universe, under every binder around it.
template <class B>
E<B> binderTypeOf(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const Syntax::Provenance& p, const E<B>& type) {
  if (const auto* hole = type.asHole())
    return Monad::freshMetaTerm(tc, hole->provenance, universe0<B>(p), ctx.boundCtx);
  auto [binderType, kind] = inferExpr<B>(tc, ctx, type);
  checkExprTypesEqual<B>(tc, ctx, p, binderType, universe0<B>(p), kind);
  return binderType;
}

template <class B>
[[gnu::noinline]] std::pair<E<B>, E<B>> inferLet(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const E<B>& e) {
  const Syntax::Provenance& p = e.provenance();
  const auto* let = e.asLet();
  E<B> binderType = binderTypeOf<B>(tc, ctx, p, let->binder.type);
  Bd<B> c{let->binder.provenance, let->binder.displayForm, let->binder.visibility, let->binder.relevance, binderType};
  // The body's own implicit and instance arguments go inside the let, where
  // the body is: inserted around the let, they would apply the let itself
  // (`(let z = e in True) {t} {{i}}`), which no later pass reads.
  const BidirectionalCtx<B> inner = pushBinder(ctx, c);
  auto [bareBody, bareBodyType] = inferExpr<B>(tc, inner, let->body);
  auto [body, bodyType] = inferApplication<B>(tc, inner, let->body.provenance(), bareBody, bareBodyType, {});
  std::vector<A<B>> written{A<B>{p, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, let->bound}};
  E<B> piType = E<B>::Pi(p, c, bodyType);
  // Without a log, a body type whose head no substitution changes gives
  // the pending let type (LetType.hpp): the bound expression is checked as
  // below, but not substituted into the body's type. A log shows every
  // type as substituted.
  const bool pending = !Torvane::Prelude::isLogged(tc.logger(), LoggingLevel::MinDetail) &&
                       LetType::headStaysUnderSubstitution<B>(bodyType);
  const E<B> startType = pending ? E<B>::Pi(p, c, universe0<B>(p)) : piType;
  auto [type, args] = inferArguments<B>(tc, ctx, Site<B>{E<B>::Lam(p, c, let->body), written, piType}, startType, written);
  if (args.size() != 1)
    Error::compilerDeveloperError(Doc("inference of type of let expression returned more than one argument:") +
                                  Torvane::Prelude::space() + Print::prettyVerbose(args));
  if (pending) type = LetType::mkPending<B>(p, args.front().expr, c, bodyType);
  return {E<B>::Let(p, args.front().expr, std::move(c), std::move(body)), std::move(type)};
}

template <class B>
[[gnu::noinline]] std::pair<E<B>, E<B>> inferLam(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const E<B>& e) {
  const Syntax::Provenance& p = e.provenance();
  const auto* lam = e.asLam();
  E<B> binderType = binderTypeOf<B>(tc, ctx, p, lam->binder.type);
  Bd<B> c{lam->binder.provenance, lam->binder.displayForm, lam->binder.visibility, lam->binder.relevance, binderType};
  // The body's own implicit and instance arguments are inserted inside the
  // lambda, as for a let's body: left out, the lambda's type would hold
  // them (`Rat -> {{HasNatLits A}} -> A` for `\y -> 2`), and no function
  // type a branch or argument is compared with does.
  const BidirectionalCtx<B> inner = pushBinder(ctx, c);
  auto [bareBody, bareBodyType] = inferExpr<B>(tc, inner, lam->body);
  auto [body, bodyType] = inferApplication<B>(tc, inner, lam->body.provenance(), bareBody, bareBodyType, {});
  return {E<B>::Lam(p, c, std::move(body)), E<B>::Pi(p, c, std::move(bodyType))};
}

template <class B>
std::pair<E<B>, E<B>> inferExprBody(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const E<B>& e) {
  switch (e.kind()) {
  case Syntax::ExprKind::Universe: return {e, e};
  case Syntax::ExprKind::App: return inferApp<B>(tc, ctx, e);
  case Syntax::ExprKind::Pi: return inferPi<B>(tc, ctx, e);
  case Syntax::ExprKind::Builtin:
    return {e, Expr::BuiltinInterface::BuiltinInterface<B>::typeBuiltin(e.provenance(), e.asBuiltin()->builtin)};
  case Syntax::ExprKind::BoundVar: return inferBoundVar<B>(tc, ctx, e);
  case Syntax::ExprKind::FreeVar: return {e, getDeclType(tc, e.asFreeVar()->identifier)};
  case Syntax::ExprKind::Hole: return inferHole<B>(tc, ctx, e);
  case Syntax::ExprKind::Meta: return {e, getMetaType(tc, e.asMeta()->meta)};
  case Syntax::ExprKind::Let: return inferLet<B>(tc, ctx, e);
  case Syntax::ExprKind::Lam: return inferLam<B>(tc, ctx, e);
  }
  Syntax::developerError(std::string("unknown expression form in bidirectional checking"));
}

} // namespace detail

template <class B>
void BidirectionalFamily<B>::checkExprTypesEqualImpl(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx,
                                                     const Syntax::Provenance& p, const Syntax::Expr<Ix, B>& expr,
                                                     const Syntax::Expr<Ix, B>& expectedType,
                                                     const Syntax::Expr<Ix, B>& actualType) {
  createFreshUnificationConstraint(tc, p, ctx.boundCtx,
      Core::UnificationConstraintOrigin<B>(Core::CheckingExprType<B>{expr, expectedType, actualType}), expectedType,
      actualType);
}

template <class B>
Syntax::Expr<Ix, B> BidirectionalFamily<B>::checkExprImpl(TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx,
                                                          const Syntax::Expr<Ix, B>& expectedType,
                                                          const Syntax::Expr<Ix, B>& expr) {
  using Torvane::Prelude::Doc;
  using Torvane::Prelude::LoggingLevel;
  Torvane::Prelude::Logger& logger = tc.logger();
  detail::logEntry<B>(logger, "check-entry ", expr, &expectedType);
  logger.incrCallDepth();
  Syntax::Expr<Ix, B> result = detail::checkExprBody<B>(tc, ctx, expectedType, expr);
  logger.decrCallDepth();
  detail::logEntry<B>(logger, "check-exit  ", result, nullptr);
  return result;
}

template <class B>
std::pair<Syntax::Expr<Ix, B>, Syntax::Expr<Ix, B>> BidirectionalFamily<B>::inferExprImpl(
    TypeChecker<B>& tc, const BidirectionalCtx<B>& ctx, const Syntax::Expr<Ix, B>& expr) {
  using Torvane::Prelude::Doc;
  using Torvane::Prelude::LoggingLevel;
  Torvane::Prelude::Logger& logger = tc.logger();
  detail::logEntry<B>(logger, "infer-entry ", expr, nullptr);
  logger.incrCallDepth();
  auto result = detail::inferExprBody<B>(tc, ctx, expr);
  logger.decrCallDepth();
  detail::logEntry<B>(logger, "infer-exit  ", result.first, &result.second);
  return result;
}

} // namespace Torvane::Compile::Type::Bidirectional

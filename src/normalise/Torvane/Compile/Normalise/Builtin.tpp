#pragma once
// Definitions of the builtin evaluators declared in Builtin.hpp: the
// dispatch, the connectives, the arithmetic, the comparisons and the
// conversions. Included only by the .cpp files that instantiate the
// normaliser for a builtin set (TORVANE_INSTANTIATE_NORMALISE_BUILTIN).
#include <cstdint>
#include <utility>

#include <gmp.h>
#include <gmpxx.h>

#include "Torvane/Compile/Normalise/Builtin.hpp"
#include "Torvane/Compile/Normalise/BuiltinContainers.tpp"
#include "Torvane/Compile/Normalise/Literals.hpp"

namespace Torvane::Compile::Normalise::Builtin {

namespace detail {

// Two's-complement arithmetic on 64 bits, computed unsigned so that
// overflow wraps instead of being undefined.
constexpr std::int64_t wrapAdd(std::int64_t a, std::int64_t b) noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
constexpr std::int64_t wrapSub(std::int64_t a, std::int64_t b) noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
constexpr std::int64_t wrapMul(std::int64_t a, std::int64_t b) noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
constexpr std::int64_t wrapNeg(std::int64_t a) noexcept {
  return static_cast<std::int64_t>(std::uint64_t(0) - static_cast<std::uint64_t>(a));
}

template <class T>
bool compareBy(OrderOp op, const T& a, const T& b) {
  switch (op) {
  case OrderOp::Le: return a <= b;
  case OrderOp::Lt: return a < b;
  case OrderOp::Ge: return a >= b;
  case OrderOp::Gt: return a > b;
  }
  return false;
}
template <class T>
bool equalBy(EqualityOp op, const T& a, const T& b) {
  return op == EqualityOp::Eq ? a == b : a != b;
}

// Exactly one argument that is a literal read by `get`.
template <class Get, class B>
auto unary(Get get, const Args<B>& args) -> decltype(get(args[0])) {
  if (args.size() != 1) return std::nullopt;
  return get(args[0]);
}
// Exactly two arguments, both literals read by `get`, examined left to
// right.
template <class Get, class B>
auto binary(Get get, const Args<B>& args) -> std::optional<std::pair<typename decltype(get(args[0]))::value_type,
                                                                      typename decltype(get(args[0]))::value_type>> {
  if (args.size() != 2) return std::nullopt;
  auto a = get(args[0]);
  if (!a) return std::nullopt;
  auto b = get(args[1]);
  if (!b) return std::nullopt;
  return std::make_pair(std::move(*a), std::move(*b));
}

template <class B>
auto natLit() {
  return [](const Value<B>& v) { return Literals::getNatLiteral<B>(v); };
}
template <class B>
auto intLit() {
  return [](const Value<B>& v) { return Literals::getIntLiteral<B>(v); };
}
template <class B>
auto indexLit() {
  return [](const Value<B>& v) { return Literals::getIndexLiteral<B>(v); };
}
// Exactly two arguments, both rational literals, read in place (valid
// while the arguments are): a comparison or sum with a side that is not a
// literal copies no number.
template <class B>
std::optional<std::pair<const mpq_class*, const mpq_class*>> ratPair(const Args<B>& args) {
  if (args.size() != 2) return std::nullopt;
  const mpq_class* a = Literals::ratLiteralIn<B>(args[0]);
  if (!a) return std::nullopt;
  const mpq_class* b = Literals::ratLiteralIn<B>(args[1]);
  if (!b) return std::nullopt;
  return std::make_pair(a, b);
}
template <class B>
auto boolLit() {
  return [](const Value<B>& v) { return Literals::getBoolLiteral<B>(v); };
}

// Bit length of |n| (1 for zero).
inline std::uint64_t bitLength(const mpz_class& n) { return mpz_sizeinbase(n.get_mpz_t(), 2); }

} // namespace detail

// ---------------------------------------------------------------------------
// Dispatch

template <class B>
Value<B> BuiltinEvalFamily<B>::evalBuiltinImpl(const EvalApp<B>& evalApp, const B& b, Spine<B> spine) {
  std::optional<BuiltinFunction> f = Expr::BuiltinInterface::getBuiltinFunction<B>(b);
  if (!f) return Value<B>::VBuiltin(b, std::move(spine));
  Result<B> r = evalBuiltinFunction<B>(evalApp, *f, Args<B>(spine));
  if (!r) return Value<B>::VBuiltin(b, std::move(spine));
  return std::move(*r);
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalBuiltinFunctionImpl(const EvalApp<B>& evalApp, const BuiltinFunction& f, const Args<B>& args) {
  using K = BuiltinFunction::Kind;
  switch (f.kind()) {
  case K::Not: return evalNot<B>(args);
  case K::And: return evalAnd<B>(args);
  case K::Or: return evalOr<B>(args);
  case K::Implies: return evalImplies<B>(args);
  case K::Quantifier: return std::nullopt;
  case K::If: return evalIf<B>(args);
  case K::FromNat: return evalFromNat<B>(f.fromNatDomain(), args);
  case K::FromRat: return evalFromRat<B>(f.fromRatDomain(), args);
  case K::Neg: return evalNeg<B>(f.negDomain(), args);
  case K::Add: return evalAdd<B>(f.addDomain(), args);
  case K::Sub: return evalSub<B>(f.subDomain(), args);
  case K::Mul: return evalMul<B>(f.mulDomain(), args);
  case K::Div: return evalDiv<B>(f.divDomain(), args);
  case K::PowRat: return evalPowRat<B>(args);
  case K::MinRat: return evalMinRat<B>(args);
  case K::MaxRat: return evalMaxRat<B>(args);
  case K::Optimise: return std::nullopt;
  case K::Equals: return evalEquals<B>(f.equalityDomain(), f.equalityOp(), args);
  case K::Order: return evalOrder<B>(f.orderDomain(), f.orderOp(), args);
  case K::At: return evalAt<B>(args);
  case K::Fold: return evalFold<B>(f.foldDomain(), evalApp, args);
  case K::MapList: return evalMapList<B>(evalApp, args);
  case K::MapVector: return evalMapVector<B>(evalApp, args);
  case K::ZipWithVector: return evalZipWith<B>(evalApp, args);
  case K::Indices: return evalIndices<B>(args);
  case K::Ann: return evalAnn<B>(args);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Logic

template <class B>
Result<B> BuiltinEvalFamily<B>::evalNotImpl(const Args<B>& args) {
  if (auto b = detail::unary(detail::boolLit<B>(), args)) return Literals::mkBoolLiteral<B>(!*b);
  return std::nullopt;
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalAndImpl(const Args<B>& args) {
  if (auto ab = detail::binary(detail::boolLit<B>(), args)) return Literals::mkBoolLiteral<B>(ab->first && ab->second);
  return std::nullopt;
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalOrImpl(const Args<B>& args) {
  if (auto ab = detail::binary(detail::boolLit<B>(), args)) return Literals::mkBoolLiteral<B>(ab->first || ab->second);
  return std::nullopt;
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalImpliesImpl(const Args<B>& args) {
  if (args.size() != 2) return std::nullopt;
  Value<B> notX;
  if (Result<B> r = evalNot<B>(Args<B>{args[0]}))
    notX = std::move(*r);
  else
    notX = Literals::mkStuckFunction<B>(BuiltinFunction::Not(), Spine<B>{Literals::explicitVArg<B>(args[0])});
  if (Result<B> r = evalOr<B>(Args<B>{notX, args[1]})) return r;
  return Literals::mkStuckFunction<B>(BuiltinFunction::Or(),
                                      Spine<B>{Literals::explicitVArg<B>(notX), Literals::explicitVArg<B>(args[1])});
}

// ---------------------------------------------------------------------------
// Arithmetic

template <class B>
Result<B> BuiltinEvalFamily<B>::evalNegImpl(Syntax::NegDomain d, const Args<B>& args) {
  return d == Syntax::NegDomain::NegInt ? evalNegInt<B>(args) : evalNegRat<B>(args);
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalNegIntImpl(const Args<B>& args) {
  if (auto a = detail::unary(detail::intLit<B>(), args)) return Literals::mkIntLiteral<B>(detail::wrapNeg(*a));
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalNegRatImpl(const Args<B>& args) {
  if (args.size() != 1) return std::nullopt;
  if (const mpq_class* a = Literals::ratLiteralIn<B>(args[0])) return Literals::mkRatLiteral<B>(mpq_class(-*a));
  return std::nullopt;
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalAddImpl(Syntax::AddDomain d, const Args<B>& args) {
  switch (d) {
  case Syntax::AddDomain::AddNat: return evalAddNat<B>(args);
  case Syntax::AddDomain::AddInt: return evalAddInt<B>(args);
  default: return evalAddRat<B>(args);
  }
}
// A natural number has no wrapped value: a sum or product beyond the
// largest natural literal stays unreduced (like a rational operation without
// a value), so a type such as `Vector A (n + 1)` never wraps into a
// different, accepted size.
template <class B>
Result<B> BuiltinEvalFamily<B>::evalAddNatImpl(const Args<B>& args) {
  std::int64_t sum = 0;
  if (auto ab = detail::binary(detail::natLit<B>(), args))
    if (!__builtin_add_overflow(ab->first, ab->second, &sum)) return Literals::mkNatLiteral<B>(sum);
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalAddIntImpl(const Args<B>& args) {
  if (auto ab = detail::binary(detail::intLit<B>(), args))
    return Literals::mkIntLiteral<B>(detail::wrapAdd(ab->first, ab->second));
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalAddRatImpl(const Args<B>& args) {
  if (auto ab = detail::ratPair(args)) return Literals::mkRatLiteral<B>(mpq_class(*ab->first + *ab->second));
  return std::nullopt;
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalSubImpl(Syntax::SubDomain d, const Args<B>& args) {
  return d == Syntax::SubDomain::SubInt ? evalSubInt<B>(args) : evalSubRat<B>(args);
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalSubIntImpl(const Args<B>& args) {
  if (auto ab = detail::binary(detail::intLit<B>(), args))
    return Literals::mkIntLiteral<B>(detail::wrapSub(ab->first, ab->second));
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalSubRatImpl(const Args<B>& args) {
  if (auto ab = detail::ratPair(args)) return Literals::mkRatLiteral<B>(mpq_class(*ab->first - *ab->second));
  return std::nullopt;
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalMulImpl(Syntax::MulDomain d, const Args<B>& args) {
  switch (d) {
  case Syntax::MulDomain::MulNat: return evalMulNat<B>(args);
  case Syntax::MulDomain::MulInt: return evalMulInt<B>(args);
  default: return evalMulRat<B>(args);
  }
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalMulNatImpl(const Args<B>& args) {
  std::int64_t product = 0;
  if (auto ab = detail::binary(detail::natLit<B>(), args))
    if (!__builtin_mul_overflow(ab->first, ab->second, &product)) return Literals::mkNatLiteral<B>(product);
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalMulIntImpl(const Args<B>& args) {
  if (auto ab = detail::binary(detail::intLit<B>(), args))
    return Literals::mkIntLiteral<B>(detail::wrapMul(ab->first, ab->second));
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalMulRatImpl(const Args<B>& args) {
  if (auto ab = detail::ratPair(args)) return Literals::mkRatLiteral<B>(mpq_class(*ab->first * *ab->second));
  return std::nullopt;
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalDivImpl(Syntax::DivDomain, const Args<B>& args) {
  return evalDivRat<B>(args);
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalDivRatImpl(const Args<B>& args) {
  auto ab = detail::ratPair(args);
  // GMP aborts the process on a zero divisor: the quotient has no value, so
  // the application stays as it is.
  if (!ab || sgn(*ab->second) == 0) return std::nullopt;
  return Literals::mkRatLiteral<B>(mpq_class(*ab->first / *ab->second));
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalPowRatImpl(const Args<B>& args) {
  if (args.size() != 2) return std::nullopt;
  std::optional<mpq_class> q = Literals::getRatLiteral<B>(args[0]);
  if (!q) return std::nullopt;
  std::optional<std::int64_t> e = Literals::getIntLiteral<B>(args[1]);
  if (!e) return std::nullopt;
  std::optional<mpq_class> r = exactPower(*q, *e);
  if (!r) return std::nullopt;
  return Literals::mkRatLiteral<B>(std::move(*r));
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalMinRatImpl(const Args<B>& args) {
  if (auto ab = detail::ratPair(args))
    return Literals::mkRatLiteral<B>(*ab->second < *ab->first ? *ab->second : *ab->first);
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalMaxRatImpl(const Args<B>& args) {
  if (auto ab = detail::ratPair(args))
    return Literals::mkRatLiteral<B>(*ab->first < *ab->second ? *ab->second : *ab->first);
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Comparisons

template <class B>
Result<B> BuiltinEvalFamily<B>::evalOrderImpl(OrderDomain d, OrderOp op, const Args<B>& args) {
  switch (d) {
  case OrderDomain::OrderIndex: return evalOrderIndex<B>(op, args);
  case OrderDomain::OrderNat: return evalOrderNat<B>(op, args);
  case OrderDomain::OrderInt: return evalOrderInt<B>(op, args);
  case OrderDomain::OrderRat: return evalOrderRat<B>(op, args);
  }
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalOrderIndexImpl(OrderOp op, const Args<B>& args) {
  if (auto ab = detail::binary(detail::indexLit<B>(), args))
    return Literals::mkBoolLiteral<B>(detail::compareBy(op, ab->first, ab->second));
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalOrderNatImpl(OrderOp op, const Args<B>& args) {
  if (auto ab = detail::binary(detail::natLit<B>(), args))
    return Literals::mkBoolLiteral<B>(detail::compareBy(op, ab->first, ab->second));
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalOrderIntImpl(OrderOp op, const Args<B>& args) {
  if (auto ab = detail::binary(detail::intLit<B>(), args))
    return Literals::mkBoolLiteral<B>(detail::compareBy(op, ab->first, ab->second));
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalOrderRatImpl(OrderOp op, const Args<B>& args) {
  if (auto ab = detail::ratPair(args))
    return Literals::mkBoolLiteral<B>(detail::compareBy(op, *ab->first, *ab->second));
  return std::nullopt;
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalEqualsImpl(EqualityDomain d, EqualityOp op, const Args<B>& args) {
  switch (d) {
  case EqualityDomain::EqIndex: return evalEqualityIndex<B>(op, args);
  case EqualityDomain::EqNat: return evalEqualityNat<B>(op, args);
  case EqualityDomain::EqInt: return evalEqualityInt<B>(op, args);
  case EqualityDomain::EqRat: return evalEqualityRat<B>(op, args);
  }
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalEqualityIndexImpl(EqualityOp op, const Args<B>& args) {
  if (auto ab = detail::binary(detail::indexLit<B>(), args))
    return Literals::mkBoolLiteral<B>(detail::equalBy(op, ab->first, ab->second));
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalEqualityNatImpl(EqualityOp op, const Args<B>& args) {
  if (auto ab = detail::binary(detail::natLit<B>(), args))
    return Literals::mkBoolLiteral<B>(detail::equalBy(op, ab->first, ab->second));
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalEqualityIntImpl(EqualityOp op, const Args<B>& args) {
  if (auto ab = detail::binary(detail::intLit<B>(), args))
    return Literals::mkBoolLiteral<B>(detail::equalBy(op, ab->first, ab->second));
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalEqualityRatImpl(EqualityOp op, const Args<B>& args) {
  if (auto ab = detail::ratPair(args))
    return Literals::mkBoolLiteral<B>(detail::equalBy(op, *ab->first, *ab->second));
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Conversions

template <class B>
Result<B> BuiltinEvalFamily<B>::evalFromNatImpl(FromNatDomain d, const Args<B>& args) {
  switch (d) {
  case FromNatDomain::FromNatToIndex: return evalFromNatToIndex<B>(args);
  case FromNatDomain::FromNatToNat: return evalFromNatToNat<B>(args);
  case FromNatDomain::FromNatToInt: return evalFromNatToInt<B>(args);
  case FromNatDomain::FromNatToRat: return evalFromNatToRat<B>(args);
  }
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalFromNatToIndexImpl(const Args<B>& args) {
  if (auto n = detail::unary(detail::natLit<B>(), args)) return Literals::mkIndexLiteral<B>(*n);
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalFromNatToNatImpl(const Args<B>& args) {
  if (args.size() != 1) return std::nullopt;
  return args[0];
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalFromNatToIntImpl(const Args<B>& args) {
  if (auto n = detail::unary(detail::natLit<B>(), args)) return Literals::mkIntLiteral<B>(*n);
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalFromNatToRatImpl(const Args<B>& args) {
  if (auto n = detail::unary(detail::natLit<B>(), args))
    return Literals::mkRatLiteral<B>(mpq_class(mpz_class(static_cast<long>(*n))));
  return std::nullopt;
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalFromRatImpl(FromRatDomain, const Args<B>& args) {
  return evalFromRatToRat<B>(args);
}
template <class B>
Result<B> BuiltinEvalFamily<B>::evalFromRatToRatImpl(const Args<B>& args) {
  return evalFromNatToNat<B>(args);
}

} // namespace Torvane::Compile::Normalise::Builtin

// Instantiates every evaluator of Builtin.hpp for one builtin set.
#define TORVANE_INSTANTIATE_NORMALISE_BUILTIN(BUILTIN)                               \
  template struct Torvane::Compile::Normalise::Builtin::BuiltinEvalFamily<BUILTIN>;

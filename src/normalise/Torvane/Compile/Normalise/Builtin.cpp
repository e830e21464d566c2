// The builtin evaluators for the standard builtins.
#include "Torvane/Compile/Normalise/Builtin.tpp"
#include "Torvane/Expr/ValueWalk.hpp"

namespace Torvane::Compile::Normalise::Builtin {

namespace {

// Stops at the first spine that holds a natural-number sum or product of
// two literals, keeping that argument.
struct UnreducedNaturalOperation {
  static constexpr bool visitSharedOnce = true;
  const VArg<Syntax::Builtin>* found = nullptr;

  static bool isOne(const Value<Syntax::Builtin>& e) {
    using Kind = BuiltinFunction::Kind;
    const auto* b = e.asBuiltin();
    const BuiltinFunction* f = b ? b->builtin.asFunction() : nullptr;
    if (!f || b->spine.size() != 2) return false;
    const bool sum = f->kind() == Kind::Add && f->addDomain() == Syntax::AddDomain::AddNat;
    const bool product = f->kind() == Kind::Mul && f->mulDomain() == Syntax::MulDomain::MulNat;
    return (sum || product) && Literals::getNatLiteral<Syntax::Builtin>(b->spine[0].expr) &&
           Literals::getNatLiteral<Syntax::Builtin>(b->spine[1].expr);
  }

  Expr::Normalised::ValueWalk::Go pre(const Value<Syntax::Builtin>& v, const Expr::Normalised::ValueWalk::NoCtx&) {
    using Go = Expr::Normalised::ValueWalk::Go;
    const Spine<Syntax::Builtin>* spine = v.spine();
    if (!spine) return Go::Skip;
    for (const VArg<Syntax::Builtin>& a : *spine)
      if (isOne(a.expr)) {
        found = &a;
        return Go::Stop;
      }
    return Go::Descend;
  }
};

} // namespace

const VArg<Syntax::Builtin>* findUnreducedNaturalOperation(const Value<Syntax::Builtin>& v) {
  UnreducedNaturalOperation walk;
  Expr::Normalised::ValueWalk::fold<Syntax::Builtin>(v, walk);
  return walk.found;
}

bool isDerived(const BuiltinFunction& f) noexcept { return f.kind() == BuiltinFunction::Kind::Implies; }

std::optional<mpq_class> exactPower(const mpq_class& q, std::int64_t e) {
  if (e == 0) return mpq_class(1);
  const bool negative = e < 0;
  // |e| without overflow, also for the smallest integer.
  const std::uint64_t magnitude =
      negative ? std::uint64_t(0) - static_cast<std::uint64_t>(e) : static_cast<std::uint64_t>(e);

  const mpz_class& num = q.get_num();
  const mpz_class& den = q.get_den();
  if (sgn(num) == 0) {
    // Zero to a negative power has no value (and would reach GMP's
    // division by zero).
    if (negative) return std::nullopt;
    return mpq_class(0);
  }
  if (den == 1 && (num == 1 || num == -1)) {
    const bool minusOne = num == -1 && (magnitude & 1) == 1;
    return mpq_class(minusOne ? -1 : 1);
  }
  // The result has about |e| times as many bits as q: beyond the bound the
  // computation would exhaust memory, so it is not made.
  const std::uint64_t bits = detail::bitLength(num) + detail::bitLength(den);
  if (magnitude > 1 && magnitude > maxPowResultBits / bits) return std::nullopt;

  const unsigned long exponent = static_cast<unsigned long>(magnitude);
  mpz_class rn, rd;
  mpz_pow_ui(rn.get_mpz_t(), num.get_mpz_t(), exponent);
  mpz_pow_ui(rd.get_mpz_t(), den.get_mpz_t(), exponent);
  mpq_class r;
  if (negative) {
    r.get_num() = rd;
    r.get_den() = rn;
  } else {
    r.get_num() = rn;
    r.get_den() = rd;
  }
  r.canonicalize();
  return r;
}

} // namespace Torvane::Compile::Normalise::Builtin

TORVANE_INSTANTIATE_NORMALISE_BUILTIN(Torvane::Syntax::Builtin)

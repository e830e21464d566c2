/*
 * Reads rational and tensor arithmetic as linear expressions over the mixed variables. A scalar
 * comparison is first walked once into a flat accumulator; any shape that walk declines is
 * compiled again by lowering the term and reading off the result, and that second path is where
 * errors are raised. Lowering leaves sums whose terms are literals, variables or products, with
 * negations pushed inwards and division by a literal turned into multiplication. Tensor sides have
 * a separate reader that returns nothing for a shape it does not know, so its caller can choose
 * another route.
 */
#include "Torvane/Backend/Queries/UserVariableElimination/Linearise.hpp"

#include "Torvane/Compile/Normalise/Builtin.hpp"
#include "Torvane/Compile/Normalise/Literals.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Backend::Queries::UserVariableElimination::Linearise {

namespace Err = Torvane::Compile::Error;
namespace Lit = Torvane::Compile::Normalise::Literals;
namespace NB = Torvane::Compile::Normalise::Builtin;
using Expr::Normalised::Lv;
using Expr::Normalised::ValueKind;
using Torvane::Prelude::Doc;
using Syntax::Builtin;
using Syntax::BuiltinFunction;
using VArg = Expr::Normalised::VArg<Builtin>;
using Spine = Expr::Normalised::Spine<Builtin>;
using FKind = BuiltinFunction::Kind;

Doc linearPassName() { return Doc("linear satisfaction problem"); }

// Built here and recognised by type in the predicate below, so a caller can tell a non-linear
// constraint from the other compile errors.
Err::CompileError catchableUnsupportedNonLinearConstraint() { return Err::UnsupportedNonLinearConstraint{}; }

bool isCatchableUnsupportedNonLinearConstraint(const Err::CompileError& e) {
  return e.get_if<Err::UnsupportedNonLinearConstraint>() != nullptr;
}

namespace {

[[noreturn]] void nonLinear() { Err::throwCompileError(catchableUnsupportedNonLinearConstraint()); }

Value ratLit(const mpq_class& q) { return Lit::mkRatLiteral<Builtin>(q); }

// The builtin function at the head of a value, or nothing.
std::optional<BuiltinFunction> functionOf(const Value& v) {
  auto b = v.asBuiltin();
  if (!b) return std::nullopt;
  if (const auto* f = b->builtin.asFunction()) return *f;
  return std::nullopt;
}

// The two (or one) arguments of an application of a function of the kind.
const Spine* appOf(const Value& v, FKind kind, std::size_t arity) {
  auto f = functionOf(v);
  if (!f || f->kind() != kind) return nullptr;
  const Spine& s = v.asBuiltin()->spine;
  // Partial applications are rejected along with other argument counts, so callers index the spine
  // without checking its size. The pointer refers into the value's own spine and must not outlive
  // it.
  return s.size() == arity ? &s : nullptr;
}

// A variable applied to arguments does not count: only a bare variable can carry a coefficient.
bool isBoundVar(const Value& v) { return v.asBoundVar() && v.asBoundVar()->spine.empty(); }

// Builds the application without evaluating it, so a sum of literals such as 1 + 2 stays as it is
// until compileLinearTerm adds the constants.
Value applyFunction(const BuiltinFunction& f, std::vector<Value> args) {
  Spine spine;
  spine.reserve(args.size());
  for (auto& a : args) spine.push_back(Lit::explicitVArg<Builtin>(std::move(a)));
  return Lit::mkStuckFunction<Builtin>(f, std::move(spine));
}

// Pushes a negation into an operand that is already lowered, so that none is left above a sum or
// product. With e = 2·x + 3 the sum case splits it, the product case negates 2 and the literal
// case negates 3, giving (−2)·x + (−3).
Value lowerNeg(Syntax::NegDomain d, const Value& e) {
  if (const Spine* s = appOf(e, FKind::Neg, 1)) return (*s)[0].expr;
  // Subtracting in unsigned arithmetic keeps the smallest 64-bit integer from overflowing, which
  // would be undefined for a signed negation; that value wraps round to itself.
  if (auto n = Lit::getIntLiteral<Builtin>(e))
    return Lit::mkIntLiteral<Builtin>(static_cast<std::int64_t>(0ULL - static_cast<std::uint64_t>(*n)));
  if (auto q = Lit::getRatLiteral<Builtin>(e)) return ratLit(-*q);
  if (isBoundVar(e)) {
    if (d == Syntax::NegDomain::NegInt) return applyFunction(BuiltinFunction::Mul(Syntax::MulDomain::MulInt), {Lit::mkIntLiteral<Builtin>(-1), e});
    return applyFunction(BuiltinFunction::Mul(Syntax::MulDomain::MulRat), {ratLit(-1), e});
  }
  if (const Spine* s = appOf(e, FKind::Add, 2))
    return applyFunction(*functionOf(e), {lowerNeg(d, (*s)[0].expr), lowerNeg(d, (*s)[1].expr)});
  // Only the first factor is negated, since negating both would cancel out. The second argument is
  // kept whole, with its visibility and provenance.
  if (const Spine* s = appOf(e, FKind::Mul, 2)) {
    Spine spine{Lit::explicitVArg<Builtin>(lowerNeg(d, (*s)[0].expr)), (*s)[1]};
    return Lit::mkStuckFunction<Builtin>(*functionOf(e), std::move(spine));
  }
  Syntax::developerError(Doc("Unable to lower 'neg' through ") + Doc(Expr::Normalised::showValue<Builtin>(e)));
}

// Multiplies two lowered operands, distributing over a sum on either side first: 3·(x + 2) becomes
// 3·x plus the product of 3 and 2. Without this, compileLinearTerm would see a literal times a sum
// and refuse it, as it reads only a literal times a variable.
Value lowerMul(Syntax::MulDomain d, const Value& x, const Value& y) {
  const BuiltinFunction mul = BuiltinFunction::Mul(d);
  if (const Spine* s = appOf(y, FKind::Add, 2))
    return applyFunction(*functionOf(y), {lowerMul(d, x, (*s)[0].expr), lowerMul(d, x, (*s)[1].expr)});
  if (const Spine* s = appOf(x, FKind::Add, 2))
    return applyFunction(*functionOf(x), {lowerMul(d, (*s)[0].expr, y), lowerMul(d, (*s)[1].expr, y)});
  NB::Args<Builtin> args{x, y};
  NB::Result<Builtin> r;
  switch (d) {
  case Syntax::MulDomain::MulNat: r = NB::evalMulNat<Builtin>(args); break;
  case Syntax::MulDomain::MulInt: r = NB::evalMulInt<Builtin>(args); break;
  case Syntax::MulDomain::MulRat: r = NB::evalMulRat<Builtin>(args); break;
  }
  if (r) return *r;
  // No result from the evaluator leaves the product standing. Whether it is linear is decided
  // later, when the term is read.
  return applyFunction(mul, {x, y});
}

// Division by the literal zero: the property is at fault, not the compiler.
[[noreturn]] void divisionByZero(const Spine& spine) {
  // The divisor's position is preferred, then the dividend's; with neither, the message names no
  // place.
  Syntax::Provenance p = !spine[1].provenance.isEmpty() ? spine[1].provenance : spine[0].provenance;
  std::string where = p.isEmpty() ? std::string() : " at " + Torvane::Prelude::layoutAsText(Syntax::prettyProvenance(p));
  throw Torvane::Prelude::FatalError("Division by zero" + where + ": the property divides by the constant 0.");
}

} // namespace

// Works bottom-up: the arguments are lowered before their function is looked at, which is what
// lets lowerNeg and lowerMul assume lowered operands. Kinds that cannot occur in arithmetic, such
// as types, metas and lambdas, end in an error.
Value lowerArithmetic(const Value& v) {
  switch (v.kind()) {
  case ValueKind::VBoundVar: return v;
  case ValueKind::VUniverse: Err::unexpectedTypeInExprError(linearPassName(), Doc("Universe"));
  case ValueKind::VPi: Err::unexpectedTypeInExprError(linearPassName(), Doc("Pi"));
  case ValueKind::VMeta: Err::resolutionError(linearPassName(), Doc("Meta"));
  case ValueKind::VFreeVar:
    Err::normalisationError(linearPassName(),
                            Doc("FreeVar ") + Syntax::prettyIdentifier(v.asFreeVar()->identifier));
  case ValueKind::VLam: Err::caseError(linearPassName(), Doc("Lam"), {Doc("QuantifierExpr")});
  case ValueKind::VBuiltin: break;
  }
  auto f = functionOf(v);
  // A builtin that is not a function, such as a literal, has nothing to lower.
  if (!f) return v;
  const Spine& spine = v.asBuiltin()->spine;
  std::vector<Value> xs;
  xs.reserve(spine.size());
  for (const VArg& a : spine) xs.push_back(lowerArithmetic(a.expr));
  switch (f->kind()) {
  case FKind::Neg:
    if (xs.size() == 1) return lowerNeg(f->negDomain(), xs[0]);
    break;
  case FKind::Sub:
    // a − b becomes a + (−b) in the matching domain. For x − (y − 2) the inner part is already y +
    // (−2), so the result is x + ((−1)·y + 2).
    if (xs.size() == 2) {
      bool isInt = f->subDomain() == Syntax::SubDomain::SubInt;
      return applyFunction(BuiltinFunction::Add(isInt ? Syntax::AddDomain::AddInt : Syntax::AddDomain::AddRat),
                   {xs[0], lowerNeg(isInt ? Syntax::NegDomain::NegInt : Syntax::NegDomain::NegRat, xs[1])});
    }
    break;
  case FKind::Mul:
    if (xs.size() == 2) return lowerMul(f->mulDomain(), xs[0], xs[1]);
    break;
  case FKind::Div:
    if (xs.size() == 2) {
      // Only a literal divisor can become a factor: x / 4 turns into x · 1/4. Any other divisor
      // leaves the division in place, to be refused as non-linear when read.
      if (auto q = Lit::getRatLiteral<Builtin>(xs[1])) {
        // Must come before the reciprocal, because GMP faults on division by zero. The original
        // spine is passed because the lowered arguments no longer hold their provenance.
        if (sgn(*q) == 0) divisionByZero(spine);
        return lowerMul(Syntax::MulDomain::MulRat, xs[0], ratLit(mpq_class(1) / *q));
      }
    }
    break;
  default: break;
  }
  return applyFunction(*f, std::move(xs));
}

namespace {

MixedExpr lookupLinearVariable(const std::vector<MixedVariable>& vars, std::int64_t level, const mpq_class& c) {
  const MixedVariable& v = Err::lookupLvInBoundCtx(linearPassName(), Lv(level), vars);
  return LinearExpr::scalarVariableExpr(v, c);
}

// Reads a lowered term: (−2)·x + 3 gives coefficient −2 for x and constant 3. A product or
// division that is not a variable with a literal raises the catchable non-linear error, while a
// shape unknown here raises the unexpected-expression error, so callers can treat the two
// differently.
MixedExpr compileLinearTerm(const std::vector<MixedVariable>& vars, const Value& e) {
  if (isBoundVar(e)) return lookupLinearVariable(vars, e.asBoundVar()->level.unLv(), 1);
  if (auto f = functionOf(e)) {
    const Spine& s = e.asBuiltin()->spine;
    if (f->kind() == FKind::Neg && f->negDomain() == Syntax::NegDomain::NegRat && s.size() == 1 &&
        s[0].visibility.isExplicit() && s[0].relevance == Syntax::Relevance::Relevant && isBoundVar(s[0].expr))
      return lookupLinearVariable(vars, s[0].expr.asBoundVar()->level.unLv(), -1);
    if (f->kind() == FKind::Add && f->addDomain() == Syntax::AddDomain::AddRat && s.size() == 2) {
      MixedExpr a = compileLinearTerm(vars, s[0].expr);
      MixedExpr b = compileLinearTerm(vars, s[1].expr);
      return LinearExpr::addExprs(mpq_class(1), a, mpq_class(1), b);
    }
    if (f->kind() == FKind::Mul && f->mulDomain() == Syntax::MulDomain::MulRat && s.size() == 2) {
      if (auto q = Lit::getRatLiteral<Builtin>(s[0].expr); q && isBoundVar(s[1].expr))
        return lookupLinearVariable(vars, s[1].expr.asBoundVar()->level.unLv(), *q);
      if (auto q = Lit::getRatLiteral<Builtin>(s[1].expr); q && isBoundVar(s[0].expr))
        return lookupLinearVariable(vars, s[0].expr.asBoundVar()->level.unLv(), *q);
      // Reached by x·y, for instance, where neither factor is a literal.
      nonLinear();
    }
    if (f->kind() == FKind::Div && s.size() == 2) {
      if (auto q = Lit::getRatLiteral<Builtin>(s[1].expr); q && isBoundVar(s[0].expr)) {
        if (sgn(*q) == 0) divisionByZero(s);
        return lookupLinearVariable(vars, s[0].expr.asBoundVar()->level.unLv(), mpq_class(1) / *q);
      }
      nonLinear();
    }
  } else if (auto q = Lit::getRatLiteral<Builtin>(e)) {
    return LinearExpr::scalarConstantExpr<MixedVariable>(*q);
  }
  Err::unexpectedExprError(linearPassName(), Compile::Print::prettyVerbose(e));
}

// The count of seven matters to compileTensorLinearExpr, which takes the two operands from
// positions 5 and 6 without a further check.
bool isStdVectorOp(const Value& v, Libraries::StandardLibrary::StdLibFunction fn) {
  auto fv = v.asFreeVar();
  return fv && fv->identifier == Libraries::StandardLibrary::identifierOf(fn) && fv->spine.size() == 7;
}

} // namespace

MixedExpr compileLinearExpr(const std::vector<MixedVariable>& vars, const Value& side) {
  Value lowered = lowerArithmetic(side);
  return compileLinearTerm(vars, lowered);
}

namespace {

// Σ coefficient·variable + constant with the variables as levels, each level
// at most once (an atom has a handful of terms, so a flat list is fastest).
// A coefficient is sign × factor (factor 1 when absent): rational products
// and sums cost a gcd each, so ±1 is never multiplied out.
struct LinearAccumulator {
  std::vector<std::pair<std::int64_t, mpq_class>> terms;
  mpq_class constant;

  static void addSigned(mpq_class& to, int sign, const mpq_class& q) {
    // A zero target is overwritten, not added to, which saves a rational sum for each first
    // contribution.
    if (sgn(to) == 0) {
      to = q;
      if (sign < 0) mpq_neg(to.get_mpq_t(), to.get_mpq_t());
    } else if (sign > 0) {
      to += q;
    } else {
      to -= q;
    }
  }

  void addTerm(std::int64_t level, int sign, const mpq_class* factor) {
    static const mpq_class one(1);
    const mpq_class& q = factor ? *factor : one;
    // Terms that cancel stay in the list with coefficient 0; compileLinearComparison drops them
    // when it builds the assertion.
    for (auto& [l, a] : terms)
      if (l == level) {
        addSigned(a, sign, q);
        return;
      }
    terms.emplace_back(level, q);
    if (sign < 0) mpq_neg(terms.back().second.get_mpq_t(), terms.back().second.get_mpq_t());
  }
};

// The rational literal's value, without copying it.
const mpq_class* ratLiteralOf(const Value& v) {
  const auto* b = v.asBuiltin();
  if (!b || !b->spine.empty()) return nullptr;
  const auto* k = b->builtin.asConstructor();
  return k && k->kind() == Syntax::BuiltinConstructor::Kind::LRat ? &k->ratValue() : nullptr;
}

// Adds sign·e to the accumulator when e has one of the shapes whose
// lowering and reading off `compileLinearExpr` accepts as it is; false (the
// accumulator then of no use) for any other shape, left to that path with
// its errors. `negated` says that a negation is pushed into e: there a
// product of a variable and a literal (in that order) becomes a product of
// a product, which the general path refuses, so it is not accepted here.
bool accumulateLinear(LinearAccumulator& acc, std::int64_t length, const Value& e, int sign, bool negated) {
  auto variable = [&](const Value& x, const mpq_class* factor) {
    const auto* bv = x.asBoundVar();
    if (!bv || !bv->spine.empty()) return false;
    const std::int64_t level = bv->level.unLv();
    // A level outside the context is declined here so that the lookup on the general path reports
    // it.
    if (level < 0 || level >= length) return false;
    acc.addTerm(level, sign, factor);
    return true;
  };
  if (e.asBoundVar()) return variable(e, nullptr);
  const auto* b = e.asBuiltin();
  if (!b) return false;
  if (b->spine.empty()) {
    const mpq_class* q = ratLiteralOf(e);
    if (!q) return false;
    LinearAccumulator::addSigned(acc.constant, sign, *q);
    return true;
  }
  const auto* f = b->builtin.asFunction();
  if (!f) return false;
  const Spine& s = b->spine;
  switch (f->kind()) {
  case FKind::Add:
    if (f->addDomain() != Syntax::AddDomain::AddRat || s.size() != 2) return false;
    return accumulateLinear(acc, length, s[0].expr, sign, negated) && accumulateLinear(acc, length, s[1].expr, sign, negated);
  case FKind::Sub:
    if (f->subDomain() != Syntax::SubDomain::SubRat || s.size() != 2) return false;
    // The right operand is walked with the opposite sign. In 2 − (x − 3), x gets −1 and 3 gets its
    // sign back, so the constant is 2 + 3 = 5 and the whole reads −x + 5.
    return accumulateLinear(acc, length, s[0].expr, sign, negated) && accumulateLinear(acc, length, s[1].expr, -sign, true);
  case FKind::Neg:
    if (f->negDomain() != Syntax::NegDomain::NegRat || s.size() != 1) return false;
    return accumulateLinear(acc, length, s[0].expr, -sign, true);
  case FKind::Mul: {
    if (f->mulDomain() != Syntax::MulDomain::MulRat || s.size() != 2) return false;
    if (const mpq_class* q = ratLiteralOf(s[0].expr); q && isBoundVar(s[1].expr)) return variable(s[1].expr, q);
    if (const mpq_class* q = ratLiteralOf(s[1].expr); !negated && q && isBoundVar(s[0].expr)) return variable(s[0].expr, q);
    return false;
  }
  // Division lands here too, so x / 4 takes the general path, which also holds the check for a
  // zero divisor.
  default: return false;
  }
}

} // namespace

// Moves everything to the left, so the relation compares the expression with zero: for 2·x + 1
// against x + 4 the coefficient of x is 2 − 1 = 1 and the constant 1 − 4 = −3.
LinearExpr::MixedAssertion compileLinearComparison(const std::vector<MixedVariable>& vars, const Value& lhs,
                                                   LinearExpr::Relation rel, const Value& rhs) {
  const auto length = static_cast<std::int64_t>(vars.size());
  LinearAccumulator acc;
  // The right side has sign −1 but is not marked as negated: the general path lowers each side by
  // itself, so no negation is pushed into it there either.
  if (accumulateLinear(acc, length, lhs, 1, false) && accumulateLinear(acc, length, rhs, -1, false)) {
    LinearExpr::MixedAssertion out;
    out.assertionRel = rel;
    // Levels count from the outermost binder while the list starts at the innermost, hence the
    // reversed index: with three variables, level 0 is vars[2] and level 2 is vars[0].
    for (auto& [level, c] : acc.terms)
      if (sgn(c) != 0)
        out.assertionExpr.coefficients.emplace(vars[static_cast<std::size_t>(length - level - 1)], std::move(c));
    out.assertionExpr.constantValue = Constant{std::move(acc.constant)};
    return out;
  }
  // Starts again from both sides, ignoring whatever the declined walk had gathered.
  MixedExpr l = compileLinearExpr(vars, lhs);
  MixedExpr r = compileLinearExpr(vars, rhs);
  return LinearExpr::constructReducedAssertion(l, rel, r);
}

// Flattens nested vector literals in order, so [[1, 2], [3, 4]] gives 1, 2, 3, 4. A single element
// that is not a literal makes the whole result nothing, and a scalar literal gives one entry.
std::optional<Constant> compileConstant(const Value& v) {
  if (auto elements = Lit::vecLiteralElements<Builtin>(v)) {
    Constant out;
    for (const VArg& a : *elements) {
      auto c = compileConstant(a.expr);
      if (!c) return std::nullopt;
      out.insert(out.end(), std::make_move_iterator(c->begin()), std::make_move_iterator(c->end()));
    }
    return out;
  }
  if (auto q = Lit::getRatLiteral<Builtin>(v)) return Constant{*q};
  return std::nullopt;
}

std::optional<MixedExpr> compileTensorLinearExpr(const std::vector<MixedVariable>& vars,
                                                 const std::vector<std::int64_t>& dims, const Value& side) {
  using Libraries::StandardLibrary::StdLibFunction;
  if (isBoundVar(side)) {
    const MixedVariable& v = Err::lookupLvInBoundCtx(linearPassName(), Lv(side.asBoundVar()->level.unLv()), vars);
    // The constant needs one zero for each element: dimensions 2 and 3 give six, and an empty list
    // of dimensions gives one.
    std::int64_t size = 1;
    for (std::int64_t d : dims) size *= d;
    return MixedExpr{dims, {{v, mpq_class(1)}}, Constant(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)))};
  }
  if (auto k = compileConstant(side)) return MixedExpr{dims, {}, std::move(*k)};
  const bool add = isStdVectorOp(side, StdLibFunction::StdAddVector);
  // Both operands are read with the dimensions of the whole, as these operations work element by
  // element. Subtraction only changes the factor of the second operand to −1.
  if (add || isStdVectorOp(side, StdLibFunction::StdSubVector)) {
    const Spine& s = side.asFreeVar()->spine;
    auto a = compileTensorLinearExpr(vars, dims, s[5].expr);
    auto b = compileTensorLinearExpr(vars, dims, s[6].expr);
    if (!a || !b) return std::nullopt;
    return LinearExpr::addExprs(mpq_class(1), *a, mpq_class(add ? 1 : -1), *b);
  }
  return std::nullopt;
}

} // namespace Torvane::Backend::Queries::UserVariableElimination::Linearise

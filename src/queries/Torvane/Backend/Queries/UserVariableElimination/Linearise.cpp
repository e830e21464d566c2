#include "Torvane/Backend/Queries/UserVariableElimination/Linearise.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "Torvane/Backend/Queries/Errors.hpp"
#include "Torvane/Compile/Normalise/Builtin.hpp"
#include "Torvane/Compile/Normalise/Literals.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Backend::Queries::UserVariableElimination::Linearise {

namespace Err = Torvane::Compile::Error;
namespace Lit = Torvane::Compile::Normalise::Literals;
using Expr::Normalised::Lv;
using Expr::Normalised::ValueKind;
using Torvane::Prelude::Doc;
using Syntax::Builtin;
using Syntax::BuiltinFunction;
using VArg = Expr::Normalised::VArg<Builtin>;
using Spine = Expr::Normalised::Spine<Builtin>;
using FKind = BuiltinFunction::Kind;

Doc linearPassName() { return Doc("linear satisfaction problem"); }

Err::CompileError catchableUnsupportedNonLinearConstraint() { return Err::UnsupportedNonLinearConstraint{}; }

bool isCatchableUnsupportedNonLinearConstraint(const Err::CompileError& e) {
  return e.get_if<Err::UnsupportedNonLinearConstraint>() != nullptr;
}

namespace {

[[noreturn]] void nonLinear() { Err::throwCompileError(catchableUnsupportedNonLinearConstraint()); }

// The builtin function at the head of a value, or nothing.
std::optional<BuiltinFunction> functionOf(const Value& v) {
  auto b = v.asBuiltin();
  if (!b) return std::nullopt;
  if (const auto* f = b->builtin.asFunction()) return *f;
  return std::nullopt;
}

bool isBoundVar(const Value& v) { return v.asBoundVar() && v.asBoundVar()->spine.empty(); }

// The rational literal's value, without copying it.
const mpq_class* ratLiteralOf(const Value& v) {
  const auto* b = v.asBuiltin();
  if (!b || !b->spine.empty()) return nullptr;
  const auto* k = b->builtin.asConstructor();
  return k && k->kind() == Syntax::BuiltinConstructor::Kind::LRat ? &k->ratValue() : nullptr;
}

// Division by the literal zero: the property is at fault, not the compiler.
[[noreturn]] void divisionByZero(const Spine& spine) {
  Err::throwCompileError(
      Err::DivisionByZero{!spine[1].provenance.isEmpty() ? spine[1].provenance : spine[0].provenance});
}

// The developer errors for a form that cannot stand in a rational side.
[[noreturn]] void unexpectedForm(const Value& e) {
  switch (e.kind()) {
  case ValueKind::VUniverse: Err::unexpectedTypeInExprError(linearPassName(), Doc("Universe"));
  case ValueKind::VPi: Err::unexpectedTypeInExprError(linearPassName(), Doc("Pi"));
  case ValueKind::VMeta: Err::resolutionError(linearPassName(), Doc("Meta"));
  case ValueKind::VFreeVar:
    Err::normalisationError(linearPassName(), Doc("FreeVar ") + Syntax::prettyIdentifier(e.asFreeVar()->identifier));
  case ValueKind::VLam: Err::caseError(linearPassName(), Doc("Lam"), {Doc("QuantifierExpr")});
  case ValueKind::VBoundVar:
  case ValueKind::VBuiltin: break;
  }
  Err::unexpectedExprError(linearPassName(), Compile::Print::prettyVerbose(e));
}

// Whether a side is an operation held more than once.
bool isSharedOperation(const Value& e) {
  const auto* b = e.asBuiltin();
  return b && !b->spine.empty() && e.node()->useCount() > 1;
}

// A side read as a tree met more nodes than this.
struct TreeTooLarge {};
constexpr std::size_t treeBudget = std::size_t{1} << 16;

// How a side is read. A value built by substitution holds a side once per
// occurrence as one node (the value of `let a1 = a0 + a0 in let a2 = a1 +
// a1 in ...` holds each level twice), so reading it as a tree can cost time
// exponential in the nesting. A side is first read as a tree, which costs
// nothing more for the small sides of nearly every comparison; one that
// meets more than `treeBudget` nodes is read again with the results of its
// shared operations remembered by node (`remembered`; the nodes are held
// by the side). Both readings give the same result and the same errors: they meet
// the nodes in the same order, the second taking a remembered result where
// the first would read the same node again.
template <class Result>
struct Reading {
  std::unordered_map<const void*, Result>* remembered = nullptr;
  std::size_t left = treeBudget;
  // Counts a node read as a tree.
  void count() {
    if (!remembered && left-- == 0) throw TreeTooLarge{};
  }
  bool remembers(const Value& e) const { return remembered && isSharedOperation(e); }
};

// `read(reading)` as a tree, and again as a graph if the tree is too large.
template <class Result, class Read>
auto readAsTreeOrGraph(Read&& read) {
  try {
    Reading<Result> tree;
    return read(tree);
  } catch (const TreeTooLarge&) {
  }
  std::unordered_map<const void*, Result> remembered;
  Reading<Result> graph{&remembered};
  return read(graph);
}

using ScalarReading = Reading<MixedExpr>;

MixedExpr compileScalar(const std::vector<MixedVariable>& vars, const Value& e, ScalarReading& reading);
const MixedExpr& sharedScalar(const std::vector<MixedVariable>& vars, const Value& e, ScalarReading& reading);

// Adds factor·e to `into` (a scalar expression). A product is linear when
// one of its sides comes out constant, however that side is written
// (`2 * (3 * x)`, `(x + 1) * 2`, `x * (1 / 2)`); a quotient when its divisor
// does. Only a product of two sides that both mention variables, or a
// quotient by one that does, is non-linear.
void accumulateTerm(const std::vector<MixedVariable>& vars, const Value& e, const mpq_class& factor, MixedExpr& into,
                    ScalarReading& reading, bool root = false) {
  reading.count();
  if (!root && reading.remembers(e)) {
    const MixedExpr& side = sharedScalar(vars, e, reading);
    for (const auto& [v, c] : side.coefficients) into.coefficients[v] += factor * c;
    into.constantValue[0] += factor * side.constantValue[0];
    return;
  }
  if (const auto* bv = e.asBoundVar(); bv && bv->spine.empty()) {
    const MixedVariable& v = Err::lookupLvInBoundCtx(linearPassName(), Lv(bv->level.unLv()), vars);
    into.coefficients[v] += factor;
    return;
  }
  if (const mpq_class* q = ratLiteralOf(e)) {
    into.constantValue[0] += factor * *q;
    return;
  }
  auto f = functionOf(e);
  if (!f) unexpectedForm(e);
  const Spine& s = e.asBuiltin()->spine;
  switch (f->kind()) {
  case FKind::Neg:
    if (f->negDomain() != Syntax::NegDomain::NegRat || s.size() != 1) break;
    accumulateTerm(vars, s[0].expr, -factor, into, reading);
    return;
  case FKind::Add:
    if (f->addDomain() != Syntax::AddDomain::AddRat || s.size() != 2) break;
    accumulateTerm(vars, s[0].expr, factor, into, reading);
    accumulateTerm(vars, s[1].expr, factor, into, reading);
    return;
  case FKind::Sub:
    if (f->subDomain() != Syntax::SubDomain::SubRat || s.size() != 2) break;
    accumulateTerm(vars, s[0].expr, factor, into, reading);
    accumulateTerm(vars, s[1].expr, -factor, into, reading);
    return;
  case FKind::Mul: {
    if (f->mulDomain() != Syntax::MulDomain::MulRat || s.size() != 2) break;
    const MixedExpr left = compileScalar(vars, s[0].expr, reading);
    if (left.coefficients.empty()) {
      accumulateTerm(vars, s[1].expr, factor * left.constantValue[0], into, reading);
      return;
    }
    const MixedExpr right = compileScalar(vars, s[1].expr, reading);
    if (!right.coefficients.empty()) nonLinear();
    const mpq_class scale = factor * right.constantValue[0];
    for (const auto& [v, c] : left.coefficients) into.coefficients[v] += scale * c;
    into.constantValue[0] += scale * left.constantValue[0];
    return;
  }
  case FKind::Div: {
    if (f->divDomain() != Syntax::DivDomain::DivRat || s.size() != 2) break;
    const MixedExpr divisor = compileScalar(vars, s[1].expr, reading);
    if (!divisor.coefficients.empty()) nonLinear();
    if (sgn(divisor.constantValue[0]) == 0) divisionByZero(s);
    accumulateTerm(vars, s[0].expr, factor / divisor.constantValue[0], into, reading);
    return;
  }
  case FKind::PowRat: {
    // A power with a variable in its base is not linear whatever the
    // exponent (the linearity diagnosis names it). A base that comes out
    // constant only here (`x - x + 2`) is raised as evaluation raises a
    // literal; what evaluation leaves is zero to a negative power (a
    // division by zero) or a value too large to hold: the property is at
    // fault, not the compiler.
    if (s.size() != 2) break;
    const MixedExpr base = compileScalar(vars, s[0].expr, reading);
    if (!base.coefficients.empty()) nonLinear();
    const std::optional<std::int64_t> exponent = Compile::Normalise::Literals::getIntLiteral<Syntax::Builtin>(s[1].expr);
    if (!exponent) break;
    const Syntax::Provenance& at = !s[0].provenance.isEmpty() ? s[0].provenance : s[1].provenance;
    if (Compile::Normalise::Builtin::powerHasNoValue(base.constantValue[0], *exponent))
      Err::throwCompileError(Err::DivisionByZero{at});
    std::optional<mpq_class> power = Compile::Normalise::Builtin::exactPower(base.constantValue[0], *exponent);
    if (!power) Err::throwCompileError(Err::PowerTooLargeToCompute{at, Compile::Normalise::Builtin::maxPowResultBits});
    into.constantValue[0] += factor * *power;
    return;
  }
  default: break;
  }
  unexpectedForm(e);
}

// The side as a scalar expression; coefficients that cancel are dropped, so
// `(x - x) * y` is the constant 0.
MixedExpr compileScalarOf(const std::vector<MixedVariable>& vars, const Value& e, ScalarReading& reading) {
  MixedExpr out = LinearExpr::scalarConstantExpr<MixedVariable>(mpq_class(0));
  accumulateTerm(vars, e, mpq_class(1), out, reading, true);
  std::erase_if(out.coefficients, [](const auto& entry) { return sgn(entry.second) == 0; });
  return out;
}

// The same for a shared side, read once.
const MixedExpr& sharedScalar(const std::vector<MixedVariable>& vars, const Value& e, ScalarReading& reading) {
  if (auto hit = reading.remembered->find(e.node()); hit != reading.remembered->end()) return hit->second;
  MixedExpr side = compileScalarOf(vars, e, reading);
  return reading.remembered->emplace(e.node(), std::move(side)).first->second;
}

MixedExpr compileScalar(const std::vector<MixedVariable>& vars, const Value& e, ScalarReading& reading) {
  return reading.remembers(e) ? sharedScalar(vars, e, reading) : compileScalarOf(vars, e, reading);
}

bool isStdVectorOp(const Value& v, Libraries::StandardLibrary::StdLibFunction fn) {
  auto fv = v.asFreeVar();
  return fv && fv->identifier == Libraries::StandardLibrary::identifierOf(fn) && fv->spine.size() == 7;
}

} // namespace

MixedExpr compileLinearExpr(const std::vector<MixedVariable>& vars, const Value& side) {
  return readAsTreeOrGraph<MixedExpr>([&](ScalarReading& reading) { return compileScalar(vars, side, reading); });
}

namespace {

// Adds sign·q to `to`: a copy or a negation into a zero, so that ±1 and
// the literals are never multiplied out (rational products and sums cost a
// gcd each).
void addSigned(mpq_class& to, int sign, const mpq_class& q) {
  if (sgn(to) == 0) {
    to = q;
    if (sign < 0) mpq_neg(to.get_mpq_t(), to.get_mpq_t());
  } else {
    Variable::addSignedRational(to, to, sign, q);
  }
}

// Adds sign·e to the scalar expression `into` when e is built only from
// variables, rational literals, rational sums, differences and negations,
// and products of a literal and a variable; false (`into` then of no use)
// for any other shape, left to the general path with its errors. Each
// coefficient and the constant are summed in their own place in `into`: an
// atom has a handful of terms, and a rational moved from one place to
// another costs a fresh one behind it.
// Sides are read as in the general path (`Reading`); a shared operation
// that is not of these shapes is remembered as such (none).
using LinearReading = Reading<std::optional<MixedExpr>>;

bool accumulateLinear(const std::vector<MixedVariable>& vars, MixedExpr& into, const Value& e, int sign,
                      LinearReading& reading, bool root = false) {
  reading.count();
  if (!root && reading.remembers(e)) {
    auto hit = reading.remembered->find(e.node());
    if (hit == reading.remembered->end()) {
      std::optional<MixedExpr> side(std::in_place);
      side->constantValue.emplace_back();
      if (!accumulateLinear(vars, *side, e, 1, reading, true)) side.reset();
      hit = reading.remembered->emplace(e.node(), std::move(side)).first;
    }
    if (!hit->second) return false;
    for (const auto& [v, c] : hit->second->coefficients) addSigned(into.coefficients[v], sign, c);
    addSigned(into.constantValue[0], sign, hit->second->constantValue[0]);
    return true;
  }
  const auto length = static_cast<std::int64_t>(vars.size());
  auto variable = [&](const Value& x, const mpq_class* factor) {
    static const mpq_class one(1);
    const auto* bv = x.asBoundVar();
    if (!bv || !bv->spine.empty()) return false;
    const std::int64_t level = bv->level.unLv();
    if (level < 0 || level >= length) return false;
    addSigned(into.coefficients[vars[static_cast<std::size_t>(length - level - 1)]], sign, factor ? *factor : one);
    return true;
  };
  if (e.asBoundVar()) return variable(e, nullptr);
  const auto* b = e.asBuiltin();
  if (!b) return false;
  if (b->spine.empty()) {
    const mpq_class* q = ratLiteralOf(e);
    if (!q) return false;
    addSigned(into.constantValue[0], sign, *q);
    return true;
  }
  const auto* f = b->builtin.asFunction();
  if (!f) return false;
  const Spine& s = b->spine;
  switch (f->kind()) {
  case FKind::Add:
    if (f->addDomain() != Syntax::AddDomain::AddRat || s.size() != 2) return false;
    return accumulateLinear(vars, into, s[0].expr, sign, reading) &&
           accumulateLinear(vars, into, s[1].expr, sign, reading);
  case FKind::Sub:
    if (f->subDomain() != Syntax::SubDomain::SubRat || s.size() != 2) return false;
    return accumulateLinear(vars, into, s[0].expr, sign, reading) &&
           accumulateLinear(vars, into, s[1].expr, -sign, reading);
  case FKind::Neg:
    if (f->negDomain() != Syntax::NegDomain::NegRat || s.size() != 1) return false;
    return accumulateLinear(vars, into, s[0].expr, -sign, reading);
  case FKind::Mul: {
    if (f->mulDomain() != Syntax::MulDomain::MulRat || s.size() != 2) return false;
    if (const mpq_class* q = ratLiteralOf(s[0].expr); q && isBoundVar(s[1].expr)) return variable(s[1].expr, q);
    if (const mpq_class* q = ratLiteralOf(s[1].expr); q && isBoundVar(s[0].expr)) return variable(s[0].expr, q);
    return false;
  }
  default: return false;
  }
}

} // namespace

LinearExpr::MixedAssertion compileLinearComparison(const std::vector<MixedVariable>& vars, const Value& lhs,
                                                   LinearExpr::Relation rel, const Value& rhs) {
  LinearExpr::MixedAssertion out;
  out.assertionRel = rel;
  const bool linear = readAsTreeOrGraph<std::optional<MixedExpr>>([&](LinearReading& reading) {
    out.assertionExpr = MixedExpr{};
    out.assertionExpr.constantValue.emplace_back();
    return accumulateLinear(vars, out.assertionExpr, lhs, 1, reading) &&
           accumulateLinear(vars, out.assertionExpr, rhs, -1, reading);
  });
  if (linear) {
    std::erase_if(out.assertionExpr.coefficients, [](const auto& entry) { return sgn(entry.second) == 0; });
    return out;
  }
  MixedExpr l = compileLinearExpr(vars, lhs);
  MixedExpr r = compileLinearExpr(vars, rhs);
  return LinearExpr::constructReducedAssertion(l, rel, r);
}

namespace {

// Adds tensor sides to one expression of the given dimensions: a variable
// adds ±1 to its coefficient, a constant literal ± its elements, vector
// addition and subtraction both of their sides. Each coefficient and
// element is summed in its own place. The constant has as many elements as
// the shortest part (a variable has those of the dimensions, a literal its
// own), as adding the parts' expressions one by one gives.
class TensorAccumulator {
public:
  TensorAccumulator(const std::vector<MixedVariable>& vars, const std::vector<std::int64_t>& dims) : vars_(vars) {
    std::int64_t size = 1;
    for (std::int64_t d : dims) size *= d;
    size_ = static_cast<std::size_t>(std::max<std::int64_t>(size, 0));
    out_.dimensions = dims;
  }

  // Adds sign·side; false when the side has another form. Both sides of a
  // vector operation are read even when the first is of another form, so
  // that a variable out of scope on either side is reported.
  bool add(const Value& side, int sign) {
    using Libraries::StandardLibrary::StdLibFunction;
    if (isBoundVar(side)) {
      static const mpq_class one(1);
      const MixedVariable& v = Err::lookupLvInBoundCtx(linearPassName(), Lv(side.asBoundVar()->level.unLv()), vars_);
      addSigned(out_.coefficients[v], sign, one);
      if (!started_) out_.constantValue.resize(size_);
      else if (size_ < out_.constantValue.size()) out_.constantValue.resize(size_);
      started_ = true;
      return true;
    }
    if (isConstant(side)) {
      std::size_t count = 0;
      addElements(side, sign, count);
      if (count < out_.constantValue.size()) out_.constantValue.resize(count);
      started_ = true;
      return true;
    }
    const bool plus = isStdVectorOp(side, StdLibFunction::StdAddVector);
    if (plus || isStdVectorOp(side, StdLibFunction::StdSubVector)) {
      const Spine& s = side.asFreeVar()->spine;
      const bool first = add(s[5].expr, sign);
      const bool second = add(s[6].expr, plus ? sign : -sign);
      return first && second;
    }
    return false;
  }

  // The sum, without the coefficients that cancelled.
  MixedExpr take() {
    std::erase_if(out_.coefficients, [](const auto& entry) { return sgn(entry.second) == 0; });
    return std::move(out_);
  }

private:
  // Whether the value is a constant literal: a rational or a vector of them.
  static bool isConstant(const Value& v) {
    if (const Spine* elements = Lit::vecLiteralSpine<Builtin>(v))
      return std::all_of(elements->begin(), elements->end(),
                         [](const VArg& a) { return !a.visibility.isExplicit() || isConstant(a.expr); });
    return ratLiteralOf(v) != nullptr;
  }

  // Adds sign times the literal's elements from position `index` on; the
  // first part's elements are the constant's own.
  void addElements(const Value& v, int sign, std::size_t& index) {
    if (const Spine* elements = Lit::vecLiteralSpine<Builtin>(v)) {
      for (const VArg& a : *elements)
        if (a.visibility.isExplicit()) addElements(a.expr, sign, index);
      return;
    }
    const mpq_class& q = *ratLiteralOf(v);
    if (!started_) out_.constantValue.emplace_back();
    if (index < out_.constantValue.size()) addSigned(out_.constantValue[index], sign, q);
    ++index;
  }

  const std::vector<MixedVariable>& vars_;
  std::size_t size_ = 0;
  MixedExpr out_;
  bool started_ = false;
};

} // namespace

std::optional<MixedExpr> compileTensorLinearExpr(const std::vector<MixedVariable>& vars,
                                                 const std::vector<std::int64_t>& dims, const Value& side) {
  TensorAccumulator acc(vars, dims);
  if (!acc.add(side, 1)) return std::nullopt;
  return acc.take();
}

std::optional<MixedExpr> compileTensorLinearDifference(const std::vector<MixedVariable>& vars,
                                                       const std::vector<std::int64_t>& dims, const Value& lhs,
                                                       const Value& rhs) {
  TensorAccumulator acc(vars, dims);
  const bool left = acc.add(lhs, 1);
  const bool right = acc.add(rhs, -1);
  if (!left || !right) return std::nullopt;
  return acc.take();
}

} // namespace Torvane::Backend::Queries::UserVariableElimination::Linearise

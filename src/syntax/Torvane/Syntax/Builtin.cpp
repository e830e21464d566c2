/*
 * Implements the standard builtins: checked access to their payloads, construction from raw bytes,
 * equality, order, hashing and several text forms. A builtin is a variant over families, and most
 * family members are a kind plus one or two small payload bytes, while constructors hold an
 * integer or a boxed rational. Enumerator values double as indexes into the name tables, so enum
 * order, tables and the ranges in the `fromRaw` functions must change together. The debug forms
 * follow Haskell precedence; `prettyBuiltin` picks display symbols and falls back to
 * `internalBuiltinName` for the rest.
 */
#include "Torvane/Syntax/Builtin.hpp"

#include <array>
#include <string_view>

#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Show.hpp"

namespace Torvane::Syntax {

namespace {

// Not returning lets each accessor read its payload straight after the check, without an else
// branch.
[[noreturn]] void wrongKind(const char* accessor) {
  throw Prelude::DeveloperError(std::string("builtin payload accessor '") + accessor +
                                "' used on a builtin of another kind");
}

std::string paren(bool enclose, std::string s) { return enclose ? "(" + s + ")" : s; }

// The tables down to `numberTypeSuffix` are indexed by the numeric value of an enumerator, so
// their order must be that of the enum. An entry too many fails to compile, but one too few
// silently leaves an empty name at the end.
constexpr std::array<std::string_view, 9> constructorNames = {"Nil",    "Cons", "LUnit", "LBool", "LIndex",
                                                              "LNat",   "LInt", "LRat",  "LVec"};
constexpr std::array<std::string_view, 26> functionNames = {
    "Not",     "And",    "Or",     "Implies", "Quantifier", "If",        "FromNat",   "FromRat",       "Neg",
    "Add",     "Sub",    "Mul",    "Div",     "PowRat",     "MinRat",    "MaxRat",    "Optimise",      "Equals",
    "Order",   "At",     "Fold",   "MapList", "MapVector",  "ZipWithVector", "Indices", "Ann"};
constexpr std::array<std::string_view, 14> typeClassNames = {
    "HasEq", "HasOrd", "HasQuantifier", "HasAdd", "HasSub", "HasMul", "HasDiv", "HasNeg", "HasMap", "HasFold",
    "HasQuantifierIn", "HasNatLits", "HasRatLits", "HasVecLits"};
constexpr std::array<std::string_view, 13> typeClassOpNames = {
    "FromNatTC", "FromRatTC", "FromVecTC", "NegTC", "AddTC", "SubTC", "MulTC", "DivTC", "EqualsTC", "OrderTC",
    "MapTC",     "FoldTC",    "QuantifierTC"};
constexpr std::array<std::string_view, 8> builtinTypeNames = {"Unit", "Bool", "Index", "Nat",
                                                              "Int",  "Rat",  "List",  "Vector"};
// The domain tables are indexed by the first payload byte. `internalBuiltinName` derives its texts
// from several of them by lowering the first letter, so editing an entry can change both the debug
// and the internal form.
constexpr std::array<std::string_view, 4> fromNatDomainNames = {"FromNatToIndex", "FromNatToNat", "FromNatToInt",
                                                                "FromNatToRat"};
constexpr std::array<std::string_view, 2> negDomainNames = {"NegInt", "NegRat"};
constexpr std::array<std::string_view, 3> addDomainNames = {"AddNat", "AddInt", "AddRat"};
constexpr std::array<std::string_view, 2> subDomainNames = {"SubInt", "SubRat"};
constexpr std::array<std::string_view, 3> mulDomainNames = {"MulNat", "MulInt", "MulRat"};
constexpr std::array<std::string_view, 4> eqDomainNames = {"EqIndex", "EqNat", "EqInt", "EqRat"};
constexpr std::array<std::string_view, 4> orderDomainNames = {"OrderIndex", "OrderNat", "OrderInt", "OrderRat"};
constexpr std::array<std::string_view, 2> foldDomainNames = {"FoldList", "FoldVector"};
// Serves both equality and order, whose domains list the number types in the same sequence: index
// 1 gives `eqNat` as well as `leNat`.
constexpr std::array<std::string_view, 4> numberTypeSuffix = {"Index", "Nat", "Int", "Rat"};

std::string s(std::string_view v) { return std::string(v); }

} // namespace

// ---------------------------------------------------------------------------
// BuiltinConstructor

BuiltinConstructor BuiltinConstructor::LRat(const mpq_class& r) {
  // The rational goes into a counted box and is not reduced here. Equality and hashing work on
  // numerator and denominator, so `r` has to be in canonical form, or equal values such as 1/2 and
  // 2/4 could count as different.
  BuiltinConstructor c(Kind::LRat);
  c.rat_ = Prelude::makeRc<const RatBox>(r);
  return c;
}

BuiltinConstructor BuiltinConstructor::LRat(mpq_class&& r) {
  BuiltinConstructor c(Kind::LRat);
  c.rat_ = Prelude::makeRc<const RatBox>(std::move(r));
  return c;
}

// The Boolean is kept in the integer field, where anything but 0 reads as true.
bool BuiltinConstructor::boolValue() const {
  if (kind_ != Kind::LBool) wrongKind("boolValue");
  return int_ != 0;
}

// `LBool` is refused although it uses the same field, so a truth value cannot be taken for a
// number by mistake.
std::int64_t BuiltinConstructor::intValue() const {
  if (kind_ != Kind::LIndex && kind_ != Kind::LNat && kind_ != Kind::LInt && kind_ != Kind::LVec)
    wrongKind("intValue");
  return int_;
}

// The kind check must come first, as `rat_` is set only for `LRat`. The result refers into the
// box, so it must not outlive the last holder of that box.
const mpq_class& BuiltinConstructor::ratValue() const {
  if (kind_ != Kind::LRat) wrongKind("ratValue");
  return rat_->value;
}

// Rationals are compared by value, not by box, so two separately built halves are equal. For the
// other kinds the integer field decides, even where it carries no payload; it must therefore hold
// the same value in every `Nil`, for example.
bool operator==(const BuiltinConstructor& a, const BuiltinConstructor& b) {
  if (a.kind_ != b.kind_) return false;
  if (a.kind_ == BuiltinConstructor::Kind::LRat) return a.rat_->value == b.rat_->value;
  return a.int_ == b.int_;
}

// The kind decides before the value, so this is no numeric order across kinds: `LNat 5` sorts
// before `LInt 1`. It must agree with `==`, which is why rationals are again compared by value.
std::strong_ordering operator<=>(const BuiltinConstructor& a, const BuiltinConstructor& b) {
  if (auto c = a.kind_ <=> b.kind_; c != 0) return c;
  if (a.kind_ == BuiltinConstructor::Kind::LRat) {
    // GMP's `cmp` promises only the sign of its result, hence the mapping to the three orderings.
    int c = cmp(a.rat_->value, b.rat_->value);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
  }
  return a.int_ <=> b.int_;
}

std::size_t BuiltinConstructor::hash() const noexcept {
  std::uint64_t h = hashMix(hashSeed, static_cast<std::uint64_t>(kind_));
  if (kind_ == Kind::LRat) {
    // Hash of the canonical numerator and denominator texts' low limbs.
    const mpq_class& r = rat_->value;
    // `mpz_get_ui` ignores the sign, so without the extra constant for negative numerators 1/2 and
    // -1/2 would hash alike. Numbers that agree in low bits, sign and size still collide, which
    // `==` has to resolve.
    h = hashMix(h, mpz_get_ui(r.get_num_mpz_t()) ^ (mpz_sgn(r.get_num_mpz_t()) < 0 ? 0x9e3779b97f4a7c15ULL : 0));
    h = hashMix(h, mpz_size(r.get_num_mpz_t()));
    h = hashMix(h, mpz_get_ui(r.get_den_mpz_t()));
    return hashMix(h, mpz_size(r.get_den_mpz_t()));
  }
  return hashMix(h, static_cast<std::uint64_t>(int_));
}

// ---------------------------------------------------------------------------
// BuiltinFunction

void BuiltinFunction::expectKind(Kind k) const {
  // Reports the expected kind's name rather than the accessor's. Passing `data()` as a C string
  // works because each table entry views a whole string literal, which ends in a null character.
  if (kind_ != k) wrongKind(functionNames[static_cast<std::size_t>(k)].data());
}

// This and the following accessors check the kind and then cast the payload byte. The cast does
// not check the range, so the byte must have been valid when the value was built; `fromRaw`
// enforces that for raw bytes.
Quantifier BuiltinFunction::quantifier() const { expectKind(Kind::Quantifier); return static_cast<Syntax::Quantifier>(a_); }
FromNatDomain BuiltinFunction::fromNatDomain() const { expectKind(Kind::FromNat); return static_cast<FromNatDomain>(a_); }
FromRatDomain BuiltinFunction::fromRatDomain() const { expectKind(Kind::FromRat); return static_cast<FromRatDomain>(a_); }
NegDomain BuiltinFunction::negDomain() const { expectKind(Kind::Neg); return static_cast<NegDomain>(a_); }
AddDomain BuiltinFunction::addDomain() const { expectKind(Kind::Add); return static_cast<AddDomain>(a_); }
SubDomain BuiltinFunction::subDomain() const { expectKind(Kind::Sub); return static_cast<SubDomain>(a_); }
MulDomain BuiltinFunction::mulDomain() const { expectKind(Kind::Mul); return static_cast<MulDomain>(a_); }
DivDomain BuiltinFunction::divDomain() const { expectKind(Kind::Div); return static_cast<DivDomain>(a_); }
bool BuiltinFunction::optimiseMinimise() const { expectKind(Kind::Optimise); return a_ != 0; }
EqualityDomain BuiltinFunction::equalityDomain() const { expectKind(Kind::Equals); return static_cast<EqualityDomain>(a_); }
// Equality and order are the two kinds with a second payload: the first byte holds the domain, the
// second the operator.
EqualityOp BuiltinFunction::equalityOp() const { expectKind(Kind::Equals); return static_cast<EqualityOp>(b_); }
OrderDomain BuiltinFunction::orderDomain() const { expectKind(Kind::Order); return static_cast<OrderDomain>(a_); }
OrderOp BuiltinFunction::orderOp() const { expectKind(Kind::Order); return static_cast<OrderOp>(b_); }
FoldDomain BuiltinFunction::foldDomain() const { expectKind(Kind::Fold); return static_cast<FoldDomain>(a_); }

// Builds a function from raw bytes, or returns false and leaves `out` untouched. For `Equals`, (3,
// 1) is accepted, while (4, 0) and (0, 2) are refused because there are four domains and two
// operators.
bool BuiltinFunction::fromRaw(std::uint8_t kind, std::uint8_t a, std::uint8_t b, BuiltinFunction& out) noexcept {
  // Has to precede the switch and the later constructor call, which both take the byte as a valid
  // kind.
  if (kind >= kindCount) return false;
  // Number of values of the first and second payload (0: no payload).
  int na = 0, nb = 0;
  switch (static_cast<Kind>(kind)) {
  case Kind::Quantifier: na = 2; break;
  case Kind::FromNat: na = 4; break;
  case Kind::FromRat: na = 1; break;
  case Kind::Neg: na = 2; break;
  case Kind::Add: na = 3; break;
  case Kind::Sub: na = 2; break;
  case Kind::Mul: na = 3; break;
  case Kind::Div: na = 1; break;
  case Kind::Optimise: na = 2; break;
  case Kind::Equals: na = 4; nb = 2; break;
  case Kind::Order: na = 4; nb = 4; break;
  case Kind::Fold: na = 2; break;
  // Kinds without payload keep both counts at 0.
  default: break;
  }
  // An absent payload must be 0, so `Not` with a first byte of 1 is refused and each function has
  // just one raw form. A present one must be below its count, which also keeps the later lookups
  // in the name tables within bounds.
  if ((na == 0 && a != 0) || (na != 0 && a >= na)) return false;
  if ((nb == 0 && b != 0) || (nb != 0 && b >= nb)) return false;
  out = BuiltinFunction(static_cast<Kind>(kind), a, b);
  return true;
}

// ---------------------------------------------------------------------------
// TypeClass, TypeClassOp

EqualityOp TypeClass::equalityOp() const {
  if (kind() != Kind::HasEq) wrongKind("equalityOp");
  return static_cast<EqualityOp>(field0());
}
OrderOp TypeClass::orderOp() const {
  if (kind() != Kind::HasOrd) wrongKind("orderOp");
  return static_cast<OrderOp>(field0());
}
Quantifier TypeClass::quantifier() const {
  // Both quantifier classes carry a quantifier, so either kind is accepted.
  if (kind() != Kind::HasQuantifier && kind() != Kind::HasQuantifierIn) wrongKind("quantifier");
  return static_cast<Quantifier>(field0());
}

// Same contract as `BuiltinFunction::fromRaw`, with one payload. `HasOrd` accepts 0 to 3 and
// refuses 4; the four-entry lookup in `typeClassName` depends on that bound.
bool TypeClass::fromRaw(std::uint8_t kind, std::uint8_t a, TypeClass& out) noexcept {
  if (kind >= kindCount) return false;
  int na = 0;
  switch (static_cast<Kind>(kind)) {
  case Kind::HasEq: na = 2; break;
  case Kind::HasOrd: na = 4; break;
  case Kind::HasQuantifier:
  case Kind::HasQuantifierIn: na = 2; break;
  default: break;
  }
  if ((na == 0 && a != 0) || (na != 0 && a >= na)) return false;
  out = TypeClass(static_cast<Kind>(kind), a);
  return true;
}

EqualityOp TypeClassOp::equalityOp() const {
  if (kind() != Kind::EqualsTC) wrongKind("equalityOp");
  return static_cast<EqualityOp>(field0());
}
OrderOp TypeClassOp::orderOp() const {
  if (kind() != Kind::OrderTC) wrongKind("orderOp");
  return static_cast<OrderOp>(field0());
}
Quantifier TypeClassOp::quantifier() const {
  if (kind() != Kind::QuantifierTC) wrongKind("quantifier");
  return static_cast<Quantifier>(field0());
}

// As for `TypeClass`: `OrderTC` takes 0 to 3, `EqualsTC` and `QuantifierTC` take 0 or 1, and
// another valid kind, such as `MapTC`, takes only 0.
bool TypeClassOp::fromRaw(std::uint8_t kind, std::uint8_t a, TypeClassOp& out) noexcept {
  if (kind >= kindCount) return false;
  int na = 0;
  switch (static_cast<Kind>(kind)) {
  case Kind::EqualsTC: na = 2; break;
  case Kind::OrderTC: na = 4; break;
  case Kind::QuantifierTC: na = 2; break;
  default: break;
  }
  if ((na == 0 && a != 0) || (na != 0 && a >= na)) return false;
  out = TypeClassOp(static_cast<Kind>(kind), a);
  return true;
}

// ---------------------------------------------------------------------------
// Builtin

std::strong_ordering operator<=>(const Builtin& a, const Builtin& b) {
  // Families sort by their position in the variant, so reordering its alternatives changes the
  // order of builtins and their hashes.
  if (auto c = a.v_.index() <=> b.v_.index(); c != 0) return c;
  return std::visit(
      [&](const auto& x) -> std::strong_ordering {
        using T = std::decay_t<decltype(x)>;
        // Cannot throw, because the indexes were found equal above and `b` therefore holds the
        // same alternative.
        return x <=> std::get<T>(b.v_);
      },
      a.v_);
}

std::size_t Builtin::hash() const noexcept {
  // Mixing in the family first keeps members of different families apart even when their own
  // hashes agree.
  std::uint64_t h = hashMix(hashSeed, v_.index());
  return std::visit(
      [&](const auto& x) -> std::size_t {
        using T = std::decay_t<decltype(x)>;
        // The constraint tag has no data, so the family alone is its hash. `BuiltinType` is an
        // enum without a `hash` member and is mixed in by value.
        if constexpr (std::is_same_v<T, NatInDomainConstraintTag>) return h;
        else if constexpr (std::is_same_v<T, BuiltinType>) return hashMix(h, static_cast<std::uint64_t>(x));
        else return hashMix(h, x.hash());
      },
      v_);
}

std::uint64_t hashWithSalt(std::uint64_t salt, const Builtin& b) noexcept {
  return hashMix(salt, b.hash());
}

// Covers the literal conversions in both forms, as resolved functions and as type class
// operations. `FromVecTC` appears only among the latter, since the function kinds have no vector
// counterpart. Builtins of the other families give false.
bool isCoercion(const Builtin& b) noexcept {
  if (auto f = b.asFunction())
    return f->kind() == BuiltinFunction::Kind::FromNat || f->kind() == BuiltinFunction::Kind::FromRat;
  if (auto op = b.asTypeClassOp())
    return op->kind() == TypeClassOp::Kind::FromNatTC || op->kind() == TypeClassOp::Kind::FromRatTC ||
           op->kind() == TypeClassOp::Kind::FromVecTC;
  return false;
}

// ---------------------------------------------------------------------------
// Debug text forms

std::string showEqualityOp(EqualityOp op) { return op == EqualityOp::Eq ? "Eq" : "Neq"; }

std::string showOrderOp(OrderOp op) {
  // The sequence Le, Lt, Ge, Gt is repeated in `prettyOrderOp`, `typeClassName` and
  // `internalBuiltinName`; the tables must stay in step.
  constexpr std::array<std::string_view, 4> names = {"Le", "Lt", "Ge", "Gt"};
  return s(names[static_cast<std::size_t>(op)]);
}

std::string showQuantifier(Quantifier q) { return q == Quantifier::Forall ? "Forall" : "Exists"; }

std::string showFunctionPosition(const FunctionPosition& p, int prec) {
  if (p.kind() == FunctionPosition::Kind::FunctionInput)
    return paren(prec >= 11, "FunctionInput " + Prelude::showString(p.function()).str() + " " + Prelude::showInt(p.input()).inArgument());
  return paren(prec >= 11, "FunctionOutput " + Prelude::showString(p.function()).str());
}

std::string showBuiltinType(BuiltinType t) { return s(builtinTypeNames[static_cast<std::size_t>(t)]); }

// Follows Haskell's `%`, which binds at 7, so parentheses start at 8 rather than 11. A negative
// numerator gets its own pair: -1/2 shows as `(-1) % 2`, and as `((-1) % 2)` when
// `showBuiltinConstructor` asks for it at 11.
std::string showRational(const mpq_class& r, int prec) {
  mpz_class num = r.get_num(), den = r.get_den();
  std::string n = num.get_str();
  if (num < 0) n = "(" + n + ")";
  return paren(prec >= 8, n + " % " + den.get_str());
}

std::string showBuiltinConstructor(const BuiltinConstructor& c, int prec) {
  using K = BuiltinConstructor::Kind;
  std::string name = s(constructorNames[static_cast<std::size_t>(c.kind())]);
  switch (c.kind()) {
  case K::LBool: return paren(prec >= 11, name + (c.boolValue() ? " True" : " False"));
  case K::LIndex:
  case K::LNat:
  case K::LInt:
  case K::LVec: return paren(prec >= 11, name + " " + Prelude::showInt(c.intValue()).inArgument());
  case K::LRat: return paren(prec >= 11, name + " " + showRational(c.ratValue(), 11));
  default: return name;
  }
}

// Shows the kind, then its payload: `Equals` with first byte 1 and operator `Eq` gives `Equals
// EqNat Eq`. Kinds without payload return early and are never parenthesised.
std::string showBuiltinFunction(const BuiltinFunction& f, int prec) {
  using K = BuiltinFunction::Kind;
  std::string name = s(functionNames[static_cast<std::size_t>(f.kind())]);
  std::string field;
  switch (f.kind()) {
  case K::Quantifier: field = showQuantifier(f.quantifier()); break;
  case K::FromNat: field = s(fromNatDomainNames[f.field0()]); break;
  // This kind and `Div` have a single domain, so the text is fixed and needs no table.
  case K::FromRat: field = "FromRatToRat"; break;
  case K::Neg: field = s(negDomainNames[f.field0()]); break;
  case K::Add: field = s(addDomainNames[f.field0()]); break;
  case K::Sub: field = s(subDomainNames[f.field0()]); break;
  case K::Mul: field = s(mulDomainNames[f.field0()]); break;
  case K::Div: field = "DivRat"; break;
  case K::Optimise: field = f.optimiseMinimise() ? "True" : "False"; break;
  case K::Equals: field = s(eqDomainNames[f.field0()]) + " " + showEqualityOp(f.equalityOp()); break;
  case K::Order: field = s(orderDomainNames[f.field0()]) + " " + showOrderOp(f.orderOp()); break;
  case K::Fold: field = s(foldDomainNames[f.field0()]); break;
  default: return name;
  }
  return paren(prec >= 11, name + " " + field);
}

std::string showTypeClass(const TypeClass& tc, int prec) {
  using K = TypeClass::Kind;
  std::string name = s(typeClassNames[static_cast<std::size_t>(tc.kind())]);
  switch (tc.kind()) {
  case K::HasEq: return paren(prec >= 11, name + " " + showEqualityOp(tc.equalityOp()));
  case K::HasOrd: return paren(prec >= 11, name + " " + showOrderOp(tc.orderOp()));
  case K::HasQuantifier:
  case K::HasQuantifierIn: return paren(prec >= 11, name + " " + showQuantifier(tc.quantifier()));
  default: return name;
  }
}

std::string showTypeClassOp(const TypeClassOp& op, int prec) {
  using K = TypeClassOp::Kind;
  std::string name = s(typeClassOpNames[static_cast<std::size_t>(op.kind())]);
  switch (op.kind()) {
  case K::EqualsTC: return paren(prec >= 11, name + " " + showEqualityOp(op.equalityOp()));
  case K::OrderTC: return paren(prec >= 11, name + " " + showOrderOp(op.orderOp()));
  case K::QuantifierTC: return paren(prec >= 11, name + " " + showQuantifier(op.quantifier()));
  default: return name;
  }
}

// The inner form is asked for at 11, since it is a constructor argument: `BuiltinFunction (Add
// AddNat)`, but `BuiltinFunction Not`. A builtin type is one word and takes no precedence.
std::string showBuiltin(const Builtin& b, int prec) {
  switch (b.family()) {
  case Builtin::Family::BuiltinConstructor:
    return paren(prec >= 11, "BuiltinConstructor " + showBuiltinConstructor(*b.asConstructor(), 11));
  case Builtin::Family::BuiltinFunction:
    return paren(prec >= 11, "BuiltinFunction " + showBuiltinFunction(*b.asFunction(), 11));
  case Builtin::Family::BuiltinType: return paren(prec >= 11, "BuiltinType " + showBuiltinType(*b.asType()));
  case Builtin::Family::TypeClass: return paren(prec >= 11, "TypeClass " + showTypeClass(*b.asTypeClass(), 11));
  case Builtin::Family::TypeClassOp:
    return paren(prec >= 11, "TypeClassOp " + showTypeClassOp(*b.asTypeClassOp(), 11));
  case Builtin::Family::NatInDomainConstraint: return "NatInDomainConstraint";
  }
  return "";
}

// ---------------------------------------------------------------------------
// Display and internal texts

std::string prettyEqualityOp(EqualityOp op) { return op == EqualityOp::Eq ? "==" : "!="; }

std::string prettyOrderOp(OrderOp op) {
  constexpr std::array<std::string_view, 4> names = {"<=", "<", ">=", ">"};
  return s(names[static_cast<std::size_t>(op)]);
}

std::string prettyQuantifier(Quantifier q) { return q == Quantifier::Forall ? "forall" : "exists"; }

std::string prettyBuiltinType(BuiltinType t) { return showBuiltinType(t); }

// Prints an exact decimal when one exists, otherwise a fraction such as `1 / 3`. For 3/40, twos is
// 3 and fives is 1, so digits is 3; 3 is scaled by 25 to 75, padded to `0075` and becomes `0.075`.
// The argument must be in lowest terms with a positive denominator: 3/6 would leave a rest of 3
// and print as a fraction.
std::string printRational(const mpq_class& r) {
  const mpz_class& num = r.get_num();
  const mpz_class& den = r.get_den();
  // The denominator is 2^twos * 5^fives * rest. The twos are its trailing
  // zero bits; the fives go in one removal (GMP divides by repeated squares
  // of 5, not one factor at a time), so a denominator of a million digits
  // costs a few large divisions, not a million.
  const auto twos = static_cast<unsigned long>(mpz_scan1(den.get_mpz_t(), 0));
  mpz_class rest = den >> twos;
  // Divides `rest` in place and returns how many fives were taken out.
  const unsigned long fives = mpz_remove(rest.get_mpz_t(), rest.get_mpz_t(), mpz_class(5).get_mpz_t());
  // A remaining factor other than 2 and 5 means that no finite decimal exists.
  if (rest != 1) return num.get_str() + " / " + den.get_str();
  // num / den = num * 2^(digits - twos) * 5^(digits - fives) / 10^digits:
  // a multiplication, never a division.
  const unsigned long digits = std::max(twos, fives);
  mpz_class fivePower;
  mpz_ui_pow_ui(fivePower.get_mpz_t(), 5, digits - fives);
  mpz_class scaled = (num * fivePower) << (digits - twos);
  const bool negative = scaled < 0;
  // The sign is set aside so that the padding counts digits only. For -1/20 the scaled value is
  // -5; with its sign kept, the text would come out as `0.-5` instead of `-0.05`.
  if (negative) scaled = -scaled;
  std::string text = scaled.get_str();
  if (digits == 0) {
    // Whole rationals keep a decimal part, so 3 prints as `3.0`, unlike an integer literal.
    text += ".0";
  } else {
    // Uses `<=` to leave at least one digit before the point: 1/2 scales to `5`, is padded to `05`
    // and gives `0.5`.
    if (text.size() <= digits) text.insert(0, digits + 1 - text.size(), '0');
    text.insert(text.size() - digits, ".");
  }
  return negative ? "-" + text : text;
}

namespace {

std::string literalText(const BuiltinConstructor& c) {
  using K = BuiltinConstructor::Kind;
  switch (c.kind()) {
  case K::LBool: return c.boolValue() ? "True" : "False";
  case K::LIndex:
  case K::LNat:
  case K::LInt: return std::to_string(c.intValue());
  case K::LRat: return printRational(c.ratValue());
  case K::LUnit: return "()";
  // Covers `Nil`, `Cons` and `LVec`, which `internalBuiltinName` handles before it calls this
  // function.
  default: return "";
  }
}

// Folds the operator or quantifier into the name, so that the classes for `<=` and `<` read
// `HasLeq` and `HasLt`. Classes without payload keep their debug name.
std::string typeClassName(const TypeClass& tc) {
  using K = TypeClass::Kind;
  switch (tc.kind()) {
  case K::HasEq: return tc.equalityOp() == EqualityOp::Eq ? "HasEq" : "HasNotEq";
  case K::HasOrd: {
    constexpr std::array<std::string_view, 4> names = {"HasLeq", "HasLt", "HasGeq", "HasGt"};
    return s(names[tc.field0()]);
  }
  case K::HasQuantifier: return tc.quantifier() == Quantifier::Forall ? "HasForall" : "HasExists";
  case K::HasQuantifierIn: return tc.quantifier() == Quantifier::Forall ? "HasForallIn" : "HasExistsIn";
  default: return s(typeClassNames[static_cast<std::size_t>(tc.kind())]);
  }
}

std::string lowerFirst(std::string_view v) {
  std::string r(v);
  // The arithmetic is right only for a first letter from A to Z, which holds for the table entries
  // passed in.
  if (!r.empty()) r[0] = static_cast<char>(r[0] - 'A' + 'a');
  return r;
}

} // namespace

// Gives a one-word name that keeps the domain, so `addNat` and `addInt` stay distinct where
// `prettyBuiltin` shows `+` for both. Literals do not keep their kind: `LIndex 3`, `LNat 3` and
// `LInt 3` all give `3`, so the text does not identify a builtin uniquely.
std::string internalBuiltinName(const Builtin& b) {
  using FK = BuiltinFunction::Kind;
  using CK = BuiltinConstructor::Kind;
  using OK = TypeClassOp::Kind;
  switch (b.family()) {
  case Builtin::Family::BuiltinType: return showBuiltinType(*b.asType());
  case Builtin::Family::BuiltinConstructor: {
    const auto& c = *b.asConstructor();
    switch (c.kind()) {
    case CK::Nil: return "nil";
    case CK::Cons: return "cons";
    case CK::LVec: return "LVec" + std::to_string(c.intValue());
    default: return literalText(c);
    }
  }
  case Builtin::Family::BuiltinFunction: {
    const auto& f = *b.asFunction();
    switch (f.kind()) {
    case FK::Quantifier: return prettyQuantifier(f.quantifier());
    // The domain's name already contains the function's, so it is enough alone: `FromNatToInt`
    // becomes `fromNatToInt`.
    case FK::FromNat: return lowerFirst(fromNatDomainNames[f.field0()]);
    case FK::FromRat: return "fromRatToRat";
    case FK::Neg: return lowerFirst(negDomainNames[f.field0()]);
    case FK::Add: return lowerFirst(addDomainNames[f.field0()]);
    case FK::Sub: return lowerFirst(subDomainNames[f.field0()]);
    case FK::Mul: return lowerFirst(mulDomainNames[f.field0()]);
    case FK::Div: return "divRat";
    case FK::Optimise: return f.optimiseMinimise() ? "optimiseTrue" : "optimiseFalse";
    case FK::Equals:
      return (f.equalityOp() == EqualityOp::Eq ? "eq" : "ne") + s(numberTypeSuffix[f.field0()]);
    case FK::Order: {
      constexpr std::array<std::string_view, 4> ops = {"le", "lt", "ge", "gt"};
      // The operator comes from the second payload and the domain from the first, so the bytes (3,
      // 1) give `ltRat`.
      return s(ops[f.field1()]) + s(numberTypeSuffix[f.field0()]);
    }
    case FK::Fold: return lowerFirst(foldDomainNames[f.field0()]);
    default: return lowerFirst(functionNames[static_cast<std::size_t>(f.kind())]);
    }
  }
  case Builtin::Family::TypeClass: return typeClassName(*b.asTypeClass());
  case Builtin::Family::TypeClassOp: {
    const auto& op = *b.asTypeClassOp();
    switch (op.kind()) {
    case OK::EqualsTC: return op.equalityOp() == EqualityOp::Eq ? "EqTC" : "NeqTC";
    case OK::OrderTC: {
      constexpr std::array<std::string_view, 4> names = {"LeTC", "LtTC", "GeTC", "GtTC"};
      return s(names[op.field0()]);
    }
    case OK::QuantifierTC: return op.quantifier() == Quantifier::Forall ? "ForallTC" : "ExistsTC";
    default: return s(typeClassOpNames[static_cast<std::size_t>(op.kind())]);
    }
  }
  case Builtin::Family::NatInDomainConstraint: return "NatInDomainConstraint";
  }
  return "";
}

// Drops the domain in favour of the usual symbol, so different builtins can share a text: negation
// and subtraction are both `-`, and both map functions are `map`. The fallback to
// `internalBuiltinName` cannot loop, as that function does not call back here.
std::string prettyBuiltin(const Builtin& b) {
  using FK = BuiltinFunction::Kind;
  using CK = BuiltinConstructor::Kind;
  using OK = TypeClassOp::Kind;
  switch (b.family()) {
  case Builtin::Family::BuiltinConstructor: {
    const auto& c = *b.asConstructor();
    if (c.kind() == CK::Cons) return "::";
    return internalBuiltinName(b);
  }
  case Builtin::Family::BuiltinFunction: {
    const auto& f = *b.asFunction();
    switch (f.kind()) {
    case FK::Implies: return "=>";
    case FK::Neg: return "-";
    case FK::Add: return "+";
    case FK::Sub: return "-";
    case FK::Mul: return "*";
    case FK::Div: return "/";
    case FK::PowRat: return "^";
    case FK::MinRat: return "min";
    case FK::MaxRat: return "max";
    case FK::Equals: return prettyEqualityOp(f.equalityOp());
    case FK::Order: return prettyOrderOp(f.orderOp());
    case FK::At: return "!";
    case FK::Fold: return "fold";
    case FK::MapList:
    case FK::MapVector: return "map";
    case FK::ZipWithVector: return "zipWith";
    // Reached by kinds without a symbol of their own, such as `And`, which gives `and`, and by
    // quantifiers, which already read `forall` or `exists` there.
    default: return internalBuiltinName(b);
    }
  }
  case Builtin::Family::TypeClassOp: {
    const auto& op = *b.asTypeClassOp();
    switch (op.kind()) {
    case OK::NegTC: return "-";
    case OK::AddTC: return "+";
    case OK::SubTC: return "-";
    case OK::MulTC: return "*";
    case OK::DivTC: return "/";
    case OK::EqualsTC: return prettyEqualityOp(op.equalityOp());
    case OK::OrderTC: return prettyOrderOp(op.orderOp());
    case OK::MapTC: return "map";
    case OK::FoldTC: return "fold";
    // Handled here because the internal name would be `ForallTC` or `ExistsTC`.
    case OK::QuantifierTC: return prettyQuantifier(op.quantifier());
    default: return internalBuiltinName(b);
    }
  }
  // Types, type classes and the constraint have no separate display form.
  default: return internalBuiltinName(b);
  }
}

} // namespace Torvane::Syntax

#pragma once
// The standard builtins of the language: types, constructors (literals and
// list constructors), functions with their domains, type classes and their
// operations. Every enumeration lists its variants in the order that fixes
// equality, ordering and the binary form; the order is relied on elsewhere
// (for example the first three type-class operations are the literal
// coercions), so do not reorder.
#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include <gmpxx.h>

#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Prelude/KindAndByte.hpp"
#include "Torvane/Prelude/Rc.hpp"
#include "Torvane/Syntax/Name.hpp"

namespace Torvane::Syntax {

// ---------------------------------------------------------------------------
// Basic operations

enum class EqualityOp : std::uint8_t { Eq, Neq };
enum class OrderOp : std::uint8_t { Le, Lt, Ge, Gt };
enum class Quantifier : std::uint8_t { Forall, Exists };

// Reverses an order: `Le` and `Ge` swap, `Lt` and `Gt` swap.
constexpr OrderOp flipOrder(OrderOp op) noexcept {
  switch (op) {
  case OrderOp::Le: return OrderOp::Ge;
  case OrderOp::Lt: return OrderOp::Gt;
  case OrderOp::Ge: return OrderOp::Le;
  case OrderOp::Gt: return OrderOp::Lt;
  }
  return op;
}

// The order that holds exactly when `op` does not: `Le` and `Gt` swap, `Lt`
// and `Ge` swap.
constexpr OrderOp negateOrder(OrderOp op) noexcept {
  switch (op) {
  case OrderOp::Le: return OrderOp::Gt;
  case OrderOp::Lt: return OrderOp::Ge;
  case OrderOp::Ge: return OrderOp::Lt;
  case OrderOp::Gt: return OrderOp::Le;
  }
  return op;
}

constexpr EqualityOp negateEquality(EqualityOp op) noexcept {
  return op == EqualityOp::Eq ? EqualityOp::Neq : EqualityOp::Eq;
}

// The quantifier a negation pushed inwards turns `q` into.
constexpr Quantifier dualQuantifier(Quantifier q) noexcept {
  return q == Quantifier::Forall ? Quantifier::Exists : Quantifier::Forall;
}

// Where a type stands in a function's type: its `FunctionInput` number
// (counting explicit binders from 0) or its `FunctionOutput`. Both name the
// function (the name part of its identifier).
class FunctionPosition {
public:
  enum class Kind : std::uint8_t { FunctionInput, FunctionOutput };

  FunctionPosition() = default;
  static FunctionPosition FunctionInput(Name function, std::int64_t input) {
    return FunctionPosition(Kind::FunctionInput, std::move(function), input);
  }
  static FunctionPosition FunctionOutput(Name function) {
    return FunctionPosition(Kind::FunctionOutput, std::move(function), 0);
  }

  Kind kind() const noexcept { return kind_; }
  const Name& function() const noexcept { return function_; }
  // The input number; 0 for an output.
  std::int64_t input() const noexcept { return input_; }

  friend bool operator==(const FunctionPosition&, const FunctionPosition&) = default;
  friend std::strong_ordering operator<=>(const FunctionPosition&, const FunctionPosition&) = default;

private:
  FunctionPosition(Kind kind, Name function, std::int64_t input)
      : kind_(kind), function_(std::move(function)), input_(input) {}

  Kind kind_ = Kind::FunctionOutput;
  Name function_;
  std::int64_t input_ = 0;
};

// ---------------------------------------------------------------------------
// Domains of the builtin functions

enum class FromNatDomain : std::uint8_t { FromNatToIndex, FromNatToNat, FromNatToInt, FromNatToRat };
enum class FromRatDomain : std::uint8_t { FromRatToRat };
enum class NegDomain : std::uint8_t { NegInt, NegRat };
enum class AddDomain : std::uint8_t { AddNat, AddInt, AddRat };
enum class SubDomain : std::uint8_t { SubInt, SubRat };
enum class MulDomain : std::uint8_t { MulNat, MulInt, MulRat };
enum class DivDomain : std::uint8_t { DivRat };
enum class EqualityDomain : std::uint8_t { EqIndex, EqNat, EqInt, EqRat };
enum class OrderDomain : std::uint8_t { OrderIndex, OrderNat, OrderInt, OrderRat };
enum class FoldDomain : std::uint8_t { FoldList, FoldVector };

// ---------------------------------------------------------------------------
// Builtin types (their arguments are given by application)

enum class BuiltinType : std::uint8_t { Unit, Bool, Index, Nat, Int, Rat, List, Vector };

// ---------------------------------------------------------------------------
// Builtin constructors: list constructors and literals.
//
// `LIndex`, `LNat` and `LInt` hold a signed 64-bit integer, `LRat` an exact
// rational (kept in lowest terms with a positive denominator), `LVec` the
// number of elements of a vector literal.
class BuiltinConstructor {
public:
  enum class Kind : std::uint8_t { Nil, Cons, LUnit, LBool, LIndex, LNat, LInt, LRat, LVec };

  BuiltinConstructor() = default;
  static BuiltinConstructor Nil() { return BuiltinConstructor(Kind::Nil); }
  static BuiltinConstructor Cons() { return BuiltinConstructor(Kind::Cons); }
  static BuiltinConstructor LUnit() { return BuiltinConstructor(Kind::LUnit); }
  static BuiltinConstructor LBool(bool b) { return BuiltinConstructor(Kind::LBool, b ? 1 : 0); }
  static BuiltinConstructor LIndex(std::int64_t n) { return BuiltinConstructor(Kind::LIndex, n); }
  static BuiltinConstructor LNat(std::int64_t n) { return BuiltinConstructor(Kind::LNat, n); }
  static BuiltinConstructor LInt(std::int64_t n) { return BuiltinConstructor(Kind::LInt, n); }
  // The number is taken in lowest terms; an rvalue is moved in, an lvalue
  // copied once.
  static BuiltinConstructor LRat(const mpq_class& r);
  static BuiltinConstructor LRat(mpq_class&& r);
  static BuiltinConstructor LVec(std::int64_t n) { return BuiltinConstructor(Kind::LVec, n); }

  Kind kind() const noexcept { return kind_; }
  // The payload of `LBool`.
  bool boolValue() const;
  // The payload of `LIndex`, `LNat`, `LInt` and `LVec`.
  std::int64_t intValue() const;
  // The payload of `LRat`.
  const mpq_class& ratValue() const;

  friend bool operator==(const BuiltinConstructor& a, const BuiltinConstructor& b);
  friend std::strong_ordering operator<=>(const BuiltinConstructor& a, const BuiltinConstructor& b);
  std::size_t hash() const noexcept;

private:
  struct RatBox : Prelude::RcObject {
    explicit RatBox(const mpq_class& v) : value(v) { value.canonicalize(); }
    explicit RatBox(mpq_class&& v) : value(std::move(v)) { value.canonicalize(); }
    mpq_class value;
  };

  explicit BuiltinConstructor(Kind kind, std::int64_t n = 0) : kind_(kind), int_(n) {}

  Kind kind_ = Kind::Nil;
  std::int64_t int_ = 0;
  Prelude::Rc<const RatBox> rat_;
};

// ---------------------------------------------------------------------------
// Builtin functions: 26 constructors, some with a domain and an operator.
class BuiltinFunction {
public:
  enum class Kind : std::uint8_t {
    Not, And, Or, Implies, Quantifier, If, FromNat, FromRat, Neg, Add, Sub, Mul, Div,
    PowRat, MinRat, MaxRat, Optimise, Equals, Order, At, Fold, MapList, MapVector,
    ZipWithVector, Indices, Ann
  };
  static constexpr int kindCount = 26;

  constexpr BuiltinFunction() noexcept = default;
  static constexpr BuiltinFunction Not() noexcept { return BuiltinFunction(Kind::Not); }
  static constexpr BuiltinFunction And() noexcept { return BuiltinFunction(Kind::And); }
  static constexpr BuiltinFunction Or() noexcept { return BuiltinFunction(Kind::Or); }
  static constexpr BuiltinFunction Implies() noexcept { return BuiltinFunction(Kind::Implies); }
  static constexpr BuiltinFunction Quantifier(Syntax::Quantifier q) noexcept { return BuiltinFunction(Kind::Quantifier, q); }
  static constexpr BuiltinFunction If() noexcept { return BuiltinFunction(Kind::If); }
  static constexpr BuiltinFunction FromNat(FromNatDomain d) noexcept { return BuiltinFunction(Kind::FromNat, d); }
  static constexpr BuiltinFunction FromRat(FromRatDomain d) noexcept { return BuiltinFunction(Kind::FromRat, d); }
  static constexpr BuiltinFunction Neg(NegDomain d) noexcept { return BuiltinFunction(Kind::Neg, d); }
  static constexpr BuiltinFunction Add(AddDomain d) noexcept { return BuiltinFunction(Kind::Add, d); }
  static constexpr BuiltinFunction Sub(SubDomain d) noexcept { return BuiltinFunction(Kind::Sub, d); }
  static constexpr BuiltinFunction Mul(MulDomain d) noexcept { return BuiltinFunction(Kind::Mul, d); }
  static constexpr BuiltinFunction Div(DivDomain d) noexcept { return BuiltinFunction(Kind::Div, d); }
  static constexpr BuiltinFunction PowRat() noexcept { return BuiltinFunction(Kind::PowRat); }
  static constexpr BuiltinFunction MinRat() noexcept { return BuiltinFunction(Kind::MinRat); }
  static constexpr BuiltinFunction MaxRat() noexcept { return BuiltinFunction(Kind::MaxRat); }
  // `Optimise` carries one flag: true to minimise, false to maximise.
  static constexpr BuiltinFunction Optimise(bool minimise) noexcept {
    return BuiltinFunction(Kind::Optimise, static_cast<std::uint8_t>(minimise ? 1 : 0));
  }
  static constexpr BuiltinFunction Equals(EqualityDomain d, EqualityOp op) noexcept {
    return BuiltinFunction(Kind::Equals, d, op);
  }
  static constexpr BuiltinFunction Order(OrderDomain d, OrderOp op) noexcept { return BuiltinFunction(Kind::Order, d, op); }
  static constexpr BuiltinFunction At() noexcept { return BuiltinFunction(Kind::At); }
  static constexpr BuiltinFunction Fold(FoldDomain d) noexcept { return BuiltinFunction(Kind::Fold, d); }
  static constexpr BuiltinFunction MapList() noexcept { return BuiltinFunction(Kind::MapList); }
  static constexpr BuiltinFunction MapVector() noexcept { return BuiltinFunction(Kind::MapVector); }
  static constexpr BuiltinFunction ZipWithVector() noexcept { return BuiltinFunction(Kind::ZipWithVector); }
  static constexpr BuiltinFunction Indices() noexcept { return BuiltinFunction(Kind::Indices); }
  static constexpr BuiltinFunction Ann() noexcept { return BuiltinFunction(Kind::Ann); }

  constexpr Kind kind() const noexcept { return kind_; }

  // Payload accessors; each throws DeveloperError on a function of another kind.
  Syntax::Quantifier quantifier() const;   // Quantifier
  FromNatDomain fromNatDomain() const;     // FromNat
  FromRatDomain fromRatDomain() const;     // FromRat
  NegDomain negDomain() const;             // Neg
  AddDomain addDomain() const;             // Add
  SubDomain subDomain() const;             // Sub
  MulDomain mulDomain() const;             // Mul
  DivDomain divDomain() const;             // Div
  bool optimiseMinimise() const;           // Optimise
  EqualityDomain equalityDomain() const;   // Equals
  EqualityOp equalityOp() const;           // Equals
  OrderDomain orderDomain() const;         // Order
  OrderOp orderOp() const;                 // Order
  FoldDomain foldDomain() const;           // Fold

  // Raw payload bytes (0 where unused), in field order.
  constexpr std::uint8_t field0() const noexcept { return a_; }
  constexpr std::uint8_t field1() const noexcept { return b_; }

  friend constexpr bool operator==(const BuiltinFunction&, const BuiltinFunction&) = default;
  friend constexpr std::strong_ordering operator<=>(const BuiltinFunction&, const BuiltinFunction&) = default;
  std::size_t hash() const noexcept { return (static_cast<std::size_t>(kind_) << 16) | (a_ << 8) | b_; }

  // Rebuilds a function from its kind and raw payload bytes; false when they
  // do not form a valid function (used when decoding).
  static bool fromRaw(std::uint8_t kind, std::uint8_t a, std::uint8_t b, BuiltinFunction& out) noexcept;

private:
  template <class A = std::uint8_t, class C = std::uint8_t>
  constexpr explicit BuiltinFunction(Kind kind, A a = A{}, C b = C{}) noexcept
      : kind_(kind), a_(static_cast<std::uint8_t>(a)), b_(static_cast<std::uint8_t>(b)) {}
  void expectKind(Kind k) const;

  Kind kind_ = Kind::Not;
  std::uint8_t a_ = 0;
  std::uint8_t b_ = 0;
};

// ---------------------------------------------------------------------------
// Type classes
enum class TypeClassKind : std::uint8_t {
  HasEq, HasOrd, HasQuantifier, HasAdd, HasSub, HasMul, HasDiv, HasNeg, HasMap, HasFold,
  HasQuantifierIn, HasNatLits, HasRatLits, HasVecLits
};

// The payload byte: the operator of `HasEq` and `HasOrd`, the quantifier of
// `HasQuantifier` and `HasQuantifierIn`.
class TypeClass : public Prelude::KindAndByte<TypeClassKind> {
public:
  using Kind = TypeClassKind;
  static constexpr int kindCount = 14;

  constexpr TypeClass() noexcept = default;
  static constexpr TypeClass HasEq(EqualityOp op) noexcept { return TypeClass(Kind::HasEq, static_cast<std::uint8_t>(op)); }
  static constexpr TypeClass HasOrd(OrderOp op) noexcept { return TypeClass(Kind::HasOrd, static_cast<std::uint8_t>(op)); }
  static constexpr TypeClass HasQuantifier(Quantifier q) noexcept {
    return TypeClass(Kind::HasQuantifier, static_cast<std::uint8_t>(q));
  }
  static constexpr TypeClass HasAdd() noexcept { return TypeClass(Kind::HasAdd); }
  static constexpr TypeClass HasSub() noexcept { return TypeClass(Kind::HasSub); }
  static constexpr TypeClass HasMul() noexcept { return TypeClass(Kind::HasMul); }
  static constexpr TypeClass HasDiv() noexcept { return TypeClass(Kind::HasDiv); }
  static constexpr TypeClass HasNeg() noexcept { return TypeClass(Kind::HasNeg); }
  static constexpr TypeClass HasMap() noexcept { return TypeClass(Kind::HasMap); }
  static constexpr TypeClass HasFold() noexcept { return TypeClass(Kind::HasFold); }
  static constexpr TypeClass HasQuantifierIn(Quantifier q) noexcept {
    return TypeClass(Kind::HasQuantifierIn, static_cast<std::uint8_t>(q));
  }
  static constexpr TypeClass HasNatLits() noexcept { return TypeClass(Kind::HasNatLits); }
  static constexpr TypeClass HasRatLits() noexcept { return TypeClass(Kind::HasRatLits); }
  static constexpr TypeClass HasVecLits() noexcept { return TypeClass(Kind::HasVecLits); }

  EqualityOp equalityOp() const;  // HasEq
  OrderOp orderOp() const;        // HasOrd
  Quantifier quantifier() const;  // HasQuantifier, HasQuantifierIn

  friend constexpr bool operator==(const TypeClass&, const TypeClass&) = default;
  friend constexpr std::strong_ordering operator<=>(const TypeClass&, const TypeClass&) = default;

  static bool fromRaw(std::uint8_t kind, std::uint8_t a, TypeClass& out) noexcept;

private:
  using KindAndByte::KindAndByte;
};

// ---------------------------------------------------------------------------
// Type-class operations. The first three are the literal coercions.
enum class TypeClassOpKind : std::uint8_t {
  FromNatTC, FromRatTC, FromVecTC, NegTC, AddTC, SubTC, MulTC, DivTC, EqualsTC, OrderTC,
  MapTC, FoldTC, QuantifierTC
};

// The payload byte: the operator of `EqualsTC` and `OrderTC`, the
// quantifier of `QuantifierTC`.
class TypeClassOp : public Prelude::KindAndByte<TypeClassOpKind> {
public:
  using Kind = TypeClassOpKind;
  static constexpr int kindCount = 13;

  constexpr TypeClassOp() noexcept = default;
  static constexpr TypeClassOp FromNatTC() noexcept { return TypeClassOp(Kind::FromNatTC); }
  static constexpr TypeClassOp FromRatTC() noexcept { return TypeClassOp(Kind::FromRatTC); }
  static constexpr TypeClassOp FromVecTC() noexcept { return TypeClassOp(Kind::FromVecTC); }
  static constexpr TypeClassOp NegTC() noexcept { return TypeClassOp(Kind::NegTC); }
  static constexpr TypeClassOp AddTC() noexcept { return TypeClassOp(Kind::AddTC); }
  static constexpr TypeClassOp SubTC() noexcept { return TypeClassOp(Kind::SubTC); }
  static constexpr TypeClassOp MulTC() noexcept { return TypeClassOp(Kind::MulTC); }
  static constexpr TypeClassOp DivTC() noexcept { return TypeClassOp(Kind::DivTC); }
  static constexpr TypeClassOp EqualsTC(EqualityOp op) noexcept {
    return TypeClassOp(Kind::EqualsTC, static_cast<std::uint8_t>(op));
  }
  static constexpr TypeClassOp OrderTC(OrderOp op) noexcept { return TypeClassOp(Kind::OrderTC, static_cast<std::uint8_t>(op)); }
  static constexpr TypeClassOp MapTC() noexcept { return TypeClassOp(Kind::MapTC); }
  static constexpr TypeClassOp FoldTC() noexcept { return TypeClassOp(Kind::FoldTC); }
  static constexpr TypeClassOp QuantifierTC(Quantifier q) noexcept {
    return TypeClassOp(Kind::QuantifierTC, static_cast<std::uint8_t>(q));
  }

  EqualityOp equalityOp() const;  // EqualsTC
  OrderOp orderOp() const;        // OrderTC
  Quantifier quantifier() const;  // QuantifierTC

  friend constexpr bool operator==(const TypeClassOp&, const TypeClassOp&) = default;
  friend constexpr std::strong_ordering operator<=>(const TypeClassOp&, const TypeClassOp&) = default;

  static bool fromRaw(std::uint8_t kind, std::uint8_t a, TypeClassOp& out) noexcept;

private:
  using KindAndByte::KindAndByte;
};

// The payload-free family member `NatInDomainConstraint`.
struct NatInDomainConstraintTag {
  friend constexpr bool operator==(NatInDomainConstraintTag, NatInDomainConstraintTag) noexcept { return true; }
  friend constexpr std::strong_ordering operator<=>(NatInDomainConstraintTag, NatInDomainConstraintTag) noexcept {
    return std::strong_ordering::equal;
  }
};

// ---------------------------------------------------------------------------
// The standard builtins: one of six families, in this order.
class Builtin {
public:
  enum class Family : std::uint8_t {
    BuiltinConstructor, BuiltinFunction, BuiltinType, TypeClass, TypeClassOp, NatInDomainConstraint
  };

  Builtin() = default;  // the `Unit` type
  Builtin(Syntax::BuiltinConstructor c) : v_(std::move(c)) {}
  Builtin(Syntax::BuiltinFunction f) : v_(f) {}
  Builtin(Syntax::BuiltinType t) : v_(t) {}
  Builtin(Syntax::TypeClass tc) : v_(tc) {}
  Builtin(Syntax::TypeClassOp op) : v_(op) {}
  Builtin(NatInDomainConstraintTag t) : v_(t) {}
  static Builtin NatInDomainConstraint() { return Builtin(NatInDomainConstraintTag{}); }

  Family family() const noexcept { return static_cast<Family>(v_.index()); }

  // The member of each family, or nullptr for another family.
  const Syntax::BuiltinConstructor* asConstructor() const noexcept { return std::get_if<0>(&v_); }
  const Syntax::BuiltinFunction* asFunction() const noexcept { return std::get_if<1>(&v_); }
  const Syntax::BuiltinType* asType() const noexcept { return std::get_if<2>(&v_); }
  const Syntax::TypeClass* asTypeClass() const noexcept { return std::get_if<3>(&v_); }
  const Syntax::TypeClassOp* asTypeClassOp() const noexcept { return std::get_if<4>(&v_); }
  bool isNatInDomainConstraint() const noexcept { return v_.index() == 5; }

  template <class F>
  decltype(auto) visit(F&& f) const {
    return std::visit(std::forward<F>(f), v_);
  }

  friend bool operator==(const Builtin&, const Builtin&) = default;
  friend std::strong_ordering operator<=>(const Builtin& a, const Builtin& b);
  std::size_t hash() const noexcept;

private:
  std::variant<Syntax::BuiltinConstructor, Syntax::BuiltinFunction, Syntax::BuiltinType, Syntax::TypeClass,
               Syntax::TypeClassOp, NatInDomainConstraintTag>
      v_ = Syntax::BuiltinType::Unit;
};

// Structural hash with a salt, for hash tables keyed by builtins.
std::uint64_t hashWithSalt(std::uint64_t salt, const Builtin& b) noexcept;

// True when the builtin only coerces a literal (`FromNat`, `FromRat`, and
// the type-class operations `FromNatTC`, `FromRatTC`, `FromVecTC`).
bool isCoercion(const Builtin& b) noexcept;

// ---------------------------------------------------------------------------
// Text forms.
//
// Debug (Haskell-style) text forms, e.g. "BuiltinFunction (Add AddNat)",
// "LRat (1 % 4)". `prec` >= 11 encloses a form with fields in parentheses.
std::string showEqualityOp(EqualityOp op);
std::string showOrderOp(OrderOp op);
std::string showQuantifier(Quantifier q);
std::string showFunctionPosition(const FunctionPosition& p, int prec = 0);
std::string showBuiltinType(BuiltinType t);
std::string showBuiltinConstructor(const BuiltinConstructor& c, int prec = 0);
std::string showBuiltinFunction(const BuiltinFunction& f, int prec = 0);
std::string showTypeClass(const TypeClass& tc, int prec = 0);
std::string showTypeClassOp(const TypeClassOp& op, int prec = 0);
std::string showBuiltin(const Builtin& b, int prec = 0);
// The rational in Haskell's form: "1 % 4", "(-1) % 4"; parenthesised at prec >= 8.
std::string showRational(const mpq_class& r, int prec = 0);

// Display texts (the language's own names and symbols), used by the
// printers, in messages and as the names of builtins printed as functions:
// "==", "!=", "<=", "<", ">=", ">", "forall", "exists", "Nat", "+", "map",
// "HasLeq", ... A builtin without a surface form shows its internal name.
std::string prettyEqualityOp(EqualityOp op);
std::string prettyOrderOp(OrderOp op);
std::string prettyQuantifier(Quantifier q);
std::string prettyBuiltinType(BuiltinType t);
std::string prettyBuiltin(const Builtin& b);

// Internal names: every builtin as one token that carries its domain, as the
// internal printer writes them ("addRat", "eqIndex", "leNat", "fromNatToInt",
// "mapVector", "HasLeq", "AddTC", "LVec2", ...). Literals print as their value.
std::string internalBuiltinName(const Builtin& b);

// A rational literal as the language writes it: an exact decimal ("0.25",
// "3.0", "-1.5") when the denominator has no prime factor but 2 and 5,
// otherwise "n / d".
std::string printRational(const mpq_class& r);

} // namespace Torvane::Syntax

template <>
struct std::hash<Torvane::Syntax::Builtin> {
  std::size_t operator()(const Torvane::Syntax::Builtin& b) const noexcept { return b.hash(); }
};
template <>
struct std::hash<Torvane::Syntax::BuiltinConstructor> {
  std::size_t operator()(const Torvane::Syntax::BuiltinConstructor& c) const noexcept { return c.hash(); }
};
template <>
struct std::hash<Torvane::Syntax::BuiltinFunction> {
  std::size_t operator()(const Torvane::Syntax::BuiltinFunction& f) const noexcept { return f.hash(); }
};

// The standard builtins are instantiated in every layer, by each family's own
// .cpp file.
TORVANE_BUILTIN_SET(Torvane::Syntax::Builtin, AllLayers);

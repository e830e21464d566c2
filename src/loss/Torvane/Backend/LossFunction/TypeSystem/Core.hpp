#pragma once
#include "Torvane/Prelude/Families.hpp"
// The builtin set of the loss typing system (module
// Torvane.Backend.LossFunction.TypeSystem.Core).
//
// A `LossBuiltin` is a standard constructor, function or type, the
// natural-number domain constraint, a loss type class (`LossTypeClass`) or a
// loss type-class operation (`LossTypeClassOp`). The standard type classes
// and their operations are not in the set: programs checked under the loss
// typing system have had them resolved first. Booleans, connectives,
// comparisons of rationals and quantifiers are the loss operations, whose
// instance argument decides whether they stay standard or take the chosen
// logic's truth type.
//
// All three types are plain values; ordering is by alternative, then field,
// and hashing agrees with equality. Classes and operations print (through
// `convertBuiltin`) as free names in the module StdLib named by their shown
// forms.
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Expr/DSL.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/KindAndByte.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Backend::LossFunction::TypeSystem::Core {

using Syntax::BuiltinConstructor;
using Syntax::BuiltinFunction;
using Syntax::BuiltinType;
using Syntax::EqualityOp;
using Syntax::OrderOp;
using Syntax::Quantifier;

// ---------------------------------------------------------------------------
// Type classes

enum class LossTypeClassKind : std::uint8_t {
  IsBoolType,
  HasBoolLiteral,
  HasNot,
  HasAnd,
  HasOr,
  HasImplies,
  HasRatOrder,
  HasRatEq,
  HasQuant,
  ValidPropertyBaseType
};

class LossTypeClass : public Torvane::Prelude::KindAndByte<LossTypeClassKind> {
public:
  using Kind = LossTypeClassKind;

  static constexpr LossTypeClass IsBoolType() noexcept { return LossTypeClass(Kind::IsBoolType); }
  static constexpr LossTypeClass HasBoolLiteral(bool b) noexcept { return LossTypeClass(Kind::HasBoolLiteral, b ? 1 : 0); }
  static constexpr LossTypeClass HasNot() noexcept { return LossTypeClass(Kind::HasNot); }
  static constexpr LossTypeClass HasAnd() noexcept { return LossTypeClass(Kind::HasAnd); }
  static constexpr LossTypeClass HasOr() noexcept { return LossTypeClass(Kind::HasOr); }
  static constexpr LossTypeClass HasImplies() noexcept { return LossTypeClass(Kind::HasImplies); }
  static constexpr LossTypeClass HasRatOrder(OrderOp op) noexcept {
    return LossTypeClass(Kind::HasRatOrder, static_cast<std::uint8_t>(op));
  }
  static constexpr LossTypeClass HasRatEq(EqualityOp op) noexcept {
    return LossTypeClass(Kind::HasRatEq, static_cast<std::uint8_t>(op));
  }
  static constexpr LossTypeClass HasQuant(Quantifier q) noexcept {
    return LossTypeClass(Kind::HasQuant, static_cast<std::uint8_t>(q));
  }
  static constexpr LossTypeClass ValidPropertyBaseType() noexcept { return LossTypeClass(Kind::ValidPropertyBaseType); }

  // The field of `HasBoolLiteral`, `HasRatOrder`, `HasRatEq`, `HasQuant`.
  constexpr bool boolValue() const noexcept { return field0() != 0; }
  constexpr OrderOp orderOp() const noexcept { return static_cast<OrderOp>(field0()); }
  constexpr EqualityOp equalityOp() const noexcept { return static_cast<EqualityOp>(field0()); }
  constexpr Quantifier quantifier() const noexcept { return static_cast<Quantifier>(field0()); }

  friend constexpr bool operator==(const LossTypeClass&, const LossTypeClass&) = default;
  friend constexpr std::strong_ordering operator<=>(const LossTypeClass&, const LossTypeClass&) = default;

private:
  using KindAndByte::KindAndByte;
};

// ---------------------------------------------------------------------------
// Type-class operations

enum class LossTypeClassOpKind : std::uint8_t { LBoolTC, NotTC, AndTC, OrTC, ImpliesTC, RatOrderTC, RatEqTC, QuantTC };

class LossTypeClassOp : public Torvane::Prelude::KindAndByte<LossTypeClassOpKind> {
public:
  using Kind = LossTypeClassOpKind;

  static constexpr LossTypeClassOp LBoolTC(bool b) noexcept { return LossTypeClassOp(Kind::LBoolTC, b ? 1 : 0); }
  static constexpr LossTypeClassOp NotTC() noexcept { return LossTypeClassOp(Kind::NotTC); }
  static constexpr LossTypeClassOp AndTC() noexcept { return LossTypeClassOp(Kind::AndTC); }
  static constexpr LossTypeClassOp OrTC() noexcept { return LossTypeClassOp(Kind::OrTC); }
  static constexpr LossTypeClassOp ImpliesTC() noexcept { return LossTypeClassOp(Kind::ImpliesTC); }
  static constexpr LossTypeClassOp RatOrderTC(OrderOp op) noexcept {
    return LossTypeClassOp(Kind::RatOrderTC, static_cast<std::uint8_t>(op));
  }
  static constexpr LossTypeClassOp RatEqTC(EqualityOp op) noexcept {
    return LossTypeClassOp(Kind::RatEqTC, static_cast<std::uint8_t>(op));
  }
  static constexpr LossTypeClassOp QuantTC(Quantifier q) noexcept {
    return LossTypeClassOp(Kind::QuantTC, static_cast<std::uint8_t>(q));
  }

  constexpr bool boolValue() const noexcept { return field0() != 0; }
  constexpr OrderOp orderOp() const noexcept { return static_cast<OrderOp>(field0()); }
  constexpr EqualityOp equalityOp() const noexcept { return static_cast<EqualityOp>(field0()); }
  constexpr Quantifier quantifier() const noexcept { return static_cast<Quantifier>(field0()); }

  friend constexpr bool operator==(const LossTypeClassOp&, const LossTypeClassOp&) = default;
  friend constexpr std::strong_ordering operator<=>(const LossTypeClassOp&, const LossTypeClassOp&) = default;

private:
  using KindAndByte::KindAndByte;
};

// ---------------------------------------------------------------------------
// The builtin set

struct LossBuiltin {
  std::variant<BuiltinConstructor, BuiltinFunction, BuiltinType, Syntax::NatInDomainConstraintTag, LossTypeClass,
               LossTypeClassOp>
      value = BuiltinType::Unit;

  const BuiltinConstructor* asConstructor() const noexcept { return std::get_if<0>(&value); }
  const BuiltinFunction* asFunction() const noexcept { return std::get_if<1>(&value); }
  const BuiltinType* asType() const noexcept { return std::get_if<2>(&value); }
  bool isNatInDomainConstraint() const noexcept { return value.index() == 3; }
  const LossTypeClass* asLossTC() const noexcept { return std::get_if<4>(&value); }
  const LossTypeClassOp* asLossTCOp() const noexcept { return std::get_if<5>(&value); }

  friend bool operator==(const LossBuiltin&, const LossBuiltin&) = default;
  friend std::strong_ordering operator<=>(const LossBuiltin& a, const LossBuiltin& b) {
    if (a.value.index() != b.value.index()) return a.value.index() <=> b.value.index();
    return std::visit(
        [&](const auto& x) -> std::strong_ordering {
          using T = std::decay_t<decltype(x)>;
          return x <=> std::get<T>(b.value);
        },
        a.value);
  }
};

// The plain constructors, one per alternative.
inline LossBuiltin BuiltinConstructorL(BuiltinConstructor c) { return LossBuiltin{std::move(c)}; }
inline LossBuiltin BuiltinFunctionL(BuiltinFunction f) { return LossBuiltin{f}; }
inline LossBuiltin BuiltinTypeL(BuiltinType t) { return LossBuiltin{t}; }
inline LossBuiltin NatInDomainConstraint() { return LossBuiltin{Syntax::NatInDomainConstraintTag{}}; }
inline LossBuiltin LossTC(LossTypeClass c) { return LossBuiltin{c}; }
inline LossBuiltin LossTCOp(LossTypeClassOp o) { return LossBuiltin{o}; }

// Structural hash: the alternative's position, then its field.
std::uint64_t hashWithSalt(std::uint64_t salt, const LossBuiltin& b) noexcept;

// Shown forms: "HasBoolLiteral True", "RatOrderTC Le", "LossTC (HasRatEq Eq)",
// "LossTCOp NotTC", "BuiltinFunction And", ...; a form with a field is
// parenthesised at prec >= 11.
std::string showLossTypeClass(const LossTypeClass& c, int prec = 0);
std::string showLossTypeClassOp(const LossTypeClassOp& o, int prec = 0);
std::string showLossBuiltin(const LossBuiltin& b, int prec = 0);

// Printed forms: the shown form as one text.
Torvane::Prelude::Doc pretty(const LossTypeClass& c);
Torvane::Prelude::Doc pretty(const LossTypeClassOp& o);
Torvane::Prelude::Doc pretty(const LossBuiltin& b);
Torvane::Prelude::Doc prettyList(const std::vector<LossBuiltin>& bs);

// ---------------------------------------------------------------------------
// Builders of class applications (every argument explicit and relevant).

using LossDSL = Expr::DSL::DSLExpr<LossBuiltin>;

LossDSL lossTypeClass(const LossTypeClass& c, std::vector<LossDSL> args);
LossDSL isBoolType(LossDSL t);
LossDSL hasBoolLiteral(bool b, LossDSL t);
LossDSL hasNot(LossDSL t1, LossDSL t2);
LossDSL hasAnd(LossDSL t1, LossDSL t2, LossDSL t3);
LossDSL hasOr(LossDSL t1, LossDSL t2, LossDSL t3);
LossDSL hasImplies(LossDSL t1, LossDSL t2, LossDSL t3);
LossDSL hasRatOrder(OrderOp op, LossDSL t1, LossDSL t2, LossDSL t3);
LossDSL hasRatEq(EqualityOp op, LossDSL t1, LossDSL t2, LossDSL t3);
LossDSL hasQuant(Quantifier q, LossDSL f, LossDSL t2);
LossDSL validPropertyBaseType(LossDSL t);

} // namespace Torvane::Backend::LossFunction::TypeSystem::Core

template <>
struct std::hash<Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin> {
  std::size_t operator()(const Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin& b) const noexcept {
    return hashWithSalt(14695981039346656037ULL, b);
  }
};

namespace Torvane::Expr::BuiltinInterface {

template <>
struct BuiltinInterface<Backend::LossFunction::TypeSystem::Core::LossBuiltin> {
  using LB = Backend::LossFunction::TypeSystem::Core::LossBuiltin;

  static std::string show(const LB& b, int prec) { return Backend::LossFunction::TypeSystem::Core::showLossBuiltin(b, prec); }
  // Standard builtins print as themselves; the domain constraint, classes
  // and operations as the free name (module StdLib) of their shown form.
  template <class Var>
  static Expr<Var, Builtin> convertBuiltin(const Provenance& p, const LB& b) {
    if (const auto* c = b.asConstructor()) return Expr<Var, Builtin>::Builtin(p, Builtin(*c));
    if (const auto* f = b.asFunction()) return Expr<Var, Builtin>::Builtin(p, Builtin(*f));
    if (const auto* t = b.asType()) return Expr<Var, Builtin>::Builtin(p, Builtin(*t));
    return cheatConvertBuiltin<Var>([](const LB& x) { return Backend::LossFunction::TypeSystem::Core::pretty(x); }, p, b);
  }
  static bool isCoercion(const LB&) { return false; }

  // Defined with the types of the loss builtins (Type.cpp).
  static Expr<Ix, LB> typeBuiltin(const Provenance& p, const LB& b);

  static LB mkBuiltinType(BuiltinType t) { return LB{t}; }
  static std::optional<BuiltinType> getBuiltinType(const LB& b) {
    if (const auto* t = b.asType()) return *t;
    return std::nullopt;
  }
  static LB mkNatInDomainConstraint() { return Backend::LossFunction::TypeSystem::Core::NatInDomainConstraint(); }

  static LB mkBuiltinConstructor(const BuiltinConstructor& c) { return LB{c}; }
  static std::optional<BuiltinConstructor> getBuiltinConstructor(const LB& b) {
    if (const auto* c = b.asConstructor()) return *c;
    return std::nullopt;
  }
  static LB mkBuiltinFunction(const BuiltinFunction& f) { return LB{f}; }
  static std::optional<BuiltinFunction> getBuiltinFunction(const LB& b) {
    if (const auto* f = b.asFunction()) return *f;
    return std::nullopt;
  }
  static bool isTypeClassOp(const LB& b) { return b.asLossTCOp() != nullptr; }
};

static_assert(TypableBuiltin<Backend::LossFunction::TypeSystem::Core::LossBuiltin>);
static_assert(HasStandardTypes<Backend::LossFunction::TypeSystem::Core::LossBuiltin>);
static_assert(HasStandardData<Backend::LossFunction::TypeSystem::Core::LossBuiltin>);

} // namespace Torvane::Expr::BuiltinInterface

// Instantiated by the files of LossFunction/Instances/, one per layer, and
// the passes of the target (Instances/Passes.cpp).
TORVANE_BUILTIN_SET(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin, Syntax, Expr, Diagnostics, Normalise, TypeCheck,
                    Recheck, Resources, FrontEnd);

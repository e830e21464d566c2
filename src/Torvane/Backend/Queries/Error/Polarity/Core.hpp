#pragma once
// How the polarity of a quantifier arose: the chain of constructs a
// quantifier passed through, back to the quantifier itself.
//
// Also the polarities, their relations and the builtin set of the polarity
// typing system, with their equality, hashing and text forms; the builtin
// interfaces of the set join this module with the polarity typing system.
//
// Provenances never distinguish values: equality, hashing and the text forms
// ignore them.
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Prelude/Rc.hpp"
#include "Torvane/Syntax/Builtin.hpp"
#include "Torvane/Syntax/Provenance.hpp"

namespace Torvane::Backend::Queries::Error::Polarity::Core {

struct PolarityProvenance;
// Shared links; releasing a long chain is iterative (Rc).
using PolarityProvenancePtr = Torvane::Prelude::Rc<const PolarityProvenance>;

// The quantifier itself.
struct QuantifierProvenance {
  Syntax::Provenance provenance;
};
// The inner quantifier flipped by a negation.
struct NegateProvenance {
  Syntax::Provenance provenance;
  PolarityProvenancePtr inner;  // never null
};
// The inner quantifier on the left of an implication.
struct LHSImpliesProvenance {
  Syntax::Provenance provenance;
  PolarityProvenancePtr inner;  // never null
};
// The inner quantifier taking part in an equality or disequality.
struct EqProvenance {
  Syntax::Provenance provenance;
  PolarityProvenancePtr inner;  // never null
  Syntax::EqualityOp op = Syntax::EqualityOp::Eq;
};
// The inner quantifier passing through an input or the output of a function.
struct PolFunctionProvenance {
  Syntax::Provenance provenance;
  PolarityProvenancePtr inner;  // never null
  Syntax::FunctionPosition position;
};

struct PolarityProvenance : Torvane::Prelude::RcObject {
  using Links = std::variant<QuantifierProvenance, NegateProvenance, LHSImpliesProvenance, EqProvenance, PolFunctionProvenance>;

  PolarityProvenance() = default;
  // One of the links.
  template <class Link>
    requires std::is_constructible_v<Links, Link&&> && (!std::is_same_v<std::decay_t<Link>, PolarityProvenance>)
  PolarityProvenance(Link&& link) : value(std::forward<Link>(link)) {}

  Links value;
};

inline PolarityProvenancePtr share(PolarityProvenance p) {
  return Torvane::Prelude::makeRc<const PolarityProvenance>(std::move(p));
}

// ---- Polarities -----------------------------------------------------------------------

struct Unquantified {};
// Every quantifier of the expression is of this kind.
struct Quantified {
  Syntax::Quantifier quantifier = Syntax::Quantifier::Forall;
  PolarityProvenancePtr provenance;
};
// Quantifiers of both kinds, neither enclosing the other.
struct MixedParallel {
  PolarityProvenancePtr forallProvenance;
  PolarityProvenancePtr existsProvenance;
};
// A quantifier of this kind encloses one of the other kind.
struct MixedSequential {
  Syntax::Quantifier outer = Syntax::Quantifier::Forall;
  Syntax::Provenance outerProvenance;
  PolarityProvenancePtr inner;
};

struct Polarity {
  std::variant<Unquantified, Quantified, MixedParallel, MixedSequential> value;

  friend bool operator==(const Polarity& a, const Polarity& b) noexcept {
    if (a.value.index() != b.value.index()) return false;
    if (const auto* q = std::get_if<Quantified>(&a.value)) return q->quantifier == std::get<Quantified>(b.value).quantifier;
    if (const auto* m = std::get_if<MixedSequential>(&a.value)) return m->outer == std::get<MixedSequential>(b.value).outer;
    return true;
  }
};

// ---- Relations --------------------------------------------------------------------------

class PolarityRelation {
public:
  enum class Kind : std::uint8_t {
    NegPolarity, QuantifierPolarity, AddPolarity, EqPolarity, ImpliesPolarity, IfPolarity, MaxPolarity, FunctionPolarity
  };

  static PolarityRelation NegPolarity() { return PolarityRelation(Kind::NegPolarity); }
  static PolarityRelation QuantifierPolarity(Syntax::Quantifier q) { return PolarityRelation(Kind::QuantifierPolarity, q); }
  static PolarityRelation AddPolarity(Syntax::Quantifier q) { return PolarityRelation(Kind::AddPolarity, q); }
  static PolarityRelation EqPolarity(Syntax::EqualityOp op) {
    PolarityRelation r(Kind::EqPolarity);
    r.op_ = op;
    return r;
  }
  static PolarityRelation ImpliesPolarity() { return PolarityRelation(Kind::ImpliesPolarity); }
  static PolarityRelation IfPolarity() { return PolarityRelation(Kind::IfPolarity); }
  static PolarityRelation MaxPolarity() { return PolarityRelation(Kind::MaxPolarity); }
  static PolarityRelation FunctionPolarity(Syntax::FunctionPosition pos) {
    PolarityRelation r(Kind::FunctionPolarity);
    r.position_ = std::move(pos);
    return r;
  }

  Kind kind() const noexcept { return kind_; }
  Syntax::Quantifier quantifier() const noexcept { return quantifier_; }
  Syntax::EqualityOp equalityOp() const noexcept { return op_; }
  const Syntax::FunctionPosition& position() const noexcept { return position_; }

  friend bool operator==(const PolarityRelation&, const PolarityRelation&) = default;

private:
  explicit PolarityRelation(Kind k, Syntax::Quantifier q = Syntax::Quantifier::Forall) : kind_(k), quantifier_(q) {}

  Kind kind_;
  Syntax::Quantifier quantifier_ = Syntax::Quantifier::Forall;
  Syntax::EqualityOp op_ = Syntax::EqualityOp::Eq;
  Syntax::FunctionPosition position_;
};

// ---- The builtin set ----------------------------------------------------------------------

// `BuiltinConstructor`, `BuiltinFunction`, `Polarity`, `PolarityRelation`, in this order.
struct PolarityBuiltin {
  std::variant<Syntax::BuiltinConstructor, Syntax::BuiltinFunction, Polarity, PolarityRelation> value;

  friend bool operator==(const PolarityBuiltin&, const PolarityBuiltin&) = default;
};

// The debug text forms; provenances show as nothing.
inline std::string showPolarity(const Polarity& p, int prec = 0) {
  std::string text;
  bool compound = true;
  switch (p.value.index()) {
  case 0: text = "Unquantified"; compound = false; break;
  case 1: text = "Quantified " + Syntax::showQuantifier(std::get<Quantified>(p.value).quantifier) + " "; break;
  case 2: text = "MixedParallel  "; break;
  default: text = "MixedSequential " + Syntax::showQuantifier(std::get<MixedSequential>(p.value).outer) + "  "; break;
  }
  return compound && prec > 10 ? "(" + text + ")" : text;
}

inline std::string showPolarityRelation(const PolarityRelation& r, int prec = 0) {
  using K = PolarityRelation::Kind;
  std::string text;
  switch (r.kind()) {
  case K::NegPolarity: return "NegPolarity";
  case K::ImpliesPolarity: return "ImpliesPolarity";
  case K::IfPolarity: return "IfPolarity";
  case K::MaxPolarity: return "MaxPolarity";
  case K::QuantifierPolarity: text = "QuantifierPolarity " + Syntax::showQuantifier(r.quantifier()); break;
  case K::AddPolarity: text = "AddPolarity " + Syntax::showQuantifier(r.quantifier()); break;
  case K::EqPolarity: text = "EqPolarity " + Syntax::showEqualityOp(r.equalityOp()); break;
  case K::FunctionPolarity: text = "FunctionPolarity " + Syntax::showFunctionPosition(r.position(), 11); break;
  }
  return prec > 10 ? "(" + text + ")" : text;
}

inline std::string showPolarityBuiltin(const PolarityBuiltin& b, int prec = 0) {
  std::string text;
  switch (b.value.index()) {
  case 0: text = "BuiltinConstructor " + Syntax::showBuiltinConstructor(std::get<0>(b.value), 11); break;
  case 1: text = "BuiltinFunction " + Syntax::showBuiltinFunction(std::get<1>(b.value), 11); break;
  case 2: text = "Polarity " + showPolarity(std::get<2>(b.value), 11); break;
  default: text = "PolarityRelation " + showPolarityRelation(std::get<3>(b.value), 11); break;
  }
  return prec > 10 ? "(" + text + ")" : text;
}

// Consistent with equality: provenances mix in nothing.
inline std::uint64_t hashWithSalt(std::uint64_t salt, const PolarityBuiltin& b) noexcept {
  auto mix = [](std::uint64_t h, std::uint64_t v) { return (h * 1099511628211ULL) ^ v; };
  std::uint64_t h = mix(salt, b.value.index());
  switch (b.value.index()) {
  case 0: return mix(h, std::get<0>(b.value).hash());
  case 1: return mix(h, std::get<1>(b.value).hash());
  case 2: {
    const Polarity& p = std::get<2>(b.value);
    h = mix(h, p.value.index());
    if (const auto* q = std::get_if<Quantified>(&p.value)) return mix(h, static_cast<std::uint64_t>(q->quantifier));
    if (const auto* m = std::get_if<MixedSequential>(&p.value)) return mix(h, static_cast<std::uint64_t>(m->outer));
    return mix(h, 0);
  }
  default: {
    const PolarityRelation& r = std::get<3>(b.value);
    h = mix(h, static_cast<std::uint64_t>(r.kind()));
    h = mix(h, static_cast<std::uint64_t>(r.quantifier()));
    h = mix(h, static_cast<std::uint64_t>(r.equalityOp()));
    return mix(h, std::hash<std::string>()(r.position().function()) + static_cast<std::uint64_t>(r.position().input()));
  }
  }
}

} // namespace Torvane::Backend::Queries::Error::Polarity::Core

template <>
struct std::hash<Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin> {
  std::size_t operator()(const Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin& b) const noexcept {
    return hashWithSalt(14695981039346656037ULL, b);
  }
};

namespace Torvane::Expr::BuiltinInterface {

// The standard data of the polarity builtins. Printing (`convertBuiltin`,
// `isCoercion`) and typing are defined with the polarity typing system.
template <>
struct BuiltinInterface<Backend::Queries::Error::Polarity::Core::PolarityBuiltin> {
  using PolB = Backend::Queries::Error::Polarity::Core::PolarityBuiltin;

  static std::string show(const PolB& b, int prec) {
    return Backend::Queries::Error::Polarity::Core::showPolarityBuiltin(b, prec);
  }
  template <class Var>
  static Expr<Var, Builtin> convertBuiltin(const Provenance& p, const PolB& b);
  static bool isCoercion(const PolB& b);
  static Expr<Ix, PolB> typeBuiltin(const Provenance& p, const PolB& b);

  static PolB mkBuiltinConstructor(const BuiltinConstructor& c) { return PolB{c}; }
  static std::optional<BuiltinConstructor> getBuiltinConstructor(const PolB& b) {
    if (const auto* c = std::get_if<BuiltinConstructor>(&b.value)) return *c;
    return std::nullopt;
  }
  static PolB mkBuiltinFunction(const BuiltinFunction& f) { return PolB{f}; }
  static std::optional<BuiltinFunction> getBuiltinFunction(const PolB& b) {
    if (const auto* f = std::get_if<BuiltinFunction>(&b.value)) return *f;
    return std::nullopt;
  }
  static bool isTypeClassOp(const PolB&) { return false; }
};

} // namespace Torvane::Expr::BuiltinInterface

// Only its normalised values (and the expression comparison they use) are
// instantiated so far, for the messages of polarity failures, in
// Compile/Error/Message/Instances.cpp.
TORVANE_BUILTIN_SET(Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin, Syntax, Expr);

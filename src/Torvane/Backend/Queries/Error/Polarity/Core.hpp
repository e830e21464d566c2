/*
 * Represents what the polarity re-check computes with: chains that record a quantifier's path,
 * polarities that carry those chains, relations between polarities, and one builtin type that
 * holds a polarity, a relation, or a standard constructor or function. The builtin type is then
 * fitted to the generic expression interface, and a small toolkit builds types and constraints
 * over it. Several functions here select by variant index, so the order of the alternatives is
 * part of their contract. Equality, ordering and hashing must also change together, or equal
 * builtins could be told apart.
 */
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
#include <vector>

#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Expr/DSL.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Syntax/Print.hpp"
#include "Torvane/Prelude/Rc.hpp"
#include "Torvane/Syntax/Builtin.hpp"
#include "Torvane/Syntax/Provenance.hpp"

namespace Torvane::Backend::Queries::Error::Polarity::Core {

// Declared ahead because the links point to it while it holds the links by value. The pointer
// breaks that cycle.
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
  // Records which of the two operators was used, as one link type serves both.
  Syntax::EqualityOp op = Syntax::EqualityOp::Eq;
};
// The inner quantifier passing through an input or the output of a function.
struct PolFunctionProvenance {
  Syntax::Provenance provenance;
  PolarityProvenancePtr inner;  // never null
  Syntax::FunctionPosition position;
};

// One node of a chain, whose older part hangs off the link's `inner` pointer. The converting
// constructor excludes `PolarityProvenance` itself, so copying or moving a node does not go
// through it.
struct PolarityProvenance : Torvane::Prelude::RcObject {
  using Links = std::variant<QuantifierProvenance, NegateProvenance, LHSImpliesProvenance, EqProvenance, PolFunctionProvenance>;

  // Default construction picks the first alternative, a `QuantifierProvenance`, which has no
  // `inner` pointer to fill.
  PolarityProvenance() = default;
  // One of the links.
  template <class Link>
    requires std::is_constructible_v<Links, Link&&> && (!std::is_same_v<std::decay_t<Link>, PolarityProvenance>)
  PolarityProvenance(Link&& link) : value(std::forward<Link>(link)) {}

  Links value;
};

// Moves a node into shared, constant storage. To record a negation, wrap the old pointer in a
// `NegateProvenance` and share the result: the old chain becomes the tail and is not modified, so
// other polarities can go on using it.
inline PolarityProvenancePtr share(PolarityProvenance p) {
  return Torvane::Prelude::makeRc<const PolarityProvenance>(std::move(p));
}

// ---- Polarities -----------------------------------------------------------------------

struct Unquantified {};
// Every quantifier of the expression is of this kind.
struct Quantified {
  Syntax::Quantifier quantifier = Syntax::Quantifier::Forall;
  // Comparison, hashing and printing in this header do not follow this pointer.
  PolarityProvenancePtr provenance;
};
// Quantifiers of both kinds, neither enclosing the other.
struct MixedParallel {
  PolarityProvenancePtr forallProvenance;
  PolarityProvenancePtr existsProvenance;
};
// A quantifier of this kind encloses one of the other kind.
struct MixedSequential {
  // Only the outer kind is stored, as the inner one is its opposite: `Forall` here means a forall
  // around an exists. The outer quantifier keeps just its place, while the inner one keeps its
  // whole chain.
  Syntax::Quantifier outer = Syntax::Quantifier::Forall;
  Syntax::Provenance outerProvenance;
  PolarityProvenancePtr inner;
};

struct Polarity {
  // Ordering and the text forms switch on these indices (0 `Unquantified`, 1 `Quantified`, 2
  // `MixedParallel`, 3 `MixedSequential`), so reordering the alternatives means changing those
  // functions too.
  std::variant<Unquantified, Quantified, MixedParallel, MixedSequential> value;

  // Two `Quantified` foralls from different places are equal, while a forall and an exists are
  // not. This lets the checker treat polarities as the same whatever their history.
  friend bool operator==(const Polarity& a, const Polarity& b) noexcept {
    // Must come first: it guarantees that the `std::get` calls on `b` below find the same
    // alternative, where a mismatch would throw inside a `noexcept` function.
    if (a.value.index() != b.value.index()) return false;
    if (const auto* q = std::get_if<Quantified>(&a.value)) return q->quantifier == std::get<Quantified>(b.value).quantifier;
    if (const auto* m = std::get_if<MixedSequential>(&a.value)) return m->outer == std::get<MixedSequential>(b.value).outer;
    // Two `Unquantified` or two `MixedParallel` values carry nothing that counts beyond their
    // index.
    return true;
  }
};

inline Polarity mkUnquantified() { return Polarity{Unquantified{}}; }
inline Polarity mkQuantified(Syntax::Quantifier q, PolarityProvenancePtr p) { return Polarity{Quantified{q, std::move(p)}}; }
inline Polarity mkMixedParallel(PolarityProvenancePtr forall, PolarityProvenancePtr exists) {
  return Polarity{MixedParallel{std::move(forall), std::move(exists)}};
}
inline Polarity mkMixedSequential(Syntax::Quantifier q, Syntax::Provenance outer, PolarityProvenancePtr inner) {
  return Polarity{MixedSequential{q, std::move(outer), std::move(inner)}};
}

// `Quantified (q, p)` becomes `Quantified (q, f p)`, `MixedParallel (a, e)`
// becomes `MixedParallel (f a, f e)`; other polarities are unchanged.
template <class F>
Polarity mapPolarityProvenance(F&& f, const Polarity& pol) {
  // `f` takes a chain pointer and returns the new one, typically with one more link in front. It
  // runs once here and twice for a parallel mix, in no fixed order, so it should not depend on
  // which chain comes first.
  if (const auto* q = std::get_if<Quantified>(&pol.value)) return mkQuantified(q->quantifier, f(q->provenance));
  if (const auto* m = std::get_if<MixedParallel>(&pol.value))
    return mkMixedParallel(f(m->forallProvenance), f(m->existsProvenance));
  // A sequential mix keeps its chain as it stands, so constructs further out do not lengthen it.
  return pol;
}

// ---- Relations --------------------------------------------------------------------------

class PolarityRelation {
public:
  // The order of the kinds feeds the ordering of builtins, and their numeric values feed the hash.
  enum class Kind : std::uint8_t {
    NegPolarity, QuantifierPolarity, AddPolarity, EqPolarity, ImpliesPolarity, IfPolarity, MaxPolarity, FunctionPolarity
  };

  static PolarityRelation NegPolarity() { return PolarityRelation(Kind::NegPolarity); }
  static PolarityRelation QuantifierPolarity(Syntax::Quantifier q) { return PolarityRelation(Kind::QuantifierPolarity, q); }
  static PolarityRelation AddPolarity(Syntax::Quantifier q) { return PolarityRelation(Kind::AddPolarity, q); }
  // The private constructor takes just a kind and a quantifier, so the operator is filled in
  // afterwards; the quantifier stays at its default.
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
  // Meaningful for `QuantifierPolarity` and `AddPolarity`; for the other kinds it returns the
  // default `Forall`. The next two accessors likewise give defaults unless the kind is
  // `EqPolarity` or `FunctionPolarity`.
  Syntax::Quantifier quantifier() const noexcept { return quantifier_; }
  Syntax::EqualityOp equalityOp() const noexcept { return op_; }
  const Syntax::FunctionPosition& position() const noexcept { return position_; }

  // Compares all four fields, including those the kind does not use. This works because the
  // factories leave unused fields at their defaults, so two `NegPolarity` values are always equal.
  friend bool operator==(const PolarityRelation&, const PolarityRelation&) = default;

private:
  // Private, so that new relations come from the factories, which keep the unused fields at their
  // defaults.
  explicit PolarityRelation(Kind k, Syntax::Quantifier q = Syntax::Quantifier::Forall) : kind_(k), quantifier_(q) {}

  Kind kind_;
  Syntax::Quantifier quantifier_ = Syntax::Quantifier::Forall;
  Syntax::EqualityOp op_ = Syntax::EqualityOp::Eq;
  Syntax::FunctionPosition position_;
};

// ---- The builtin set ----------------------------------------------------------------------

// `BuiltinConstructor`, `BuiltinFunction`, `Polarity`, `PolarityRelation`, in this order.
struct PolarityBuiltin {
  // The functions below use `std::get<0>` to `std::get<3>` and switch on the index, so this order
  // must not change on its own.
  std::variant<Syntax::BuiltinConstructor, Syntax::BuiltinFunction, Polarity, PolarityRelation> value;

  // Compares the index and then the alternative's own equality, which for a polarity skips the
  // chains.
  friend bool operator==(const PolarityBuiltin&, const PolarityBuiltin&) = default;
  // A total order consistent with equality (provenances ignored); only the
  // node caches and ordering of expressions use it.
  friend std::strong_ordering operator<=>(const PolarityBuiltin& a, const PolarityBuiltin& b) {
    // Different alternatives are settled by index alone, so the `std::get` calls below see the
    // same alternative on both sides.
    if (auto o = a.value.index() <=> b.value.index(); o != 0) return o;
    switch (a.value.index()) {
    case 0: return std::get<0>(a.value) <=> std::get<0>(b.value);
    case 1: return std::get<1>(a.value) <=> std::get<1>(b.value);
    case 2: {
      const Polarity& x = std::get<2>(a.value);
      const Polarity& y = std::get<2>(b.value);
      if (auto o = x.value.index() <=> y.value.index(); o != 0) return o;
      if (const auto* q = std::get_if<Quantified>(&x.value)) return q->quantifier <=> std::get<Quantified>(y.value).quantifier;
      if (const auto* m = std::get_if<MixedSequential>(&x.value)) return m->outer <=> std::get<MixedSequential>(y.value).outer;
      // Reached for two `Unquantified` or two `MixedParallel` values, which equality also treats
      // as the same.
      return std::strong_ordering::equal;
    }
    default: {
      const PolarityRelation& x = std::get<3>(a.value);
      const PolarityRelation& y = std::get<3>(b.value);
      // Every field that equality compares is compared here too. For `AddPolarity` with different
      // quantifiers the kinds tie and the quantifier decides; for two `NegPolarity` values all
      // four steps tie.
      if (auto o = x.kind() <=> y.kind(); o != 0) return o;
      if (auto o = x.quantifier() <=> y.quantifier(); o != 0) return o;
      if (auto o = x.equalityOp() <=> y.equalityOp(); o != 0) return o;
      return x.position() <=> y.position();
    }
    }
  }
};

inline PolarityBuiltin polarityBuiltin(Polarity p) { return PolarityBuiltin{std::move(p)}; }
inline PolarityBuiltin relationBuiltin(PolarityRelation r) { return PolarityBuiltin{std::move(r)}; }

// The debug text forms; provenances show as nothing.
inline std::string showPolarity(const Polarity& p, int prec = 0) {
  std::string text;
  // Cleared for `Unquantified`, which is a single word and needs no parentheses. The others keep
  // the space before each empty provenance: a parallel mix has two, so it shows as `MixedParallel
  // `, and as `(MixedParallel  )` when `prec` is 11.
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
  // Relations without a parameter return at once, so they are not parenthesised at any precedence;
  // the others go on to the check at the end.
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

// The payload is shown at precedence 11, so a compound one gets its own parentheses: `Polarity
// Unquantified`, but `Polarity (MixedParallel  )`. The outer text is always compound, hence the
// plain test of `prec` at the end.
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

// The printed forms: chains and locations never appear.
inline Torvane::Prelude::Doc prettyPolarity(const Polarity& p) {
  using Torvane::Prelude::Doc;
  switch (p.value.index()) {
  case 0: return Doc("Unquantified");
  case 1: return Doc("Quantified") + " " + Syntax::prettyQuantifierDoc(std::get<Quantified>(p.value).quantifier);
  case 2: return Doc("MixedParallel");
  // The outer quantifier is left out, so two sequential mixes that compare unequal print alike.
  // Use the debug form to tell them apart.
  default: return Doc("MixedSequential");
  }
}

inline Torvane::Prelude::Doc prettyPolarityRelation(const PolarityRelation& r) {
  using K = PolarityRelation::Kind;
  using Torvane::Prelude::Doc;
  switch (r.kind()) {
  case K::NegPolarity: return Doc("NegPolarity");
  case K::ImpliesPolarity: return Doc("ImpliesPolarity");
  case K::IfPolarity: return Doc("IfPolarity");
  case K::MaxPolarity: return Doc("MaxPolarity");
  case K::QuantifierPolarity: return Doc("QuantifierPolarity") + " " + Syntax::prettyQuantifierDoc(r.quantifier());
  case K::AddPolarity: return Doc("AddPolarity") + " " + Syntax::prettyQuantifierDoc(r.quantifier());
  case K::EqPolarity: return Doc("EqPolarity") + " " + Syntax::prettyEqualityOpDoc(r.equalityOp());
  case K::FunctionPolarity: return Doc("FunctionPolarity") + Doc(Syntax::showFunctionPosition(r.position()));
  }
  // The switch handles every kind, so this is reached just for a value outside the enumeration.
  return Doc();
}

inline Torvane::Prelude::Doc prettyPolarityBuiltin(const PolarityBuiltin& b) {
  switch (b.value.index()) {
  // Wrapped in the standard `Builtin` so that constructors and functions print exactly as they do
  // in the standard set.
  case 0: return Syntax::prettyBuiltinDoc(Syntax::Builtin(std::get<0>(b.value)));
  case 1: return Syntax::prettyBuiltinDoc(Syntax::Builtin(std::get<1>(b.value)));
  case 2: return prettyPolarity(std::get<2>(b.value));
  default: return prettyPolarityRelation(std::get<3>(b.value));
  }
}

// Consistent with equality: provenances mix in nothing.
inline std::uint64_t hashWithSalt(std::uint64_t salt, const PolarityBuiltin& b) noexcept {
  // Multiplies before the xor, so the order in which values are mixed matters. Overflow is
  // harmless, as unsigned arithmetic wraps modulo 2 to the 64th.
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
    // `Unquantified` and `MixedParallel` both mix in 0 here; their index, mixed in just above, is
    // what separates them.
    return mix(h, 0);
  }
  default: {
    const PolarityRelation& r = std::get<3>(b.value);
    h = mix(h, static_cast<std::uint64_t>(r.kind()));
    // Fields the kind does not use are mixed in as well. They hold the factory defaults, so equal
    // relations still get equal hashes.
    h = mix(h, static_cast<std::uint64_t>(r.quantifier()));
    h = mix(h, static_cast<std::uint64_t>(r.equalityOp()));
    // `std::hash` of a string may differ between standard libraries and runs, so these hashes
    // should not be stored or compared across programs.
    return mix(h, std::hash<std::string>()(r.position().function()) + static_cast<std::uint64_t>(r.position().input()));
  }
  }
}

} // namespace Torvane::Backend::Queries::Error::Polarity::Core

// Lets the builtin be a key in the standard unordered containers. It must be declared before
// anything instantiates `std::hash` for this type.
template <>
struct std::hash<Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin> {
  std::size_t operator()(const Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin& b) const noexcept {
    // The fixed starting salt makes equal builtins hash alike on every call. `hashWithSalt` is
    // found through the namespace of its argument, which is why it needs no qualification.
    return hashWithSalt(14695981039346656037ULL, b);
  }
};

namespace Torvane::Expr::BuiltinInterface {

// The standard data of the polarity builtins and their printing: standard
// constructors and functions stay themselves, polarities and relations
// become free names of the standard library named by their printed forms.
// Typing is defined with the polarity typing system.
template <>
struct BuiltinInterface<Backend::Queries::Error::Polarity::Core::PolarityBuiltin> {
  using PolB = Backend::Queries::Error::Polarity::Core::PolarityBuiltin;

  static std::string show(const PolB& b, int prec) {
    return Backend::Queries::Error::Polarity::Core::showPolarityBuiltin(b, prec);
  }
  template <class Var>
  static Expr<Var, Builtin> convertBuiltin(const Provenance& p, const PolB& b) {
    if (const auto* c = std::get_if<BuiltinConstructor>(&b.value)) return Expr<Var, Builtin>::Builtin(p, Builtin(*c));
    if (const auto* f = std::get_if<BuiltinFunction>(&b.value)) return Expr<Var, Builtin>::Builtin(p, Builtin(*f));
    // Polarities and relations have no counterpart in the standard set, so the printer is passed
    // along to supply the name. The result is meant for display: converting it does not keep the
    // chains, nor the outer quantifier of a sequential mix.
    return cheatConvertBuiltin<Var>(&Backend::Queries::Error::Polarity::Core::prettyPolarityBuiltin, p, b);
  }
  static bool isCoercion(const PolB&) { return false; }
  static Expr<Ix, PolB> typeBuiltin(const Provenance& p, const PolB& b);

  static PolB mkBuiltinConstructor(const BuiltinConstructor& c) { return PolB{c}; }
  // The inverse of `mkBuiltinConstructor`: a constructor comes back as a copy, and a function,
  // polarity or relation gives nothing.
  static std::optional<BuiltinConstructor> getBuiltinConstructor(const PolB& b) {
    if (const auto* c = std::get_if<BuiltinConstructor>(&b.value)) return *c;
    return std::nullopt;
  }
  static PolB mkBuiltinFunction(const BuiltinFunction& f) { return PolB{f}; }
  static std::optional<BuiltinFunction> getBuiltinFunction(const PolB& b) {
    if (const auto* f = std::get_if<BuiltinFunction>(&b.value)) return *f;
    return std::nullopt;
  }
  // The set has no alternative for type class operations; those are refused when standard builtins
  // are converted.
  static bool isTypeClassOp(const PolB&) { return false; }
};

} // namespace Torvane::Expr::BuiltinInterface

// ---- Expression toolkit ---------------------------------------------------------------------

namespace Torvane::Backend::Queries::Error::Polarity::Core {

using Expr::DSL::DSLExpr;
using Ix = Expr::DeBruijn::Ix;

// `PolarityExpr`: a builtin node holding a polarity.
struct PolarityExpr {
  static Syntax::Expr<Ix, PolarityBuiltin> build(const Syntax::Provenance& p, Polarity pol) {
    return Syntax::Expr<Ix, PolarityBuiltin>::Builtin(p, PolarityBuiltin{std::move(pol)});
  }
  // Recognises a bare builtin node and returns copies of its place and polarity. Relations,
  // standard builtins and other kinds of expression give nothing, so callers must test the result.
  static std::optional<std::pair<Syntax::Provenance, Polarity>> match(const Syntax::Expr<Ix, PolarityBuiltin>& e) {
    if (const auto* b = e.asBuiltin())
      if (const auto* pol = std::get_if<Polarity>(&b->builtin.value)) return std::pair{b->provenance, *pol};
    return std::nullopt;
  }
};

// `VPolarityExpr`: a builtin value holding a polarity, with no arguments.
struct VPolarityExpr {
  static Expr::Normalised::Value<PolarityBuiltin> build(Polarity pol) {
    return Expr::Normalised::Value<PolarityBuiltin>::VBuiltin(PolarityBuiltin{std::move(pol)});
  }
  // The arguments must be empty as well: a builtin applied to something is not a plain polarity,
  // even if its head holds one.
  static std::optional<Polarity> match(const Expr::Normalised::Value<PolarityBuiltin>& v) {
    if (const auto* b = v.asBuiltin())
      if (b->spine.empty())
        if (const auto* pol = std::get_if<Polarity>(&b->builtin.value)) return *pol;
    return std::nullopt;
  }
};

namespace toolkit {

using B = PolarityBuiltin;

// Polarities take the place of types in this system, so the type of a polarity variable is `Type`
// at level 0.
inline DSLExpr<B> tPol() { return Expr::DSL::type0<B>(); }
inline DSLExpr<B> unquantified() { return Expr::DSL::builtin<B>(PolarityBuiltin{mkUnquantified()}); }

// Applies a relation to explicit arguments, in the order given. The number of arguments is not
// checked here but fixed by the wrappers below: two for negation and quantifiers, three for
// equality, implication and maximum, four for `if`.
inline DSLExpr<B> polarityTypeClass(PolarityRelation r, std::vector<DSLExpr<B>> args) {
  return Expr::DSL::explApp<B>(Expr::DSL::builtin<B>(PolarityBuiltin{std::move(r)}), std::move(args));
}
inline DSLExpr<B> negPolarity(DSLExpr<B> a, DSLExpr<B> b) {
  return polarityTypeClass(PolarityRelation::NegPolarity(), {std::move(a), std::move(b)});
}
inline DSLExpr<B> quantifierPolarity(Syntax::Quantifier q, DSLExpr<B> a, DSLExpr<B> b) {
  return polarityTypeClass(PolarityRelation::QuantifierPolarity(q), {std::move(a), std::move(b)});
}
inline DSLExpr<B> eqPolarity(Syntax::EqualityOp op, DSLExpr<B> a, DSLExpr<B> b, DSLExpr<B> c) {
  return polarityTypeClass(PolarityRelation::EqPolarity(op), {std::move(a), std::move(b), std::move(c)});
}
inline DSLExpr<B> impliesPolarity(DSLExpr<B> a, DSLExpr<B> b, DSLExpr<B> c) {
  return polarityTypeClass(PolarityRelation::ImpliesPolarity(), {std::move(a), std::move(b), std::move(c)});
}
inline DSLExpr<B> ifPolarity(DSLExpr<B> a, DSLExpr<B> b, DSLExpr<B> c, DSLExpr<B> d) {
  return polarityTypeClass(PolarityRelation::IfPolarity(), {std::move(a), std::move(b), std::move(c), std::move(d)});
}
inline DSLExpr<B> maxPolarity(DSLExpr<B> a, DSLExpr<B> b, DSLExpr<B> c) {
  return polarityTypeClass(PolarityRelation::MaxPolarity(), {std::move(a), std::move(b), std::move(c)});
}

// {p : Type} -> f p
template <class F>
DSLExpr<B> forAllPolarities(F f) {
  return Expr::DSL::forAll<B>("p", tPol(), std::move(f));
}
// {p1 p2 : Type} -> f p1 p2
template <class F>
DSLExpr<B> forAllPolarityPairs(F f) {
  // The inner lambda captures `f` and `p1` by value, so it does not depend on the outer call's
  // variables still existing. `f` is copied, not moved, because a lambda that is not `mutable`
  // sees its captures as constant.
  return Expr::DSL::forAll<B>("p1", tPol(), [f = std::move(f)](DSLExpr<B> p1) {
    return Expr::DSL::forAll<B>("p2", tPol(), [f, p1](DSLExpr<B> p2) { return f(p1, p2); });
  });
}
// {p1 p2 p3 : Type} -> f p1 p2 p3
template <class F>
DSLExpr<B> forAllPolarityTriples(F f) {
  return Expr::DSL::forAll<B>("p1", tPol(), [f = std::move(f)](DSLExpr<B> p1) {
    // `p1` is the outermost binder and `p3` the innermost. `f` runs once all three variables exist
    // and gets them in that order.
    return Expr::DSL::forAll<B>("p2", tPol(), [f, p1](DSLExpr<B> p2) {
      return Expr::DSL::forAll<B>("p3", tPol(), [f, p1, p2](DSLExpr<B> p3) { return f(p1, p2, p3); });
    });
  });
}

} // namespace toolkit

} // namespace Torvane::Backend::Queries::Error::Polarity::Core

// Instantiated by the files of Polarity/Instances/, one per layer.
TORVANE_BUILTIN_SET(Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin, Syntax, Expr, Diagnostics,
                    Normalise, TypeCheck, Recheck);

/*
 * Describes how quantifiers occur in an expression and packages that description as a builtin set
 * for the generic checker. A Polarity summarises the quantifiers and points to chains that explain
 * where they came from, while a PolarityRelation is a goal to be decided between polarities.
 * PolaritySystem supplies ordering, hashing and text for both to RelationBuiltin, which yields
 * PolarityBuiltin; the toolkit then builds type expressions over that set. Equality, ordering and
 * hashing are written separately but must look at the same fields, so a new distinguishing field
 * has to be added to all three.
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
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Backend/Queries/Error/RelationBuiltin.hpp"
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

// Declared ahead because the links point to it while it holds one of the links; the pointer breaks
// the cycle.
struct PolarityProvenance;
// Shared links; releasing a long chain is iterative (Rc).
using PolarityProvenancePtr = Torvane::Prelude::Rc<const PolarityProvenance>;

// The quantifier itself.
struct QuantifierProvenance {
  // Where every finished chain ends: this is the only link without an inner one.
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
  // Stays Eq if the link is built without an operator, so a disequality has to pass its own.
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

  // Gives the first alternative, a QuantifierProvenance with a default location. The converting
  // constructor after it excludes PolarityProvenance itself, which leaves copying and moving to
  // the implicit constructors.
  PolarityProvenance() = default;
  // One of the links.
  template <class Link>
    requires std::is_constructible_v<Links, Link&&> && (!std::is_same_v<std::decay_t<Link>, PolarityProvenance>)
  PolarityProvenance(Link&& link) : value(std::forward<Link>(link)) {}

  Links value;
};

// Moves a link into a shared, immutable node, ready to be the inner of the next one. For example,
// share(NegateProvenance{n, share(QuantifierProvenance{q})}) is a chain of two links with the
// negation, the outer construct, first.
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
  // One chain for each kind, so that both quantifiers can be traced; no kind is stored, since both
  // are present.
  PolarityProvenancePtr forallProvenance;
  PolarityProvenancePtr existsProvenance;
};
// A quantifier of this kind encloses one of the other kind.
struct MixedSequential {
  // The enclosed quantifier is of the other kind, so only the outer kind is stored.
  Syntax::Quantifier outer = Syntax::Quantifier::Forall;
  // The outer quantifier is recorded as a bare location, the inner one as a full chain.
  Syntax::Provenance outerProvenance;
  PolarityProvenancePtr inner;
};

struct Polarity {
  // The order of the alternatives matters: the switches in showPolarity and prettyPolarity use the
  // index, compareValues sorts by it and hashValue mixes it in. A default-constructed Polarity is
  // Unquantified.
  std::variant<Unquantified, Quantified, MixedParallel, MixedSequential> value;

  friend bool operator==(const Polarity& a, const Polarity& b) noexcept {
    // Past this test b holds the same alternative as a, so the std::get calls below cannot throw,
    // which in a noexcept function would end the program.
    if (a.value.index() != b.value.index()) return false;
    if (const auto* q = std::get_if<Quantified>(&a.value)) return q->quantifier == std::get<Quantified>(b.value).quantifier;
    if (const auto* m = std::get_if<MixedSequential>(&a.value)) return m->outer == std::get<MixedSequential>(b.value).outer;
    // Unquantified and MixedParallel have no kind to compare, so two MixedParallel values are
    // equal whatever their chains.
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
  if (const auto* q = std::get_if<Quantified>(&pol.value)) return mkQuantified(q->quantifier, f(q->provenance));
  // C++ leaves the order in which the two arguments are evaluated open, so f must not depend on
  // seeing the forall chain first.
  if (const auto* m = std::get_if<MixedParallel>(&pol.value))
    return mkMixedParallel(f(m->forallProvenance), f(m->existsProvenance));
  // For MixedSequential f is not called at all: its inner chain stays as long as it was, even when
  // the expression passes through further constructs.
  return pol;
}

// ---- Relations --------------------------------------------------------------------------

class PolarityRelation {
public:
  // compareRelations sorts first by this order and hashRelation mixes in the number, so moving an
  // enumerator changes both.
  enum class Kind : std::uint8_t {
    NegPolarity, QuantifierPolarity, AddPolarity, EqPolarity, ImpliesPolarity, IfPolarity, MaxPolarity, FunctionPolarity
  };

  // Each factory shares its name with an enumerator, which is why the enumerators are written with
  // Kind:: in front.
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
  // Meaningful for QuantifierPolarity and AddPolarity only; other kinds report Forall. In the same
  // way equalityOp belongs to EqPolarity and position to FunctionPolarity, and both hold defaults
  // elsewhere.
  Syntax::Quantifier quantifier() const noexcept { return quantifier_; }
  Syntax::EqualityOp equalityOp() const noexcept { return op_; }
  const Syntax::FunctionPosition& position() const noexcept { return position_; }

  friend bool operator==(const PolarityRelation&, const PolarityRelation&) = default;

private:
  // Private, so new relations come from the factories, which leave the fields a kind does not use
  // at their defaults. Equality, ordering and hashing rely on this, since they read all four
  // fields whatever the kind: a stray operator in a MaxPolarity would make it differ from another
  // MaxPolarity.
  explicit PolarityRelation(Kind k, Syntax::Quantifier q = Syntax::Quantifier::Forall) : kind_(k), quantifier_(q) {}

  Kind kind_;
  Syntax::Quantifier quantifier_ = Syntax::Quantifier::Forall;
  Syntax::EqualityOp op_ = Syntax::EqualityOp::Eq;
  Syntax::FunctionPosition position_;
};

// The debug text forms; provenances show as nothing.
inline std::string showPolarity(const Polarity& p, int prec = 0) {
  std::string text;
  // Cleared for Unquantified alone, which has no arguments and so never needs brackets.
  bool compound = true;
  switch (p.value.index()) {
  case 0: text = "Unquantified"; compound = false; break;
  // An omitted provenance still leaves its separating space, one here and two in each of the mixed
  // forms, so trimming the literals would change the debug text.
  case 1: text = "Quantified " + Syntax::showQuantifier(std::get<Quantified>(p.value).quantifier) + " "; break;
  case 2: text = "MixedParallel  "; break;
  default: text = "MixedSequential " + Syntax::showQuantifier(std::get<MixedSequential>(p.value).outer) + "  "; break;
  }
  // A precedence above 10 means the text stands as an argument. MixedParallel at 11 gives
  // "(MixedParallel  )", at 0 the same without brackets.
  return compound && prec > 10 ? "(" + text + ")" : text;
}

inline std::string showPolarityRelation(const PolarityRelation& r, int prec = 0) {
  using K = PolarityRelation::Kind;
  std::string text;
  switch (r.kind()) {
  // The relations without a parameter return at once and skip the bracketing at the end.
  case K::NegPolarity: return "NegPolarity";
  case K::ImpliesPolarity: return "ImpliesPolarity";
  case K::IfPolarity: return "IfPolarity";
  case K::MaxPolarity: return "MaxPolarity";
  case K::QuantifierPolarity: text = "QuantifierPolarity " + Syntax::showQuantifier(r.quantifier()); break;
  case K::AddPolarity: text = "AddPolarity " + Syntax::showQuantifier(r.quantifier()); break;
  case K::EqPolarity: text = "EqPolarity " + Syntax::showEqualityOp(r.equalityOp()); break;
  // Passes 11 because the position is itself an argument here and may need brackets of its own,
  // whatever prec the caller gave.
  case K::FunctionPolarity: text = "FunctionPolarity " + Syntax::showFunctionPosition(r.position(), 11); break;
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
  // Unlike showPolarity, this leaves out the outer quantifier, so sequential polarities starting
  // with either kind print alike.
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
  return Doc();
}

// ---- The builtin set ----------------------------------------------------------------------

// What the polarity builtin set adds to the shared frame (RelationBuiltin.hpp).
struct PolaritySystem {
  using Value = Polarity;
  using Relation = PolarityRelation;
  static constexpr std::string_view valueName = "Polarity";
  static constexpr std::string_view relationName = "PolarityRelation";

  static std::strong_ordering compareValues(const Polarity& x, const Polarity& y) noexcept {
    // The alternative decides first, so Unquantified (index 0) sorts before every MixedSequential
    // (index 3). Once the indices agree, the std::get calls below match the alternative held by y.
    if (auto o = x.value.index() <=> y.value.index(); o != 0) return o;
    if (const auto* q = std::get_if<Quantified>(&x.value))
      return q->quantifier <=> std::get<Quantified>(y.value).quantifier;
    if (const auto* m = std::get_if<MixedSequential>(&x.value))
      return m->outer <=> std::get<MixedSequential>(y.value).outer;
    // Reached by the alternatives that operator== also treats as equal without looking further,
    // which keeps the two in agreement.
    return std::strong_ordering::equal;
  }
  static std::strong_ordering compareRelations(const PolarityRelation& x, const PolarityRelation& y) noexcept {
    // Compares field by field in a fixed order and stops at the first difference. Fields that the
    // kind does not use hold the same defaults on both sides and so tie.
    if (auto o = x.kind() <=> y.kind(); o != 0) return o;
    if (auto o = x.quantifier() <=> y.quantifier(); o != 0) return o;
    if (auto o = x.equalityOp() <=> y.equalityOp(); o != 0) return o;
    return x.position() <=> y.position();
  }
  static std::uint64_t hashValue(std::uint64_t h, const Polarity& p) noexcept {
    using Syntax::hashMix;
    h = hashMix(h, p.value.index());
    if (const auto* q = std::get_if<Quantified>(&p.value)) return hashMix(h, static_cast<std::uint64_t>(q->quantifier));
    if (const auto* m = std::get_if<MixedSequential>(&p.value)) return hashMix(h, static_cast<std::uint64_t>(m->outer));
    // The zero only fills the place of the missing quantifier. A Quantified whose enumerator is 0
    // mixes in the same number, but its index, mixed in before, is different.
    return hashMix(h, 0);
  }
  static std::uint64_t hashRelation(std::uint64_t h, const PolarityRelation& r) noexcept {
    using Syntax::hashMix;
    h = hashMix(h, static_cast<std::uint64_t>(r.kind()));
    h = hashMix(h, static_cast<std::uint64_t>(r.quantifier()));
    h = hashMix(h, static_cast<std::uint64_t>(r.equalityOp()));
    const Syntax::FunctionPosition& pos = r.position();
    // Name hash and input number are simply added, so two positions may collide; equality still
    // tells them apart. std::hash promises no fixed values between program runs, so the result
    // should not be stored.
    return hashMix(h, std::hash<std::string>()(pos.function()) + static_cast<std::uint64_t>(pos.input()));
  }
  static std::string showValue(const Polarity& p, int prec) { return showPolarity(p, prec); }
  static std::string showRelation(const PolarityRelation& r, int prec) { return showPolarityRelation(r, prec); }
  static Torvane::Prelude::Doc prettyValue(const Polarity& p) { return prettyPolarity(p); }
  static Torvane::Prelude::Doc prettyRelation(const PolarityRelation& r) { return prettyPolarityRelation(r); }
  // Polarity/Type.cpp.
  static Syntax::Expr<Expr::DeBruijn::Ix, RelationBuiltin<PolaritySystem>>
  typeBuiltin(const Syntax::Provenance& p, const RelationBuiltin<PolaritySystem>& b);
};

using PolarityBuiltin = RelationBuiltin<PolaritySystem>;

// Wraps a polarity as a builtin; relationBuiltin does the same for a relation, and the argument's
// type decides which of the two the builtin holds.
inline PolarityBuiltin polarityBuiltin(Polarity p) { return PolarityBuiltin{std::move(p)}; }
inline PolarityBuiltin relationBuiltin(PolarityRelation r) { return PolarityBuiltin{std::move(r)}; }

// ---- Expression toolkit ---------------------------------------------------------------------

using Expr::DSL::DSLExpr;
using Ix = Expr::DeBruijn::Ix;

// `PolarityExpr`: a builtin node holding a polarity; `VPolarityExpr`: a
// builtin value holding one, with no arguments.
using PolarityExpr = ValueExpr<PolaritySystem>;
using VPolarityExpr = VValueExpr<PolaritySystem>;

namespace toolkit {

using B = PolarityBuiltin;

// Polarities stand where types stand in this system, so a variable ranging over them is bound at
// Type 0.
inline DSLExpr<B> tPol() { return Expr::DSL::type0<B>(); }
inline DSLExpr<B> unquantified() { return Expr::DSL::builtin<B>(PolarityBuiltin{mkUnquantified()}); }

// The number of arguments is not checked here. The wrappers below fix it: two for negation and
// quantifiers, three for implication and maximum, four for if. Relations without a wrapper, such
// as EqPolarity, have to be given the right number by the caller.
inline DSLExpr<B> polarityTypeClass(PolarityRelation r, std::vector<DSLExpr<B>> args) {
  return relationApp<PolaritySystem>(std::move(r), std::move(args));
}
inline DSLExpr<B> negPolarity(DSLExpr<B> a, DSLExpr<B> b) {
  return polarityTypeClass(PolarityRelation::NegPolarity(), {std::move(a), std::move(b)});
}
// The quantifier is part of the relation itself, not one of its arguments, so only a and b end up
// in the argument list.
inline DSLExpr<B> quantifierPolarity(Syntax::Quantifier q, DSLExpr<B> a, DSLExpr<B> b) {
  return polarityTypeClass(PolarityRelation::QuantifierPolarity(q), {std::move(a), std::move(b)});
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
  // f receives the bound variable as a DSL value and returns the body that may mention it.
  return Expr::DSL::forAll<B>("p", tPol(), std::move(f));
}
// {p1 p2 : Type} -> f p1 p2
template <class F>
DSLExpr<B> forAllPolarityPairs(F f) {
  // The inner lambda takes its own copies of f and p1 and so does not depend on the outer call
  // still running. For this f must be copyable, and callable as const because neither lambda is
  // mutable.
  return Expr::DSL::forAll<B>("p1", tPol(), [f = std::move(f)](DSLExpr<B> p1) {
    return Expr::DSL::forAll<B>("p2", tPol(), [f, p1](DSLExpr<B> p2) { return f(p1, p2); });
  });
}
// {p1 p2 p3 : Type} -> f p1 p2 p3
template <class F>
DSLExpr<B> forAllPolarityTriples(F f) {
  // Passes only the stem of the binder names; the three variables reach f in order, as in
  // forAllPolarityPairs.
  return forAllTriplesNamed<B>("p", std::move(f));
}

} // namespace toolkit

} // namespace Torvane::Backend::Queries::Error::Polarity::Core

// Instantiated by the files of Polarity/Instances/, one per layer.
TORVANE_BUILTIN_SET(Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin, Syntax, Expr, Diagnostics,
                    Normalise, TypeCheck, Recheck);

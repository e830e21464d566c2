#pragma once
// The values of the linearity typing system: where a linear quantity comes
// from, the operation that made a constraint non-linear, linearities, the
// relations between them and the builtin set `LinearityBuiltin` with its
// builtin interfaces; then the expression toolkit (patterns and builders of
// linearity types) that the types of the builtins and the solver use.
//
// Provenances never distinguish values: equality, ordering, hashing and the
// text forms ignore them.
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
#include "Torvane/Expr/DSL.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Rc.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"
#include "Torvane/Syntax/Name.hpp"
#include "Torvane/Syntax/Print.hpp"
#include "Torvane/Syntax/Provenance.hpp"

namespace Torvane::Backend::Queries::Error::Linearity::Core {

struct LinearityProvenance;

// A quantified variable: where it is introduced and its name.
struct QuantifiedVariableProvenance {
  Syntax::Provenance provenance;
  Syntax::Name variable;
};

// A network's output: the network's declaration and its name.
struct NetworkOutputProvenance {
  Syntax::Provenance provenance;
  Syntax::Name network;
};

// A linear quantity passing into or out of a function.
struct LinFunctionProvenance {
  Syntax::Provenance provenance;
  // Never null; releasing a long chain is iterative (Rc).
  Torvane::Prelude::Rc<const LinearityProvenance> inner;
  Syntax::FunctionPosition position;
};

struct LinearityProvenance : Torvane::Prelude::RcObject {
  using Links = std::variant<QuantifiedVariableProvenance, NetworkOutputProvenance, LinFunctionProvenance>;

  LinearityProvenance() = default;
  // One of the links.
  template <class Link>
    requires std::is_constructible_v<Links, Link&&> && (!std::is_same_v<std::decay_t<Link>, LinearityProvenance>)
  LinearityProvenance(Link&& link) : value(std::forward<Link>(link)) {}

  Links value;
};

inline LinearityProvenance mkLinFunctionProvenance(Syntax::Provenance p, LinearityProvenance inner,
                                                   Syntax::FunctionPosition position) {
  return LinearityProvenance{LinFunctionProvenance{
      std::move(p), Torvane::Prelude::makeRc<const LinearityProvenance>(std::move(inner)), std::move(position)}};
}

// The operation that makes a constraint non-linear: its provenance, then the
// linearity provenances of its linear operands.
struct LinearTimesLinear {
  Syntax::Provenance provenance;
  LinearityProvenance left;
  LinearityProvenance right;
};
struct DivideByLinear {
  Syntax::Provenance provenance;
  LinearityProvenance denominator;
};
struct PowLinearBase {
  Syntax::Provenance provenance;
  LinearityProvenance base;
};
struct PowLinearExponent {
  Syntax::Provenance provenance;
  LinearityProvenance exponent;
};

using NonLinearitySource = std::variant<LinearTimesLinear, DivideByLinear, PowLinearBase, PowLinearExponent>;

// The debug text form. Provenances of either kind show as empty text, so
// only the alternative's name and the separating spaces remain
// ("LinearTimesLinear   "); parenthesised as an argument.
inline std::string showNonLinearitySource(const NonLinearitySource& s, int prec = 0) {
  static const char* const names[] = {"LinearTimesLinear   ", "DivideByLinear  ", "PowLinearBase  ",
                                      "PowLinearExponent  "};
  std::string text = names[s.index()];
  return prec > 10 ? "(" + text + ")" : text;
}

// The printed form of a source: the shape of the offending operation.
inline Torvane::Prelude::Doc prettyNonLinearitySource(const NonLinearitySource& s) {
  static const char* const names[] = {"X*X", "?/X", "X^?", "?^X"};
  return Torvane::Prelude::Doc(names[s.index()]);
}

// ---- Linearities ----------------------------------------------------------------------------
//
// Provenances never distinguish values: equality, ordering, hashing and the
// text forms ignore them, so two `Linear` values are always equal and two
// `NonLinear` values are equal when their sources are of the same kind.

struct Constant {};
struct Linear {
  LinearityProvenance provenance;
};
struct NonLinear {
  NonLinearitySource source;
};

struct Linearity {
  std::variant<Constant, Linear, NonLinear> value;

  friend bool operator==(const Linearity& a, const Linearity& b) noexcept {
    if (a.value.index() != b.value.index()) return false;
    if (const auto* n = std::get_if<NonLinear>(&a.value))
      return n->source.index() == std::get<NonLinear>(b.value).source.index();
    return true;
  }
};

inline Linearity mkConstant() { return Linearity{Constant{}}; }
inline Linearity mkLinear(LinearityProvenance p) { return Linearity{Linear{std::move(p)}}; }
inline Linearity mkNonLinear(NonLinearitySource s) { return Linearity{NonLinear{std::move(s)}}; }

// The degree order: `Constant` before `Linear` before `NonLinear`, fields
// never looked at (so any two `NonLinear` values are each at most the other).
inline bool linearityAtMost(const Linearity& a, const Linearity& b) noexcept { return a.value.index() <= b.value.index(); }

// The three-way comparison derived from equality and the degree order:
// equal when equal, otherwise less when `a` is at most `b`, otherwise
// greater. Two non-linearities of different kinds compare less in either
// order.
inline std::strong_ordering compareLinearity(const Linearity& a, const Linearity& b) noexcept {
  if (a == b) return std::strong_ordering::equal;
  return linearityAtMost(a, b) ? std::strong_ordering::less : std::strong_ordering::greater;
}

// `Linear p` becomes `Linear (f p)`; other linearities are unchanged (the
// provenances inside a source are not mapped).
template <class F>
Linearity mapLinearityProvenance(F&& f, const Linearity& l) {
  if (const auto* lin = std::get_if<Linear>(&l.value)) return mkLinear(f(lin->provenance));
  return l;
}

inline std::string showLinearity(const Linearity& l, int prec = 0) {
  switch (l.value.index()) {
  case 0: return "Constant";
  case 1: return prec > 10 ? "(Linear )" : "Linear ";
  default: {
    std::string text = "NonLinear " + showNonLinearitySource(std::get<NonLinear>(l.value).source, 11);
    return prec > 10 ? "(" + text + ")" : text;
  }
  }
}

inline Torvane::Prelude::Doc prettyLinearity(const Linearity& l) {
  using Torvane::Prelude::Doc;
  switch (l.value.index()) {
  case 0: return Doc("Constant");
  case 1: return Doc("Linear");
  default: return Doc("NonLinear[") + " " + prettyNonLinearitySource(std::get<NonLinear>(l.value).source) + " " + "]";
  }
}

// ---- Relations ------------------------------------------------------------------------------

class LinearityRelation {
public:
  enum class Kind : std::uint8_t { MaxLinearity, MulLinearity, DivLinearity, PowLinearity, FunctionLinearity, QuantifierLinearity };

  static LinearityRelation MaxLinearity() { return LinearityRelation(Kind::MaxLinearity); }
  static LinearityRelation MulLinearity() { return LinearityRelation(Kind::MulLinearity); }
  static LinearityRelation DivLinearity() { return LinearityRelation(Kind::DivLinearity); }
  static LinearityRelation PowLinearity() { return LinearityRelation(Kind::PowLinearity); }
  static LinearityRelation FunctionLinearity(Syntax::FunctionPosition pos) {
    LinearityRelation r(Kind::FunctionLinearity);
    r.position_ = std::move(pos);
    return r;
  }
  static LinearityRelation QuantifierLinearity(Syntax::Quantifier q) {
    LinearityRelation r(Kind::QuantifierLinearity);
    r.quantifier_ = q;
    return r;
  }

  Kind kind() const noexcept { return kind_; }
  Syntax::Quantifier quantifier() const noexcept { return quantifier_; }
  const Syntax::FunctionPosition& position() const noexcept { return position_; }

  friend bool operator==(const LinearityRelation&, const LinearityRelation&) = default;
  friend std::strong_ordering operator<=>(const LinearityRelation&, const LinearityRelation&) = default;

private:
  explicit LinearityRelation(Kind k) : kind_(k) {}

  Kind kind_;
  Syntax::Quantifier quantifier_ = Syntax::Quantifier::Forall;
  Syntax::FunctionPosition position_;
};

inline std::string showLinearityRelation(const LinearityRelation& r, int prec = 0) {
  using K = LinearityRelation::Kind;
  std::string text;
  switch (r.kind()) {
  case K::MaxLinearity: return "MaxLinearity";
  case K::MulLinearity: return "MulLinearity";
  case K::DivLinearity: return "DivLinearity";
  case K::PowLinearity: return "PowLinearity";
  case K::FunctionLinearity: text = "FunctionLinearity " + Syntax::showFunctionPosition(r.position(), 11); break;
  case K::QuantifierLinearity: text = "QuantifierLinearity " + Syntax::showQuantifier(r.quantifier()); break;
  }
  return prec > 10 ? "(" + text + ")" : text;
}

inline Torvane::Prelude::Doc prettyLinearityRelation(const LinearityRelation& r) {
  using K = LinearityRelation::Kind;
  using Torvane::Prelude::Doc;
  switch (r.kind()) {
  case K::MaxLinearity: return Doc("MaxLinearity");
  case K::MulLinearity: return Doc("MulLinearity");
  case K::DivLinearity: return Doc("DivLinearity");
  case K::PowLinearity: return Doc("PowLinearity");
  case K::FunctionLinearity: return Doc("FunctionLinearity[") + Doc(Syntax::showFunctionPosition(r.position())) + "]";
  case K::QuantifierLinearity: return Doc("QuantifierLinearity[") + Doc(Syntax::prettyQuantifier(r.quantifier())) + "]";
  }
  return Doc();
}

// ---- The builtin set --------------------------------------------------------------------------

// What the linearity builtin set adds to the shared frame (RelationBuiltin.hpp).
struct LinearitySystem {
  using Value = Linearity;
  using Relation = LinearityRelation;
  static constexpr std::string_view valueName = "Linearity";
  static constexpr std::string_view relationName = "LinearityRelation";

  static std::strong_ordering compareValues(const Linearity& x, const Linearity& y) noexcept {
    if (auto o = x.value.index() <=> y.value.index(); o != 0) return o;
    if (const auto* n = std::get_if<NonLinear>(&x.value))
      return n->source.index() <=> std::get<NonLinear>(y.value).source.index();
    return std::strong_ordering::equal;
  }
  static std::strong_ordering compareRelations(const LinearityRelation& x, const LinearityRelation& y) noexcept {
    return x <=> y;
  }
  // An alternative without fields mixes in one empty value after its position.
  static std::uint64_t hashValue(std::uint64_t h, const Linearity& l) noexcept {
    using Syntax::hashMix;
    h = hashMix(h, l.value.index());
    if (const auto* n = std::get_if<NonLinear>(&l.value)) return hashMix(hashMix(h, n->source.index()), 0);
    return hashMix(h, 0);
  }
  static std::uint64_t hashRelation(std::uint64_t h, const LinearityRelation& r) noexcept {
    using Syntax::hashMix;
    h = hashMix(h, static_cast<std::uint64_t>(r.kind()));
    switch (r.kind()) {
    case LinearityRelation::Kind::FunctionLinearity:
      h = hashMix(h, static_cast<std::uint64_t>(r.position().kind()));
      h = hashMix(h, std::hash<std::string>()(r.position().function()));
      return hashMix(h, static_cast<std::uint64_t>(r.position().input()));
    case LinearityRelation::Kind::QuantifierLinearity: return hashMix(h, static_cast<std::uint64_t>(r.quantifier()));
    default: return hashMix(h, 0);
    }
  }
  static std::string showValue(const Linearity& l, int prec) { return showLinearity(l, prec); }
  static std::string showRelation(const LinearityRelation& r, int prec) { return showLinearityRelation(r, prec); }
  static Torvane::Prelude::Doc prettyValue(const Linearity& l) { return prettyLinearity(l); }
  static Torvane::Prelude::Doc prettyRelation(const LinearityRelation& r) { return prettyLinearityRelation(r); }
  // Linearity/Type.cpp.
  static Syntax::Expr<Expr::DeBruijn::Ix, RelationBuiltin<LinearitySystem>>
  typeBuiltin(const Syntax::Provenance& p, const RelationBuiltin<LinearitySystem>& b);
};

using LinearityBuiltin = RelationBuiltin<LinearitySystem>;

inline LinearityBuiltin linearityBuiltin(Linearity l) { return LinearityBuiltin{std::move(l)}; }
inline LinearityBuiltin relationBuiltin(LinearityRelation r) { return LinearityBuiltin{std::move(r)}; }

// ---- Expression toolkit ---------------------------------------------------------------------

using Expr::DSL::DSLExpr;
using Ix = Expr::DeBruijn::Ix;

// `LinearityExpr`: a builtin node holding a linearity; `VLinearityExpr`: a
// builtin value holding one, with no arguments.
using LinearityExpr = ValueExpr<LinearitySystem>;
using VLinearityExpr = VValueExpr<LinearitySystem>;

namespace toolkit {

using B = LinearityBuiltin;

inline DSLExpr<B> tLin() { return Expr::DSL::type0<B>(); }
inline DSLExpr<B> linearityLit(Linearity l) { return Expr::DSL::builtin<B>(LinearityBuiltin{std::move(l)}); }
inline DSLExpr<B> constant() { return linearityLit(mkConstant()); }
// `Linear` with a quantified-variable provenance at the builder's own
// provenance and an empty name.
inline DSLExpr<B> linear() {
  return DSLExpr<B>([](const Syntax::Provenance& p, Expr::DeBruijn::Lv) {
    return LinearityExpr::build(p, mkLinear(LinearityProvenance{QuantifiedVariableProvenance{p, ""}}));
  });
}

inline DSLExpr<B> linearityRelation(LinearityRelation r, std::vector<DSLExpr<B>> args) {
  return relationApp<LinearitySystem>(std::move(r), std::move(args));
}
inline DSLExpr<B> maxLinearity(DSLExpr<B> a, DSLExpr<B> b, DSLExpr<B> c) {
  return linearityRelation(LinearityRelation::MaxLinearity(), {std::move(a), std::move(b), std::move(c)});
}
inline DSLExpr<B> mulLinearity(DSLExpr<B> a, DSLExpr<B> b, DSLExpr<B> c) {
  return linearityRelation(LinearityRelation::MulLinearity(), {std::move(a), std::move(b), std::move(c)});
}
inline DSLExpr<B> divLinearity(DSLExpr<B> a, DSLExpr<B> b, DSLExpr<B> c) {
  return linearityRelation(LinearityRelation::DivLinearity(), {std::move(a), std::move(b), std::move(c)});
}
inline DSLExpr<B> powLinearity(DSLExpr<B> a, DSLExpr<B> b, DSLExpr<B> c) {
  return linearityRelation(LinearityRelation::PowLinearity(), {std::move(a), std::move(b), std::move(c)});
}
inline DSLExpr<B> quantLinearity(Syntax::Quantifier q, DSLExpr<B> a, DSLExpr<B> b) {
  return linearityRelation(LinearityRelation::QuantifierLinearity(q), {std::move(a), std::move(b)});
}

// {l : Type} -> f l
template <class F>
DSLExpr<B> forAllLinearities(F f) {
  return Expr::DSL::forAll<B>("l", tLin(), std::move(f));
}
// {l1 l2 l3 : Type} -> f l1 l2 l3
template <class F>
DSLExpr<B> forAllLinearityTriples(F f) {
  return forAllTriplesNamed<B>("l", std::move(f));
}

} // namespace toolkit
} // namespace Torvane::Backend::Queries::Error::Linearity::Core

// Instantiated by the files of Linearity/Instances/, one per layer.
TORVANE_BUILTIN_SET(Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin, Syntax, Expr, Diagnostics,
                    Normalise, TypeCheck, Recheck);

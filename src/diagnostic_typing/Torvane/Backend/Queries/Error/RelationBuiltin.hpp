#pragma once
// The builtin set of a diagnostic typing system: a standard constructor, a
// standard function, one of the system's values (a linearity, a polarity)
// or one of its relations between values, in this order. The set, its
// equality, ordering, hashing, text forms and builtin interface, and the
// expression toolkit over it are written once here; `System` supplies what
// differs:
//
//   using Value, Relation;
//   static constexpr std::string_view valueName, relationName;
//   static std::strong_ordering compareValues(const Value&, const Value&);
//   static std::strong_ordering compareRelations(const Relation&, const Relation&);
//   static std::uint64_t hashValue(std::uint64_t h, const Value&);
//   static std::uint64_t hashRelation(std::uint64_t h, const Relation&);
//   static std::string showValue(const Value&, int prec);
//   static std::string showRelation(const Relation&, int prec);
//   static Doc prettyValue(const Value&);
//   static Doc prettyRelation(const Relation&);
//   static Syntax::Expr<Ix, RelationBuiltin<System>> typeBuiltin(const Provenance&, const RelationBuiltin<System>&);
//
// Provenances inside values never distinguish builtins: the comparisons and
// hashes of `System` ignore them.
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Expr/DSL.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Syntax/Builtin.hpp"
#include "Torvane/Syntax/Name.hpp"
#include "Torvane/Syntax/Print.hpp"
#include "Torvane/Syntax/Provenance.hpp"

namespace Torvane::Backend::Queries::Error {

template <class System>
struct RelationBuiltin {
  using Value = typename System::Value;
  using Relation = typename System::Relation;

  std::variant<Syntax::BuiltinConstructor, Syntax::BuiltinFunction, Value, Relation> value;

  friend bool operator==(const RelationBuiltin&, const RelationBuiltin&) = default;
  // A total order consistent with equality (provenances ignored); only the
  // node caches and ordering of expressions use it.
  friend std::strong_ordering operator<=>(const RelationBuiltin& a, const RelationBuiltin& b) {
    if (auto o = a.value.index() <=> b.value.index(); o != 0) return o;
    switch (a.value.index()) {
    case 0: return std::get<0>(a.value) <=> std::get<0>(b.value);
    case 1: return std::get<1>(a.value) <=> std::get<1>(b.value);
    case 2: return System::compareValues(std::get<2>(a.value), std::get<2>(b.value));
    default: return System::compareRelations(std::get<3>(a.value), std::get<3>(b.value));
    }
  }
};

// "BuiltinFunction (...)", "Linearity (...)", "PolarityRelation (...)":
// the alternative's name and its own debug form.
template <class System>
std::string showRelationBuiltin(const RelationBuiltin<System>& b, int prec = 0) {
  std::string text;
  switch (b.value.index()) {
  case 0: text = "BuiltinConstructor " + Syntax::showBuiltinConstructor(std::get<0>(b.value), 11); break;
  case 1: text = "BuiltinFunction " + Syntax::showBuiltinFunction(std::get<1>(b.value), 11); break;
  case 2: text = std::string(System::valueName) + " " + System::showValue(std::get<2>(b.value), 11); break;
  default: text = std::string(System::relationName) + " " + System::showRelation(std::get<3>(b.value), 11); break;
  }
  return prec > 10 ? "(" + text + ")" : text;
}

template <class System>
Torvane::Prelude::Doc prettyRelationBuiltin(const RelationBuiltin<System>& b) {
  switch (b.value.index()) {
  case 0: return Syntax::prettyBuiltinDoc(Syntax::Builtin(std::get<0>(b.value)));
  case 1: return Syntax::prettyBuiltinDoc(Syntax::Builtin(std::get<1>(b.value)));
  case 2: return System::prettyValue(std::get<2>(b.value));
  default: return System::prettyRelation(std::get<3>(b.value));
  }
}

// Consistent with equality: the alternative's position, then its fields.
template <class System>
std::uint64_t hashWithSalt(std::uint64_t salt, const RelationBuiltin<System>& b) noexcept {
  std::uint64_t h = Syntax::hashMix(salt, b.value.index());
  switch (b.value.index()) {
  case 0: return Syntax::hashMix(h, std::get<0>(b.value).hash());
  case 1: return Syntax::hashMix(h, std::get<1>(b.value).hash());
  case 2: return System::hashValue(h, std::get<2>(b.value));
  default: return System::hashRelation(h, std::get<3>(b.value));
  }
}

} // namespace Torvane::Backend::Queries::Error

template <class System>
struct std::hash<Torvane::Backend::Queries::Error::RelationBuiltin<System>> {
  std::size_t operator()(const Torvane::Backend::Queries::Error::RelationBuiltin<System>& b) const noexcept {
    return hashWithSalt(Torvane::Syntax::hashSeed, b);
  }
};

namespace Torvane::Expr::BuiltinInterface {

// Standard constructors and functions stay themselves; values and relations
// become free names of the standard library named by their printed forms.
// Typing is the system's own.
template <class System>
struct BuiltinInterface<Backend::Queries::Error::RelationBuiltin<System>> {
  using RB = Backend::Queries::Error::RelationBuiltin<System>;

  static std::string show(const RB& b, int prec) { return Backend::Queries::Error::showRelationBuiltin(b, prec); }
  template <class Var>
  static Expr<Var, Builtin> convertBuiltin(const Provenance& p, const RB& b) {
    if (const auto* c = std::get_if<BuiltinConstructor>(&b.value)) return Expr<Var, Builtin>::Builtin(p, Builtin(*c));
    if (const auto* f = std::get_if<BuiltinFunction>(&b.value)) return Expr<Var, Builtin>::Builtin(p, Builtin(*f));
    return cheatConvertBuiltin<Var>(&Backend::Queries::Error::prettyRelationBuiltin<System>, p, b);
  }
  static bool isCoercion(const RB&) { return false; }
  static Expr<Ix, RB> typeBuiltin(const Provenance& p, const RB& b) { return System::typeBuiltin(p, b); }

  static RB mkBuiltinConstructor(const BuiltinConstructor& c) { return RB{c}; }
  static std::optional<BuiltinConstructor> getBuiltinConstructor(const RB& b) {
    if (const auto* c = std::get_if<BuiltinConstructor>(&b.value)) return *c;
    return std::nullopt;
  }
  static RB mkBuiltinFunction(const BuiltinFunction& f) { return RB{f}; }
  static std::optional<BuiltinFunction> getBuiltinFunction(const RB& b) {
    if (const auto* f = std::get_if<BuiltinFunction>(&b.value)) return *f;
    return std::nullopt;
  }
  static bool isTypeClassOp(const RB&) { return false; }
};

} // namespace Torvane::Expr::BuiltinInterface

// ---- Expression toolkit ---------------------------------------------------------------------

namespace Torvane::Backend::Queries::Error {

// A builtin node holding one of the system's values.
template <class System>
struct ValueExpr {
  using B = RelationBuiltin<System>;
  using Value = typename System::Value;
  using Ix = Expr::DeBruijn::Ix;

  static Syntax::Expr<Ix, B> build(const Syntax::Provenance& p, Value v) {
    return Syntax::Expr<Ix, B>::Builtin(p, B{std::move(v)});
  }
  static std::optional<std::pair<Syntax::Provenance, Value>> match(const Syntax::Expr<Ix, B>& e) {
    if (const auto* b = e.asBuiltin())
      if (const auto* v = std::get_if<Value>(&b->builtin.value)) return std::pair{b->provenance, *v};
    return std::nullopt;
  }
};

// A builtin value holding one of the system's values, with no arguments.
template <class System>
struct VValueExpr {
  using B = RelationBuiltin<System>;
  using Value = typename System::Value;

  static Expr::Normalised::Value<B> build(Value v) { return Expr::Normalised::Value<B>::VBuiltin(B{std::move(v)}); }
  static std::optional<Value> match(const Expr::Normalised::Value<B>& v) {
    if (const auto* b = v.asBuiltin())
      if (b->spine.empty())
        if (const auto* x = std::get_if<Value>(&b->builtin.value)) return *x;
    return std::nullopt;
  }
};

// The relation applied to the arguments.
template <class System>
Expr::DSL::DSLExpr<RelationBuiltin<System>> relationApp(typename System::Relation r,
                                                        std::vector<Expr::DSL::DSLExpr<RelationBuiltin<System>>> args) {
  using B = RelationBuiltin<System>;
  return Expr::DSL::explApp<B>(Expr::DSL::builtin<B>(B{std::move(r)}), std::move(args));
}

// {x1 x2 x3 : Type} -> f x1 x2 x3, the binders named `prefix` 1, 2 and 3.
template <class B, class F>
Expr::DSL::DSLExpr<B> forAllTriplesNamed(const std::string& prefix, F f) {
  using D = Expr::DSL::DSLExpr<B>;
  return Expr::DSL::forAll<B>(prefix + "1", Expr::DSL::type0<B>(), [prefix, f = std::move(f)](D x1) {
    return Expr::DSL::forAll<B>(prefix + "2", Expr::DSL::type0<B>(), [prefix, f, x1](D x2) {
      return Expr::DSL::forAll<B>(prefix + "3", Expr::DSL::type0<B>(), [f, x1, x2](D x3) { return f(x1, x2, x3); });
    });
  });
}

} // namespace Torvane::Backend::Queries::Error

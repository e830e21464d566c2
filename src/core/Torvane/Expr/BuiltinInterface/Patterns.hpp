#pragma once
// Two-way patterns of the standard builtin types and literals, for
// expressions (any variable type) and values of any builtin set that
// implements the builtin interface. Part of the module
// Torvane.Expr.BuiltinInterface.
//
// Each pattern is a struct named after the shape, with a static `build`
// (where the shape can be built) and a static `match` that yields the parts
// or none, so the caller can try its next alternative:
//
//   if (auto m = VectorType::match(e)) { auto& [p, elemType, size] = *m; ... }
//   Expr<Ix, B> t = NatType::build<Ix, B>(p);
//
// A builtin "is" a standard builtin X when the set's get operation
// (getBuiltinType / getBuiltinConstructor / getBuiltinFunction) returns X;
// builders make it with the matching mk operation. Builders stamp their one
// provenance on every node they create; value builders create none.
// Expression matchers of a single builtin need the expression to be exactly
// a builtin node and yield its provenance; application matchers need an
// `App` directly over a builtin node and yield the application's
// provenance. Argument lists are checked exactly where the shape says so.
// No matcher raises.
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Expr/Normalised.hpp"

namespace Torvane::Expr::BuiltinInterface {

using Normalised::Spine;
using Normalised::Value;
using Normalised::VArg;

namespace patterns_detail {

using Syntax::Relevance;
using Syntax::Visibility;

template <class A>
bool isExplicitRelevant(const A& a) {
  return a.visibility.isExplicit() && a.relevance == Relevance::Relevant;
}
template <class A>
bool isExplicitIrrelevant(const A& a) {
  return a.visibility.isExplicit() && a.relevance == Relevance::Irrelevant;
}
template <class A>
bool isImplicitRelevant(const A& a) {
  return a.visibility.isImplicit() && a.relevance == Relevance::Relevant;
}

// The builtin of an expression that is exactly a builtin node.
template <class Var, class B>
const B* builtinOf(const Expr<Var, B>& e) {
  auto n = e.asBuiltin();
  return n ? &n->builtin : nullptr;
}
// An application directly over a builtin node: the node and its builtin.
template <class Var, class B>
std::pair<const Syntax::AppExpr<Var, B>*, const B*> appOverBuiltin(const Expr<Var, B>& e) {
  auto app = e.asApp();
  if (!app) return {nullptr, nullptr};
  auto head = app->fun.asBuiltin();
  if (!head) return {nullptr, nullptr};
  return {app, &head->builtin};
}

template <class B>
bool isType(const B* b, BuiltinType t) {
  if (!b) return false;
  std::optional<BuiltinType> bt = getBuiltinType(*b);
  return bt && *bt == t;
}
template <class B>
std::optional<BuiltinConstructor> constructorOf(const B* b, BuiltinConstructor::Kind k) {
  if (!b) return std::nullopt;
  std::optional<BuiltinConstructor> c = getBuiltinConstructor(*b);
  if (!c || c->kind() != k) return std::nullopt;
  return c;
}
template <class B>
bool isFunction(const B* b, BuiltinFunction::Kind k) {
  if (!b) return false;
  std::optional<BuiltinFunction> f = getBuiltinFunction(*b);
  return f && f->kind() == k;
}

// The builtin and spine of a VBuiltin.
template <class B>
std::pair<const B*, const Spine<B>*> vbuiltinOf(const Value<B>& v) {
  auto n = v.asBuiltin();
  if (!n) return {nullptr, nullptr};
  return {&n->builtin, &n->spine};
}

template <class Var, HasStandardTypes B>
std::optional<Syntax::Provenance> matchTypeNode(const Expr<Var, B>& e, BuiltinType t) {
  if (!isType(builtinOf(e), t)) return std::nullopt;
  return e.provenance();
}
template <class Var, HasStandardData B>
std::optional<std::pair<Syntax::Provenance, BuiltinConstructor>> matchConstructorNode(const Expr<Var, B>& e,
                                                                                   BuiltinConstructor::Kind k) {
  auto c = constructorOf(builtinOf(e), k);
  if (!c) return std::nullopt;
  return std::pair{e.provenance(), std::move(*c)};
}
template <HasStandardTypes B>
bool isBareType(const Value<B>& v, BuiltinType t) {
  auto [b, spine] = vbuiltinOf(v);
  return isType(b, t) && spine->empty();
}
template <HasStandardData B>
std::optional<BuiltinConstructor> bareConstructor(const Value<B>& v, BuiltinConstructor::Kind k) {
  auto [b, spine] = vbuiltinOf(v);
  auto c = constructorOf(b, k);
  if (!c || !spine->empty()) return std::nullopt;
  return c;
}
// The explicit arguments of a spine, in order.
template <class B>
std::vector<VArg<B>> explicitArgs(const Spine<B>& spine) {
  std::vector<VArg<B>> out;
  for (const auto& a : spine)
    if (a.visibility.isExplicit()) out.push_back(a);
  return out;
}

// A builtin type with no arguments, built and matched at one constructor.
template <BuiltinType T>
struct NullaryType {
  template <class Var, HasStandardTypes B>
  static Expr<Var, B> build(const Syntax::Provenance& p) {
    return Expr<Var, B>::Builtin(p, mkBuiltinType<B>(T));
  }
  template <class Var, HasStandardTypes B>
  static std::optional<Syntax::Provenance> match(const Expr<Var, B>& e) {
    return matchTypeNode(e, T);
  }
};
// The same as a value with an empty spine.
template <BuiltinType T>
struct VNullaryType {
  template <HasStandardTypes B>
  static Value<B> build() {
    return Value<B>::VBuiltin(mkBuiltinType<B>(T));
  }
  template <HasStandardTypes B>
  static bool match(const Value<B>& v) {
    return isBareType(v, T);
  }
};

} // namespace patterns_detail

// ---------------------------------------------------------------------------
// Expression patterns: types

// A builtin node that is any standard type t.
struct NullaryTypeExpr {
  template <class Var, HasStandardTypes B>
  static Expr<Var, B> build(const Provenance& p, BuiltinType t) {
    return Expr<Var, B>::Builtin(p, mkBuiltinType<B>(t));
  }
  template <class Var, HasStandardTypes B>
  static std::optional<std::pair<Provenance, BuiltinType>> match(const Expr<Var, B>& e) {
    const B* b = patterns_detail::builtinOf(e);
    if (!b) return std::nullopt;
    std::optional<BuiltinType> t = getBuiltinType(*b);
    if (!t) return std::nullopt;
    return std::pair{e.provenance(), *t};
  }
};

using BoolType = patterns_detail::NullaryType<BuiltinType::Bool>;
using NatType = patterns_detail::NullaryType<BuiltinType::Nat>;
using IntType = patterns_detail::NullaryType<BuiltinType::Int>;
using RatType = patterns_detail::NullaryType<BuiltinType::Rat>;
// `List` not applied to an element type.
using RawListType = patterns_detail::NullaryType<BuiltinType::List>;

// A standard type applied to arguments (any number, any kinds). The builder
// puts p on the application and the builtin node.
struct TypeExpr {
  template <class Var, HasStandardTypes B>
  static Expr<Var, B> build(const Provenance& p, BuiltinType t, std::vector<Syntax::Arg<Var, B>> args) {
    return Expr<Var, B>::App(p, Expr<Var, B>::Builtin(p, mkBuiltinType<B>(t)), std::move(args));
  }
  template <class Var, HasStandardTypes B>
  static std::optional<std::tuple<Provenance, BuiltinType, std::vector<Syntax::Arg<Var, B>>>> match(
      const Expr<Var, B>& e) {
    auto [app, b] = patterns_detail::appOverBuiltin(e);
    if (!app) return std::nullopt;
    std::optional<BuiltinType> t = getBuiltinType(*b);
    if (!t) return std::nullopt;
    return std::tuple{e.provenance(), *t, app->args};
  }
};

// `List` applied to exactly one explicit relevant argument; yields the
// element type.
struct ListType {
  template <class Var, HasStandardTypes B>
  static std::optional<std::pair<Provenance, Expr<Var, B>>> match(const Expr<Var, B>& e) {
    auto [app, b] = patterns_detail::appOverBuiltin(e);
    if (!patterns_detail::isType(b, BuiltinType::List)) return std::nullopt;
    if (app->args.size() != 1 || !patterns_detail::isExplicitRelevant(app->args[0])) return std::nullopt;
    return std::pair{e.provenance(), app->args[0].expr};
  }
};

// `Vector` applied to exactly an explicit relevant element type and an
// explicit irrelevant size.
struct VectorType {
  template <class Var, HasStandardTypes B>
  static std::optional<std::tuple<Provenance, Expr<Var, B>, Expr<Var, B>>> match(const Expr<Var, B>& e) {
    auto [app, b] = patterns_detail::appOverBuiltin(e);
    if (!patterns_detail::isType(b, BuiltinType::Vector)) return std::nullopt;
    const auto& args = app->args;
    if (args.size() != 2 || !patterns_detail::isExplicitRelevant(args[0]) ||
        !patterns_detail::isExplicitIrrelevant(args[1]))
      return std::nullopt;
    return std::tuple{e.provenance(), args[0].expr, args[1].expr};
  }
};

// ---------------------------------------------------------------------------
// Expression patterns: literals

struct UnitLiteral {
  template <class Var, HasStandardData B>
  static Expr<Var, B> build(const Provenance& p) {
    return Expr<Var, B>::Builtin(p, mkBuiltinConstructor<B>(BuiltinConstructor::LUnit()));
  }
  template <class Var, HasStandardData B>
  static std::optional<Provenance> match(const Expr<Var, B>& e) {
    auto m = patterns_detail::matchConstructorNode(e, BuiltinConstructor::Kind::LUnit);
    if (!m) return std::nullopt;
    return m->first;
  }
};

struct BoolLiteral {
  template <class Var, HasStandardData B>
  static Expr<Var, B> build(const Provenance& p, bool b) {
    return Expr<Var, B>::Builtin(p, mkBuiltinConstructor<B>(BuiltinConstructor::LBool(b)));
  }
  template <class Var, HasStandardData B>
  static std::optional<std::pair<Provenance, bool>> match(const Expr<Var, B>& e) {
    auto m = patterns_detail::matchConstructorNode(e, BuiltinConstructor::Kind::LBool);
    if (!m) return std::nullopt;
    return std::pair{m->first, m->second.boolValue()};
  }
};

// `LBool` true / false only.
template <bool Expected>
struct BoolLiteralOf {
  template <class Var, HasStandardData B>
  static Expr<Var, B> build(const Provenance& p) {
    return BoolLiteral::build<Var, B>(p, Expected);
  }
  template <class Var, HasStandardData B>
  static std::optional<Provenance> match(const Expr<Var, B>& e) {
    auto m = BoolLiteral::match(e);
    if (!m || m->second != Expected) return std::nullopt;
    return m->first;
  }
};
using TrueExpr = BoolLiteralOf<true>;
using FalseExpr = BoolLiteralOf<false>;

namespace patterns_detail {
// A literal holding a 64-bit integer (`LIndex`, `LNat`, `LInt`).
template <BuiltinConstructor (*Make)(std::int64_t), BuiltinConstructor::Kind K>
struct IntegerLiteral {
  template <class Var, HasStandardData B>
  static Expr<Var, B> build(const Provenance& p, std::int64_t n) {
    return Expr<Var, B>::Builtin(p, mkBuiltinConstructor<B>(Make(n)));
  }
  template <class Var, HasStandardData B>
  static std::optional<std::pair<Provenance, std::int64_t>> match(const Expr<Var, B>& e) {
    auto m = matchConstructorNode(e, K);
    if (!m) return std::nullopt;
    return std::pair{m->first, m->second.intValue()};
  }
};
} // namespace patterns_detail

using IndexLiteral = patterns_detail::IntegerLiteral<&BuiltinConstructor::LIndex, BuiltinConstructor::Kind::LIndex>;
using NatLiteral = patterns_detail::IntegerLiteral<&BuiltinConstructor::LNat, BuiltinConstructor::Kind::LNat>;
using IntLiteral = patterns_detail::IntegerLiteral<&BuiltinConstructor::LInt, BuiltinConstructor::Kind::LInt>;

struct RatLiteral {
  template <class Var, HasStandardData B>
  static Expr<Var, B> build(const Provenance& p, const mpq_class& r) {
    return Expr<Var, B>::Builtin(p, mkBuiltinConstructor<B>(BuiltinConstructor::LRat(r)));
  }
  template <class Var, HasStandardData B>
  static std::optional<std::pair<Provenance, mpq_class>> match(const Expr<Var, B>& e) {
    auto m = patterns_detail::matchConstructorNode(e, BuiltinConstructor::Kind::LRat);
    if (!m) return std::nullopt;
    return std::pair{m->first, m->second.ratValue()};
  }
};

// `Ann` applied to exactly two explicit arguments (relevance not examined);
// yields the type and the annotated expression.
struct AnnExpr {
  template <class Var, HasStandardData B>
  static std::optional<std::tuple<Provenance, Expr<Var, B>, Expr<Var, B>>> match(const Expr<Var, B>& e) {
    auto [app, b] = patterns_detail::appOverBuiltin(e);
    if (!patterns_detail::isFunction(b, BuiltinFunction::Kind::Ann)) return std::nullopt;
    const auto& args = app->args;
    if (args.size() != 2 || !args[0].visibility.isExplicit() || !args[1].visibility.isExplicit()) return std::nullopt;
    return std::tuple{e.provenance(), args[0].expr, args[1].expr};
  }
};

// `LVec` (any length) whose first argument is implicit relevant; yields that
// argument's expression (the element type) and all further arguments as
// they are.
struct VecLiteral {
  template <class Var, HasStandardData B>
  static std::optional<std::tuple<Provenance, Expr<Var, B>, std::vector<Syntax::Arg<Var, B>>>> match(
      const Expr<Var, B>& e) {
    auto [app, b] = patterns_detail::appOverBuiltin(e);
    if (!patterns_detail::constructorOf(b, BuiltinConstructor::Kind::LVec)) return std::nullopt;
    if (!patterns_detail::isImplicitRelevant(app->args[0])) return std::nullopt;
    return std::tuple{e.provenance(), app->args[0].expr,
                      std::vector<Syntax::Arg<Var, B>>(app->args.begin() + 1, app->args.end())};
  }
};

// ---------------------------------------------------------------------------
// Value patterns

// A VBuiltin that is any standard type, whatever its spine.
struct VBuiltinType {
  template <HasStandardTypes B>
  static Value<B> build(BuiltinType t, Spine<B> spine) {
    return Value<B>::VBuiltin(mkBuiltinType<B>(t), std::move(spine));
  }
  template <HasStandardTypes B>
  static std::optional<std::pair<BuiltinType, Spine<B>>> match(const Value<B>& v) {
    auto [b, spine] = patterns_detail::vbuiltinOf(v);
    if (!b) return std::nullopt;
    std::optional<BuiltinType> t = getBuiltinType(*b);
    if (!t) return std::nullopt;
    return std::pair{*t, *spine};
  }
};

// Bare types (empty spine).
using VBoolType = patterns_detail::VNullaryType<BuiltinType::Bool>;
using VNatType = patterns_detail::VNullaryType<BuiltinType::Nat>;
using VIntType = patterns_detail::VNullaryType<BuiltinType::Int>;
using VRatType = patterns_detail::VNullaryType<BuiltinType::Rat>;
using VRawListType = patterns_detail::VNullaryType<BuiltinType::List>;

// `Index` with exactly one explicit irrelevant argument; yields the size.
struct VIndexType {
  template <HasStandardTypes B>
  static std::optional<Value<B>> match(const Value<B>& v) {
    auto [b, spine] = patterns_detail::vbuiltinOf(v);
    if (!patterns_detail::isType(b, BuiltinType::Index)) return std::nullopt;
    if (spine->size() != 1 || !patterns_detail::isExplicitIrrelevant((*spine)[0])) return std::nullopt;
    return (*spine)[0].expr;
  }
};

// `List` with exactly one explicit relevant argument; yields the element
// type.
struct VListType {
  template <HasStandardTypes B>
  static std::optional<Value<B>> match(const Value<B>& v) {
    auto [b, spine] = patterns_detail::vbuiltinOf(v);
    if (!patterns_detail::isType(b, BuiltinType::List)) return std::nullopt;
    if (spine->size() != 1 || !patterns_detail::isExplicitRelevant((*spine)[0])) return std::nullopt;
    return (*spine)[0].expr;
  }
};

// `Vector` with exactly an explicit relevant element type and an explicit
// irrelevant size.
struct VVectorType {
  template <HasStandardTypes B>
  static std::optional<std::pair<Value<B>, Value<B>>> match(const Value<B>& v) {
    auto [b, spine] = patterns_detail::vbuiltinOf(v);
    if (!patterns_detail::isType(b, BuiltinType::Vector)) return std::nullopt;
    if (spine->size() != 2 || !patterns_detail::isExplicitRelevant((*spine)[0]) ||
        !patterns_detail::isExplicitIrrelevant((*spine)[1]))
      return std::nullopt;
    return std::pair{(*spine)[0].expr, (*spine)[1].expr};
  }
};

// The identifier of the standard library's tensor type (module StdLib, name
// "Tensor"): a tensor type is this free variable applied to an element type
// and a list of dimensions.
inline Syntax::Identifier tensorIdentifier() { return Syntax::Identifier{Syntax::Module::StdLib, "Tensor"}; }

// The tensor type: a VFreeVar of `tensorIdentifier()` with exactly two
// explicit relevant arguments; yields the element type and the dimensions.
struct VTensorType {
  template <class B>
  static std::optional<std::pair<Value<B>, Value<B>>> match(const Value<B>& v) {
    auto f = v.asFreeVar();
    if (!f || f->identifier.module != Syntax::Module::StdLib || f->identifier.name != "Tensor") return std::nullopt;
    const auto& spine = f->spine;
    if (spine.size() != 2 || !patterns_detail::isExplicitRelevant(spine[0]) ||
        !patterns_detail::isExplicitRelevant(spine[1]))
      return std::nullopt;
    return std::pair{spine[0].expr, spine[1].expr};
  }
};

struct VUnitLiteral {
  template <HasStandardData B>
  static Value<B> build() {
    return Value<B>::VBuiltin(mkBuiltinConstructor<B>(BuiltinConstructor::LUnit()));
  }
  template <HasStandardData B>
  static bool match(const Value<B>& v) {
    return patterns_detail::bareConstructor(v, BuiltinConstructor::Kind::LUnit).has_value();
  }
};

struct VBoolLiteral {
  template <HasStandardData B>
  static Value<B> build(bool b) {
    return Value<B>::VBuiltin(mkBuiltinConstructor<B>(BuiltinConstructor::LBool(b)));
  }
  template <HasStandardData B>
  static std::optional<bool> match(const Value<B>& v) {
    auto c = patterns_detail::bareConstructor(v, BuiltinConstructor::Kind::LBool);
    if (!c) return std::nullopt;
    return c->boolValue();
  }
};

namespace patterns_detail {
template <BuiltinConstructor (*Make)(std::int64_t), BuiltinConstructor::Kind K>
struct VIntegerLiteral {
  template <HasStandardData B>
  static Value<B> build(std::int64_t n) {
    return Value<B>::VBuiltin(mkBuiltinConstructor<B>(Make(n)));
  }
  template <HasStandardData B>
  static std::optional<std::int64_t> match(const Value<B>& v) {
    auto c = bareConstructor(v, K);
    if (!c) return std::nullopt;
    return c->intValue();
  }
};
} // namespace patterns_detail

using VIndexLiteral = patterns_detail::VIntegerLiteral<&BuiltinConstructor::LIndex, BuiltinConstructor::Kind::LIndex>;
using VNatLiteral = patterns_detail::VIntegerLiteral<&BuiltinConstructor::LNat, BuiltinConstructor::Kind::LNat>;
using VIntLiteral = patterns_detail::VIntegerLiteral<&BuiltinConstructor::LInt, BuiltinConstructor::Kind::LInt>;

struct VRatLiteral {
  template <HasStandardData B>
  static Value<B> build(const mpq_class& r) {
    return Value<B>::VBuiltin(mkBuiltinConstructor<B>(BuiltinConstructor::LRat(r)));
  }
  template <HasStandardData B>
  static std::optional<mpq_class> match(const Value<B>& v) {
    auto c = patterns_detail::bareConstructor(v, BuiltinConstructor::Kind::LRat);
    if (!c) return std::nullopt;
    return c->ratValue();
  }
};

// `Nil`, whatever its spine.
struct VNil {
  template <HasStandardData B>
  static bool match(const Value<B>& v) {
    auto [b, spine] = patterns_detail::vbuiltinOf(v);
    return patterns_detail::constructorOf(b, BuiltinConstructor::Kind::Nil).has_value();
  }
};

// `Cons`, whatever its spine; yields the explicit arguments in order
// (normally two: head and tail).
struct VCons {
  template <HasStandardData B>
  static std::optional<std::vector<VArg<B>>> match(const Value<B>& v) {
    auto [b, spine] = patterns_detail::vbuiltinOf(v);
    if (!patterns_detail::constructorOf(b, BuiltinConstructor::Kind::Cons)) return std::nullopt;
    return patterns_detail::explicitArgs<B>(*spine);
  }
};

// `LVec` (any length), whatever its spine; yields the explicit arguments in
// order.
struct VVecLiteral {
  template <HasStandardData B>
  static std::optional<std::vector<VArg<B>>> match(const Value<B>& v) {
    auto [b, spine] = patterns_detail::vbuiltinOf(v);
    if (!patterns_detail::constructorOf(b, BuiltinConstructor::Kind::LVec)) return std::nullopt;
    return patterns_detail::explicitArgs<B>(*spine);
  }
};

// A VBuiltin that is any standard function, whatever its spine.
struct VBuiltinFunction {
  template <HasStandardData B>
  static Value<B> build(const BuiltinFunction& f, Spine<B> spine) {
    return Value<B>::VBuiltin(mkBuiltinFunction<B>(f), std::move(spine));
  }
  template <HasStandardData B>
  static std::optional<std::pair<BuiltinFunction, Spine<B>>> match(const Value<B>& v) {
    auto [b, spine] = patterns_detail::vbuiltinOf(v);
    if (!b) return std::nullopt;
    std::optional<BuiltinFunction> f = getBuiltinFunction(*b);
    if (!f) return std::nullopt;
    return std::pair{*f, *spine};
  }
};

// n for `LNat` n with an empty spine; none for every other value.
template <HasStandardData B>
std::optional<std::int64_t> getNatLiteral(const Value<B>& v) {
  return VNatLiteral::match(v);
}

} // namespace Torvane::Expr::BuiltinInterface

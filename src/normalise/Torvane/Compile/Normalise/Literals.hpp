#pragma once
// Recognising and building literal values for the builtin evaluators, over
// any builtin set with `HasStandardData`.
//
// A scalar literal is `VBuiltin c []` whose constructor c is the literal,
// with an EMPTY spine; vector literals, `Nil` and `Cons` may carry any
// spine (their elements are its explicit arguments).
#include <concepts>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Expr/Normalised.hpp"

namespace Torvane::Compile::Normalise::Literals {

using Expr::BuiltinInterface::HasStandardData;
using Expr::Normalised::Spine;
using Expr::Normalised::Value;
using Expr::Normalised::VArg;
using Syntax::BuiltinConstructor;
using Syntax::BuiltinFunction;
using CKind = Syntax::BuiltinConstructor::Kind;

// A builtin set whose builtins hand out their constructor in place.
template <class B>
concept ConstructorInPlace = requires(const B& b) {
  { b.asConstructor() } -> std::convertible_to<const BuiltinConstructor*>;
};

// `read` of the constructor of a `VBuiltin` of kind k (with an empty spine
// when `scalar`), or none. A builtin set that hands out its constructor in
// place has it read there: a literal is not copied to be looked at.
template <HasStandardData B, class Read>
auto readConstructor(const Value<B>& v, CKind k, bool scalar, Read read)
    -> std::optional<std::invoke_result_t<Read, const BuiltinConstructor&>> {
  auto b = v.asBuiltin();
  if (!b || (scalar && !b->spine.empty())) return std::nullopt;
  if constexpr (ConstructorInPlace<B>) {
    const BuiltinConstructor* c = b->builtin.asConstructor();
    if (!c || c->kind() != k) return std::nullopt;
    return read(*c);
  } else {
    std::optional<BuiltinConstructor> c = Expr::BuiltinInterface::getBuiltinConstructor<B>(b->builtin);
    if (!c || c->kind() != k) return std::nullopt;
    return read(*c);
  }
}

// Whether the value is a `VBuiltin` of constructor kind k, whatever its
// spine.
template <HasStandardData B>
bool hasConstructor(const Value<B>& v, CKind k) {
  return readConstructor(v, k, false, [](const BuiltinConstructor&) { return true; }).has_value();
}

// The constructor of a `VBuiltin` of kind k, whatever its spine.
template <HasStandardData B>
std::optional<BuiltinConstructor> constructorOf(const Value<B>& v, CKind k) {
  return readConstructor(v, k, false, [](const BuiltinConstructor& c) { return c; });
}

// The constructor of a scalar literal of kind k (empty spine).
template <HasStandardData B>
std::optional<BuiltinConstructor> scalarLiteral(const Value<B>& v, CKind k) {
  return readConstructor(v, k, true, [](const BuiltinConstructor& c) { return c; });
}

template <HasStandardData B>
std::optional<bool> getBoolLiteral(const Value<B>& v) {
  return readConstructor(v, CKind::LBool, true, [](const BuiltinConstructor& c) { return c.boolValue(); });
}
template <HasStandardData B>
std::optional<std::int64_t> getIndexLiteral(const Value<B>& v) {
  return readConstructor(v, CKind::LIndex, true, [](const BuiltinConstructor& c) { return c.intValue(); });
}
template <HasStandardData B>
std::optional<std::int64_t> getNatLiteral(const Value<B>& v) {
  return readConstructor(v, CKind::LNat, true, [](const BuiltinConstructor& c) { return c.intValue(); });
}
template <HasStandardData B>
std::optional<std::int64_t> getIntLiteral(const Value<B>& v) {
  return readConstructor(v, CKind::LInt, true, [](const BuiltinConstructor& c) { return c.intValue(); });
}
template <HasStandardData B>
std::optional<mpq_class> getRatLiteral(const Value<B>& v) {
  return readConstructor(v, CKind::LRat, true, [](const BuiltinConstructor& c) { return c.ratValue(); });
}
// The value of a rational literal read in place, or null: valid while v
// is (a constructor read out shares its number with v's node).
template <HasStandardData B>
const mpq_class* ratLiteralIn(const Value<B>& v) {
  return readConstructor(v, CKind::LRat, true, [](const BuiltinConstructor& c) { return &c.ratValue(); }).value_or(nullptr);
}

// The explicit arguments of a spine, as arguments, in order.
template <class B>
std::vector<VArg<B>> explicitArgs(const Spine<B>& spine) {
  std::vector<VArg<B>> out;
  out.reserve(spine.size());
  for (const VArg<B>& a : spine)
    if (a.visibility.isExplicit()) out.push_back(a);
  return out;
}

// The explicit elements of a vector literal (`LVec`, any length field, any
// spine); none for any other value.
template <HasStandardData B>
std::optional<std::vector<VArg<B>>> vecLiteralElements(const Value<B>& v) {
  if (!hasConstructor(v, CKind::LVec)) return std::nullopt;
  return explicitArgs(v.asBuiltin()->spine);
}

// The spine of a vector literal (`LVec`, any length field), read in place
// (its explicit arguments are the elements); null for any other value.
template <HasStandardData B>
const Spine<B>* vecLiteralSpine(const Value<B>& v) {
  if (!hasConstructor(v, CKind::LVec)) return nullptr;
  return &v.asBuiltin()->spine;
}

// Whether the value is `Nil` with any spine.
template <HasStandardData B>
bool isNil(const Value<B>& v) {
  return hasConstructor(v, CKind::Nil);
}

// Head and tail of `Cons` with exactly two explicit arguments (others
// aside), taken unchanged from the spine; none for any other value.
template <HasStandardData B>
std::optional<std::pair<VArg<B>, VArg<B>>> consParts(const Value<B>& v) {
  if (!hasConstructor(v, CKind::Cons)) return std::nullopt;
  const VArg<B>* parts[2] = {nullptr, nullptr};
  int n = 0;
  for (const VArg<B>& a : v.asBuiltin()->spine) {
    if (!a.visibility.isExplicit()) continue;
    if (n == 2) return std::nullopt;
    parts[n++] = &a;
  }
  if (n != 2) return std::nullopt;
  return std::make_pair(*parts[0], *parts[1]);
}

// ---- Builders -------------------------------------------------------------

template <HasStandardData B>
Value<B> mkConstructorValue(const BuiltinConstructor& c, Spine<B> spine = {}) {
  return Value<B>::VBuiltin(Expr::BuiltinInterface::mkBuiltinConstructor<B>(c), std::move(spine));
}
template <HasStandardData B>
Value<B> mkBoolLiteral(bool b) {
  return mkConstructorValue<B>(BuiltinConstructor::LBool(b));
}
template <HasStandardData B>
Value<B> mkIndexLiteral(std::int64_t n) {
  return mkConstructorValue<B>(BuiltinConstructor::LIndex(n));
}
template <HasStandardData B>
Value<B> mkNatLiteral(std::int64_t n) {
  return mkConstructorValue<B>(BuiltinConstructor::LNat(n));
}
template <HasStandardData B>
Value<B> mkIntLiteral(std::int64_t n) {
  return mkConstructorValue<B>(BuiltinConstructor::LInt(n));
}
template <HasStandardData B>
Value<B> mkRatLiteral(mpq_class q) {
  return mkConstructorValue<B>(BuiltinConstructor::LRat(std::move(q)));
}
template <HasStandardData B>
Value<B> mkUnitLiteral() {
  return mkConstructorValue<B>(BuiltinConstructor::LUnit());
}

// The argument with empty provenance, `Explicit`, `Relevant` and value v.
template <class B>
VArg<B> explicitVArg(Value<B> v) {
  return VArg<B>{Syntax::Provenance{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(v)};
}

// `VBuiltin (mkBuiltinFunction f)` applied to explicit arguments only.
template <HasStandardData B>
Value<B> mkStuckFunction(const BuiltinFunction& f, Spine<B> spine) {
  return Value<B>::VBuiltin(Expr::BuiltinInterface::mkBuiltinFunction<B>(f), std::move(spine));
}

// The vector literal of the elements: `LVec k` applied to the inserted
// implicit unit literal (in place of the element type) and then the
// elements as explicit arguments. Elements given as arguments are rebuilt as
// explicit arguments with empty provenance.
template <HasStandardData B>
Value<B> mkVLVec(std::vector<Value<B>> elements) {
  Spine<B> spine;
  spine.reserve(elements.size() + 1);
  spine.push_back(VArg<B>{Syntax::Provenance{}, Syntax::Visibility::Implicit(true), Syntax::Relevance::Relevant,
                          mkUnitLiteral<B>()});
  for (Value<B>& e : elements) spine.push_back(explicitVArg<B>(std::move(e)));
  return mkConstructorValue<B>(BuiltinConstructor::LVec(static_cast<std::int64_t>(elements.size())), std::move(spine));
}

} // namespace Torvane::Compile::Normalise::Literals

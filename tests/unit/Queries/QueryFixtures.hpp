/*
 * Builds the values and expressions from which the query tests write their properties, on top of
 * the short builders of NormaliseFixtures. The V forms are values, ready to be compiled or
 * compared with a result. The E forms are unevaluated and serve as bodies under a binder, where
 * bv(0) is the variable just bound. quantV joins the two, closing an E body over an environment
 * into a lambda value.
 */
#pragma once
// Values of small properties for the query-structure tests: comparisons,
// connectives, conditionals and quantifiers over the standard builtins.
#include <string>
#include <vector>

#include "../Normalise/NormaliseFixtures.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"

namespace QueryFixtures {

using namespace NormaliseFixtures;

// GMP does not reduce a fraction read from text, and its comparisons need the reduced form:
// without canonicalize, "2/4" would not equal 1/2. Malformed text throws.
inline V ratV(const char* q) {
  mpq_class r(q);
  r.canonicalize();
  return vbi(BC::LRat(r));
}
inline V boolV(bool b) { return vbi(BC::LBool(b)); }
inline V natV(std::int64_t n) { return vbi(BC::LNat(n)); }
inline V tRatV() { return vbi(BuiltinType::Rat); }
inline V tIntV() { return vbi(BuiltinType::Int); }
inline V tBoolV() { return vbi(BuiltinType::Bool); }
inline V vecTypeV(V elem, V size) {
  return vbi(BuiltinType::Vector,
             {vex(std::move(elem)), VA{{}, Visibility::Explicit(), Relevance::Irrelevant, std::move(size)}});
}

inline V order(OrderOp op, V a, V b) { return vbi(BF::Order(OrderDomain::OrderRat, op), {vex(a), vex(b)}); }
inline V equals(EqualityOp op, V a, V b) { return vbi(BF::Equals(EqualityDomain::EqRat, op), {vex(a), vex(b)}); }
inline V addV(V a, V b) { return vbi(BF::Add(AddDomain::AddRat), {vex(a), vex(b)}); }
inline V andV(V a, V b) { return vbi(BF::And(), {vex(a), vex(b)}); }
inline V orV(V a, V b) { return vbi(BF::Or(), {vex(a), vex(b)}); }
inline V notV(V a) { return vbi(BF::Not(), {vex(a)}); }
inline V impliesV(V a, V b) { return vbi(BF::Implies(), {vex(a), vex(b)}); }
// The type of the branches goes first, as an implicit argument. It defaults to Bool, so a
// conditional between rationals must pass tRatV().
inline V ifV(V c, V t, V e, V type = tBoolV()) { return vbi(BF::If(), {vim(type), vex(c), vex(t), vex(e)}); }

inline VB vbinder(const std::string& name, V type) {
  return VB{{}, named(name), Visibility::Explicit(), Relevance::Relevant, std::move(type)};
}
// `Quantifier q` applied to the inserted type and the lambda.
inline V quantV(Quantifier q, const std::string& name, V type, E body, Env env = {}) {
  // The type is used twice, on the binder and as the implicit argument, hence the copy here. The
  // body is not evaluated: its bv(0) is the quantified variable and higher indices look into env.
  V lamV = V::VLam(vbinder(name, type), std::move(env), std::move(body));
  return vbi(BF::Quantifier(q), {vim(type), vex(lamV)});
}
inline V existsV(const std::string& name, V type, E body, Env env = {}) {
  return quantV(Quantifier::Exists, name, std::move(type), std::move(body), std::move(env));
}
inline V forallV(const std::string& name, V type, E body, Env env = {}) {
  return quantV(Quantifier::Forall, name, std::move(type), std::move(body), std::move(env));
}

// Expression forms for quantifier bodies.
inline E orderE(OrderOp op, E a, E b) { return fn(BF::Order(OrderDomain::OrderRat, op), {a, b}); }
inline E equalsE(EqualityOp op, E a, E b) { return fn(BF::Equals(EqualityDomain::EqRat, op), {a, b}); }
inline E andE(E a, E b) { return fn(BF::And(), {a, b}); }

inline Identifier stdIdent(Torvane::Libraries::StandardLibrary::StdLibFunction f) {
  return Torvane::Libraries::StandardLibrary::identifierOf(f);
}

} // namespace QueryFixtures

#pragma once
// The JSON back end (module Torvane.Backend.JSON): a checked and prepared
// program written as one JSON document, the output of the loss-function
// target and of the explicit target with `--json`.
//
//   compileProgToJSON<B>(logger, prog)  the pass "conversion to JSON": the
//       program over the builtin set B becomes the relevant-only program over
//       `JBuiltin` (explicit arguments only, saturated `App` or `PartialApp`
//       by the arity of the function, implicit lambdas, annotations and
//       module parts of names gone), descoped to names, encoded and laid out
//       with `prettyJSONConfig`. Every failure is a developer error.
//
// A builtin set joins by specialising `ToJBuiltin<B>` in its own header (a
// static `toJBuiltin(names, b)` returning the `JBuiltin` member, raising
// `DevError` for builtins that must be gone by now) and instantiating the
// pass in its own .cpp with TORVANE_INSTANTIATE_BACKEND_JSON(B) from
// JSON.tpp. The conversions of the standard families (`BuiltinConstructor`,
// `BuiltinFunction`, `BuiltinType`, rationals) are specialised here, so a
// set that wraps them forwards to them; `refuseUnresolvedTypeClass()`
// raises the refusal shared by type classes, their operations and the
// natural-number domain constraint.
#include <compare>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Relevant.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"
#include "Torvane/Syntax/Provenance.hpp"

namespace Torvane::Backend::JSON {

using Expr::DeBruijn::Ix;
using Torvane::Prelude::Doc;
using Torvane::Prelude::Json;

// ---------------------------------------------------------------------------
// The JSON builtins.

// The 70 builtins of the JSON output. The order is the position of each
// member (hashing and the JSON form follow it) and the names are the "tag"s
// of the output format: do not reorder or rename.
enum class JBuiltinKind : std::uint8_t {
  NilList, ConsList, Unit, Bool, Index, Nat, Int, Rat, Vector,
  Not, And, Or, Implies, Forall, Exists, If,
  NegInt, NegRat, AddNat, AddInt, AddRat, SubInt, SubRat, MulNat, MulInt, MulRat, DivRat,
  PowRat, MinRat, MaxRat,
  EqIndex, EqNat, EqInt, EqRat, NeIndex, NeNat, NeInt, NeRat,
  LeIndex, LeNat, LeInt, LeRat, LtIndex, LtNat, LtInt, LtRat,
  GeIndex, GeNat, GeInt, GeRat, GtIndex, GtNat, GtInt, GtRat,
  AtVector, FoldList, FoldVector, MapList, MapVector, ZipWithVector, Indices,
  UnitType, BoolType, IndexType, NatType, IntType, RatType, ListType, VectorType,
  Optimise
};
inline constexpr int jBuiltinKindCount = 70;

// The member's name ("NilList", "AddNat", ...).
std::string_view jBuiltinName(JBuiltinKind kind) noexcept;

// A member of the enumeration with its payload: `Bool` a flag; `Index`,
// `Nat`, `Int` and `Vector` a signed 64-bit integer; `Rat` numerator and
// denominator (exact integers of any size, lowest terms, positive
// denominator); `Optimise` a flag and the names of the binders in scope,
// innermost first.
class JBuiltin {
public:
  JBuiltin() = default; // NilList
  // A member without payload (a developer error for one with payload).
  static JBuiltin plain(JBuiltinKind kind);
  static JBuiltin Bool(bool b);
  static JBuiltin Index(std::int64_t n);
  static JBuiltin Nat(std::int64_t n);
  static JBuiltin Int(std::int64_t n);
  static JBuiltin Rat(mpz_class numerator, mpz_class denominator);
  static JBuiltin Vector(std::int64_t n);
  static JBuiltin Optimise(bool minimise, std::vector<std::string> names);

  JBuiltinKind kind() const noexcept { return kind_; }
  bool flag() const noexcept { return flag_; }                  // Bool, Optimise
  std::int64_t intValue() const noexcept { return a_; }         // Index, Nat, Int, Vector
  const mpz_class& numerator() const noexcept { return numerator_; }   // Rat
  const mpz_class& denominator() const noexcept { return denominator_; } // Rat
  const std::vector<std::string>& names() const noexcept { return names_; } // Optimise

  friend bool operator==(const JBuiltin&, const JBuiltin&) = default;
  friend std::strong_ordering operator<=>(const JBuiltin&, const JBuiltin&) = default;
  std::size_t hash() const noexcept;

private:
  JBuiltinKind kind_ = JBuiltinKind::NilList;
  bool flag_ = false;
  std::int64_t a_ = 0;
  mpz_class numerator_;
  mpz_class denominator_;
  std::vector<std::string> names_;
};

// The position of the member first, then each payload field in order.
std::uint64_t hashWithSalt(std::uint64_t salt, const JBuiltin& b) noexcept;

// Debug text: "NilList", "Bool True", "Int (-3)", "Rat 1 3",
// "Optimise True [\"x\",\"y\"]"; at prec >= 11 a member with payload is
// parenthesised.
std::string showJBuiltin(const JBuiltin& b, int prec = 0);
// "[a,b]" of the members' debug texts.
std::string showJBuiltinList(const std::vector<JBuiltin>& bs);

// The JSON form of a member: {"tag": name} for a plain member, and
// "contents" with the payload (one field itself, two fields as an array)
// for the other seven.
Json toJSON(const JBuiltin& b);
std::string toEncoding(const JBuiltin& b);
Json toJSONList(const std::vector<JBuiltin>& bs);
std::string toEncodingList(const std::vector<JBuiltin>& bs);

// ---------------------------------------------------------------------------
// Conversion of a builtin set to the JSON builtins.

// The names of the binders around the builtin being converted, innermost
// first; an unnamed binder gives `missingBinderName`.
using NamesEnv = std::vector<std::string>;
inline constexpr std::string_view missingBinderName = "<missing-name>";

// Specialised per convertible type with
//   static JBuiltin toJBuiltin(const NamesEnv& names, const T& value);
// which may raise a `DevError` compile error.
template <class T>
struct ToJBuiltin;

template <class T>
concept ConvertibleToJBuiltin = requires(const NamesEnv& names, const T& value) {
  { ToJBuiltin<T>::toJBuiltin(names, value) } -> std::same_as<JBuiltin>;
};

template <ConvertibleToJBuiltin T>
JBuiltin toJBuiltin(const NamesEnv& names, const T& value) {
  return ToJBuiltin<T>::toJBuiltin(names, value);
}

// Raises the developer error "Type-classes should have been resolved before
// calling the JSON backend".
[[noreturn]] void refuseUnresolvedTypeClass();

template <>
struct ToJBuiltin<JBuiltin> {
  static JBuiltin toJBuiltin(const NamesEnv&, const JBuiltin& b) { return b; }
};
// `Rat` of the numerator and denominator, exact whatever their size (JSON
// numbers have no size limit).
template <>
struct ToJBuiltin<mpq_class> {
  static JBuiltin toJBuiltin(const NamesEnv& names, const mpq_class& r);
};
template <>
struct ToJBuiltin<Syntax::BuiltinType> {
  static JBuiltin toJBuiltin(const NamesEnv& names, const Syntax::BuiltinType& t);
};
template <>
struct ToJBuiltin<Syntax::BuiltinConstructor> {
  static JBuiltin toJBuiltin(const NamesEnv& names, const Syntax::BuiltinConstructor& c);
};
// `FromNat`, `FromRat` and `Ann` are refused; `Optimise` takes the names.
template <>
struct ToJBuiltin<Syntax::BuiltinFunction> {
  static JBuiltin toJBuiltin(const NamesEnv& names, const Syntax::BuiltinFunction& f);
};
// Type classes, their operations and the natural-number domain constraint
// are refused.
template <>
struct ToJBuiltin<Syntax::Builtin> {
  static JBuiltin toJBuiltin(const NamesEnv& names, const Syntax::Builtin& b);
};

// ---------------------------------------------------------------------------
// The pass.

// The pass name, "conversion to JSON".
Doc currentPass();

// The JSON document of the program (see the header comment). Runs on the
// big stack, so deeply nested terms are safe. Throws
// `CompileErrorException` (a `DevError`) or `DeveloperError` on a program
// that an earlier pass should have changed.
template <class B>
  requires ConvertibleToJBuiltin<B> && Expr::BuiltinInterface::TypableBuiltin<B> &&
           Expr::BuiltinInterface::HasStandardData<B>
Doc compileProgToJSON(Torvane::Prelude::Logger& logger, const Syntax::Prog<Ix, B>& prog);

// ---------------------------------------------------------------------------
// JSON forms of the relevant-only program over JSON builtins. Each value is
// {"tag": constructor, "contents": fields}; a single field is itself, several
// an array in field order. Names are written bare, without module.

// {"tag": "Provenance", "contents": [startLine, startColumn, endLine, endColumn]}.
Json provenanceToJSON(const Syntax::Provenance& p);
// {"tag": "Position", "posLine": l, "posColumn": c}.
Json positionToJSON(const Syntax::Position& p);
// {"tag": "UniverseLevel", "contents": l}.
Json universeLevelToJSON(const Syntax::UniverseLevel& l);

// The domains: the alternative's name without its family prefix ("Nat",
// "Index", "List", ...); `DivRat` is the empty array.
Json domainToJSON(Syntax::FoldDomain d);
Json domainToJSON(Syntax::NegDomain d);
Json domainToJSON(Syntax::AddDomain d);
Json domainToJSON(Syntax::SubDomain d);
Json domainToJSON(Syntax::MulDomain d);
Json domainToJSON(Syntax::DivDomain d);
Json domainToJSON(Syntax::EqualityDomain d);
Json domainToJSON(Syntax::OrderDomain d);

// A list of any of the values above as a JSON array, and the compact text
// of a value or of a list (no blanks).
template <class T, class F>
Json listToJSON(const std::vector<T>& xs, F&& encode) {
  std::vector<Json> items;
  items.reserve(xs.size());
  for (const T& x : xs) items.push_back(encode(x));
  return Json::array(std::move(items));
}
std::string compactJSON(const Json& value);

// The relevant-only program types with names as variables. `var` encodes a
// variable (a JSON string of the name for the output).
using RelExprJ = Expr::Relevant::RelExpr<Syntax::Name, JBuiltin>;
using RelDeclJ = Expr::Relevant::RelDecl<Syntax::Name, JBuiltin>;
using RelProgJ = Expr::Relevant::RelProg<Syntax::Name, JBuiltin>;
Json relExprToJSON(const RelExprJ& e);
Json relBinderToJSON(const Expr::Relevant::RelBinder<Syntax::Name, JBuiltin>& b);
Json relDeclToJSON(const RelDeclJ& d);
Json relProgToJSON(const RelProgJ& p);

} // namespace Torvane::Backend::JSON

// Only the named descoping of relevant-only programs is compiled for the
// JSON builtins (in JSON.cpp), not the whole expression layer.
TORVANE_BUILTIN_SET(Torvane::Backend::JSON::JBuiltin, Expr);

template <>
struct std::hash<Torvane::Backend::JSON::JBuiltin> {
  std::size_t operator()(const Torvane::Backend::JSON::JBuiltin& b) const noexcept { return b.hash(); }
};

namespace Torvane::Expr::BuiltinInterface {

// The JSON builtins print as the standard builtins they stand for; none is
// a coercion.
template <>
struct BuiltinInterface<Backend::JSON::JBuiltin> {
  static std::string show(const Backend::JSON::JBuiltin& b, int prec) { return Backend::JSON::showJBuiltin(b, prec); }
  template <class Var>
  static Expr<Var, Builtin> convertBuiltin(const Provenance& p, const Backend::JSON::JBuiltin& b);
  static bool isCoercion(const Backend::JSON::JBuiltin&) { return false; }
};

} // namespace Torvane::Expr::BuiltinInterface

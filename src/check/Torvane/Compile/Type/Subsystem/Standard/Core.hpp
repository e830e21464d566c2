#pragma once
// The builtin set of the standard typing system: the standard builtins under
// a wrapper of their own, so that the generic checker can be given the
// standard system's capabilities by the builtin type alone.
//
// Every question about a `StandardTypingBuiltin` is answered by the wrapped
// `Builtin`. The types of the builtins (`typeBuiltin`) are declared here and
// defined with the types of the standard builtins.
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Type::Subsystem::Standard::Core {

struct StandardTypingBuiltin {
  Syntax::Builtin builtin;

  friend bool operator==(const StandardTypingBuiltin&, const StandardTypingBuiltin&) = default;
  friend std::strong_ordering operator<=>(const StandardTypingBuiltin& a, const StandardTypingBuiltin& b) {
    return a.builtin <=> b.builtin;
  }
};

inline StandardTypingBuiltin StandardBuiltin(Syntax::Builtin b) { return StandardTypingBuiltin{std::move(b)}; }

inline std::uint64_t hashWithSalt(std::uint64_t salt, const StandardTypingBuiltin& b) noexcept {
  return Syntax::hashWithSalt(salt, b.builtin);
}

// "StandardBuiltin " and the wrapped builtin at argument precedence;
// parenthesised as an argument.
inline std::string showStandardTypingBuiltin(const StandardTypingBuiltin& b, int prec = 0) {
  std::string text = "StandardBuiltin " + Syntax::showBuiltin(b.builtin, 11);
  return prec > 10 ? "(" + text + ")" : text;
}

// The document of the wrapped builtin.
inline Torvane::Prelude::Doc pretty(const StandardTypingBuiltin& b) { return Syntax::prettyBuiltinDoc(b.builtin); }
// Elements separated by commas inside brackets, aligned.
inline Torvane::Prelude::Doc prettyList(const std::vector<StandardTypingBuiltin>& bs) {
  std::vector<Torvane::Prelude::Doc> docs;
  docs.reserve(bs.size());
  for (const auto& b : bs) docs.push_back(pretty(b));
  return Torvane::Prelude::list(docs);
}

} // namespace Torvane::Compile::Type::Subsystem::Standard::Core

template <>
struct std::hash<Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin> {
  std::size_t operator()(const Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin& b) const noexcept {
    return b.builtin.hash();
  }
};

namespace Torvane::Expr::BuiltinInterface {

template <>
struct BuiltinInterface<Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin> {
  using StdB = Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin;
  using Std = BuiltinInterface<Builtin>;

  static std::string show(const StdB& b, int prec) {
    return Compile::Type::Subsystem::Standard::Core::showStandardTypingBuiltin(b, prec);
  }
  template <class Var>
  static Expr<Var, Builtin> convertBuiltin(const Provenance& p, const StdB& b) {
    return Expr<Var, Builtin>::Builtin(p, b.builtin);
  }
  static bool isCoercion(const StdB& b) { return Std::isCoercion(b.builtin); }

  static Expr<Ix, StdB> typeBuiltin(const Provenance& p, const StdB& b);

  static StdB mkBuiltinTypeClass(const TypeClass& tc) { return StdB{Std::mkBuiltinTypeClass(tc)}; }

  static StdB mkBuiltinType(BuiltinType t) { return StdB{Std::mkBuiltinType(t)}; }
  static std::optional<BuiltinType> getBuiltinType(const StdB& b) { return Std::getBuiltinType(b.builtin); }
  static StdB mkNatInDomainConstraint() { return StdB{Std::mkNatInDomainConstraint()}; }

  static StdB mkBuiltinConstructor(const BuiltinConstructor& c) { return StdB{Std::mkBuiltinConstructor(c)}; }
  static std::optional<BuiltinConstructor> getBuiltinConstructor(const StdB& b) {
    return Std::getBuiltinConstructor(b.builtin);
  }
  static StdB mkBuiltinFunction(const BuiltinFunction& f) { return StdB{Std::mkBuiltinFunction(f)}; }
  static std::optional<BuiltinFunction> getBuiltinFunction(const StdB& b) { return Std::getBuiltinFunction(b.builtin); }
  static bool isTypeClassOp(const StdB& b) { return Std::isTypeClassOp(b.builtin); }
};

} // namespace Torvane::Expr::BuiltinInterface

// Instantiated by the files of Subsystem/Standard/Instances/ (syntax,
// expression core, diagnostics, normalisation and checking) and
// Subsystem/StandardRecheck.cpp (re-checking).
TORVANE_BUILTIN_SET(Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin, Syntax, Expr, Diagnostics,
                    Normalise, TypeCheck, Recheck);

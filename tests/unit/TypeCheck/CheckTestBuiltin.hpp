#pragma once
// A minimal typing system for the checker's own tests: the standard
// builtins under a wrapper, the types of a handful of them, no instances,
// no defaults, no restrictions. It lets the driver, the bidirectional pass
// and generalisation run before the standard typing system exists.
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Torvane/Compile/Type/Monad/Class.hpp"
#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace CheckTest {

struct TestBuiltin {
  Torvane::Syntax::Builtin builtin;

  friend bool operator==(const TestBuiltin&, const TestBuiltin&) = default;
  friend std::strong_ordering operator<=>(const TestBuiltin& a, const TestBuiltin& b) { return a.builtin <=> b.builtin; }
};

inline std::uint64_t hashWithSalt(std::uint64_t salt, const TestBuiltin& b) noexcept {
  return Torvane::Syntax::hashWithSalt(salt, b.builtin);
}

} // namespace CheckTest

template <>
struct std::hash<CheckTest::TestBuiltin> {
  std::size_t operator()(const CheckTest::TestBuiltin& b) const noexcept { return b.builtin.hash(); }
};

// Instantiated in Instances/, one file per layer (three for the expr layer,
// three for the typecheck layer).
TORVANE_BUILTIN_SET(CheckTest::TestBuiltin, Syntax, Expr, Diagnostics, Normalise, TypeCheck);

namespace Torvane::Expr::BuiltinInterface {

template <>
struct BuiltinInterface<CheckTest::TestBuiltin> {
  using T = CheckTest::TestBuiltin;
  using Std = BuiltinInterface<Builtin>;

  static std::string show(const T& b, int prec) {
    std::string text = "TestBuiltin " + Syntax::showBuiltin(b.builtin, 11);
    return prec > 10 ? "(" + text + ")" : text;
  }
  template <class Var>
  static Expr<Var, Builtin> convertBuiltin(const Provenance& p, const T& b) {
    return Expr<Var, Builtin>::Builtin(p, b.builtin);
  }
  static bool isCoercion(const T& b) { return Std::isCoercion(b.builtin); }
  // Types, Bool, Nat and Unit are types; boolean and natural literals have
  // their types; `LVec n` has the type {A : Type} -> A -> ... -> A -> Bool
  // with n explicit binders (built iteratively).
  static Expr<Ix, T> typeBuiltin(const Provenance& p, const T& b);

  static T mkBuiltinTypeClass(const TypeClass& tc) { return T{Std::mkBuiltinTypeClass(tc)}; }
  static T mkBuiltinType(BuiltinType t) { return T{Std::mkBuiltinType(t)}; }
  static std::optional<BuiltinType> getBuiltinType(const T& b) { return Std::getBuiltinType(b.builtin); }
  static T mkNatInDomainConstraint() { return T{Std::mkNatInDomainConstraint()}; }
  static T mkBuiltinConstructor(const BuiltinConstructor& c) { return T{Std::mkBuiltinConstructor(c)}; }
  static std::optional<BuiltinConstructor> getBuiltinConstructor(const T& b) { return Std::getBuiltinConstructor(b.builtin); }
  static T mkBuiltinFunction(const BuiltinFunction& f) { return T{Std::mkBuiltinFunction(f)}; }
  static std::optional<BuiltinFunction> getBuiltinFunction(const T& b) { return Std::getBuiltinFunction(b.builtin); }
  static bool isTypeClassOp(const T& b) { return Std::isTypeClassOp(b.builtin); }
};

} // namespace Torvane::Expr::BuiltinInterface

namespace Torvane::Compile::Type::Monad::Class {

template <>
struct TypeSystem<CheckTest::TestBuiltin> {
  using T = CheckTest::TestBuiltin;
  static Syntax::Expr<Ix, T> convertFromStandardBuiltins(TypeChecker<T>&, const Provenance& occurrence,
                                                         const Provenance& builtin, const Syntax::Builtin& b,
                                                         std::vector<Syntax::Arg<Ix, T>> args) {
    return Syntax::normAppList(occurrence, Syntax::Expr<Ix, T>::Builtin(builtin, T{b}), std::move(args));
  }
  static bool useDependentMetas() { return true; }
  static GluedExpr<T> restrictNetworkType(TypeChecker<T>&, const DeclProvenance&, const GluedExpr<T>& t) { return t; }
  static GluedExpr<T> restrictDatasetType(TypeChecker<T>&, const DeclProvenance&, const GluedExpr<T>& t) { return t; }
  static GluedExpr<T> restrictParameterType(TypeChecker<T>&, Syntax::ParameterSort, const DeclProvenance&,
                                            const GluedExpr<T>& t) {
    return t;
  }
  static void restrictPropertyType(TypeChecker<T>&, const DeclProvenance&, const GluedExpr<T>&) {}
  static Syntax::Decl<Ix, T> addAuxiliaryInputOutputConstraints(TypeChecker<T>&, Syntax::Decl<Ix, T> d) { return d; }
  static bool generateDefaultConstraint(TypeChecker<T>&, const std::optional<Syntax::Decl<Ix, T>>&) { return false; }
  // Solves the constraint with the first candidate of its class, unchecked.
  static void solveInstance(TypeChecker<T>& tc, const InstanceCandidates<T>& table,
                            const ContextualisedInstanceConstraint<T>& c);
};

} // namespace Torvane::Compile::Type::Monad::Class

#pragma once
// The builtin interface: how a builtin set plugs into the generic code.
//
// Expressions and values are generic over their builtin set B (the syntax
// library's `Builtin`, and later `StandardTypingBuiltin`, `LossBuiltin`,
// `LinearityBuiltin`, `PolarityBuiltin`, `JBuiltin`). A set joins the system
// by specialising `BuiltinInterface<B>` with the static members of the
// interfaces it implements; generic code states the concept it needs:
//
//   PrintableBuiltin        show(b, prec), equality, convertBuiltin<Var>(p, b),
//                           isCoercion(b)
//   TypableBuiltin          PrintableBuiltin + typeBuiltin(p, b)
//   HasStandardTypeClasses  mkBuiltinTypeClass(tc)
//   HasStandardTypes        mkBuiltinType(t), getBuiltinType(b),
//                           mkNatInDomainConstraint()
//   HasStandardData         mkBuiltinConstructor(c), getBuiltinConstructor(b),
//                           mkBuiltinFunction(f), getBuiltinFunction(b),
//                           isTypeClassOp(b)
//
// Contract of every implementation: each get operation returns x for the
// builtin its mk operation made from x, and none for a builtin outside its
// family. No operation fails.
//
// The free functions below forward to the traits, so generic code reads
// `getBuiltinType(b)` or `mkBuiltinType<B>(t)`. The type and literal
// patterns built on these interfaces are in BuiltinInterface/Patterns.hpp,
// the builders in BuiltinInterface/Builders.hpp.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>

#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Expr::BuiltinInterface {

using DeBruijn::Ix;
using Syntax::Builtin;
using Syntax::BuiltinConstructor;
using Syntax::BuiltinFunction;
using Syntax::BuiltinType;
using Syntax::Expr;
using Syntax::Provenance;
using Syntax::TypeClass;

// Specialised by each builtin set with the members of the interfaces it
// implements (see the header comment).
template <class B>
struct BuiltinInterface;

// ---------------------------------------------------------------------------
// The interfaces.

template <class B>
concept PrintableBuiltin = std::equality_comparable<B> && requires(const B& b, const Provenance& p, int prec) {
  // The builtin's debug text form at a precedence.
  { BuiltinInterface<B>::show(b, prec) } -> std::convertible_to<std::string>;
  // The expression over the standard builtins by which b is printed; it
  // carries p. Generic over the variable type (the result has no variable).
  { BuiltinInterface<B>::template convertBuiltin<Syntax::Name>(p, b) } -> std::same_as<Expr<Syntax::Name, Builtin>>;
  { BuiltinInterface<B>::template convertBuiltin<Ix>(p, b) } -> std::same_as<Expr<Ix, Builtin>>;
  // Whether b only coerces a literal from one type to another.
  { BuiltinInterface<B>::isCoercion(b) } -> std::same_as<bool>;
};

template <class B>
concept TypableBuiltin = PrintableBuiltin<B> && requires(const B& b, const Provenance& p) {
  // The builtin's type, a de Bruijn expression carrying p.
  { BuiltinInterface<B>::typeBuiltin(p, b) } -> std::same_as<Expr<Ix, B>>;
};

template <class B>
concept HasStandardTypeClasses = requires(const TypeClass& tc) {
  { BuiltinInterface<B>::mkBuiltinTypeClass(tc) } -> std::same_as<B>;
};

template <class B>
concept HasStandardTypes = requires(const B& b, BuiltinType t) {
  { BuiltinInterface<B>::mkBuiltinType(t) } -> std::same_as<B>;
  { BuiltinInterface<B>::getBuiltinType(b) } -> std::same_as<std::optional<BuiltinType>>;
  { BuiltinInterface<B>::mkNatInDomainConstraint() } -> std::same_as<B>;
};

template <class B>
concept HasStandardData = requires(const B& b, const BuiltinConstructor& c, const BuiltinFunction& f) {
  { BuiltinInterface<B>::mkBuiltinConstructor(c) } -> std::same_as<B>;
  { BuiltinInterface<B>::getBuiltinConstructor(b) } -> std::same_as<std::optional<BuiltinConstructor>>;
  { BuiltinInterface<B>::mkBuiltinFunction(f) } -> std::same_as<B>;
  { BuiltinInterface<B>::getBuiltinFunction(b) } -> std::same_as<std::optional<BuiltinFunction>>;
  { BuiltinInterface<B>::isTypeClassOp(b) } -> std::same_as<bool>;
};

// Builtins that can be hashed structurally (`hashWithSalt(salt, b)`, found
// by argument-dependent lookup); required by the hashing of expressions
// and values.
template <class B>
concept HashableBuiltin = std::equality_comparable<B> && requires(std::uint64_t salt, const B& b) {
  { hashWithSalt(salt, b) } -> std::convertible_to<std::uint64_t>;
};

// ---------------------------------------------------------------------------
// Forwarding functions.

template <PrintableBuiltin B>
std::string showBuiltinOf(const B& b, int prec = 0) {
  return BuiltinInterface<B>::show(b, prec);
}
template <class Var, PrintableBuiltin B>
Expr<Var, Builtin> convertBuiltin(const Provenance& p, const B& b) {
  return BuiltinInterface<B>::template convertBuiltin<Var>(p, b);
}
template <PrintableBuiltin B>
bool isCoercion(const B& b) {
  return BuiltinInterface<B>::isCoercion(b);
}
template <TypableBuiltin B>
Expr<Ix, B> typeBuiltin(const Provenance& p, const B& b) {
  return BuiltinInterface<B>::typeBuiltin(p, b);
}
template <HasStandardTypeClasses B>
B mkBuiltinTypeClass(const TypeClass& tc) {
  return BuiltinInterface<B>::mkBuiltinTypeClass(tc);
}
template <HasStandardTypes B>
B mkBuiltinType(BuiltinType t) {
  return BuiltinInterface<B>::mkBuiltinType(t);
}
template <HasStandardTypes B>
std::optional<BuiltinType> getBuiltinType(const B& b) {
  return BuiltinInterface<B>::getBuiltinType(b);
}
template <HasStandardTypes B>
B mkNatInDomainConstraint() {
  return BuiltinInterface<B>::mkNatInDomainConstraint();
}
template <HasStandardData B>
B mkBuiltinConstructor(const BuiltinConstructor& c) {
  return BuiltinInterface<B>::mkBuiltinConstructor(c);
}
template <HasStandardData B>
std::optional<BuiltinConstructor> getBuiltinConstructor(const B& b) {
  return BuiltinInterface<B>::getBuiltinConstructor(b);
}
template <HasStandardData B>
B mkBuiltinFunction(const BuiltinFunction& f) {
  return BuiltinInterface<B>::mkBuiltinFunction(f);
}
template <HasStandardData B>
std::optional<BuiltinFunction> getBuiltinFunction(const B& b) {
  return BuiltinInterface<B>::getBuiltinFunction(b);
}
template <HasStandardData B>
bool isTypeClassOp(const B& b) {
  return BuiltinInterface<B>::isTypeClassOp(b);
}

// Prints a builtin of a set's own as if it were the standard-library
// function named by its pretty form: `FreeVar` (p, StdLib, the laid-out
// text of prettyBuiltin(b)).
template <class Var, class B, class PrettyFn>
Expr<Var, Builtin> cheatConvertBuiltin(PrettyFn&& prettyBuiltin, const Provenance& p, const B& b) {
  Prelude::Doc doc = prettyBuiltin(b);
  return Expr<Var, Builtin>::FreeVar(p, Syntax::Identifier{Syntax::Module::StdLib, Prelude::layoutAsText(doc)});
}

// ---------------------------------------------------------------------------
// The standard builtins of the syntax library implement all five
// interfaces.

template <>
struct BuiltinInterface<Builtin> {
  static std::string show(const Builtin& b, int prec) { return Syntax::showBuiltin(b, prec); }
  template <class Var>
  static Expr<Var, Builtin> convertBuiltin(const Provenance& p, const Builtin& b) {
    return Expr<Var, Builtin>::Builtin(p, b);
  }
  // `FromNat`, `FromRat` (whatever their domains) and the first three
  // type-class operations.
  static bool isCoercion(const Builtin& b) { return Syntax::isCoercion(b); }

  // The standard typing system's type of each builtin. Defined by the
  // standard typing system (its library), not by the expression core.
  static Expr<Ix, Builtin> typeBuiltin(const Provenance& p, const Builtin& b);

  static Builtin mkBuiltinTypeClass(const TypeClass& tc) { return Builtin(tc); }

  static Builtin mkBuiltinType(BuiltinType t) { return Builtin(t); }
  static std::optional<BuiltinType> getBuiltinType(const Builtin& b) {
    if (const BuiltinType* t = b.asType()) return *t;
    return std::nullopt;
  }
  static Builtin mkNatInDomainConstraint() { return Builtin::NatInDomainConstraint(); }

  static Builtin mkBuiltinConstructor(const BuiltinConstructor& c) { return Builtin(c); }
  static std::optional<BuiltinConstructor> getBuiltinConstructor(const Builtin& b) {
    if (const BuiltinConstructor* c = b.asConstructor()) return *c;
    return std::nullopt;
  }
  static Builtin mkBuiltinFunction(const BuiltinFunction& f) { return Builtin(f); }
  static std::optional<BuiltinFunction> getBuiltinFunction(const Builtin& b) {
    if (const BuiltinFunction* f = b.asFunction()) return *f;
    return std::nullopt;
  }
  static bool isTypeClassOp(const Builtin& b) { return b.family() == Builtin::Family::TypeClassOp; }
};

static_assert(TypableBuiltin<Builtin>);
static_assert(HasStandardTypeClasses<Builtin>);
static_assert(HasStandardTypes<Builtin>);
static_assert(HasStandardData<Builtin>);
static_assert(HashableBuiltin<Builtin>);

} // namespace Torvane::Expr::BuiltinInterface

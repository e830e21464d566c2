#pragma once
// The library modules a generated Agda module may import, the qualifiers
// under which the translation names their operations, and the two type
// shapes (tensor types, index types) the translation recognises.
//
// The enumeration order is the order of the import lines: sorting a list of
// dependencies, or walking a std::set of them, gives that order.
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Backend::Agda::Dependency {

using Torvane::Prelude::Doc;

enum class Dependency : std::uint8_t {
  TorvaneCore,
  TorvaneUtils,
  DataTensor,
  DataTensorInstances,
  DataTensorAll,
  DataTensorAny,
  DataUnit,
  DataEmpty,
  DataProduct,
  DataSum,
  DataNat,
  DataNatInstances,
  DataNatDivMod,
  DataInteger,
  DataIntegerInstances,
  DataIntegerDivMod,
  DataRat,
  DataRatInstances,
  DataBool,
  DataBoolInstances,
  DataFin,
  DataList,
  DataListInstances,
  DataListAll,
  DataListAny,
  DataVector,
  DataVectorInstances,
  DataVectorAll,
  DataVectorAny,
  FunctionBase,
  PropEquality,
  RelNullary,
  RelNullaryDecidable,
};
inline constexpr std::size_t dependencyCount = 33;

// The qualifiers: the aliases the "as" clauses of the import lines introduce.
const Doc& boolQualifier();
const Doc& finQualifier();
const Doc& natQualifier();
const Doc& intQualifier();
const Doc& ratQualifier();
const Doc& listQualifier();
const Doc& vectorQualifier();
const Doc& tensorQualifier();

// The module text of a dependency: its import line without "open import ".
const Doc& pretty(Dependency d);
// "open import" and the module text.
Doc importLine(Dependency d);
// The bracketed comma list of the module texts.
Doc prettyList(const std::vector<Dependency>& ds);

using Syntax::Builtin;
using NamedExpr = Syntax::Expr<Syntax::Name, Builtin>;

// The standard library's `Tensor` applied to an explicit relevant element
// type and an explicit irrelevant dimension list: the provenance, the
// element type and the dimensions.
struct TensorType {
  template <class Var>
  static std::optional<std::tuple<Syntax::Provenance, Syntax::Expr<Var, Builtin>, Syntax::Expr<Var, Builtin>>> match(
      const Syntax::Expr<Var, Builtin>& e) {
    const auto* app = e.asApp();
    if (!app) return std::nullopt;
    const auto* f = app->fun.asFreeVar();
    if (!f || f->identifier.module != Syntax::Module::StdLib || f->identifier.name != "Tensor") return std::nullopt;
    const auto& args = app->args;
    if (args.size() != 2) return std::nullopt;
    if (!args[0].visibility.isExplicit() || args[0].relevance != Syntax::Relevance::Relevant) return std::nullopt;
    if (!args[1].visibility.isExplicit() || args[1].relevance != Syntax::Relevance::Irrelevant) return std::nullopt;
    return std::tuple{e.provenance(), args[0].expr, args[1].expr};
  }
};

// The builtin type `Index` applied to one explicit irrelevant size: the
// provenance and the size.
struct IndexType {
  template <class Var>
  static std::optional<std::pair<Syntax::Provenance, Syntax::Expr<Var, Builtin>>> match(
      const Syntax::Expr<Var, Builtin>& e) {
    const auto* app = e.asApp();
    if (!app) return std::nullopt;
    const auto* b = app->fun.asBuiltin();
    if (!b || !b->builtin.asType() || *b->builtin.asType() != Syntax::BuiltinType::Index) return std::nullopt;
    if (app->args.size() != 1) return std::nullopt;
    const auto& a = app->args[0];
    if (!a.visibility.isExplicit() || a.relevance != Syntax::Relevance::Irrelevant) return std::nullopt;
    return std::pair{e.provenance(), a.expr};
  }
};

} // namespace Torvane::Backend::Agda::Dependency

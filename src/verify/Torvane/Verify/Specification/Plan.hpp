#pragma once
// The verification plan of one single property: its boolean structure of
// query sets, and for every query its address (which names its file), its
// meta-network and the steps that rebuild the user's variables. With the
// JSON form of the plan files.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Verify/Core.hpp"

namespace Torvane::Verify::Specification::Plan {

using Torvane::Prelude::Json;
using Torvane::Verify::Core::PropertyAddress;

// A property's address and the query's number (from 1 within a single
// property).
using QueryAddress = std::pair<PropertyAddress, std::int64_t>;

// A non-empty disjunction of queries; `negated` when they were built from
// the negation of the part of the property the set stands for, so that a
// satisfying assignment is a counter-example rather than a witness.
template <class P>
struct QuerySet {
  bool negated = false;
  std::vector<std::pair<QueryAddress, P>> queries;
};

// `Conjunct` and `Disjunct` of two operands, or a `Query` leaf holding one
// query set.
template <class P>
struct PropertyExpr {
  enum class Kind : std::uint8_t { Conjunct, Disjunct, Query };
  Kind kind = Kind::Query;
  std::vector<PropertyExpr> operands; // two for Conjunct and Disjunct
  std::optional<QuerySet<P>> querySet; // for Query

  static PropertyExpr query(QuerySet<P> s) { return PropertyExpr{Kind::Query, {}, std::move(s)}; }
  static PropertyExpr conjunct(PropertyExpr l, PropertyExpr r) {
    return PropertyExpr{Kind::Conjunct, {std::move(l), std::move(r)}, std::nullopt};
  }
  static PropertyExpr disjunct(PropertyExpr l, PropertyExpr r) {
    return PropertyExpr{Kind::Disjunct, {std::move(l), std::move(r)}, std::nullopt};
  }
};

// `Trivial` b (decided while compiling; no queries) or `NonTrivial` tree.
template <class P>
struct Property {
  std::optional<bool> trivial;
  std::optional<PropertyExpr<P>> tree;

  static Property ofTrivial(bool b) { return Property{b, std::nullopt}; }
  static Property ofTree(PropertyExpr<P> e) { return Property{std::nullopt, std::move(e)}; }
};

// Constructor `QueryData`.
struct QueryMetaData {
  Torvane::Verify::Core::MetaNetwork metaNetwork;
  std::vector<Torvane::Verify::Core::VariableNormalisationStep> variableReconstruction;
};

struct PropertyVerificationPlan {
  Property<QueryMetaData> queryMetaData;
};

// ---- Traversals --------------------------------------------------------------------

// Runs `action` on every (address, payload) of the tree, depth first and
// left to right, rebuilding it with the results. `E` is a `PropertyExpr`,
// const or not: the entries reach `action` as the tree holds them, so a
// payload of a tree that is not const can be moved out.
template <class E, class F>
auto traversePropertyExpr(F& action, E& e) -> PropertyExpr<std::decay_t<decltype(action(e.querySet->queries.front()))>> {
  using Q = std::decay_t<decltype(action(e.querySet->queries.front()))>;
  if (e.kind == std::remove_const_t<E>::Kind::Query) {
    QuerySet<Q> out{e.querySet->negated, {}};
    out.queries.reserve(e.querySet->queries.size());
    for (auto& entry : e.querySet->queries) out.queries.emplace_back(entry.first, action(entry));
    return PropertyExpr<Q>::query(std::move(out));
  }
  PropertyExpr<Q> l = traversePropertyExpr(action, e.operands[0]);
  PropertyExpr<Q> r = traversePropertyExpr(action, e.operands[1]);
  return e.kind == std::remove_const_t<E>::Kind::Conjunct ? PropertyExpr<Q>::conjunct(std::move(l), std::move(r))
                                                           : PropertyExpr<Q>::disjunct(std::move(l), std::move(r));
}

// `Prop` is a `Property`, const or not (see `traversePropertyExpr`).
template <class Prop, class F>
auto traverseProperty(F&& action, Prop& p) -> Property<std::decay_t<decltype(action(p.tree->querySet->queries.front()))>> {
  using Q = std::decay_t<decltype(action(p.tree->querySet->queries.front()))>;
  if (p.trivial) return Property<Q>::ofTrivial(*p.trivial);
  return Property<Q>::ofTree(traversePropertyExpr(action, *p.tree));
}

template <class P, class F>
void forQueryInProperty(const Property<P>& p, F&& action) {
  auto run = [&](const std::pair<QueryAddress, P>& entry) {
    action(entry);
    return 0;
  };
  (void)traverseProperty(run, p);
}

template <class P>
std::size_t propertySize(const Property<P>& p) {
  std::size_t n = 0;
  forQueryInProperty(p, [&](const auto&) { ++n; });
  return n;
}

// ---- JSON --------------------------------------------------------------------------

inline constexpr std::string_view planContext =
    "Torvane.Verify.Specification.PropertyVerificationPlan(PropertyVerificationPlan)";
inline constexpr std::string_view querySetContext = "Torvane.Verify.Specification.QuerySet(QuerySet)";
inline constexpr std::string_view queryMetaDataContext = "Torvane.Verify.Specification.QueryMetaData(QueryData)";

// The deepest nesting of `Conjunct` and `Disjunct` a reader accepts.
inline constexpr std::size_t maxPlanNestingDepth = 2000;

// A query set's entries: a query whose steps equal those of the query
// before it has, in place of the list, the position in the set of the first
// query of that run ("variableReconstruction": 0), so a list is written
// once. Plans that hold every list whole read as before.
Json queryMetaDataToJson(const QueryMetaData& m);
// One query's metadata on its own: "variableReconstruction" must be a list.
QueryMetaData queryMetaDataFromJson(const Json& value);
Json propertyVerificationPlanToJson(const PropertyVerificationPlan& plan);
// Throws JsonDecodeError (a `JsonLocatedError` with the path where it can).
PropertyVerificationPlan propertyVerificationPlanFromJson(const Json& value);

} // namespace Torvane::Verify::Specification::Plan

/*
 * Converts a property's verification plan to JSON and back. Writing goes down from the plan
 * through its tree of conjunctions and disjunctions to query sets and their entries; reading takes
 * the same path and refuses a value whose shape does not match. Both directions rely on one
 * convention: inside a set, a query's reconstruction steps are either the full list or the
 * position of an earlier query that has them. Entries must therefore be read in stored order, with
 * those already decoded passed down to the next. Nesting depth is limited on reading, since the
 * tree is decoded by recursion.
 */
#include "Torvane/Verify/Specification/Plan.hpp"

#include "Torvane/Backend/Queries/Variable.hpp"
#include "Torvane/Verify/Specification/Core.hpp"

namespace Torvane::Verify::Specification::Plan {

namespace Var = Backend::Queries::Variable;
namespace JR = Torvane::Prelude::JsonReader;
using JR::inIndex;
using JR::inKey;
using Torvane::Prelude::JsonDecodeError;

namespace {

// Takes the steps already in JSON form, so the caller decides between the full list and a
// position. The network is written out for each query, even when the steps are shared.
Json queryMetaDataToJson(const Torvane::Verify::Core::MetaNetwork& metaNetwork, Json steps) {
  return Json::object({{"metaNetwork", Torvane::Verify::Core::metaNetworkToJson(metaNetwork)},
                       {"variableReconstruction", std::move(steps)}});
}

// The shape of each choice between alternatives in a plan, such as {"tag": "Trivial", "contents":
// true}. `readTag` and `contentsOf` take it apart again.
Json tagged(const char* tag, Json contents) {
  return Json::object({{"tag", Json::string(tag)}, {"contents", std::move(contents)}});
}

// A query's entry, its steps given as JSON.
Json queryEntryToJson(const std::pair<QueryAddress, QueryMetaData>& entry, Json steps) {
  return Json::array({Json::array({Torvane::Verify::Core::propertyAddressToJson(entry.first.first),
                                   Json::integer(entry.first.second)}),
                      queryMetaDataToJson(entry.second.metaNetwork, std::move(steps))});
}

Json querySetToJson(const QuerySet<QueryMetaData>& s) {
  std::vector<Json> items;
  items.reserve(s.queries.size());
  // The queries of one partition mostly share their steps (an image's
  // queries all hold the same solution of its 784 perturbation variables):
  // a list equal to the one before it is written once, and the queries
  // after it name the query that holds it by its position in the set.
  const std::vector<Torvane::Verify::Core::VariableNormalisationStep>* previous = nullptr;
  // Four queries with steps A, A, B, A are written as A, 0, B, A: only the latest written list is
  // compared, so the last A is written in full again.
  std::int64_t holder = 0;
  for (std::size_t k = 0; k < s.queries.size(); ++k) {
    const auto& entry = s.queries[k];
    const auto& steps = entry.second.variableReconstruction;
    // On a match `previous` and `holder` stay as they are, so a run of equal queries all name the
    // one that has the list, not each other.
    if (previous && *previous == steps) {
      items.push_back(queryEntryToJson(entry, Json::integer(holder)));
      continue;
    }
    // Points into `s`, which does not change during the loop, so no list is copied to compare it.
    previous = &steps;
    holder = static_cast<std::int64_t>(k);
    items.push_back(queryEntryToJson(entry, Torvane::Verify::Core::variableNormalisationStepsToJson(steps)));
  }
  return Json::object({{"negated", Json::boolean(s.negated)},
                       {"queries", Json::object({{"unDisjunctAll", Json::array(std::move(items))}})}});
}

Json propertyExprToJson(const PropertyExpr<QueryMetaData>& e) {
  using Kind = PropertyExpr<QueryMetaData>::Kind;
  // A `Query` node is a leaf with a set; a node of another kind must have two operands, which are
  // written left then right.
  if (e.kind == Kind::Query) return tagged("Query", querySetToJson(*e.querySet));
  return tagged(e.kind == Kind::Conjunct ? "Conjunct" : "Disjunct",
                Json::array({propertyExprToJson(e.operands[0]), propertyExprToJson(e.operands[1])}));
}

// "tag" of a tagged object, one of `tags`; the JSON reader's failures
// otherwise.
std::size_t readTag(const Json& value, std::string_view typeName, const std::vector<std::string_view>& tags) {
  // The result is the tag's position in `tags`. Callers test that number, so reordering their list
  // changes what they decode.
  JR::requireObject(value, typeName);
  const Json* tag = value.member("tag");
  // A missing tag and one that is not a string give the same failure.
  if (!tag || tag->kind() != Json::Kind::String)
    throw JsonDecodeError("parsing " + std::string(typeName) + " failed, key \"tag\" not found");
  for (std::size_t i = 0; i < tags.size(); ++i)
    if (tag->asString() == tags[i]) return i;
  std::string accepted;
  for (std::string_view t : tags) accepted += (accepted.empty() ? "\"" : ", \"") + std::string(t) + "\"";
  const std::string& t = tag->asString();
  // The tag comes from the file and may be very long, so the message shows at most its first 100
  // bytes.
  throw JsonDecodeError("parsing " + std::string(typeName) + " failed, expected tag field to be one of [" + accepted +
                        "], but found tag \"" + (t.size() > 100 ? t.substr(0, 100) + "..." : t) + "\"");
}

const Json& contentsOf(const Json& value, std::string_view typeName) {
  return JR::requireMember(value, "contents", typeName);
}

bool readBool(const Json& value) {
  if (value.kind() != Json::Kind::Bool) JR::fail(JR::kindMismatch("Bool", value));
  return value.asBool();
}

// The returned reference points into `value`, which must outlive it.
const std::vector<Json>& readPair(const Json& value, std::string_view what) {
  if (value.kind() != Json::Kind::Array || value.asArray().size() != 2)
    throw JsonDecodeError("parsing " + std::string(what) + " failed, expected Array of length 2");
  return value.asArray();
}

// The metadata of a query whose "variableReconstruction" is either the
// list itself or the position of an earlier query of the same set holding
// it (`earlier`, the entries read so far).
QueryMetaData queryMetaDataFromJson(const Json& value,
                                    const std::vector<std::pair<QueryAddress, QueryMetaData>>& earlier);

std::pair<QueryAddress, QueryMetaData> queryEntryFromJson(const Json& value,
                                                          const std::vector<std::pair<QueryAddress, QueryMetaData>>& earlier) {
  const auto& pair = readPair(value, "query entry");
  // The entry is [[property address, query number], metadata]. Separate statements fix the reading
  // order, so a bad address is reported before bad metadata.
  QueryAddress address = inIndex(0, [&] {
    const auto& a = readPair(pair[0], "QueryAddress");
    PropertyAddress p = inIndex(0, [&] { return Torvane::Verify::Core::propertyAddressFromJson(a[0]); });
    std::int64_t n = inIndex(1, [&] { return JR::readInt64(a[1]); });
    return QueryAddress(std::move(p), n);
  });
  QueryMetaData m = inIndex(1, [&] { return queryMetaDataFromJson(pair[1], earlier); });
  return {std::move(address), std::move(m)};
}

QuerySet<QueryMetaData> querySetFromJson(const Json& value) {
  JR::requireObject(value, querySetContext);
  QuerySet<QueryMetaData> s;
  s.negated = JR::readMember(value, "negated", querySetContext, [](const Json& j) { return readBool(j); });
  const Json& queries = JR::requireMember(value, "queries", querySetContext);
  s.queries = inKey("queries", [&] {
    const std::string context = "Torvane.Expr.Boolean.DisjunctAll(DisjunctAll)";
    JR::requireObject(queries, context);
    return JR::readMember(queries, "unDisjunctAll", context, [&](const Json& items) {
      // A set needs at least one query. The kind is tested first because a value that is not an
      // array is left for `requireArray` to refuse.
      if (items.kind() == Json::Kind::Array && items.asArray().empty())
        throw JsonDecodeError("parsing " + context + " failed, expected a non-empty Array");
      const std::vector<Json>& entries = JR::requireArray(items, "[]");
      std::vector<std::pair<QueryAddress, QueryMetaData>> out;
      out.reserve(entries.size());
      // Entry i is decoded before it is appended, so `out` then has exactly i entries and a
      // position can only point backwards, never to the entry itself.
      for (std::size_t i = 0; i < entries.size(); ++i)
        out.push_back(inIndex(i, [&] { return queryEntryFromJson(entries[i], out); }));
      return out;
    });
  });
  return s;
}

PropertyExpr<QueryMetaData> propertyExprFromJson(const Json& value, std::size_t depth) {
  static const std::vector<std::string_view> tags = {"Conjunct", "Disjunct", "Query"};
  constexpr std::string_view typeName = "Torvane.Expr.Boolean.BooleanExpr";
  // The root has depth 0, so a query may sit below exactly `maxPlanNestingDepth` connectives; one
  // more is refused.
  if (depth > maxPlanNestingDepth)
    throw JsonDecodeError("conjunctions and disjunctions nested more than " + std::to_string(maxPlanNestingDepth) +
                          " levels deep");
  const std::size_t tag = readTag(value, typeName, tags);
  const Json& contents = contentsOf(value, typeName);
  return inKey("contents", [&] {
    // The numbers are positions in `tags`: 0 is Conjunct, 1 is Disjunct and 2 is Query.
    if (tag == 2) return PropertyExpr<QueryMetaData>::query(querySetFromJson(contents));
    const auto& pair = readPair(contents, std::string(typeName) + "(" + std::string(tags[tag]) + ")");
    auto l = inIndex(0, [&] { return propertyExprFromJson(pair[0], depth + 1); });
    auto r = inIndex(1, [&] { return propertyExprFromJson(pair[1], depth + 1); });
    return tag == 0 ? PropertyExpr<QueryMetaData>::conjunct(std::move(l), std::move(r))
                    : PropertyExpr<QueryMetaData>::disjunct(std::move(l), std::move(r));
  });
}

} // namespace

Json queryMetaDataToJson(const QueryMetaData& m) {
  return queryMetaDataToJson(m.metaNetwork, Torvane::Verify::Core::variableNormalisationStepsToJson(m.variableReconstruction));
}

// Metadata read by itself has no earlier queries, so its steps must be the full list; a position
// is refused.
QueryMetaData queryMetaDataFromJson(const Json& value) { return queryMetaDataFromJson(value, {}); }

namespace {

QueryMetaData queryMetaDataFromJson(const Json& value,
                                    const std::vector<std::pair<QueryAddress, QueryMetaData>>& earlier) {
  JR::requireObject(value, queryMetaDataContext);
  QueryMetaData m;
  m.metaNetwork = JR::readMember(value, "metaNetwork", queryMetaDataContext, [](const Json& j) {
    JR::requireArray(j, "[]");
    return Torvane::Verify::Core::metaNetworkFromJson(j);
  });
  m.variableReconstruction = JR::readMember(value, "variableReconstruction", queryMetaDataContext, [&](const Json& j) {
    // The JSON kind alone tells the two forms apart: a number is a position, and anything else
    // must be an array of steps.
    if (j.kind() == Json::Kind::Number) {
      const std::int64_t k = JR::readInt64(j);
      // Handled apart because `earlier.size() - 1` in the next message would wrap around for an
      // empty list.
      if (earlier.empty())
        throw JsonDecodeError("expected the steps of the first query of the set, but found the position " +
                              std::to_string(k));
      // For the third query of a set `earlier` has two entries, so 0 and 1 are accepted and 2 is
      // refused.
      if (k < 0 || static_cast<std::size_t>(k) >= earlier.size())
        throw JsonDecodeError("expected the position of an earlier query of the set (0 to " +
                              std::to_string(earlier.size() - 1) + "), but found " + std::to_string(k));
      // Returns a copy, so each decoded query owns its steps. The earlier entry is already
      // resolved, even if it was itself written as a position, so there is no chain to follow.
      return earlier[static_cast<std::size_t>(k)].second.variableReconstruction;
    }
    JR::requireArray(j, "[]");
    return Torvane::Verify::Core::variableNormalisationStepsFromJson(j);
  });
  return m;
}

} // namespace

Json propertyVerificationPlanToJson(const PropertyVerificationPlan& plan) {
  const Property<QueryMetaData>& p = plan.queryMetaData;
  // Tests whether a trivial answer is present, not whether it is true: a trivial false is still
  // written as "Trivial". Without one, the tree must be set.
  Json body = p.trivial ? tagged("Trivial", Json::boolean(*p.trivial)) : tagged("NonTrivial", propertyExprToJson(*p.tree));
  return Json::object({{"queryMetaData", std::move(body)}});
}

PropertyVerificationPlan propertyVerificationPlanFromJson(const Json& value) {
  // A level of `Conjunct` or `Disjunct` is two JSON levels; a query set and
  // its steps add a bounded number more.
  if (Core::jsonNestsDeeperThan(value, 2 * maxPlanNestingDepth + 64))
    throw JsonDecodeError("conjunctions and disjunctions nested more than " + std::to_string(maxPlanNestingDepth) +
                          " levels deep");
  JR::requireObject(value, planContext);
  const Json& body = JR::requireMember(value, "queryMetaData", planContext);
  return inKey("queryMetaData", [&] {
    static const std::vector<std::string_view> tags = {"Trivial", "NonTrivial"};
    constexpr std::string_view typeName = "Torvane.Expr.Boolean.MaybeTrivial";
    const std::size_t tag = readTag(body, typeName, tags);
    const Json& contents = contentsOf(body, typeName);
    return inKey("contents", [&] {
      if (tag == 0) return PropertyVerificationPlan{Property<QueryMetaData>::ofTrivial(readBool(contents))};
      return PropertyVerificationPlan{Property<QueryMetaData>::ofTree(propertyExprFromJson(contents, 0))};
    });
  });
}

} // namespace Torvane::Verify::Specification::Plan

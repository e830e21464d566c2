// Verification plans: the written text, the order of traversal, and the
// reader's refusals.
#include <gtest/gtest.h>

#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Verify/Specification/Plan.hpp"

namespace {

using namespace Torvane::Verify::Specification::Plan;
using Torvane::Prelude::encodePrettyJson;
using Torvane::Prelude::parseJson;

// Builds small verification plans in memory, writes them as JSON, reads them back and compares
// text, query order and step lists, then feeds the reader hand-written JSON that it must accept or
// refuse. The tests share two builders, one for the metadata of a single network and one for a
// two-set plan; the other inputs are built in place. Plans are compared through their encoded text
// or through values gathered by a traversal.
QueryMetaData metaF() {
  QueryMetaData m;
  Torvane::Verify::Core::MetaNetworkEntry e;
  e.metaNetworkEntryName = "f";
  e.metaNetworkEntryFilePath = "f.onnx";
  e.metaNetworkEntryType.inputTensor.dimensions = {2};
  e.metaNetworkEntryType.outputTensor.dimensions = {1};
  m.metaNetwork = {e};
  return m;
}

// A conjunction of a negated set holding query 1 and a plain set holding queries 2 and 3. The
// numbers rise from left to right, so a traversal that visits the sets or their queries in another
// order shows up in the collected list.
PropertyVerificationPlan examplePlan() {
  const PropertyAddress p{"p", {}};
  QuerySet<QueryMetaData> a{true, {{{p, 1}, metaF()}}};
  QuerySet<QueryMetaData> b{false, {{{p, 2}, metaF()}, {{p, 3}, metaF()}}};
  return {Property<QueryMetaData>::ofTree(
      PropertyExpr<QueryMetaData>::conjunct(PropertyExpr<QueryMetaData>::query(a), PropertyExpr<QueryMetaData>::query(b)))};
}

TEST(Plan, TrivialText) {
  EXPECT_EQ(encodePrettyJson(propertyVerificationPlanToJson({Property<QueryMetaData>::ofTrivial(true)})),
            "{\n  \"queryMetaData\": {\n    \"tag\": \"Trivial\",\n    \"contents\": true\n  }\n}");
}

TEST(Plan, RoundTripAndOrder) {
  const std::string text = encodePrettyJson(propertyVerificationPlanToJson(examplePlan()));
  const PropertyVerificationPlan back = propertyVerificationPlanFromJson(parseJson(text));
  EXPECT_EQ(encodePrettyJson(propertyVerificationPlanToJson(back)), text);
  std::vector<std::int64_t> numbers;
  // The first half of an entry is itself a pair of property address and query number, so
  // first.second is the number.
  forQueryInProperty(back.queryMetaData, [&](const auto& entry) { numbers.push_back(entry.first.second); });
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(propertySize(back.queryMetaData), 3u);
  EXPECT_EQ(propertySize(Property<QueryMetaData>::ofTrivial(false)), 0u);
  // Keys in descending order: "queries" before "negated".
  EXPECT_LT(text.find("\"queries\""), text.find("\"negated\""));
  EXPECT_LT(text.find("\"variableReconstruction\""), text.find("\"metaNetwork\""));
}

// The queries of a set that share their steps hold the list once; the
// others name the first of the run, and the reader gives every query its
// list. A plan holding every list whole reads the same.
TEST(Plan, SharedStepListsWrittenOnce) {
  const PropertyAddress p{"p", {}};
  QueryMetaData withSteps = metaF();
  withSteps.variableReconstruction = {Torvane::Verify::Core::Reduce{
      Torvane::Backend::Queries::Variable::MixedVariable(Torvane::Backend::Queries::Variable::UserVariable{"x", {2}, "x"})}};
  // Query 1 has no steps, queries 2 to 4 have equal lists of one step, and query 5 has none again,
  // so the run has a neighbour on both sides.
  const QuerySet<QueryMetaData> set{
      true, {{{p, 1}, metaF()}, {{p, 2}, withSteps}, {{p, 3}, withSteps}, {{p, 4}, withSteps}, {{p, 5}, metaF()}}};
  const PropertyVerificationPlan plan{Property<QueryMetaData>::ofTree(PropertyExpr<QueryMetaData>::query(set))};
  const Json json = propertyVerificationPlanToJson(plan);
  const auto& entries = json.member("queryMetaData")->member("contents")->member("contents")->member("queries")->member(
      "unDisjunctAll")->asArray();
  std::vector<std::string> written;
  for (const Json& e : entries) written.push_back(encodePrettyJson(*e.asArray()[1].member("variableReconstruction")));
  // The 1 is the zero-based position of query 2 in the set, not its query number. Query 5 is
  // written as its own empty list and does not refer back to query 1. The second item is taken
  // from the output itself, so the next check is what requires it to be a non-empty list.
  EXPECT_EQ(written, (std::vector<std::string>{"[]", written[1], "1", "1", "[]"}));
  EXPECT_NE(written[1], "[]");
  auto steps = [](const PropertyVerificationPlan& back) {
    std::vector<std::size_t> sizes;
    forQueryInProperty(back.queryMetaData, [&](const auto& entry) { sizes.push_back(entry.second.variableReconstruction.size()); });
    return sizes;
  };
  const std::vector<std::size_t> expected{0, 1, 1, 1, 0};
  EXPECT_EQ(steps(propertyVerificationPlanFromJson(parseJson(encodePrettyJson(json)))), expected);
  std::string whole = encodePrettyJson(json);
  // Swaps each reference for the full list. The 27 characters replaced are the quoted key (24),
  // the colon and space (2) and the digit (1). The inserted text begins with the list, so a
  // replaced place does not match again and the loop ends.
  for (std::string::size_type at; (at = whole.find("\"variableReconstruction\": 1")) != std::string::npos;)
    whole.replace(at, 27, "\"variableReconstruction\": " + written[1]);
  EXPECT_EQ(steps(propertyVerificationPlanFromJson(parseJson(whole))), expected);
}

TEST(Plan, Refusals) {
  // Gives the decode error's message, or an empty string when the text is accepted, so comparing
  // with "" for equality means "must be read" and for inequality "must be refused".
  auto fails = [](const std::string& text) {
    try {
      propertyVerificationPlanFromJson(parseJson(text));
    } catch (const Torvane::Prelude::JsonDecodeError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  const std::string addr = R"({"propertyName": "p", "propertyIndices": []})";
  const std::string meta = R"({"metaNetwork": [], "variableReconstruction": []})";
  // Both arguments are pasted in as raw JSON, which lets a caller pass a quoted "true" where a
  // Bool belongs, or no entries at all.
  auto set = [&](const std::string& negated, const std::string& entries) {
    return R"({"queryMetaData": {"tag": "NonTrivial", "contents": {"tag": "Query", "contents": {"negated": )" + negated +
           R"(, "queries": {"unDisjunctAll": [)" + entries + "]}}}}}";
  };
  EXPECT_EQ(fails(set("true", "[[" + addr + ", 1], " + meta + "]")), "");
  EXPECT_NE(fails(set("true", "")), "");                                          // empty disjunction
  EXPECT_NE(fails(set("\"true\"", "[[" + addr + ", 1], " + meta + "]")).find("expected Bool, but encountered String"),
            std::string::npos);
  EXPECT_NE(fails(set("true", "[[" + addr + ", 1.5], " + meta + "]")), "");       // not an integer
  EXPECT_NE(fails(set("true", "[[" + addr + ", 1, 2], " + meta + "]")), "");      // three-element address
  EXPECT_NE(fails(set("true", "[[" + addr + ", 99999999999999999999], " + meta + "]")), ""); // out of range
  EXPECT_NE(fails(set("true", R"([[{"propertyName": "a/b", "propertyIndices": []}, 1], )" + meta + "]")), "");
  // A position in place of the steps names an earlier query of the set.
  const std::string ref = R"({"metaNetwork": [], "variableReconstruction": 0})";
  EXPECT_EQ(fails(set("true", "[[" + addr + ", 1], " + meta + "], [[" + addr + ", 2], " + ref + "]")), "");
  EXPECT_NE(fails(set("true", "[[" + addr + ", 1], " + ref + "]")).find("the first query of the set"), std::string::npos);
  // The second query sits at position 1 and names itself. Only position 0 comes before it, hence
  // the range "0 to 0" in the message.
  EXPECT_NE(fails(set("true", "[[" + addr + ", 1], " + meta + "], [[" + addr + ", 2], " +
                              R"({"metaNetwork": [], "variableReconstruction": 1})" + "]"))
                .find("earlier query of the set (0 to 0), but found 1"),
            std::string::npos);
  EXPECT_NE(fails(R"({"queryMetaData": {"tag": "Trivial", "contents": 1}})"), "");
  // A member the reader does not know is ignored, not refused.
  EXPECT_EQ(fails(R"({"queryMetaData": {"tag": "Trivial", "contents": false}, "extra": 1})"), "");
  EXPECT_EQ(fails("[]"),
            "parsing Torvane.Verify.Specification.PropertyVerificationPlan(PropertyVerificationPlan) failed, expected "
            "Object, but encountered Array");
  // Builds 3000 conjunctions, each the first operand of the one around it, with every bracket
  // closed again. The innermost query has contents that would be refused too, so finding the
  // nesting message shows that the depth limit is what stops the reader.
  std::string deep = R"({"queryMetaData": {"tag": "NonTrivial", "contents": )";
  for (int i = 0; i < 3000; ++i) deep += R"({"tag": "Conjunct", "contents": [)";
  deep += R"({"tag": "Query", "contents": 0})";
  for (int i = 0; i < 3000; ++i) deep += R"(, {"tag": "Query", "contents": 0}]})";
  deep += "}}";
  EXPECT_NE(fails(deep).find("nested more than"), std::string::npos);
}

} // namespace

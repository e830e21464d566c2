// Query results, assignments, property addresses and query file names.
#include <gtest/gtest.h>

#include <limits>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Verify/Core.hpp"

using namespace Torvane::Verify::Core;
using Torvane::Prelude::Json;
using Torvane::Prelude::JsonDecodeError;
using Torvane::Prelude::layoutAsText;
using Torvane::Prelude::parseJson;

namespace {

// Only JsonDecodeError is caught, so a test also fails when the reader throws some other type. The
// fallback text contains none of the expected fragments.
std::string decodeError(const std::function<void()>& read) {
  try {
    read();
  } catch (const JsonDecodeError& e) {
    return e.what();
  }
  return "no error";
}

// The JSON text on one line, keys ascending.
std::string encode(const Json& j) {
  // An indent of 0 leaves line feeds and the space after each colon as the only layout to strip.
  std::string text = Torvane::Prelude::encodePrettyJson(j, {0, Torvane::Prelude::JsonLayout::KeyOrder::Ascending});
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // JSON escapes a line feed inside a string, so a raw one is always layout and can be dropped.
    if (text[i] == '\n') continue;
    // The loop does not track quotes: a space after a colon is dropped inside strings too, so data
    // passed through here should not contain that pair.
    if (text[i] == ' ' && i > 0 && text[i - 1] == ':') continue;
    out += text[i];
  }
  return out;
}

} // namespace

TEST(PropertyAddress, PrettyFormAndQueryFileNameOrderIndicesOppositely) {
  PropertyAddress bare{"p", {}};
  PropertyAddress two{"p", {0, 1}};
  PropertyAddress one{"p", {4}};
  EXPECT_EQ(layoutAsText(prettyPropertyAddress(bare)), "p");
  EXPECT_EQ(calculateQueryFileName(bare, 1), "p-query1.txt");
  // The printed form keeps the stored order of the indices and the file name reverses it: {0, 1}
  // gives p!0!1 here and p!1!0 in the file name below. With one index or none the two forms agree.
  EXPECT_EQ(layoutAsText(prettyPropertyAddress(two)), "p!0!1");
  EXPECT_EQ(calculateQueryFileName(two, 3), "p!1!0-query3.txt");
  EXPECT_EQ(layoutAsText(prettyPropertyAddress(one)), "p!4");
  EXPECT_EQ(calculateQueryFileName(one, 1), "p!4-query1.txt");
  EXPECT_EQ(showPropertyAddress(two).str(), "PropertyAddress {propertyName = \"p\", propertyIndices = [0,1]}");
  EXPECT_EQ(layoutAsText(prettyPropertyAddressList({bare, two})), "[p, p!0!1]");
}

TEST(PropertyAddress, JsonRoundTripAndFailures) {
  // The negative index shows that the reader limits indices to whole numbers, not to positive
  // ones.
  PropertyAddress a{"prop", {2, -1}};
  PropertyAddress back = propertyAddressFromJson(parseJson(encode(propertyAddressToJson(a))));
  EXPECT_EQ(back.propertyName, "prop");
  EXPECT_EQ(back.propertyIndices, (std::vector<std::int64_t>{2, -1}));
  // An extra key is ignored; an integral number with a fraction is accepted.
  back = propertyAddressFromJson(parseJson(R"({"x": 1, "propertyName": "q", "propertyIndices": [3.0]})"));
  EXPECT_EQ(back.propertyIndices, (std::vector<std::int64_t>{3}));

  const std::string prefix = "parsing Torvane.Verify.Core.PropertyAddress(PropertyAddress) failed, ";
  // Searching backwards from position 0 can match only at the start, so this tests that the
  // message begins with the prefix. A failure at the top level has no path in front of it.
  EXPECT_EQ(decodeError([] { propertyAddressFromJson(parseJson("[]")); }).rfind(prefix, 0), 0u);
  EXPECT_EQ(decodeError([] { propertyAddressFromJson(parseJson(R"({"propertyName": "p"})")); }),
            prefix + "key \"propertyIndices\" not found");
  // 3.5 is refused where 3.0 was accepted, and the path gives the position within the list.
  EXPECT_NE(decodeError([] { propertyAddressFromJson(parseJson(R"({"propertyName": "p", "propertyIndices": [3.5]})")); })
                .find("$.propertyIndices[0]"),
            std::string::npos);
  EXPECT_NE(decodeError([] { propertyAddressListFromJson(parseJson("{}")); }).find("expected Array"), std::string::npos);
}

// Property names become file names of plans, results and assignment folders,
// which later stages read back from folders a user can edit.
TEST(PropertyAddress, NamesThatCannotBeFileNamesAreRefused) {
  // The length argument is needed for the last name; without it the string would end at the zero
  // byte and be just "a", which is a valid name.
  for (std::string name : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                           std::string("../p"), std::string("a\0b", 3)}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(isSafePathComponent(name));
    // Writing does not check the name, so the bad address can be turned into JSON and the refusal
    // comes from the reader.
    Json j = propertyAddressToJson({name, {}});
    EXPECT_NE(decodeError([&] { propertyAddressFromJson(j); }).find("cannot be used as a file name"),
              std::string::npos);
    // An address built in memory never passes through the reader, so the file name function checks
    // for itself.
    EXPECT_THROW(calculateQueryFileName({name, {}}, 1), Torvane::Prelude::RunFailure);
  }
  // Only the exact names "." and ".." are refused; dots next to other characters are allowed.
  EXPECT_TRUE(isSafePathComponent("..p"));
  EXPECT_TRUE(isSafePathComponent("p.q"));
}

// The longest address still leaves room for the largest query number in a
// 255-byte file name; one byte more is refused, indices counted.
TEST(PropertyAddress, AddressesTooLongForFileNamesAreRefused) {
  const std::string longest(maxPropertyAddressBytes, 'p');
  EXPECT_FALSE(propertyAddressTooLong({longest, {}}));
  // The address limit is 226 bytes. "-query" adds 6, the largest 64-bit number 19 digits and
  // ".txt" 4, which makes 255.
  EXPECT_LE(calculateQueryFileName({longest, {}}, std::numeric_limits<std::int64_t>::max()).size(), maxFileNameBytes);
  // Both are one byte over: 226 + 1 = 227, and 224 plus the 3 bytes of "!10" = 227.
  const std::vector<PropertyAddress> refused{{longest + "p", {}}, {longest.substr(2), {10}}};
  for (const PropertyAddress& address : refused) {
    // The check returns the reason as an optional text, so it must be present before the next line
    // reads it.
    ASSERT_TRUE(propertyAddressTooLong(address));
    EXPECT_NE(propertyAddressTooLong(address)->find("more than the 226"), std::string::npos);
    EXPECT_THROW(calculateQueryFileName(address, 1), Torvane::Prelude::RunFailure);
  }
}

TEST(QueryResult, MapFoldAndTraverseTouchOnlyAWitness) {
  int calls = 0;
  // The counter shows whether the function ran: both an unsat result and a sat result without a
  // witness must leave it at 0.
  auto f = [&](int x) {
    ++calls;
    return x * 2;
  };
  EXPECT_FALSE(QueryResult<int>::unsat().map(f).isSAT());
  EXPECT_FALSE(QueryResult<int>::sat().traverse(f).witness.has_value());
  EXPECT_EQ(calls, 0);
  // The length counts witnesses, so sat without one has length 0 just like unsat; only isSAT tells
  // them apart.
  EXPECT_EQ(QueryResult<int>::sat().length() + QueryResult<int>::unsat().length(), 0u);
  QueryResult<int> r = QueryResult<int>::sat(21).map(f);
  EXPECT_EQ(*r.witness, 42);
  EXPECT_EQ(r.length(), 1u);
}

TEST(QueryResult, ShownPrintedAndJsonForms) {
  // The result type knows nothing about its witness, so each form takes a function that handles
  // the witness. These four do so for int.
  auto showW = [](int x) { return Torvane::Prelude::showInt(x); };
  auto prettyW = [](int x) { return Torvane::Prelude::pretty(static_cast<std::int64_t>(x)); };
  auto toJsonW = [](int x) { return Json::integer(x); };
  auto fromJsonW = [](const Json& j) { return static_cast<int>(j.asInt64()); };

  // A negative number gets its own parentheses because it is an argument of Just.
  EXPECT_EQ(showQueryResult(QueryResult<int>::sat(-3), showW).str(), "SAT (Just (-3))");
  EXPECT_EQ(showQueryResult(QueryResult<int>::unsat(), showW).str(), "UnSAT");
  // Without a witness the label and its trailing space are still printed.
  EXPECT_EQ(layoutAsText(prettyQueryResult(QueryResult<int>::sat(), prettyW)), "SAT: ");
  EXPECT_EQ(layoutAsText(prettyQueryResult(QueryResult<int>::unsat(), prettyW)), "UNSAT");

  // A missing witness is written as null, while an unsat result has no "contents" key at all.
  EXPECT_EQ(encode(queryResultToJson(QueryResult<int>::sat(), toJsonW)), R"({"contents":null,"tag":"SAT"})");
  EXPECT_EQ(encode(queryResultToJson(QueryResult<int>::unsat(), toJsonW)), R"({"tag":"UnSAT"})");
  auto read = [&](const std::string& text) { return queryResultFromJson<int>(parseJson(text), fromJsonW); };
  EXPECT_FALSE(read(R"({"tag": "SAT", "contents": null})").witness.has_value());
  EXPECT_TRUE(read(R"({"tag": "SAT", "contents": null})").isSAT());
  // For UnSAT the contents are ignored, even when present.
  EXPECT_FALSE(read(R"({"tag": "UnSAT", "contents": 5})").isSAT());
  EXPECT_EQ(*read(R"({"tag": "SAT", "contents": 7, "other": 1})").witness, 7);

  const std::string prefix = "parsing Torvane.Verify.Core.QueryResult failed, ";
  // In turn: a tag in the wrong case, no tag, a value that is not an object, and a tag that is not
  // a string.
  for (const char* bad : {R"({"tag": "Sat"})", R"({"contents": 1})", "[1]", R"({"tag": 3})"}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(decodeError([&] { read(bad); }).find(prefix), std::string::npos);
  }
  // A null means sat without a witness, but leaving the key out is an error. By now the tag is
  // known, so the message names SAT as well.
  EXPECT_EQ(decodeError([&] { read(R"({"tag": "SAT"})"); }),
            "parsing Torvane.Verify.Core.QueryResult(SAT) failed, key \"contents\" not found");
  // An error from the witness reader is reported with the path to the witness.
  EXPECT_NE(decodeError([&] { read(R"({"tag": "SAT", "contents": "x"})"); }).find("Error in $.contents"),
            std::string::npos);
}

TEST(NetworkVariableAssignment, PrintsOneEntryPerValue) {
  NetworkVariableAssignment a{{mpq_class(1, 2), mpq_class(2), mpq_class(-3, 4)}};
  // Names are made from the position in the list, starting at x0; they carry no network name or
  // tensor index.
  EXPECT_EQ(layoutAsText(prettyNetworkVariableAssignment(a)), "x0: 0.5\nx1: 2.0\nx2: -0.75");
  EXPECT_EQ(layoutAsText(prettyNetworkVariableAssignment({})), "");
}

TEST(UserVariableAssignment, PrintsAndRoundTripsThroughJson) {
  using Torvane::Backend::Queries::Variable::UserVariable;
  // A scalar, a matrix and a shape with no elements. The six values of y are split by its
  // dimensions into two rows of three.
  UserVariableAssignment a{{{UserVariable{"x", {}, "x"}, {mpq_class(1, 2)}},
                            {UserVariable{"y", {2, 3}, "y"}, {1, 2, 3, 4, 5, 6}},
                            {UserVariable{"z", {2, 0}, "z"}, {}}}};
  EXPECT_EQ(layoutAsText(prettyUserVariableAssignment(a)),
            "x: 0.5\ny: [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]\nz: [[], []]");
  EXPECT_EQ(layoutAsText(prettyUserVariableAssignment({})), "");
  EXPECT_EQ(encode(userVariableAssignmentToJson({})), "[]");

  // The assignment travels as the witness of a query result, so this also covers nesting one
  // reader inside another.
  auto r = QueryResult<UserVariableAssignment>::sat(a);
  auto back = queryResultFromJson<UserVariableAssignment>(
      parseJson(encode(queryResultToJson(r, userVariableAssignmentToJson))), userVariableAssignmentFromJson);
  ASSERT_TRUE(back.witness.has_value());
  ASSERT_EQ(back.witness->assignment.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // The variable is compared as a whole, so its dimensions and third field must survive as well
    // as its name.
    EXPECT_EQ(back.witness->assignment[i].first, a.assignment[i].first);
    EXPECT_EQ(back.witness->assignment[i].second, a.assignment[i].second);
  }
  // Two entries: the first on the "SAT:" line, the second on the next.
  UserVariableAssignment two{{a.assignment[0], a.assignment[1]}};
  EXPECT_EQ(layoutAsText(prettyQueryResult(QueryResult<UserVariableAssignment>::sat(two), prettyUserVariableAssignment)),
            "SAT: x: 0.5\ny: [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]");
}

TEST(UserVariableAssignment, ReaderFailuresAndUnsafeNames) {
  EXPECT_NE(decodeError([] { userVariableAssignmentFromJson(parseJson("{}")); }).find("expected Array"),
            std::string::npos);
  // An entry has to be a pair of variable and values; the path points to the entry at fault.
  EXPECT_NE(decodeError([] { userVariableAssignmentFromJson(parseJson("[[1]]")); }).find("$[0]"), std::string::npos);
  // Each entry is a variable followed by its list of values, with every rational written as
  // numerator and denominator. The rest of the entry is well formed, so only the name "../x" can
  // cause the refusal.
  const std::string unsafe =
      R"([[{"userVarName": "../x", "userVarDimensions": [], "unreducedUserVarName": "x"}, [{"numerator": 1, "denominator": 1}]]])";
  EXPECT_NE(decodeError([&] { userVariableAssignmentFromJson(parseJson(unsafe)); }).find("cannot be used as a file name"),
            std::string::npos);
}

namespace {
using Torvane::Backend::Queries::Variable::NetworkVariable;
using Torvane::Compile::Resource::NetworkType;
using Torvane::Prelude::InputOrOutput;

// The base type stays at its default, which the shown form below prints as NetworkRatType.
MetaNetworkEntry entry(const std::string& name, std::vector<std::int64_t> in, std::vector<std::int64_t> out) {
  NetworkType t;
  t.inputTensor.dimensions = std::move(in);
  t.outputTensor.dimensions = std::move(out);
  return MetaNetworkEntry{name, t, "/nets/" + name + ".onnx"};
}
} // namespace

TEST(MetaNetwork, VariablesNumberApplicationsFromTheLastEntry) {
  EXPECT_TRUE(metaNetworkVariables(true, {}).empty());
  EXPECT_TRUE(metaNetworkVariables(false, {}).empty());
  MetaNetwork fgf = {entry("f", {2}, {1}), entry("g", {}, {}), entry("f", {2}, {1})};
  // Entries are listed from last to first, input before output. The last f therefore gets
  // application 0 and the first f gets 1, while g has a counter of its own.
  std::vector<NetworkVariable> whole = metaNetworkVariables(false, fgf);
  std::vector<NetworkVariable> expected = {
      {"f", 0, {2}, InputOrOutput::Input, std::nullopt}, {"f", 0, {1}, InputOrOutput::Output, std::nullopt},
      {"g", 0, {}, InputOrOutput::Input, std::nullopt},  {"g", 0, {}, InputOrOutput::Output, std::nullopt},
      {"f", 1, {2}, InputOrOutput::Input, std::nullopt}, {"f", 1, {1}, InputOrOutput::Output, std::nullopt}};
  EXPECT_EQ(whole, expected);

  // With true each tensor is split into elements that have no dimensions and carry an index. h
  // gives 2·3 = 6 inputs and 1 output.
  std::vector<NetworkVariable> elements = metaNetworkVariables(true, {entry("h", {2, 3}, {}), entry("z", {2, 0}, {1})});
  // z (last entry) first: no inputs (zero dimension), one output; then h.
  ASSERT_EQ(elements.size(), 1u + 6u + 1u);
  EXPECT_EQ(elements[0], (NetworkVariable{"z", 0, {}, InputOrOutput::Output, 0}));
  // The elements of one tensor run in ascending index order here, although the entries themselves
  // run backwards.
  for (std::int64_t i = 0; i < 6; ++i)
    EXPECT_EQ(elements[1 + i], (NetworkVariable{"h", 0, {}, InputOrOutput::Input, i}));
  EXPECT_EQ(elements[7], (NetworkVariable{"h", 0, {}, InputOrOutput::Output, 0}));
}

TEST(MetaNetwork, EntryFormsAndJson) {
  MetaNetworkEntry e = entry("f", {2, 3}, {1});
  // The pretty form leaves out the file path; the shown form below includes it and spells out
  // every field.
  EXPECT_EQ(layoutAsText(prettyMetaNetworkEntry(e)), "f: Tensor Rat [2, 3] -> Tensor Rat [1]");
  EXPECT_EQ(showMetaNetworkEntry(e).str(),
            "MetaNetworkEntry {metaNetworkEntryName = \"f\", metaNetworkEntryType = NetworkType {inputTensor = "
            "NetworkTensorType {baseType = NetworkRatType, dimensions = [2,3]}, outputTensor = NetworkTensorType "
            "{baseType = NetworkRatType, dimensions = [1]}}, metaNetworkEntryFilePath = \"/nets/f.onnx\"}");
  MetaNetwork back = metaNetworkFromJson(parseJson(encode(metaNetworkToJson({e, entry("g", {}, {})}))));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].metaNetworkEntryFilePath, "/nets/f.onnx");
  EXPECT_EQ(back[0].metaNetworkEntryType.inputTensor.dimensions, (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(back[1].metaNetworkEntryName, "g");

  const std::string prefix = "parsing Torvane.Verify.Core.MetaNetworkEntry(MetaNetworkEntry) failed, ";
  EXPECT_EQ(decodeError([] { metaNetworkEntryFromJson(parseJson("[]")); }).rfind(prefix, 0), 0u);
  // Here the entry has all its keys and the nested type is malformed, yet the message still starts
  // with the entry's own prefix.
  EXPECT_EQ(decodeError([] {
              metaNetworkEntryFromJson(parseJson(
                  R"({"metaNetworkEntryName": "f", "metaNetworkEntryType": {"inputTensor": 1}, "metaNetworkEntryFilePath": "p"})"));
            }).rfind(prefix, 0),
            0u);
}

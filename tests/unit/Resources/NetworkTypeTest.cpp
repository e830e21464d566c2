// Network types: sizes, JSON (written layout, round trip, failures),
// printed and shown forms, and the order of the resource constraints.
#include <gtest/gtest.h>

#include "Torvane/Compile/Resource.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Json.hpp"

namespace Torvane::Test::Resources {
namespace {

using namespace Torvane::Compile::Resource;
using Torvane::Prelude::Json;

// The network used by most tests here: a 2 by 3 tensor of rationals in, a single rational out.
const NetworkType twoByThreeToOne{{NetworkBaseType::NetworkRatType, {2, 3}}, {NetworkBaseType::NetworkRatType, {1}}};

// A tensor's size is the product of its dimensions, and a network's size is the sum of its input
// and output sizes.
TEST(NetworkType, Sizes) {
  // 2 * 3 inputs plus 1 output gives 7.
  EXPECT_EQ(networkSize(twoByThreeToOne), 7);
  // No dimensions means a single element: the empty product is 1, not 0.
  EXPECT_EQ(tensorSize(NetworkTensorType{NetworkBaseType::NetworkRatType, {}}), 1);
  // One zero dimension makes the tensor empty, whatever the others are: 4 * 0 = 0.
  EXPECT_EQ(tensorSize(NetworkTensorType{NetworkBaseType::NetworkRatType, {4, 0}}), 0);
}

TEST(NetworkType, JsonLayoutAndRoundTrip) {
  // The written order is fixed: the output comes before the input, and the dimensions before the
  // base type. The base type has no data of its own and is written as an empty array, not as its
  // name.
  EXPECT_EQ(Torvane::Prelude::encodePrettyJson(networkTypeToJson(twoByThreeToOne)),
            "{\n  \"outputTensor\": {\n    \"dimensions\": [\n      1\n    ],\n    \"baseType\": []\n  },\n"
            "  \"inputTensor\": {\n    \"dimensions\": [\n      2,\n      3\n    ],\n    \"baseType\": []\n  }\n}");
  // An empty dimension list and the dimensions 0 and -4 come back as they were. The JSON form
  // carries the numbers and does not judge whether they make sense as sizes.
  const NetworkType odd{{NetworkBaseType::NetworkRatType, {}}, {NetworkBaseType::NetworkRatType, {0, -4}}};
  const NetworkType back =
      networkTypeFromJson(Torvane::Prelude::parseJson(Torvane::Prelude::encodePrettyJson(networkTypeToJson(odd))));
  EXPECT_TRUE(back.inputTensor.dimensions.empty());
  EXPECT_EQ(back.outputTensor.dimensions, (std::vector<std::int64_t>{0, -4}));
}

// Reasons pile up one prefix for each level of nesting, from the network through the tensor to the
// base type, while the location points at the innermost value at fault.
TEST(NetworkType, JsonFailures) {
  const std::string net = "parsing Torvane.Compile.Resource.NetworkType(NetworkType) failed, ";
  const std::string tensor = "parsing Torvane.Compile.Resource.NetworkTensorType(NetworkTensorType) failed, ";
  const std::string base = "parsing Torvane.Compile.Resource.NetworkBaseType(NetworkRatType) failed, ";
  // A correct tensor, used for the side that is not under test.
  const std::string ok = R"({"baseType": [], "dimensions": [1]})";
  struct Case {
    std::string json;
    std::string location;
    std::string reason;
  };
  // The cases also settle which fault is reported first. In the second one the dimensions are
  // missing and the output is a number, yet the base type of the input is named: the input goes
  // before the output, and the base type before the dimensions. A null base type is refused and
  // not taken for an empty array.
  const std::vector<Case> cases = {
      {R"({"inputTensor": )" + ok + "}", "$", net + "key \"outputTensor\" not found"},
      {R"({"inputTensor": {"baseType": [1]}, "outputTensor": 3})", "$.inputTensor.baseType",
       net + tensor + base + "expected an empty Array, but encountered an Array of length 1"},
      {R"({"inputTensor": {"baseType": {}, "dimensions": 1}, "outputTensor": )" + ok + "}", "$.inputTensor.baseType",
       net + tensor + base + "expected Array, but encountered Object"},
      {R"({"inputTensor": )" + ok + R"(, "outputTensor": {"baseType": null, "dimensions": []}, "extra": 0})",
       "$.outputTensor.baseType", net + tensor + base + "expected Array, but encountered Null"},
      {R"({"inputTensor": {"baseType": [], "dimensions": [1, "2"]}, "outputTensor": )" + ok + "}",
       "$.inputTensor.dimensions[1]", net + tensor + "expected Number, but encountered String"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      networkTypeFromJson(Torvane::Prelude::parseJson(c.json));
      // Without this line an input that decodes by mistake would pass, since the checks sit in the
      // handler.
      ADD_FAILURE() << "decoded";
    } catch (const Torvane::Prelude::JsonLocatedError& e) {
      EXPECT_EQ(e.location(), c.location);
      EXPECT_EQ(e.reason(), c.reason);
    }
  }
}

TEST(NetworkType, PrintedAndShownForms) {
  // The form for users: dimensions are separated by a comma and a space, unlike in the shown form
  // below.
  EXPECT_EQ(Torvane::Prelude::layoutAsText(prettyNetworkType(twoByThreeToOne)), "Tensor Rat [2, 3] -> Tensor Rat [1]");
  EXPECT_EQ(Torvane::Prelude::layoutAsText(prettyNetworkTensorType({NetworkBaseType::NetworkRatType, {}})),
            "Tensor Rat []");
  EXPECT_EQ(showNetworkType(twoByThreeToOne),
            "NetworkType {inputTensor = NetworkTensorType {baseType = NetworkRatType, dimensions = [2,3]}, "
            "outputTensor = NetworkTensorType {baseType = NetworkRatType, dimensions = [1]}}");
  // The second argument is the precedence of the surrounding text. At 11, the level of a function
  // argument, the record is put in parentheses; the call above, which gives no precedence, has
  // none.
  EXPECT_EQ(showNetworkTensorType({NetworkBaseType::NetworkRatType, {5}}, 11),
            "(NetworkTensorType {baseType = NetworkRatType, dimensions = [5]})");
}

// The comparisons chain together, parameter before dataset before network before property, so they
// fix the order of these four. Moving an enumerator would change how constraints compare.
TEST(ResourceConstraint, OrderAndNames) {
  EXPECT_LT(ResourceConstraint::IsValidParameterType, ResourceConstraint::IsValidDatasetType);
  EXPECT_LT(ResourceConstraint::IsValidDatasetType, ResourceConstraint::IsValidNetworkType);
  EXPECT_LT(ResourceConstraint::IsValidNetworkType, ResourceConstraint::IsValidPropertyType);
  EXPECT_EQ(showResourceConstraint(ResourceConstraint::IsValidDatasetType), "IsValidDatasetType");
}

} // namespace
} // namespace Torvane::Test::Resources

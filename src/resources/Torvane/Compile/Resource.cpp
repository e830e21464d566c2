/*
 * Computes the sizes of network types and converts the types to JSON and back, to printed
 * documents and to record-style text. Each conversion is layered: the form of a network is built
 * from those of its two tensors, and a tensor's from its base type and dimensions. The JSON
 * writers and readers mirror each other, so a member name or the encoding of the base type has to
 * change on both sides together.
 */
#include "Torvane/Compile/Resource.hpp"

#include "Torvane/Prelude/Show.hpp"

namespace Torvane::Compile::Resource {

using Torvane::Prelude::Doc;
using Torvane::Prelude::Json;

// The product of the dimensions, starting from 1: [2, 3] gives 6, a tensor without dimensions
// gives 1, and a dimension of 0 makes the whole size 0.
std::int64_t tensorSize(const NetworkTensorType& tensor) noexcept {
  std::uint64_t size = 1;
  // Multiplied as unsigned numbers, where a product beyond 64 bits wraps modulo 2^64; signed
  // overflow would be undefined behaviour.
  for (std::int64_t d : tensor.dimensions) size *= static_cast<std::uint64_t>(d);
  return static_cast<std::int64_t>(size);
}

// Input and output elements together, so [2, 3] -> [4] gives 10. The sum is unsigned for the same
// reason as the product in `tensorSize`.
std::int64_t networkSize(const NetworkType& network) noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(tensorSize(network.inputTensor)) +
                                   static_cast<std::uint64_t>(tensorSize(network.outputTensor)));
}

// ---- JSON ---------------------------------------------------------------------------

Json networkBaseTypeToJson(NetworkBaseType /*base*/) { return Json::array({}); }

Json networkTensorTypeToJson(const NetworkTensorType& tensor) {
  std::vector<Json> dims;
  dims.reserve(tensor.dimensions.size());
  for (std::int64_t d : tensor.dimensions) dims.push_back(Json::integer(d));
  return Json::object(
      {{"baseType", networkBaseTypeToJson(tensor.baseType)}, {"dimensions", Json::array(std::move(dims))}});
}

Json networkTypeToJson(const NetworkType& network) {
  return Json::object({{"inputTensor", networkTensorTypeToJson(network.inputTensor)},
                       {"outputTensor", networkTensorTypeToJson(network.outputTensor)}});
}

NetworkBaseType networkBaseTypeFromJson(const Json& json, const Torvane::Prelude::JsonPath& at) {
  using namespace Torvane::Prelude::JsonReader;
  return withContext("Torvane.Compile.Resource.NetworkBaseType(NetworkRatType)", [&] {
    // The base type is written as an empty array, which carries no data; an element in it means
    // the JSON is not in the form `networkBaseTypeToJson` writes.
    if (!requireArray(json, "", at).empty())
      failAt(at,
             "expected an empty Array, but encountered an Array of length " + std::to_string(json.asArray().size()));
    return NetworkBaseType::NetworkRatType;
  });
}

NetworkTensorType networkTensorTypeFromJson(const Json& json, const Torvane::Prelude::JsonPath& at) {
  using namespace Torvane::Prelude::JsonReader;
  return withContext("Torvane.Compile.Resource.NetworkTensorType(NetworkTensorType)", [&] {
    requireObject(json, "", at);
    NetworkTensorType out;
    // Each member is read with the path extended by its key, so a failure can be located at the
    // member instead of the enclosing object.
    out.baseType = networkBaseTypeFromJson(requireMember(json, "baseType", "", at), at.key("baseType"));
    out.dimensions = readListAt(requireMember(json, "dimensions", "", at), at.key("dimensions"),
                                [](const Json& j, const Torvane::Prelude::JsonPath& p) {
                                  return Torvane::Resource::recordInt64FromJson(j, p);
                                });
    return out;
  });
}

NetworkType networkTypeFromJson(const Json& json, const Torvane::Prelude::JsonPath& at) {
  using namespace Torvane::Prelude::JsonReader;
  return withContext("Torvane.Compile.Resource.NetworkType(NetworkType)", [&] {
    requireObject(json, "", at);
    NetworkType out;
    out.inputTensor = networkTensorTypeFromJson(requireMember(json, "inputTensor", "", at), at.key("inputTensor"));
    out.outputTensor = networkTensorTypeFromJson(requireMember(json, "outputTensor", "", at), at.key("outputTensor"));
    return out;
  });
}

// ---- Printed and shown forms -------------------------------------------------------------

// The syntax library prints the rational addition domain as "Rat".
Doc prettyNetworkBaseType(NetworkBaseType /*base*/) { return "Rat"; }

Doc prettyNetworkTensorType(const NetworkTensorType& tensor) {
  std::vector<Doc> sizes;
  sizes.reserve(tensor.dimensions.size());
  for (std::int64_t d : tensor.dimensions) sizes.push_back(Torvane::Prelude::pretty(d));
  return Doc("Tensor") + " " + prettyNetworkBaseType(tensor.baseType) + " " + Torvane::Prelude::list(sizes);
}

// Neither side needs parentheses, because a printed tensor type contains no arrow.
Doc prettyNetworkType(const NetworkType& network) {
  return prettyNetworkTensorType(network.inputTensor) + " -> " + prettyNetworkTensorType(network.outputTensor);
}

// The argument is ignored here, in `prettyNetworkBaseType` and in `networkBaseTypeToJson`. A
// second base type would need its own form in all three, and a reader that tells them apart.
std::string showNetworkBaseType(NetworkBaseType /*base*/) { return "NetworkRatType"; }

namespace {
// Text is wrapped from precedence 11 upwards; at 10 it stays bare.
std::string parenthesiseAt(int prec, std::string text) { return prec >= 11 ? "(" + text + ")" : text; }
} // namespace

std::string showNetworkTensorType(const NetworkTensorType& tensor, int prec) {
  std::vector<Torvane::Prelude::Shown> dims;
  dims.reserve(tensor.dimensions.size());
  for (std::int64_t d : tensor.dimensions) dims.push_back(Torvane::Prelude::showInt(d));
  return parenthesiseAt(prec,
                        "NetworkTensorType {baseType = " + showNetworkBaseType(tensor.baseType) +
                            ", dimensions = " + Torvane::Prelude::showList(dims).str() + "}");
}

// `prec` is not passed on to the tensors, so it decides only the outer parentheses.
std::string showNetworkType(const NetworkType& network, int prec) {
  return parenthesiseAt(prec,
                        "NetworkType {inputTensor = " + showNetworkTensorType(network.inputTensor) +
                            ", outputTensor = " + showNetworkTensorType(network.outputTensor) + "}");
}

std::string showResourceConstraint(ResourceConstraint c) {
  switch (c) {
  case ResourceConstraint::IsValidParameterType: return "IsValidParameterType";
  case ResourceConstraint::IsValidDatasetType: return "IsValidDatasetType";
  case ResourceConstraint::IsValidNetworkType: return "IsValidNetworkType";
  // Leaves the switch for the final return, so that every path yields a string. A constraint added
  // without a case of its own would also be shown as "IsValidPropertyType".
  case ResourceConstraint::IsValidPropertyType: break;
  }
  return "IsValidPropertyType";
}

} // namespace Torvane::Compile::Resource

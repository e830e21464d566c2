#pragma once
// The interface of a network as its declaration gives it (one input and one
// output tensor of rationals with constant sizes), its JSON, printed and
// shown forms, and the validity constraints on the types of annotated
// declarations.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Resource.hpp"

namespace Torvane::Compile::Resource {

// The module re-exports the resource vocabulary, so inside Torvane::Compile
// `Resource::ExternalResource` and friends name the same things whether or
// not this header has been seen.
using namespace Torvane::Resource;

// The element type of a network tensor; rationals are the only one.
enum class NetworkBaseType : std::uint8_t { NetworkRatType };

struct NetworkTensorType {
  NetworkBaseType baseType = NetworkBaseType::NetworkRatType;
  std::vector<std::int64_t> dimensions; // outermost first; empty: one element
};

struct NetworkType {
  NetworkTensorType inputTensor;
  NetworkTensorType outputTensor;
};

// The product of the dimensions (1 for none), in wrapping 64-bit arithmetic.
std::int64_t tensorSize(const NetworkTensorType& tensor) noexcept;
// The number of inputs plus the number of outputs.
std::int64_t networkSize(const NetworkType& network) noexcept;

// JSON: the base type is the empty array; a tensor is {"baseType",
// "dimensions"}; a network {"inputTensor", "outputTensor"}. The decoders
// throw `Prelude::JsonLocatedError`; `at` is where the value stands in its
// file.
Torvane::Prelude::Json networkBaseTypeToJson(NetworkBaseType base);
Torvane::Prelude::Json networkTensorTypeToJson(const NetworkTensorType& tensor);
Torvane::Prelude::Json networkTypeToJson(const NetworkType& network);
NetworkBaseType networkBaseTypeFromJson(const Torvane::Prelude::Json& json, const Torvane::Prelude::JsonPath& at = {});
NetworkTensorType networkTensorTypeFromJson(const Torvane::Prelude::Json& json,
                                            const Torvane::Prelude::JsonPath& at = {});
NetworkType networkTypeFromJson(const Torvane::Prelude::Json& json, const Torvane::Prelude::JsonPath& at = {});

// "Rat"; "Tensor Rat [2, 3]"; "Tensor Rat [2, 3] -> Tensor Rat [1]".
Torvane::Prelude::Doc prettyNetworkBaseType(NetworkBaseType base);
Torvane::Prelude::Doc prettyNetworkTensorType(const NetworkTensorType& tensor);
Torvane::Prelude::Doc prettyNetworkType(const NetworkType& network);
// Record syntax, parenthesised at precedence 11 or more:
// "NetworkTensorType {baseType = NetworkRatType, dimensions = [2,3]}".
std::string showNetworkBaseType(NetworkBaseType base);
std::string showNetworkTensorType(const NetworkTensorType& tensor, int prec = 0);
std::string showNetworkType(const NetworkType& network, int prec = 0);

// The constraints on the types of annotated declarations, in their order.
enum class ResourceConstraint : std::uint8_t {
  IsValidParameterType,
  IsValidDatasetType,
  IsValidNetworkType,
  IsValidPropertyType
};

// The alternative's name, both printed and shown.
std::string showResourceConstraint(ResourceConstraint c);

} // namespace Torvane::Compile::Resource

template <>
struct std::hash<Torvane::Compile::Resource::ResourceConstraint> {
  std::size_t operator()(Torvane::Compile::Resource::ResourceConstraint c) const noexcept {
    return static_cast<std::size_t>(c);
  }
};

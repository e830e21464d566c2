#pragma once
// The interface of an ONNX model: the shape of its one graph input and its one
// graph output, read with the compiled ONNX protobuf classes. Nothing else of
// the model (operators, weights) is looked at.
//
// Inputs that are also initializers (older exporters list every weight as a
// graph input) are not inputs of the network. A dimension is a size, a name
// (a symbolic dimension such as a batch size) or left unknown; the rank of
// every tensor must be given.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Torvane::Compile::ExpandResources::Network::Onnx {

// One dimension of a graph input or output: its size, or none when the file
// names it (`symbol` holds the name) or leaves it unknown.
struct OnnxDimension {
  std::optional<std::int64_t> size;
  std::string symbol;

  friend bool operator==(const OnnxDimension&, const OnnxDimension&) = default;
};

using OnnxShape = std::vector<OnnxDimension>;

struct OnnxInterface {
  OnnxShape input;
  OnnxShape output;
};

// What makes the bytes unusable as a network, as a phrase that completes
// "the file ..." ("is not an ONNX model", "has 2 inputs ('a', 'b')").
struct OnnxInterfaceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The interface of the model in the ONNX file open at `fd`, of `size`
// bytes, parsed as it is read: a network may be far larger than any text
// the system reads whole. Throws OnnxInterfaceError for bytes that are no
// ONNX model (a failed read included), a model without a graph, a graph
// with no or several inputs or outputs, an input or output that is not a
// tensor or whose rank is not given, and a file larger than an ONNX model
// can be (2 GiB less a byte).
OnnxInterface readOnnxInterface(int fd, std::uintmax_t size);

// "[1, 5]", "[batch, 5]"; an unknown dimension prints as "?".
std::string showOnnxShape(const OnnxShape& shape);

} // namespace Torvane::Compile::ExpandResources::Network::Onnx

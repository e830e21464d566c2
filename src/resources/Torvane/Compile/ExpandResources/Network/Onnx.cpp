#include "Torvane/Compile/ExpandResources/Network/Onnx.hpp"

#include <onnx/onnx_pb.h>

#include <set>

namespace Torvane::Compile::ExpandResources::Network::Onnx {

namespace {

[[noreturn]] void refuse(const std::string& what) { throw OnnxInterfaceError(what); }

// The first names, quoted; a model built to list millions of inputs makes
// no message of megabytes.
std::string quotedNames(const std::vector<std::string>& names) {
  constexpr std::size_t shown = 10;
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < shown; ++i) out += (out.empty() ? "'" : ", '") + names[i] + "'";
  if (names.size() > shown) out += " and " + std::to_string(names.size() - shown) + " more";
  return out;
}

// "input" or "output"; the value's shape as the file declares it.
OnnxShape readShape(const onnx::ValueInfoProto& value, const std::string& role) {
  const std::string what = role + " '" + value.name() + "'";
  if (!value.type().has_tensor_type()) refuse("holds a model whose " + what + " is not a tensor");
  const auto& tensor = value.type().tensor_type();
  if (!tensor.has_shape()) refuse("holds a model that does not give the shape of its " + what);
  OnnxShape shape;
  for (const auto& d : tensor.shape().dim()) {
    if (d.has_dim_value())
      shape.push_back(OnnxDimension{d.dim_value(), {}});
    else
      shape.push_back(OnnxDimension{std::nullopt, d.has_dim_param() ? d.dim_param() : std::string()});
  }
  return shape;
}

OnnxInterface interfaceOf(const onnx::ModelProto& model) {
  const onnx::GraphProto& graph = model.graph();
  std::set<std::string> initializers;
  for (const auto& init : graph.initializer()) initializers.insert(init.name());
  std::vector<const onnx::ValueInfoProto*> inputs;
  std::vector<std::string> inputNames;
  for (const auto& in : graph.input()) {
    // Older exporters list every initializer as a graph input as well.
    if (initializers.count(in.name())) continue;
    inputs.push_back(&in);
    inputNames.push_back(in.name());
  }
  if (inputs.empty()) refuse("holds a model without an input");
  if (inputs.size() > 1)
    refuse("holds a model with " + std::to_string(inputs.size()) + " inputs (" + quotedNames(inputNames) +
           "), but a network has exactly one");
  if (graph.output_size() == 0) refuse("holds a model without an output");
  if (graph.output_size() > 1) {
    std::vector<std::string> outputNames;
    for (const auto& out : graph.output()) outputNames.push_back(out.name());
    refuse("holds a model with " + std::to_string(graph.output_size()) + " outputs (" + quotedNames(outputNames) +
           "), but a network has exactly one");
  }
  return OnnxInterface{readShape(*inputs.front(), "input"), readShape(graph.output(0), "output")};
}

} // namespace

OnnxInterface readOnnxInterface(int fd, std::uintmax_t size) {
  // Protocol buffers limit a message to 2 GiB; a larger model keeps its
  // weights in files beside the model file.
  if (size > static_cast<std::uintmax_t>(INT32_MAX))
    refuse("is larger than the 2 GiB an ONNX model file can hold (a larger model keeps its weights in separate files)");
  onnx::ModelProto model;
  // A model has a graph; an empty file or other bytes that happen to parse
  // as a protobuf message have none.
  if (!model.ParseFromFileDescriptor(fd) || !model.has_graph()) refuse("is not an ONNX model");
  return interfaceOf(model);
}

std::string showOnnxShape(const OnnxShape& shape) {
  std::string out = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) out += ", ";
    const OnnxDimension& d = shape[i];
    out += d.size ? std::to_string(*d.size) : d.symbol.empty() ? std::string("?") : d.symbol;
  }
  return out + "]";
}

} // namespace Torvane::Compile::ExpandResources::Network::Onnx

#include "Torvane/Compile/ExpandResources/Network.hpp"

#include <algorithm>

#include "Torvane/Compile/ExpandResources/Errors.hpp"
#include "Torvane/Compile/ExpandResources/Network/Onnx.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"
#include "Torvane/Prelude/IO.hpp"

namespace Torvane::Compile::ExpandResources::Network {

using namespace Torvane::Expr::BuiltinInterface;
using Core::DeclProvenance;
using Resource::NetworkBaseType;
using Resource::NetworkTensorType;
using Syntax::Builtin;
using Torvane::Prelude::Doc;
using Torvane::Prelude::InputOrOutput;
using V = Torvane::Expr::Normalised::Value<Builtin>;
using Glued = Torvane::Expr::Normalised::GluedExpr<Builtin>;

namespace {

[[noreturn]] void invalidNetworkType(const Glued& type) {
  Error::compilerDeveloperError(Doc("Invalid network type") + " " +
                                Torvane::Prelude::squotes(Print::prettyVerbose(type.normalised)) + " " +
                                "should have been caught during type-checking");
}

struct TensorChecker {
  const Core::ExpansionContext& ctx;
  const DeclProvenance& decl;
  const Glued& type;
  InputOrOutput io;

  std::int64_t checkSize(const V& size) const {
    if (auto n = VNatLiteral::match(size)) return *n;
    if (auto x = size.asFreeVar()) {
      const auto& params = ctx.getInferableParameterContext();
      auto it = params.find(x->identifier);
      if (it == params.end()) Error::throwCompileError(Error::NetworkTypeHasVariableSizeTensor{decl, type, size, io});
      if (const auto* solution = std::get_if<Core::InferableParameterSolution>(&it->second)) return solution->value;
      Error::throwCompileError(Error::NetworkTypeHasImplicitSizeTensor{decl, type, x->identifier, io});
    }
    Error::throwCompileError(Error::NetworkTypeHasVariableSizeTensor{decl, type, size, io});
  }

  // Vectors are entered from the outside in; the first level is the whole
  // input or output type.
  NetworkTensorType check(const V& whole) const {
    NetworkTensorType out;
    V current = whole;
    bool topLevel = true;
    for (;;) {
      if (auto tensor = VTensorType::match(current))
        Error::throwCompileError(Error::NetworkTypeHasVariableSizeTensor{decl, type, tensor->second, io});
      if (auto vector = VVectorType::match(current)) {
        out.dimensions.push_back(checkSize(vector->second));
        current = vector->first;
        topLevel = false;
        continue;
      }
      if (topLevel || !VRatType::match(current)) invalidNetworkType(type);
      out.baseType = NetworkBaseType::NetworkRatType;
      return out;
    }
  }
};

// The dimensions that fix how a tensor's elements are laid out: those after
// its leading dimensions of size 1. In a file, a leading dimension given by
// a name (or left unknown) is a batch dimension too: a verifier evaluates the
// network at one point, a batch of one. A named dimension anywhere else has
// no size to check, so it never matches a declared size.
std::vector<Onnx::OnnxDimension> withoutBatchDimensions(const Onnx::OnnxShape& shape) {
  auto first = shape.begin();
  while (first != shape.end() && (!first->size || *first->size == 1)) ++first;
  return {first, shape.end()};
}

bool shapesMatch(const std::vector<std::int64_t>& declared, const Onnx::OnnxShape& file) {
  auto first = declared.begin();
  while (first != declared.end() && *first == 1) ++first;
  const std::vector<Onnx::OnnxDimension> rest = withoutBatchDimensions(file);
  return std::equal(first, declared.end(), rest.begin(), rest.end(),
                    [](std::int64_t d, const Onnx::OnnxDimension& f) { return f.size && *f.size == d; });
}

// The file must hold an ONNX model whose one input and one output have the
// declared shapes, so that no query is written for a network the verifier
// would read differently.
void checkNetworkFile(const DeclProvenance& decl, const std::string& path, const Core::NetworkType& type) {
  // Parsed as it is read, without the limit of the texts the system reads
  // whole: published networks are often larger.
  Onnx::OnnxInterface found;
  try {
    Torvane::Prelude::withInputFile(path, [&](int fd, std::uintmax_t size) {
      try {
        found = Onnx::readOnnxInterface(fd, size);
      } catch (const Onnx::OnnxInterfaceError& e) {
        Error::throwCompileError(Error::NetworkFileInvalid{decl, path, e.what()});
      }
    });
  } catch (const Torvane::Prelude::IOFailure& e) {
    Error::throwCompileError(Error::ResourceIOError{decl, Torvane::Resource::ExternalResource::Network, e.what()});
  }
  const std::pair<InputOrOutput, std::pair<const NetworkTensorType*, const Onnx::OnnxShape*>> sides[] = {
      {InputOrOutput::Input, {&type.inputTensor, &found.input}}, {InputOrOutput::Output, {&type.outputTensor, &found.output}}};
  for (const auto& [io, shapes] : sides)
    if (!shapesMatch(shapes.first->dimensions, *shapes.second))
      Error::throwCompileError(
          Error::NetworkFileShapeMismatch{decl, path, io, shapes.first->dimensions, Onnx::showOnnxShape(*shapes.second)});
}

} // namespace

std::pair<std::string, Core::NetworkType> checkNetwork(const Core::ExpansionContext& ctx,
                                                       const Torvane::Resource::ResourceMap& networks,
                                                       const DeclProvenance& decl, const Glued& type) {
  auto file = networks.find(decl.identifier.name);
  if (file == networks.end())
    Error::throwCompileError(Error::ResourceNotProvided{decl, Torvane::Resource::ExternalResource::Network});
  const auto* pi = type.normalised.asPi();
  if (!pi)
    Error::compilerDeveloperError(
        "Should have caught the fact that the network type is not a function during type-checking");
  if (!pi->binder.visibility.isExplicit()) invalidNetworkType(type);
  Core::NetworkType network;
  network.inputTensor = TensorChecker{ctx, decl, type, InputOrOutput::Input}.check(pi->binder.type);
  network.outputTensor = TensorChecker{ctx, decl, type, InputOrOutput::Output}.check(pi->body);
  checkNetworkFile(decl, file->second, network);
  return {file->second, std::move(network)};
}

} // namespace Torvane::Compile::ExpandResources::Network

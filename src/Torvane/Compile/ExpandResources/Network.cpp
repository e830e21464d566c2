/*
 * Turns a network declaration into its file path and a NetworkType with concrete dimensions. The
 * file is looked up first, then the function type is split into input and output, and one checker
 * per side peels off nested vectors while resolving each size to a number. Sizes that cannot be
 * resolved become user errors, whereas shapes that type checking should have refused become
 * developer errors.
 */
#include "Torvane/Compile/ExpandResources/Network.hpp"

#include "Torvane/Compile/Print.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"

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

// Holds references only, so it must not outlive the arguments of checkNetwork; it is built as a
// temporary for one side and used at once.
struct TensorChecker {
  const Core::ExpansionContext& ctx;
  const DeclProvenance& decl;
  const Glued& type;
  InputOrOutput io;

  // A literal is its own answer. A free variable must be an inferable parameter with a recorded
  // solution: unknown names are reported as variable sizes, known but unsolved ones as implicit
  // sizes.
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
    // Each round records one size and steps into the element type. A vector of 2 vectors of 3
    // rationals therefore gives dimensions [2, 3].
    for (;;) {
      if (auto tensor = VTensorType::match(current))
        Error::throwCompileError(Error::NetworkTypeHasVariableSizeTensor{decl, type, tensor->second, io});
      if (auto vector = VVectorType::match(current)) {
        out.dimensions.push_back(checkSize(vector->second));
        current = vector->first;
        topLevel = false;
        continue;
      }
      // A bare rational at the top level is refused as well, so a returned tensor has at least one
      // dimension.
      if (topLevel || !VRatType::match(current)) invalidNetworkType(type);
      out.baseType = NetworkBaseType::NetworkRatType;
      return out;
    }
  }
};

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
  // The input is checked before the output, so when both are wrong the error concerns the input.
  network.inputTensor = TensorChecker{ctx, decl, type, InputOrOutput::Input}.check(pi->binder.type);
  network.outputTensor = TensorChecker{ctx, decl, type, InputOrOutput::Output}.check(pi->body);
  return {file->second, std::move(network)};
}

} // namespace Torvane::Compile::ExpandResources::Network

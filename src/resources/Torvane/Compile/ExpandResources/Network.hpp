#pragma once
// Network declarations: the file given for a network and the NetworkType of
// its declared type, whose every size must be a natural-number literal or an
// inferable parameter already fixed by an earlier dataset. The file must hold
// an ONNX model whose input and output have the declared shapes.
#include <string>
#include <utility>

#include "Torvane/Compile/ExpandResources/Core.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Compile::ExpandResources::Network {

// (file path, network type). Raises `ResourceNotProvided` when no file is
// given (before the type is looked at), `NetworkTypeHasVariableSizeTensor`
// and `NetworkTypeHasImplicitSizeTensor` for sizes that are not constant,
// and developer errors for shapes the type checker should have refused; then
// `ResourceIOError` when the file cannot be read, `NetworkFileInvalid` when it
// is no ONNX model with one input and one output of known rank, and
// `NetworkFileShapeMismatch` when its input or output (input first) has
// another shape than the declared one, leading dimensions of size 1 (in the
// file also named ones, batch dimensions) aside.
std::pair<std::string, Core::NetworkType> checkNetwork(const Core::ExpansionContext& ctx,
                                                       const Torvane::Resource::ResourceMap& networks,
                                                       const Core::DeclProvenance& decl,
                                                       const Expr::Normalised::GluedExpr<Syntax::Builtin>& type);

} // namespace Torvane::Compile::ExpandResources::Network

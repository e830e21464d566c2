#pragma once
// Network declarations: the file given for a network and the NetworkType of
// its declared type, whose every size must be a natural-number literal or an
// inferable parameter already fixed by an earlier dataset.
#include <string>
#include <utility>

#include "Torvane/Compile/ExpandResources/Core.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Compile::ExpandResources::Network {

// (file path, network type). Raises `ResourceNotProvided` when no file is
// given (before the type is looked at), `NetworkTypeHasVariableSizeTensor`
// and `NetworkTypeHasImplicitSizeTensor` for sizes that are not constant,
// and developer errors for shapes the type checker should have refused.
std::pair<std::string, Core::NetworkType> checkNetwork(const Core::ExpansionContext& ctx,
                                                       const Torvane::Resource::ResourceMap& networks,
                                                       const Core::DeclProvenance& decl,
                                                       const Expr::Normalised::GluedExpr<Syntax::Builtin>& type);

} // namespace Torvane::Compile::ExpandResources::Network

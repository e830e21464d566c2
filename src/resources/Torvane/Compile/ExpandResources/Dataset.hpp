#pragma once
// Dataset declarations: the file given for a dataset, read by the reader of
// its format. IDX (extension ".idx", exactly) is the only format.
#include "Torvane/Compile/ExpandResources/Core.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Compile::ExpandResources::Dataset {

// The extension of the path's last component from its last dot on (dot
// included), or the empty text when it has no dot.
std::string fileExtension(const std::string& path);

// The dataset's value. Raises `ResourceNotProvided` when no file is given,
// `UnsupportedResourceFormat` for any extension but ".idx", and the errors
// of `IDX::readIDX`.
Expr::Normalised::Value<Syntax::Builtin> parseDataset(Core::ExpansionContext& ctx,
                                                      const Torvane::Resource::ResourceMap& datasets,
                                                      const Core::DeclProvenance& decl,
                                                      const Expr::Normalised::GluedExpr<Syntax::Builtin>& type);

} // namespace Torvane::Compile::ExpandResources::Dataset

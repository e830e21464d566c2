/*
 * Finds the file given for a dataset, checks its extension and hands it to the IDX reader, which
 * converts the contents along the declared type.
 */
#include "Torvane/Compile/ExpandResources/Dataset.hpp"

#include "Torvane/Compile/ExpandResources/Dataset/IDX.hpp"
#include "Torvane/Compile/ExpandResources/Errors.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::ExpandResources::Dataset {

using Torvane::Prelude::Doc;
using Torvane::Resource::ExternalResource;

std::string fileExtension(const std::string& path) {
  // Folders are cut off first so that their dots don't count: `data.v1/train` gives the empty
  // text, while `a.b.idx` gives `.idx`.
  const std::size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  return dot == std::string::npos ? std::string() : base.substr(dot);
}

Torvane::Expr::Normalised::Value<Syntax::Builtin> parseDataset(
    Core::ExpansionContext& ctx, const Torvane::Resource::ResourceMap& datasets, const Core::DeclProvenance& decl,
    const Torvane::Expr::Normalised::GluedExpr<Syntax::Builtin>& type) {
  auto file = datasets.find(decl.identifier.name);
  if (file == datasets.end()) Error::throwCompileError(Error::ResourceNotProvided{decl, ExternalResource::Dataset});
  logDebug(ctx.logger(), Torvane::Prelude::MinDetail,
           [&] { return Doc("Reading") + " " + Torvane::Prelude::squotes(Syntax::prettyIdentifier(decl.identifier)); });
  const std::string extension = fileExtension(file->second);
  // Decided from the path alone, before the file is opened. The comparison is case-sensitive, so
  // `.IDX` is refused, as is a path without an extension.
  if (extension != ".idx")
    Error::throwCompileError(Error::UnsupportedResourceFormat{decl, ExternalResource::Dataset, extension});
  return IDX::readIDX(ctx, file->second, decl, type);
}

} // namespace Torvane::Compile::ExpandResources::Dataset

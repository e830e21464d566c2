/*
 * Rebuilds a compile run from what a verification folder recorded and hands it to compile mode.
 * The cache index supplies the specification, the resources and the property names, while target,
 * output and module name come from the caller.
 */
#include "Torvane/Export.hpp"

#include "Torvane/Compile.hpp"
#include "Torvane/Resource.hpp"
#include "Torvane/Verify/Specification/IO.hpp"

namespace Torvane::Export {

void exportSpecification(const Torvane::Prelude::LoggingSettings& settings, const ExportOptions& options) {
  namespace IO = Torvane::Verify::Specification::IO;
  // Taken before the index is read, and the object stays in scope until compile mode returns.
  const auto lock = IO::lockFolder(options.verificationCache, Torvane::Prelude::FolderAccess::Shared);
  // A missing or undecodable index ends the run here, with its message.
  const auto index = IO::readSpecificationCacheIndex(IO::specificationCacheIndexFileName(options.verificationCache));
  const auto resources = Torvane::Resource::reparseResources(index.resourcesIntegrityInfo);

  Compile::CompileOptions compileOptions;
  compileOptions.target = options.target;
  compileOptions.specification = resources.specification;
  // Only the names are used. An index without properties leaves the list empty, which compile mode
  // takes as every declaration.
  for (const auto& [name, property] : index.properties) compileOptions.declarationsToCompile.push_back(name);
  compileOptions.networkLocations = resources.networks;
  compileOptions.datasetLocations = resources.datasets;
  compileOptions.parameterValues = resources.parameters;
  compileOptions.output = options.output;
  compileOptions.moduleName = options.moduleName;
  compileOptions.verificationCache = options.verificationCache;
  compileOptions.outputAsJSON = false;
  Compile::compile(settings, compileOptions);
}

} // namespace Torvane::Export

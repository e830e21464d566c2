#include "Torvane/Compile.hpp"

#include <iostream>

#include "Torvane/Backend/Queries.hpp"
#include "Torvane/Compile/Dependency.hpp"
#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/TypeCheck.hpp"

namespace Torvane::Compile {

using Torvane::Prelude::Logger;

namespace {

[[noreturn]] void targetNotAvailable(const Backend::Prelude::Target& target) {
  std::cerr << "Compiling to '" << Backend::Prelude::showTarget(target) << "' is not available yet." << std::endl;
  throw Torvane::Prelude::ExitRequest(1);
}

} // namespace

void compile(const Torvane::Prelude::LoggingSettings& settings, const CompileOptions& options) {
  const auto* format = std::get_if<Backend::Prelude::QueryFormatID>(&options.target);
  // The other targets come with their own back ends.
  if (!format) targetNotAvailable(options.target);
  const TypeCheck::TypeCheckOptions checkOptions{options.specification, Backend::Prelude::TypingSystem::Standard};
  const Torvane::Resource::Resources resources{options.specification, options.networkLocations,
                                               options.datasetLocations, options.parameterValues};
  TypeCheck::runCompileMonad(settings, [&](Logger& logger) {
    auto [imports, prog] = TypeCheck::typeCheckUserProg(logger, checkOptions);
    const auto pruned = Dependency::analyseDependenciesAndPrune(prog, options.declarationsToCompile);
    const auto merged = Compile::Prelude::mergeImports(imports, pruned);
    Backend::Queries::compileToQueries(logger, *format, merged, resources, options.output);
  });
}

} // namespace Torvane::Compile

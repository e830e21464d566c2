#include "Torvane/Compile.hpp"

#include <iostream>

#include "Torvane/Backend/Agda.hpp"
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

// The warning that resources given on the command line play no part in an
// Agda module: parameters, then datasets, then networks, each by name.
void warnAboutIgnoredResources(Logger& logger, const CompileOptions& options) {
  std::vector<Torvane::Prelude::Doc> lines;
  for (const auto& [name, value] : options.parameterValues) lines.emplace_back("parameter " + name);
  for (const auto& [name, path] : options.datasetLocations) lines.emplace_back("dataset " + name);
  for (const auto& [name, path] : options.networkLocations) lines.emplace_back("network " + name);
  if (lines.empty()) return;
  using Torvane::Prelude::Doc;
  const Doc nl = Torvane::Prelude::hardline();
  const Doc text = Doc("The following provided resources:") + nl + nl +
                   Torvane::Prelude::indent(2, Torvane::Prelude::concatWith(lines, nl)) + nl + nl +
                   "will be ignored as when compiling to" + " " + "Agda" + " " +
                   "their values will be taken directly from the verification cache.";
  Torvane::Prelude::logWarning(logger, Doc(Torvane::Prelude::layoutAsText(text)));
}

void compileToAgda(const Torvane::Prelude::LoggingSettings& settings, const CompileOptions& options) {
  const Backend::Agda::AgdaOptions agdaOptions{options.verificationCache, options.output, options.moduleName};
  // Refused before anything is loaded, so nothing is written.
  if (auto problem = Backend::Agda::checkAgdaOptions(agdaOptions)) {
    std::cerr << *problem << std::endl;
    throw Torvane::Prelude::ExitRequest(1);
  }
  const TypeCheck::TypeCheckOptions checkOptions{options.specification, Backend::Prelude::TypingSystem::Standard};
  TypeCheck::runCompileMonad(settings, [&](Logger& logger) {
    auto [imports, prog] = TypeCheck::typeCheckUserProg(logger, checkOptions);
    const auto pruned = Dependency::analyseDependenciesAndPrune(prog, options.declarationsToCompile);
    warnAboutIgnoredResources(logger, options);
    const auto module = Backend::Agda::compileProgToAgda(logger, pruned, agdaOptions);
    Backend::Agda::writeAgdaFile(logger, options.output, module);
  });
}

} // namespace

void compile(const Torvane::Prelude::LoggingSettings& settings, const CompileOptions& options) {
  if (std::holds_alternative<Backend::Prelude::ITP>(options.target)) return compileToAgda(settings, options);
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

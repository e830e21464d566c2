#include "Torvane/Compile.hpp"

#include <iostream>
#include <variant>

#include <sys/stat.h>

#include "Torvane/Backend/Agda.hpp"
#include "Torvane/Backend/JSON.hpp"
#include "Torvane/Backend/LossFunction/Compile.hpp"
#include "Torvane/Backend/LossFunction/JSON.hpp"
#include "Torvane/Backend/Queries.hpp"
#include "Torvane/Backend/Tensors/Clean.hpp"
#include "Torvane/Compile/Dependency.hpp"
#include "Torvane/Compile/EtaConversion.hpp"
#include "Torvane/Compile/FunctionaliseResources.hpp"
#include "Torvane/Compile/Monomorphisation.hpp"
#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Type/Irrelevance.hpp"
#include "Torvane/Compile/Type/Subsystem.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Load.hpp"
#include "Torvane/TypeCheck.hpp"

namespace Torvane::Compile {

using Expr::DeBruijn::Ix;
using Torvane::Prelude::Logger;

namespace {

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
  TypeCheck::runCompileMonad(settings, [&](Logger& logger) {
    auto [imports, prog] = Load::typeCheckUserProg(logger, options.specification);
    const auto pruned = Dependency::analyseDependenciesAndPrune(prog, options.declarationsToCompile);
    warnAboutIgnoredResources(logger, options);
    const auto module = Backend::Agda::compileProgToAgda(logger, pruned, agdaOptions);
    Backend::Agda::writeAgdaFile(logger, options.output, module);
  });
}

// The separator of the names of monomorphised copies.
const std::string nameSeparator = "_";

// The passes the explicit and loss-function targets share once their
// program is over its final builtin set, then the document they write: the
// program as JSON with `asJSON`, as text otherwise.
template <class B>
Torvane::Prelude::Doc preparedProgram(Logger& logger, bool asJSON, const Syntax::Prog<Ix, B>& input) {
  Syntax::Prog<Ix, B> prog = Type::Irrelevance::removeIrrelevantCodeFromProg<B>(logger, input);
  const Monomorphisation::KeepUnused<B> keepProperties = [](const Syntax::Decl<Ix, B>& d) {
    return Syntax::isPropertyDecl(d);
  };
  prog = Syntax::Main(Monomorphisation::monomorphise<B>(logger, keepProperties, nameSeparator, prog.decls));
  prog = Monomorphisation::removeLiteralCoercions<B>(nameSeparator, prog);
  prog = Backend::Tensors::Clean::cleanUpHigherOrderStuff<B>(logger, prog);
  prog = Monomorphisation::hoistInferableParameters(prog);
  prog = FunctionaliseResources::functionaliseResources<B>(logger, prog);
  prog = EtaConversion::etaExpandProg<B>(logger, prog);
  return asJSON ? Backend::JSON::compileProgToJSON<B>(logger, prog) : Print::prettyFriendly(prog);
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Checks the specification, keeps the declarations asked for, merges the
// imports in and hands the program to `translate`.
template <class Translate>
void compileCheckedProgram(const Torvane::Prelude::LoggingSettings& settings, const CompileOptions& options,
                           const Translate& translate) {
  TypeCheck::runCompileMonad(settings, [&](Logger& logger) {
    auto [imports, prog] = Load::typeCheckUserProg(logger, options.specification);
    const auto pruned = Dependency::analyseDependenciesAndPrune(prog, options.declarationsToCompile);
    translate(logger, Compile::Prelude::mergeImports(imports, pruned));
  });
}

// An output file that is one of the inputs (a slip such as `-o spec.trv`)
// would be replaced by the output: refused before anything is read. Links
// are followed, as the output is written through them.
void refuseOutputOverInput(const CompileOptions& options) {
  struct stat output {};
  if (!options.output || ::stat(options.output->c_str(), &output) != 0) return;
  // `given` completes "the file 'F'" ("" for the specification).
  auto refuseIfSame = [&](const std::string& input, const std::string& given) {
    struct stat status {};
    if (::stat(input.c_str(), &status) == 0 && status.st_dev == output.st_dev && status.st_ino == output.st_ino)
      throw Torvane::Prelude::RunFailure("The output file '" + *options.output + "' is the " +
                                         (given.empty() ? "specification '" + input + "'"
                                                        : "file '" + input + "' given for " + given) +
                                         ": writing the output would replace it. Give another output file.");
  };
  refuseIfSame(options.specification, "");
  for (const auto& [name, path] : options.networkLocations) refuseIfSame(path, "the network '" + name + "'");
  for (const auto& [name, path] : options.datasetLocations) refuseIfSame(path, "the dataset '" + name + "'");
}

// Writes the finished document, so nothing is written when a pass fails.
void writeDocument(Logger& logger, const CompileOptions& options, const Torvane::Prelude::Doc& document) {
  Backend::Prelude::writeResultToFile(logger, std::nullopt, options.output, document);
}

} // namespace

Torvane::Prelude::Doc explicitProgram(Logger& logger, const Syntax::Prog<Ix, Syntax::Builtin>& merged, bool asJSON) {
  const auto resolved = Type::Subsystem::resolveInstanceArguments<Syntax::Builtin>(logger, merged);
  return preparedProgram<Syntax::Builtin>(logger, asJSON, resolved);
}

Torvane::Prelude::Doc lossProgram(Logger& logger, Backend::Prelude::DifferentiableLogicID logic,
                                  const Syntax::Prog<Ix, Syntax::Builtin>& merged, bool asJSON) {
  // The logic's translations put in place of the boolean operations, then
  // the same passes as the explicit target.
  // Handed over, so that the loss pass frees it before its own check.
  const auto loss = Backend::LossFunction::Compile::compile(
      logger, logic, Type::Subsystem::resolveInstanceArguments<Syntax::Builtin>(logger, merged));
  return preparedProgram<Backend::LossFunction::TypeSystem::Core::LossBuiltin>(logger, asJSON, loss);
}

void compile(const Torvane::Prelude::LoggingSettings& settings, const CompileOptions& options) {
  // A folder of queries cannot be an input file; every other target writes
  // one file.
  if (!std::holds_alternative<Backend::Prelude::QueryFormatID>(options.target)) refuseOutputOverInput(options);
  // One case per kind of target: std::visit refuses to compile while a kind
  // has none.
  std::visit(Overloaded{
                 [&](Backend::Prelude::ITP) { compileToAgda(settings, options); },
                 [&](Backend::Prelude::QueryFormatID format) {
                   const Torvane::Resource::Resources resources{options.specification, options.networkLocations,
                                                                options.datasetLocations, options.parameterValues};
                   compileCheckedProgram(settings, options, [&](Logger& logger, const auto& merged) {
                     Backend::Queries::compileToQueries(logger, format, merged, resources, options.output);
                   });
                 },
                 [&](Backend::Prelude::DifferentiableLogicID logic) {
                   compileCheckedProgram(settings, options, [&](Logger& logger, const auto& merged) {
                     writeDocument(logger, options, lossProgram(logger, logic, merged, options.outputAsJSON));
                   });
                 },
                 [&](Backend::Prelude::ExplicitTorvane) {
                   compileCheckedProgram(settings, options, [&](Logger& logger, const auto& merged) {
                     writeDocument(logger, options, explicitProgram(logger, merged, options.outputAsJSON));
                   });
                 },
             },
             options.target);
}

} // namespace Torvane::Compile

/*
 * Runs a specification through type checking and pruning and hands it to the back end its target
 * asks for. Agda modules take their own route, verifier queries go to the query back end with the
 * resources, and the explicit and loss-function targets share one chain of passes that ends in a
 * single document. Option and target checks come before the specification is loaded, and these
 * documents are written only after the passes have succeeded.
 */
#include "Torvane/Compile.hpp"

#include <iostream>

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
#include "Torvane/TypeCheck.hpp"

namespace Torvane::Compile {

using Expr::DeBruijn::Ix;
using Torvane::Prelude::Logger;

namespace {

// Leaves by an exception carrying exit status 1, so the stack is unwound instead of the process
// ending here.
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
  // With no resources given there is nothing to ignore, so no warning is logged.
  if (lines.empty()) return;
  using Torvane::Prelude::Doc;
  const Doc nl = Torvane::Prelude::hardline();
  const Doc text = Doc("The following provided resources:") + nl + nl +
                   Torvane::Prelude::indent(2, Torvane::Prelude::concatWith(lines, nl)) + nl + nl +
                   "will be ignored as when compiling to" + " " + "Agda" + " " +
                   "their values will be taken directly from the verification cache.";
  // The text is laid out here first, so the logger receives its line breaks and indentation
  // already fixed.
  Torvane::Prelude::logWarning(logger, Doc(Torvane::Prelude::layoutAsText(text)));
}

// Writes the chosen declarations as an Agda module. Unlike the other targets, it passes on the
// user's program without merging the imports into it, and the resources serve only for the
// warning.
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
    // Called once the whole module has been generated, so a failure in an earlier step does not
    // reach the output.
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
  // Each pass from here on takes the program the previous one returned, so moving one changes what
  // the later ones receive.
  Syntax::Prog<Ix, B> prog = Type::Irrelevance::removeIrrelevantCodeFromProg<B>(logger, input);
  // Tells monomorphisation which declarations to keep although nothing uses them. A property is a
  // result in its own right, so it must not depend on another declaration mentioning it.
  const Monomorphisation::KeepUnused<B> keepProperties = [](const Syntax::Decl<Ix, B>& d) {
    return Syntax::isPropertyDecl(d);
  };
  // Monomorphisation works on the bare list of declarations, so its result is wrapped as a program
  // again for the passes that follow.
  prog = Syntax::Main(Monomorphisation::monomorphise<B>(logger, keepProperties, nameSeparator, prog.decls));
  // Gets the same separator as monomorphisation, through the one constant; a different value here
  // would no longer match the names of the copies.
  prog = Monomorphisation::removeLiteralCoercions<B>(nameSeparator, prog);
  prog = Backend::Tensors::Clean::cleanUpHigherOrderStuff<B>(logger, prog);
  prog = Monomorphisation::hoistInferableParameters(prog);
  prog = FunctionaliseResources::functionaliseResources<B>(logger, prog);
  prog = EtaConversion::etaExpandProg<B>(logger, prog);
  return asJSON ? Backend::JSON::compileProgToJSON<B>(logger, prog) : Print::prettyFriendly(prog);
}

} // namespace

// The program stays over the standard builtins throughout, so once the instance arguments are
// resolved it goes straight to the shared passes.
Torvane::Prelude::Doc explicitProgram(Logger& logger, const Syntax::Prog<Ix, Syntax::Builtin>& merged, bool asJSON) {
  const auto resolved = Type::Subsystem::resolveInstanceArguments<Syntax::Builtin>(logger, merged);
  return preparedProgram<Syntax::Builtin>(logger, asJSON, resolved);
}

Torvane::Prelude::Doc lossProgram(Logger& logger, Backend::Prelude::DifferentiableLogicID logic,
                                  const Syntax::Prog<Ix, Syntax::Builtin>& merged, bool asJSON) {
  // The logic's translations put in place of the boolean operations, then
  // the same passes as the explicit target.
  const auto resolved = Type::Subsystem::resolveInstanceArguments<Syntax::Builtin>(logger, merged);
  // Here the builtin set changes from the standard one to the loss builtins, which is why the
  // shared passes are a template. The translation takes the program with its instance arguments
  // already resolved.
  const auto loss = Backend::LossFunction::Compile::compile(logger, logic, resolved);
  return preparedProgram<Backend::LossFunction::TypeSystem::Core::LossBuiltin>(logger, asJSON, loss);
}

// Chooses the back end from the target variant. Agda returns early; for the rest, one
// type-checked, pruned and merged program serves whichever back end follows.
void compile(const Torvane::Prelude::LoggingSettings& settings, const CompileOptions& options) {
  if (std::holds_alternative<Backend::Prelude::ITP>(options.target)) return compileToAgda(settings, options);
  // A null pointer means the target is of another kind, so this and the logic pointer below serve
  // both as the test and as the value.
  const auto* format = std::get_if<Backend::Prelude::QueryFormatID>(&options.target);
  const bool explicitTarget = std::holds_alternative<Backend::Prelude::ExplicitTorvane>(options.target);
  const auto* logic = std::get_if<Backend::Prelude::DifferentiableLogicID>(&options.target);
  // The other targets come with their own back ends.
  if (!format && !explicitTarget && !logic) targetNotAvailable(options.target);
  const TypeCheck::TypeCheckOptions checkOptions{options.specification, Backend::Prelude::TypingSystem::Standard};
  // Only the query back end receives these; the explicit and loss-function targets are built
  // without network, dataset or parameter values.
  const Torvane::Resource::Resources resources{options.specification, options.networkLocations,
                                               options.datasetLocations, options.parameterValues};
  TypeCheck::runCompileMonad(settings, [&](Logger& logger) {
    auto [imports, prog] = TypeCheck::typeCheckUserProg(logger, checkOptions);
    const auto pruned = Dependency::analyseDependenciesAndPrune(prog, options.declarationsToCompile);
    const auto merged = Compile::Prelude::mergeImports(imports, pruned);
    // Past this branch the target is either explicit or a logic, as the earlier check turned all
    // others away. That is what makes it valid to dereference the logic pointer when the target is
    // not explicit.
    if (format) {
      Backend::Queries::compileToQueries(logger, *format, merged, resources, options.output);
    } else {
      // Nothing is written when a pass fails.
      const Torvane::Prelude::Doc document = explicitTarget ? explicitProgram(logger, merged, options.outputAsJSON)
                                                            : lossProgram(logger, *logic, merged, options.outputAsJSON);
      Backend::Prelude::writeResultToFile(logger, std::nullopt, options.output, document);
    }
  });
}

} // namespace Torvane::Compile

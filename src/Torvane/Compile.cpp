#include "Torvane/Compile.hpp"

#include <iostream>

#include "Torvane/Backend/LossFunction/Compile.hpp"
#include "Torvane/Backend/LossFunction/JSON.hpp"
#include "Torvane/Backend/Queries.hpp"
#include "Torvane/Backend/Tensors/Clean.hpp"
#include "Torvane/Compile/Dependency.hpp"
#include "Torvane/Compile/Descope.hpp"
#include "Torvane/Compile/EtaConversion.hpp"
#include "Torvane/Compile/FunctionaliseResources.hpp"
#include "Torvane/Compile/Monomorphisation.hpp"
#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Simplify.hpp"
#include "Torvane/Compile/Type/Irrelevance.hpp"
#include "Torvane/Compile/Type/Subsystem.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Syntax/Print.hpp"
#include "Torvane/TypeCheck.hpp"

namespace Torvane::Compile {

using Torvane::Prelude::Logger;
using Expr::DeBruijn::Ix;

namespace {

[[noreturn]] void targetNotAvailable(const Backend::Prelude::Target& target) {
  std::cerr << "Compiling to '" << Backend::Prelude::showTarget(target) << "' is not available yet." << std::endl;
  throw Torvane::Prelude::ExitRequest(1);
}

// The separator of the names of monomorphised copies in compiled programs.
const std::string compiledNameSeparator = "_";

// The passes after the translation, shared by the loss-function and explicit
// targets: irrelevant code removed, monomorphisation, literal coercions
// removed, higher-order tensor code cleaned up, inferable parameters
// hoisted, resources turned into function arguments, eta-expansion.
template <class B>
Syntax::Prog<Ix, B> prepareForOutput(Logger& logger, const Syntax::Prog<Ix, B>& prog) {
  const Syntax::Prog<Ix, B> relevant = Type::Irrelevance::removeIrrelevantCodeFromProg<B>(logger, prog);
  const Syntax::Prog<Ix, B> monomorphic{Monomorphisation::monomorphise<B>(
      logger, [](const Syntax::Decl<Ix, B>& d) { return Syntax::isPropertyDecl(d); }, compiledNameSeparator, relevant.decls)};
  const Syntax::Prog<Ix, B> literal = Monomorphisation::removeLiteralCoercions<B>(compiledNameSeparator, monomorphic);
  const Syntax::Prog<Ix, B> cleaned = Backend::Tensors::Clean::cleanUpHigherOrderStuff<B>(logger, literal);
  const Syntax::Prog<Ix, B> hoisted = Monomorphisation::hoistInferableParameters(cleaned);
  const Syntax::Prog<Ix, B> functional = FunctionaliseResources::functionaliseResources<B>(logger, hoisted);
  return EtaConversion::etaExpandProg<B>(logger, functional);
}

// The program as text: each declaration descoped with names, its builtins
// converted back to the standard ones and what the checker inserted
// removed, printed in the surface syntax; an empty line between two.
template <class B>
Torvane::Prelude::Doc programText(const Syntax::Prog<Ix, B>& prog) {
  std::vector<Torvane::Prelude::Doc> docs;
  docs.reserve(prog.decls.size());
  for (const auto& d : prog.decls)
    docs.push_back(Syntax::printExternal(Simplify::uninsert(Print::convertBuiltins<B>(Descope::descopeNamed(d)))));
  Torvane::Prelude::Doc out;
  for (std::size_t i = 0; i < docs.size(); ++i) out = i == 0 ? docs[i] : out + Torvane::Prelude::hardline() + Torvane::Prelude::hardline() + docs[i];
  return out;
}

void compileToLossFunction(Logger& logger, Backend::Prelude::DifferentiableLogicID logic, const CompileOptions& options,
                           const Syntax::Prog<Ix, Syntax::Builtin>& merged) {
  const auto resolved = Type::Subsystem::resolveInstanceArguments<Syntax::Builtin>(logger, merged);
  const auto loss = Backend::LossFunction::Compile::compile(logger, logic, resolved);
  const auto prepared = prepareForOutput(logger, loss);
  const Torvane::Prelude::Doc document =
      options.outputAsJSON ? Backend::JSON::compileProgToJSON(logger, prepared) : programText(prepared);
  Backend::Prelude::writeResultToFile(logger, std::nullopt, options.output, document);
}

} // namespace

void compile(const Torvane::Prelude::LoggingSettings& settings, const CompileOptions& options) {
  const auto* format = std::get_if<Backend::Prelude::QueryFormatID>(&options.target);
  const auto* logic = std::get_if<Backend::Prelude::DifferentiableLogicID>(&options.target);
  // The other targets come with their own back ends.
  if (!format && !logic) targetNotAvailable(options.target);
  const TypeCheck::TypeCheckOptions checkOptions{options.specification, Backend::Prelude::TypingSystem::Standard};
  const Torvane::Resource::Resources resources{options.specification, options.networkLocations,
                                               options.datasetLocations, options.parameterValues};
  TypeCheck::runCompileMonad(settings, [&](Logger& logger) {
    auto [imports, prog] = TypeCheck::typeCheckUserProg(logger, checkOptions);
    const auto pruned = Dependency::analyseDependenciesAndPrune(prog, options.declarationsToCompile);
    const auto merged = Compile::Prelude::mergeImports(imports, pruned);
    if (logic) {
      compileToLossFunction(logger, *logic, options, merged);
      return;
    }
    Backend::Queries::compileToQueries(logger, *format, merged, resources, options.output);
  });
}

} // namespace Torvane::Compile

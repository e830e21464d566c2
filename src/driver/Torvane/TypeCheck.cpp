/*
 * Checks a specification and, for the linearity and polarity systems, prints the type each
 * property gets there. The standard check while loading comes first in every case; its result,
 * merged with the imports, is the input of the second check. Results go to standard output,
 * whereas reported compile errors go to standard error and end the run with status 1.
 */
#include "Torvane/TypeCheck.hpp"

#include <iostream>
#include <vector>

#include "Torvane/Backend/Queries/Error/Linearity.hpp"
#include "Torvane/Backend/Queries/Error/Polarity.hpp"
#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Type/Subsystem.hpp"
#include "Torvane/Load.hpp"

namespace Torvane::TypeCheck {

namespace {

using Expr::DeBruijn::Ix;
using Torvane::Prelude::Doc;
using Torvane::Prelude::ExitRequest;
using Torvane::Prelude::Logger;

} // namespace

namespace detail {

// Ends the run by throwing, so it does not return and the stack unwinds normally.
void reportCompileErrorAndExit(const Compile::Error::CompileError& error) {
  const Doc doc = Compile::Error::Message::prettyCompileError(error);
  std::cerr << Torvane::Prelude::layoutAsText(doc) << std::endl;
  throw ExitRequest(1);
}

} // namespace detail

namespace {

// Re-checks the program under the typing system of B (no instance
// candidates; a failure of the re-check is raised unchanged) and writes one
// line per property, "name : type", the type as the user would write it.
template <class B>
void printPropertyTypes(Logger& logger, const Syntax::Prog<Ix, Syntax::Builtin>& program) {
  // The handler must yield a program by its type, but throwCompileError leaves by exception, so no
  // value is returned.
  const Compile::Type::Subsystem::FailureHandler<B> reraise = [](const Compile::Error::CompileError& e) -> Syntax::Prog<Ix, B> {
    Compile::Error::throwCompileError(e);
  };
  const Syntax::Prog<Ix, B> rechecked = Compile::Type::Subsystem::typeCheckWithSubsystem<B>(
      logger, Compile::Type::Monad::Class::InstanceCandidates<B>{}, reraise, program);
  std::vector<Doc> lines;
  for (const auto& decl : rechecked.decls) {
    const auto* fn = std::get_if<Syntax::DefFunction<Syntax::Expr<Ix, B>>>(&decl);
    // The merged program also holds imported declarations and ordinary functions; only function
    // definitions that are properties get a line.
    if (!fn || !Syntax::isPropertyDecl(decl)) continue;
    lines.push_back(Doc(fn->identifier.name) + " " + ":" + " " +
                    Compile::Print::prettyFriendly(
                        Compile::Prelude::WithContext(fn->type, Compile::Prelude::Contexts::NamedBoundCtx())));
  }
  // Written after the whole program is re-checked, so a failure prints no partial list.
  std::cout << Torvane::Prelude::layoutAsText(Torvane::Prelude::vsep(lines)) << std::endl;
}

} // namespace

void typeCheck(const Torvane::Prelude::LoggingSettings& settings, const TypeCheckOptions& options) {
  using Torvane::Backend::Prelude::TypingSystem;
  runCompileMonad(settings, [&](Logger& logger) {
    auto [imports, prog] = Load::typeCheckUserProg(logger, options.specification);
    // Loading has already done the standard check, so success prints nothing and the imports need
    // not be merged.
    if (options.typingSystem == TypingSystem::Standard) return;
    const Syntax::Prog<Ix, Syntax::Builtin> merged = Compile::Prelude::mergeImports(imports, prog);
    if (options.typingSystem == TypingSystem::Linearity)
      printPropertyTypes<Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin>(logger, merged);
    else
      printPropertyTypes<Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin>(logger, merged);
  });
}

} // namespace Torvane::TypeCheck

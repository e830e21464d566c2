#include "Torvane/Backend/Queries/Error.hpp"

#include <algorithm>
#include <variant>

#include "Torvane/Backend/Queries/Error/Errors.hpp"
#include "Torvane/Backend/Queries/Error/Linearity.hpp"
#include "Torvane/Backend/Queries/Error/Polarity.hpp"
#include "Torvane/Compile/Dependency.hpp"
#include "Torvane/Compile/Type/Subsystem.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Backend::Queries::Error {

namespace {

namespace Err = Compile::Error;
using Torvane::Prelude::Doc;
using Torvane::Prelude::LoggingLevel;

Doc quotedName(const Syntax::Identifier& i) { return Doc("'") + Syntax::prettyIdentifier(i) + "'"; }

void announce(Torvane::Prelude::Logger& logger, const char* text, const Syntax::Identifier& i) {
  logger.setCallDepth(0);
  Torvane::Prelude::logDebug(logger, LoggingLevel::MinDetail,
                             [&] { return Doc(text) + " " + quotedName(i) + Torvane::Prelude::line(); });
}

// The type of the first declaration named `i`, if any.
template <class B>
const Syntax::Expr<Expr::DeBruijn::Ix, B>* typeOfDecl(const Syntax::Prog<Expr::DeBruijn::Ix, B>& prog,
                                                      const Syntax::Identifier& i) {
  for (const auto& decl : prog.decls)
    if (Syntax::identifierOf(decl) == i) return &Syntax::typeOf(decl);
  return nullptr;
}

// The type of the elements of a property typed `Tensor A ds` (the
// library's tensor type, which the diagnostic systems keep, where they take
// a vector's type for its elements' own): A, again while it is a tensor
// type; any other type itself.
template <class B>
const Syntax::Expr<Expr::DeBruijn::Ix, B>* elementType(const Syntax::Expr<Expr::DeBruijn::Ix, B>* type) {
  while (const auto* app = type->asApp()) {
    const auto* head = app->fun.asFreeVar();
    if (!head || head->identifier != Libraries::StandardLibrary::tensorIdent()) break;
    const auto element = std::find_if(app->args.begin(), app->args.end(),
                                      [](const auto& a) { return a.visibility.isExplicit(); });
    if (element == app->args.end()) break;
    type = &element->expr;
  }
  return type;
}

Err::CompileErrorPtr missingProperty(const Syntax::Identifier& i) {
  return Err::shareCompileError(
      Err::DevError{Doc("No declaration found for property") + " " + quotedName(i) + " " + "after re-checking it"});
}

// The property and the declarations it reaches, in program order: each
// property is diagnosed alone, so a fault of another property (one the
// diagnostic typing system refuses) never stands in for this one's cause.
// A property the program does not declare keeps the whole program, so the
// re-check reports it missing.
Program programOfProperty(const Program& program, const Syntax::Identifier& property) {
  for (const auto& decl : program.decls)
    if (Syntax::identifierOf(decl).name == property.name)
      return Compile::Dependency::analyseDependenciesAndPrune(program, {property.name});
  return program;
}

// A failure of the re-check, carried out of the checker to the diagnosis.
struct RecheckFailed {
  Err::CompileErrorPtr error;
};

// The property's program re-checked under the typing system of B, or the
// error that stopped the re-check.
template <class B>
std::variant<Syntax::Prog<Expr::DeBruijn::Ix, B>, Err::CompileErrorPtr>
recheckProperty(Torvane::Prelude::Logger& logger, const Program& program, const Syntax::Identifier& i) {
  const Compile::Type::Subsystem::FailureHandler<B> onFailure =
      [&](const Err::CompileError& e) -> Syntax::Prog<Expr::DeBruijn::Ix, B> {
    throw RecheckFailed{Err::shareCompileError(e)};
  };
  try {
    return Compile::Type::Subsystem::typeCheckWithSubsystem<B>(
        logger, Compile::Type::Monad::Class::InstanceCandidates<B>{}, onFailure, programOfProperty(program, i));
  } catch (const RecheckFailed& failed) {
    return failed.error;
  }
}

} // namespace

Diagnosis diagnoseNonLinearity(Torvane::Prelude::Logger& logger, const Program& program,
                               const Err::DeclProvenance& property) {
  using B = Linearity::Core::LinearityBuiltin;
  const Syntax::Identifier& i = property.identifier;
  announce(logger, "ERROR: found non-linear property. Switching to linearity type-checking mode for", i);
  std::variant<Syntax::Prog<Expr::DeBruijn::Ix, B>, Err::CompileErrorPtr> rechecked =
      recheckProperty<B>(logger, program, i);
  if (auto* failed = std::get_if<Err::CompileErrorPtr>(&rechecked)) return *failed;
  const auto* type = typeOfDecl(std::get<0>(rechecked), i);
  if (!type) return missingProperty(i);
  if (const auto found = Linearity::Core::LinearityExpr::match(*elementType(type)))
    if (const auto* nonLinear = std::get_if<Linearity::Core::NonLinear>(&found->second.value))
      return Err::ErrorCause(nonLinear->source);
  return Err::shareCompileError(Err::DevError{Doc("Unexpected linearity type for property") + " " + quotedName(i)});
}

Diagnosis diagnoseAlternatingQuantifiers(Torvane::Prelude::Logger& logger, const Program& program,
                                         const Err::DeclProvenance& property) {
  using B = Polarity::Core::PolarityBuiltin;
  const Syntax::Identifier& i = property.identifier;
  // "alterating" is the text users and scripts have always seen.
  announce(logger, "ERROR: found property with alterating quantifiers. Switching to polarity type-checking mode for", i);
  std::variant<Syntax::Prog<Expr::DeBruijn::Ix, B>, Err::CompileErrorPtr> rechecked =
      recheckProperty<B>(logger, program, i);
  if (auto* failed = std::get_if<Err::CompileErrorPtr>(&rechecked)) return *failed;
  const auto* type = typeOfDecl(std::get<0>(rechecked), i);
  if (!type) Err::throwCompileError(*missingProperty(i));
  if (const auto found = Polarity::Core::PolarityExpr::match(*elementType(type)))
    if (const auto* mixed = std::get_if<Polarity::Core::MixedSequential>(&found->second.value))
      return Err::ErrorCause(Err::AlternatingQuantifiersCause{mixed->outer, mixed->outerProvenance, *mixed->inner});
  Err::compilerDeveloperError(Doc("Unexpected polarity type for property") + " " + quotedName(i));
}

} // namespace Torvane::Backend::Queries::Error

// Messages and debug forms of the scope errors.
#include "Torvane/Compile/Scope/Errors.hpp"

#include <vector>

#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/Error/Show.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Error {

using namespace Torvane::Prelude;
using namespace Message;
using namespace Show;

Message::UserError explainError(const InvalidPrunedName& e) {
  return UserError{
      Syntax::emptyProvenance(),
      hsep({"Was asked to compile declaration", squoted(e.name),
            "but no declaration exists with that name in the specification."}),
      hsep({"check the spelling of", squoted(e.name), "or that the", "right specification is being used."})};
}

// A declaration sees those above it only: a name declared further down, or
// the declaration's own name in its body, is not in scope either, and the
// message says which.
Message::UserError explainError(const UnboundName& e) {
  const Doc notInScope = hsep({"The name", squoted(e.name), "is not in scope"});
  if (e.ownDefinition)
    return UserError{e.provenance,
                     notInScope + " " + "in its own definition: a declaration cannot refer to itself",
                     hsep({"write the repetition with 'fold', 'map' or 'foreach' in place of a recursive call to",
                           squoted(e.name)})};
  if (e.declaredBelow)
    return UserError{e.provenance,
                     notInScope + Doc(":") + " " + "it is declared below, at" + " " + Syntax::prettyProvenance(*e.declaredBelow),
                     hsep({"move the declaration of", squoted(e.name), "above its first use"})};
  if (e.suggestion) return UserError{e.provenance, notInScope, Doc("did you mean") + " " + squoted(*e.suggestion) + "?"};
  return UserError{e.provenance, notInScope, std::nullopt};
}

// A name the standard library declares is in scope in every specification,
// so the other declaration is not the user's: the message says whose it is.
Message::UserError explainError(const DeclarationDeclarationShadowing& e) {
  const Doc problem = Doc("multiple declarations found with the name") + " " + squoted(e.name);
  if (e.existing.module == Syntax::Module::StdLib)
    return UserError{e.provenance, problem + Doc(":") + " " + "the standard library declares it",
                     Doc("rename this declaration: the names of the standard library are in scope in every "
                         "specification")};
  return UserError{e.provenance, problem, Doc("remove or rename the duplicate definitions")};
}

Message::UserError explainError(const DeclarationBoundShadowing& e) {
  return UserError{e.provenance,
                   hsep({"cannot re-use the name", squoted(e.name),
                         "as a local variable because there is already a declaration with that name."}),
                   Doc("rename either the original declaration or this variable")};
}

std::vector<Shown> showErrorFields(const InvalidPrunedName& e) { return {shownName(e.name)}; }
std::vector<Shown> showErrorFields(const UnboundName& e) { return {shownProvenance(e.provenance), shownName(e.name)}; }
std::vector<Shown> showErrorFields(const DeclarationDeclarationShadowing& e) {
  return {shownProvenance(e.provenance), shownName(e.name), shownIdentifier(e.existing)};
}
std::vector<Shown> showErrorFields(const DeclarationBoundShadowing& e) {
  return {shownProvenance(e.provenance), shownName(e.name)};
}

} // namespace Torvane::Compile::Error

// Messages and debug forms of the typing errors.
#include "Torvane/Compile/Type/Errors.hpp"

#include <vector>

#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/Error/Show.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Error {

using namespace Torvane::Prelude;
using namespace Message;
using namespace Show;

// A typing failure is explained by its holder.
Message::TorvaneError explainError(const TypingError& e) { return Message::UError(e.error->explain()); }

Message::UserError explainError(const UnresolvedHole& e) {
  return UserError{e.provenance, hsep({"the type of", squoted(e.name), "could not be resolved"}), std::nullopt};
}

// Only the first unsolved meta-variable is reported. The list is never
// empty when raised; an empty one is reported at the empty provenance
// rather than read past its end.
Message::UserError explainError(const UnsolvedMetas& e) {
  Provenance p = e.metas.empty() ? Syntax::emptyProvenance() : e.metas.front().second;
  return UserError{p, Doc("Unable to infer type of bound variable"), Doc("add more type annotations")};
}

Message::UserError explainError(const RelevantUseOfIrrelevantVariable& e) {
  return UserError{e.provenance, hsep({"cannot use irrelevant variable", squoted(e.name), "in an relevant context"}),
                   std::nullopt};
}

std::vector<Shown> showErrorFields(const UnresolvedHole& e) { return {shownProvenance(e.provenance), shownName(e.name)}; }
std::vector<Shown> showErrorFields(const TypingError& e) { return {atArgument(e.error->show(11))}; }
std::vector<Shown> showErrorFields(const UnsolvedMetas& e) {
  // A non-empty list: the first element, " :| " and the list of the rest.
  std::vector<Shown> pairs;
  for (const auto& [meta, provenance] : e.metas) pairs.push_back(showTuple({shownMetaID(meta), shownProvenance(provenance)}));
  if (pairs.empty()) return {showList({})};
  std::vector<Shown> rest(pairs.begin() + 1, pairs.end());
  return {Shown(pairs.front().str() + " :| " + showList(rest).str(), true)};
}
std::vector<Shown> showErrorFields(const RelevantUseOfIrrelevantVariable& e) {
  return {shownProvenance(e.provenance), shownName(e.name)};
}

} // namespace Torvane::Compile::Error

// Messages and debug forms of the errors of loading.
#include "Torvane/Load/Errors.hpp"

#include <vector>

#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/Error/Show.hpp"
#include "Torvane/Syntax/Parse.hpp"

namespace Torvane::Compile::Error {

// The provenance is that of the subexpression at which `checkNestingDepth` passed the limit, not
// of the whole declaration.
Message::UserError explainError(const ExpressionNestedTooDeeply& e) {
  // The wording is taken from `Syntax`; only the full stop is added here.
  return Message::UserError{e.provenance, Torvane::Prelude::pretty(Syntax::nestedTooDeeplyText() + "."),
                            Doc("split it into smaller definitions")};
}

// Lists the payload's single field, its provenance, for the debug form.
std::vector<Torvane::Prelude::Shown> showErrorFields(const ExpressionNestedTooDeeply& e) {
  return {Show::shownProvenance(e.provenance)};
}

} // namespace Torvane::Compile::Error

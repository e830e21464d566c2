// Messages and debug forms of the errors of the loss-function backend.
#include "Torvane/Backend/LossFunction/Errors.hpp"

#include <vector>

#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/Error/Show.hpp"
#include "Torvane/Prelude/Prettyprinter.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Error {

using namespace Torvane::Prelude;
using namespace Message;
using namespace Show;

namespace {

Doc provenanceText(const Provenance& p) { return Syntax::prettyProvenance(p); }
Doc builtinText(const Builtin& b) { return squotes(Syntax::prettyBuiltinDoc(b)); }
Shown shownLogic(DifferentiableLogicID d) { return showCon(Backend::Prelude::showEnum(d)); }

} // namespace

Message::UserError explainError(const UnsupportedNegatedOperation& e) {
  return UserError{e.provenance,
                   hsep({"The differential logic", squotes(Backend::Prelude::prettyDifferentiableLogicID(e.logic)),
                         "does not support", "the", builtinText(Syntax::BuiltinFunction::Not()), "at",
                         provenanceText(e.provenance), "because it cannot be eliminated by pushing it inwards."}),
                   Doc("choose a different differential logic")};
}

Message::UserError explainError(const UnsupportedIfOperation& e) {
  return UserError{e.provenance,
                   Doc("Loss functions do not yet support compilation of") + " " +
                       builtinText(Syntax::BuiltinFunction::If()) + ".",
                   Doc("choose a different differential logic")};
}

std::vector<Shown> showErrorFields(const UnsupportedNegatedOperation& e) {
  return {shownLogic(e.logic), shownProvenance(e.provenance)};
}

std::vector<Shown> showErrorFields(const UnsupportedIfOperation& e) {
  return {shownDecl(e.decl), shownProvenance(e.provenance)};
}

} // namespace Torvane::Compile::Error

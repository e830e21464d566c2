// Messages and debug forms of the errors of the Agda backend.
#include "Torvane/Backend/Agda/Errors.hpp"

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
// The enumeration's own text is wrapped as a constructor, so it reads like one in the debug form.
Shown shownITP(ITP i) { return showCon(Backend::Prelude::showEnum(i)); }

} // namespace

// Like the other two overloads, this fills `UserError` in a fixed order: where the problem is,
// what it is, and how to fix it.
Message::UserError explainError(const UnsupportedPolymorphicEquality& e) {
  return UserError{e.provenance,
                   hsep({"The use of equality over the unknown type", squotes(pretty(e.typeVariable)),
                         "is not currently supported", "when compiling to", Backend::Prelude::prettyITP(e.itp)}),
                   Doc("try avoiding it, otherwise open an issue on the") + " " +
                       "Torvane issue tracker describing the use case."};
}

// The error is placed at the later declaration, since the earlier one was acceptable until then;
// the text gives both positions. `checkAgdaNames` passes the identifiers as the user wrote them,
// so the shared Agda name, which may match neither, is quoted separately.
Message::UserError explainError(const AgdaNameClash& e) {
  return UserError{e.second.provenance,
                   hsep({"The declarations", quotedIdentifierName(e.first.identifier), "at",
                         provenanceText(e.first.provenance), "and", quotedIdentifierName(e.second.identifier), "at",
                         provenanceText(e.second.provenance), "would both be named", squotes(pretty(e.agdaName)),
                         "in Agda, where predicates are capitalised."}),
                   Doc("rename one of the two declarations.")};
}

// One payload serves two cases, and `e.binder` decides between them in the subject, the position
// and the suggested fix. All three must agree.
Message::UserError explainError(const AgdaReservedName& e) {
  const Doc what = e.binder ? hsep({"The variable", squotes(pretty(e.name)), "bound in the declaration",
                                    quotedIdentifierName(e.decl.identifier)})
                            : hsep({"The declaration", quotedIdentifierName(e.decl.identifier)});
  // A variable is reported at its own binder, a declaration at its own provenance. In both cases
  // the reserved word is quoted again after the colon.
  return UserError{e.binder ? *e.binder : e.decl.provenance,
                   what + " " + hsep({"cannot be written in Agda:", squotes(pretty(e.name)), "is a reserved word there."}),
                   Doc("rename the") + " " + Doc(e.binder ? "variable." : "declaration.")};
}

// The fields are listed in the order the payload struct declares them, as in the two overloads
// below; a field added to a struct needs its entry here.
std::vector<Shown> showErrorFields(const UnsupportedPolymorphicEquality& e) {
  return {shownITP(e.itp), shownProvenance(e.provenance), shownName(e.typeVariable)};
}

std::vector<Shown> showErrorFields(const AgdaNameClash& e) {
  return {shownDecl(e.first), shownDecl(e.second), shownName(e.agdaName)};
}

// The optional binder is shown as a Maybe, so the debug form tells a reserved variable from a
// reserved declaration.
std::vector<Shown> showErrorFields(const AgdaReservedName& e) {
  return {shownDecl(e.decl),
          showMaybeOf(e.binder, [](const Provenance& p) { return shownProvenance(p); }),
          shownName(e.name)};
}

} // namespace Torvane::Compile::Error

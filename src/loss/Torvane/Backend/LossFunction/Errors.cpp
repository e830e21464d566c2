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

// The type a comparison of naturals, integers or indices compares.
Doc comparedType(const Builtin& op) {
  // The domain accessors are read only after the kind is checked, so a builtin that is not a
  // function, or is a function of another kind, falls through to the last return.
  const auto* f = op.asFunction();
  if (f && f->kind() == Syntax::BuiltinFunction::Kind::Order) {
    switch (f->orderDomain()) {
    case Syntax::OrderDomain::OrderIndex: return Doc("Index");
    case Syntax::OrderDomain::OrderNat: return Doc("Nat");
    case Syntax::OrderDomain::OrderInt: return Doc("Int");
    case Syntax::OrderDomain::OrderRat: return Doc("Rat");
    }
  }
  if (f && f->kind() == Syntax::BuiltinFunction::Kind::Equals) {
    switch (f->equalityDomain()) {
    case Syntax::EqualityDomain::EqIndex: return Doc("Index");
    case Syntax::EqualityDomain::EqNat: return Doc("Nat");
    case Syntax::EqualityDomain::EqInt: return Doc("Int");
    case Syntax::EqualityDomain::EqRat: return Doc("Rat");
    }
  }
  // Any other builtin is shown as itself, so the message still has something to name.
  return Syntax::prettyBuiltinDoc(op);
}

} // namespace

// Turns a place found by `exactPlaces` into a message. For `forall x . n > 0` with `n : Nat` in a
// property `p`, the place gives "The truth of the predicate of the 'forall' in 'p'" and the domain
// of `op` gives 'Nat'.
Message::UserError explainError(const UngradedComparison& e) {
  const Doc decl = squotes(Doc(e.decl.identifier.name));
  Doc what;
  // There is one case per `UngradedPlace` and no default, so a new place needs its own wording
  // here; without it the sentence would start with an empty subject.
  switch (e.place) {
  case UngradedPlace::Property: what = hsep({"The truth of the property", decl}); break;
  case UngradedPlace::ForallPredicate: what = hsep({"The truth of the predicate of the 'forall' in", decl}); break;
  case UngradedPlace::ExistsPredicate: what = hsep({"The truth of the predicate of the 'exists' in", decl}); break;
  case UngradedPlace::IfBranch: what = hsep({"The truth of a branch of an 'if' in", decl}); break;
  }
  Doc problem = hsep({what, "is decided by the comparison", builtinText(e.op), "of", squotes(comparedType(e.op)),
                      "values alone, which loss functions cannot grade: they translate comparisons of 'Rat' values,",
                      "and one of 'Nat', 'Int' or 'Index' values is a plain boolean."});
  // Only an `if` needs this: `FindPlaces` reports a branch when the other one is neither exact nor
  // a boolean literal, so the clash between the two has to be explained.
  if (e.place == UngradedPlace::IfBranch)
    problem = problem + " " + Doc("The other branch is graded, and both branches of an 'if' must be the same kind.");
  // The error is placed at the comparison itself, not at the enclosing property, quantifier or
  // `if`, which the text names instead.
  return UserError{e.comparison, problem,
                   Doc("compare 'Rat' values there, or use this comparison beside a comparison of 'Rat' values (with "
                       "'and', 'or' or '=>') or as the condition of an 'if'")};
}

// The logic is part of the message because the remedy is to choose another one.
Message::UserError explainError(const UnsupportedNegatedOperation& e) {
  return UserError{e.provenance,
                   hsep({"The differential logic", squotes(Backend::Prelude::prettyDifferentiableLogicID(e.logic)),
                         "does not support", "the", builtinText(Syntax::BuiltinFunction::Not()), "at",
                         provenanceText(e.provenance), "because it cannot be eliminated by pushing it inwards."}),
                   Doc("choose a different differential logic")};
}

// The text leaves out `e.decl`; the declaration appears only in the debug form.
Message::UserError explainError(const UnsupportedIfOperation& e) {
  return UserError{e.provenance,
                   Doc("Loss functions do not yet support compilation of") + " " +
                       builtinText(Syntax::BuiltinFunction::If()) + ".",
                   Doc("choose a different differential logic")};
}

// The fields follow the order of the struct's members, as in the other two overloads.
std::vector<Shown> showErrorFields(const UnsupportedNegatedOperation& e) {
  return {shownLogic(e.logic), shownProvenance(e.provenance)};
}

// The last arm of the chain catches whatever is not named before it, so a place added to the enum
// would show as `IfBranch` until it gets its own arm.
std::vector<Shown> showErrorFields(const UngradedComparison& e) {
  return {shownDecl(e.decl),
          showCon(e.place == UngradedPlace::Property          ? "Property"
                  : e.place == UngradedPlace::ForallPredicate ? "ForallPredicate"
                  : e.place == UngradedPlace::ExistsPredicate ? "ExistsPredicate"
                                                              : "IfBranch"),
          shownProvenance(e.comparison), shownDoc(Syntax::prettyBuiltinDoc(e.op))};
}

std::vector<Shown> showErrorFields(const UnsupportedIfOperation& e) {
  return {shownDecl(e.decl), shownProvenance(e.provenance)};
}

} // namespace Torvane::Compile::Error

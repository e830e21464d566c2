// Messages of the errors of query compilation and the backends, with the
// step-by-step explanations of non-linear properties and of alternating
// quantifiers.
#include <algorithm>
#include <vector>

#include "Torvane/Compile/Error/Message/Branches.hpp"
#include "Torvane/Compile/Error/Message/Print.hpp"
#include "Torvane/Prelude/Prettyprinter.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Error::Message::detail {

using namespace Torvane::Prelude;
namespace Lin = Backend::Queries::Error::Linearity::Core;
namespace Pol = Backend::Queries::Error::Polarity::Core;
using Syntax::Quantifier;

namespace {

// The format and provenance helpers return bare text, while the builtin and quantifier helpers
// below add their own quotes. A caller that wraps those two in squotes again would print doubled
// quotes.
Doc formatText(QueryFormatID format) { return Verify::QueryFormat::Core::prettyQueryFormatID(format); }
Doc provenanceText(const Provenance& p) { return Syntax::prettyProvenance(p); }
// Where a bare name is wanted, as in the list of supported variable types, prettyBuiltinDoc is
// called directly instead.
Doc builtinText(const Builtin& b) { return squotes(Syntax::prettyBuiltinDoc(b)); }
Doc quantifierText(Quantifier q) { return squotes(Syntax::prettyQuantifierDoc(q)); }
// Applying it twice gives back the starting quantifier, which the polarity walk relies on: two
// negations in a chain cancel out.
Quantifier opposite(Quantifier q) { return q == Quantifier::Forall ? Quantifier::Exists : Quantifier::Forall; }

// Yields a relative clause without its location. Both provenance walks add "at" and the position,
// so the clause must stay open at its end and must not finish with a full stop.
Doc functionPositionText(const Syntax::FunctionPosition& position) {
  const Doc function = squotes(pretty(position.function()));
  // Every kind other than FunctionInput falls through to the output wording, so a further kind
  // would need its own test here.
  if (position.kind() == Syntax::FunctionPosition::Kind::FunctionInput)
    return Doc("which is used as an input to the function") + " " + function;
  return Doc("which is returned as an output of the function") + " " + function;
}

// The explanation when the diagnosis stopped at another error before it
// located the cause: the inner error explained in full, indented.
Doc nestedErrorText(const Doc& what, const CompileError& inner) {
  // The argument `what` has to be a verb phrase, since it follows "trying to". The text starts and
  // ends with a line break of its own, on top of the one callers add after their heading. The
  // inner error goes through the general printer, so it appears with its own full message rather
  // than a summary.
  return line() + "Unfortunately while trying to" + " " + what + "," + " " + "the following error was encountered:" +
         line() + indent(2, prettyCompileError(inner)) + line() + "Please report this as an issue on Github" + " " +
         "(" + pretty(issueTrackerURL()) + ")" + line();
}

// ---- Non-linearity ---------------------------------------------------------------

// The steps of a linear quantity, outermost first: the functions it passed
// through, then the quantified variable or network output it comes from.
std::vector<Doc> linearityProvenanceLines(const Lin::LinearityProvenance& provenance) {
  // Walks the chain iteratively with a raw pointer, so no step is copied. The chain stays owned by
  // the caller and must outlive the call. Every step adds one line, and the walk ends at a
  // quantified variable or a network output, so the result is never empty.
  std::vector<Doc> lines;
  const Lin::LinearityProvenance* current = &provenance;
  for (;;) {
    if (const auto* v = std::get_if<Lin::QuantifiedVariableProvenance>(&current->value)) {
      lines.push_back(hsep({"the quantified variable", squotes(pretty(v->variable)), "introduced at",
                            provenanceText(v->provenance)}));
      return lines;
    }
    if (const auto* n = std::get_if<Lin::NetworkOutputProvenance>(&current->value)) {
      lines.push_back(hsep({"the output of network", squotes(pretty(n->network)), "at", provenanceText(n->provenance)}));
      return lines;
    }
    // std::get throws std::bad_variant_access if the step holds any other alternative, so a new
    // kind of provenance needs its own branch before this line.
    const auto& f = std::get<Lin::LinFunctionProvenance>(current->value);
    lines.push_back(hsep({functionPositionText(f.position), "at", provenanceText(f.provenance)}));
    // The next turn of the loop dereferences this pointer without a test, so a function step must
    // carry a non-null inner step.
    current = f.inner.get();
  }
}

// The steps numbered from the origin of the value to its use, on lines of
// their own, indented by 2.
Doc linearityExplanationBlock(const Lin::LinearityProvenance& provenance, const Doc& label) {
  // The label goes in first because the whole list is reversed below. For a variable x passed to a
  // function f and then used in a denominator, the lines are collected as denominator, f, x and
  // printed as 1. the variable x, 2. the input to f, 3. the use in the denominator. Each later
  // item starts with "which", so it reads on from the item before it.
  std::vector<Doc> lines{Doc("which is used in the") + " " + label};
  std::vector<Doc> rest = linearityProvenanceLines(provenance);
  lines.insert(lines.end(), rest.begin(), rest.end());
  std::reverse(lines.begin(), lines.end());
  return line() + indent(2, numberedList(lines)) + line();
}

// std::visit needs an overload for each alternative of the source variant, so adding an
// alternative without one stops the build. The explanation block begins and ends with a line
// break, which is why "involves" has no trailing space and "and" lands on a line of its own.
struct NonLinearityExplainer {
  // Both operands are traced, because a product stops being linear only when neither side is
  // constant; the user can repair it by making either one constant.
  Doc operator()(const Lin::LinearTimesLinear& s) const {
    return Doc("In particular the multiplication at") + " " + provenanceText(s.provenance) + " " + "involves" +
           linearityExplanationBlock(s.left, "left hand side of the multiplication") + "and" +
           linearityExplanationBlock(s.right, "right hand side of the multiplication");
  }
  // Just the denominator is traced: dividing a linear quantity by a constant keeps it linear, so
  // the numerator is not the cause.
  Doc operator()(const Lin::DivideByLinear& s) const {
    return Doc("In particular the division at") + " " + provenanceText(s.provenance) + " " + "involves" +
           linearityExplanationBlock(s.denominator, "denominator of the division");
  }
  Doc operator()(const Lin::PowLinearBase& s) const {
    return Doc("In particular the power at") + " " + provenanceText(s.provenance) + " " + "involves" +
           linearityExplanationBlock(s.base, "base of the power");
  }
  // Kept apart from the base case so that the label tells the user which operand of the power to
  // change.
  Doc operator()(const Lin::PowLinearExponent& s) const {
    return Doc("In particular the power at") + " " + provenanceText(s.provenance) + " " + "involves" +
           linearityExplanationBlock(s.exponent, "exponent of the power");
  }
};

// ---- Alternating quantifiers ----------------------------------------------------------

// "which is turned into a 'forall' by <cause> at <p>".
Doc turnedInto(Quantifier q, const Provenance& p, const Doc& cause) {
  // The article follows the sound of the quantifier's name: "a 'forall'" but "an 'exists'".
  const Doc article = q == Quantifier::Forall ? "a" : "an";
  return hsep({"which is", "turned into", article, quantifierText(q), "by", cause, "at", provenanceText(p)});
}

// The steps of the inner quantifier's chain, outermost first; `q` is the
// quantifier the value has at the outermost step.
std::vector<Doc> polarityProvenanceLines(Quantifier q, const Pol::PolarityProvenance& provenance) {
  // `q` is carried inwards and flipped at each step that reverses polarity. For `forall x. not
  // (forall y. ...)` the walk starts with exists: the negation step prints "turned into an
  // 'exists'", `q` flips to forall, and the last step names the inner quantifier as 'forall',
  // which is what the source says.
  std::vector<Doc> lines;
  const Pol::PolarityProvenance* current = &provenance;
  for (;;) {
    // The flips made so far decide which quantifier is named here; the step itself is read just
    // for its location. A missed or extra flip above would therefore name the wrong one.
    if (const auto* p = std::get_if<Pol::QuantifierProvenance>(&current->value)) {
      lines.push_back(
          hsep({"the inner quantifier is the", quantifierText(q), "located at", provenanceText(p->provenance)}));
      return lines;
    }
    if (const auto* n = std::get_if<Pol::NegateProvenance>(&current->value)) {
      // The line is added before `q` is flipped, because it describes the result of the negation,
      // while the steps further in see the quantifier as it was before it. The two branches below
      // keep the same order.
      lines.push_back(turnedInto(q, n->provenance, Doc("the") + " " + builtinText(Syntax::BuiltinFunction::Not())));
      q = opposite(q);
      current = n->inner.get();
    } else if (const auto* i = std::get_if<Pol::LHSImpliesProvenance>(&current->value)) {
      // The left side of an implication counts as negated, since `a => b` means `not a or b`; a
      // forall there acts as an exists outside.
      lines.push_back(turnedInto(q, i->provenance,
                                 Doc("being on the LHS of the") + " " + builtinText(Syntax::BuiltinFunction::Implies())));
      q = opposite(q);
      current = i->inner.get();
    } else if (const auto* e = std::get_if<Pol::EqProvenance>(&current->value)) {
      // Taking part in an equality counts as one flip, just like a negation. The operator is
      // printed from the step, so the message shows the one that was recorded.
      lines.push_back(turnedInto(q, e->provenance,
                                 Doc("being involved in the") + " " + squotes(Syntax::prettyEqualityOpDoc(e->op))));
      q = opposite(q);
      current = e->inner.get();
    } else {
      // A function boundary does not change the quantifier.
      const auto& f = std::get<Pol::PolFunctionProvenance>(current->value);
      lines.push_back(hsep({functionPositionText(f.position), "at", provenanceText(f.provenance)}));
      current = f.inner.get();
    }
  }
}

// The walk starts from the opposite of the outer quantifier, because two quantifiers alternate
// exactly when the inner one, seen from the outer, is the other kind. With an outer forall over
// `not (forall y. ...)`, the reversed list reads: 1. the inner 'forall', 2. turned into an
// 'exists' by the 'not', 3. alternates with the outer 'forall'.
Doc alternationExplanation(const AlternatingQuantifiersCause& cause) {
  std::vector<Doc> lines{hsep({"which alternates with the outer", quantifierText(cause.outer), "at",
                               provenanceText(cause.outerProvenance)})};
  std::vector<Doc> rest = polarityProvenanceLines(opposite(cause.outer), cause.inner);
  lines.insert(lines.end(), rest.begin(), rest.end());
  std::reverse(lines.begin(), lines.end());
  return Doc("In particular:") + line() + indent(2, numberedList(lines));
}

} // namespace

// ---- The messages -------------------------------------------------------------------

UserError explain(const NoPropertiesFound&) {
  // There is no declaration to point at when no property exists, so the position is left empty.
  return UserError{Syntax::emptyProvenance(), Doc("No properties found in file."),
                   Doc("an expression is labelled as a property by giving it type") + " " +
                       builtinText(Syntax::BuiltinType::Bool) + "."};
}

// Like the other overloads, this fills a UserError in the order position, problem, suggested fix.
// The position is that of the property, not of the inequality, and the fix points to an issue
// instead of a change in the specification.
UserError explain(const UnsupportedInequality& e) {
  return UserError{e.property.provenance,
                   hsep({"After compilation, property", quotedIdentifierName(e.property.identifier),
                         "contains a `!=` which is not current supported by the", formatText(e.format)}) +
                       ". ",
                   commentOnIssuePointer(strictInequalityIssue)};
}

// The position is that of the equality's own provenance, and the name of the target comes from the
// payload, so one text serves each interactive theorem prover.
UserError explain(const UnsupportedPolymorphicEquality& e) {
  return UserError{e.provenance,
                   hsep({"The use of equality over the unknown type", squotes(pretty(e.typeVariable)),
                         "is not currently supported", "when compiling to", Backend::Prelude::prettyITP(e.itp)}),
                   Doc("try avoiding it, otherwise open an issue on the") + " " +
                       "Torvane issue tracker describing the use case."};
}

// The target in the fix is written out, not taken from the payload, so the wording has to change
// if another target starts to raise this error.
UserError explain(const NoNetworkUsedInProperty& e) {
  return UserError{e.property.provenance,
                   hsep({"After normalisation, the property", quotedIdentifierName(e.property.identifier),
                         "does not contain any neural networks."}),
                   Doc("choose a different compilation target than VNNLib")};
}

UserError explain(const UnsupportedVariableType& e) {
  Doc problem = hsep({"Property", quotedIdentifierName(e.property), "contains a quantified variable",
                      squotes(pretty(e.variable)), "of type", quotedValue(e.variableType),
                      "which is not currently supported", "by the", formatText(e.format)}) +
                ".";
  // When the two types are equal the first sentence has already named the culprit, and repeating
  // it would add nothing. They differ when a container is rejected because of what it holds, and
  // then the extra sentence names that element type.
  if (!(e.elementType == e.variableType))
    problem = problem + " In particular the element type" + " " + quotedValue(e.elementType) + " " +
              "is not supported.";
  std::vector<Doc> supported;
  for (const Builtin& b : e.supportedTypes) supported.push_back(Syntax::prettyBuiltinDoc(b));
  return UserError{e.provenance, problem,
                   Doc("try switching the variable to one of the following supported types:") + " " +
                       prettyList(supported)};
}

// The cause is either a located alternation or the error that stopped the search for it. The
// double dereference goes through the get_if result and then the stored pointer, which must not be
// null.
UserError explain(const UnsupportedAlternatingQuantifiers& e) {
  Doc explanation;
  if (const auto* inner = std::get_if<CompileErrorPtr>(&e.cause))
    explanation = nestedErrorText("locate the original source of the alternating quantifiers", **inner);
  else
    explanation = alternationExplanation(std::get<AlternatingQuantifiersCause>(e.cause));
  // The two quantifiers are named in a fixed order whichever is the outer one; the explanation
  // appended after the heading gives the actual nesting.
  return UserError{e.property.provenance,
                   hsep({"The property", quotedIdentifierName(e.property.identifier), "contains", "alternating",
                         quantifierText(Quantifier::Forall), "and", quantifierText(Quantifier::Exists),
                         "quantifiers which is not supported by the", formatText(e.format)}) +
                       "." + line() + explanation,
                   Doc("try simplifying the specification to avoid the alternating quantifiers.")};
}

// Has the same two-way cause as the alternating quantifiers: a failed search is shown as a nested
// error, and a located source is handed to the visitor, which picks the text by the kind of
// operation.
UserError explain(const UnsupportedNonLinearConstraint& e) {
  Doc explanation;
  if (const auto* inner = std::get_if<CompileErrorPtr>(&e.cause))
    explanation = nestedErrorText("locate the original source of the non-linearity", **inner);
  else
    explanation = std::visit(NonLinearityExplainer{}, std::get<Lin::NonLinearitySource>(e.cause));
  return UserError{e.property.provenance,
                   hsep({"The property", quotedIdentifierName(e.property.identifier), "contains",
                         "a non-linear constraint which is not supported by the", formatText(e.format)}) +
                       "." + line() + explanation,
                   Doc("try rewriting the specification to avoid the non-linearity.")};
}

// The location is given both as the position of the error and inside the sentence, so the sentence
// still identifies the `not` when read alone.
UserError explain(const UnsupportedNegatedOperation& e) {
  return UserError{e.provenance,
                   hsep({"The differential logic", squotes(Backend::Prelude::prettyDifferentiableLogicID(e.logic)),
                         "does not support", "the", builtinText(Syntax::BuiltinFunction::Not()), "at",
                         provenanceText(e.provenance), "because it cannot be eliminated by pushing it inwards."}),
                   Doc("choose a different differential logic")};
}

UserError explain(const UnsupportedIfOperation& e) {
  return UserError{e.provenance,
                   Doc("Loss functions do not yet support compilation of") + " " +
                       builtinText(Syntax::BuiltinFunction::If()) + ".",
                   Doc("choose a different differential logic")};
}

// The name is printed through prettyIdentifier with quotes added here, so a change to
// quotedIdentifierName does not reach this message.
UserError explain(const DuplicateQuantifierNames& e) {
  return UserError{e.property.provenance,
                   hsep({"The property", squotes(Syntax::prettyIdentifier(e.property.identifier)),
                         "contains multiple quantified variables with the name", squotes(pretty(e.name)) + "."}),
                   Doc("change the specification so that all quantified variables have unique names")};
}

UserError explain(const QuantifiedIfCondition& e) {
  return UserError{e.context.creationProvenance, Doc("cannot currently use quantifiers in `if` conditions."),
                   openIssuePointer()};
}

// The error sits at the second declaration, so the first one's location has to be in the text for
// the user to find both. A predicate `safe` next to a declaration `Safe` is such a clash:
// capitalising the first gives the name of the second.
UserError explain(const AgdaNameClash& e) {
  return UserError{e.second.provenance,
                   hsep({"The declarations", quotedIdentifierName(e.first.identifier), "at",
                         provenanceText(e.first.provenance), "and", quotedIdentifierName(e.second.identifier), "at",
                         provenanceText(e.second.provenance), "would both be named", squotes(pretty(e.agdaName)),
                         "in Agda, where predicates are capitalised."}),
                   Doc("rename one of the two declarations.")};
}

// A set `binder` means that the reserved name belongs to a variable inside the declaration, not to
// the declaration itself. The subject, the position and the noun in the fix all test the same
// field and have to agree, or the user would be told to rename the wrong thing.
UserError explain(const AgdaReservedName& e) {
  const Doc what = e.binder ? hsep({"The variable", squotes(pretty(e.name)), "bound in the declaration",
                                    quotedIdentifierName(e.decl.identifier)})
                            : hsep({"The declaration", quotedIdentifierName(e.decl.identifier)});
  return UserError{e.binder ? *e.binder : e.decl.provenance,
                   what + " " + hsep({"cannot be written in Agda:", squotes(pretty(e.name)), "is a reserved word there."}),
                   Doc("rename the") + " " + Doc(e.binder ? "variable." : "declaration.")};
}

} // namespace Torvane::Compile::Error::Message::detail

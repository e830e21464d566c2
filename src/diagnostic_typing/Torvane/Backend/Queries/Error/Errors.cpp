// The explanations of the located causes of non-linear and
// alternating-quantifier properties, step by step, and the polarity
// checker's error.
#include "Torvane/Backend/Queries/Error/Errors.hpp"

#include <algorithm>
#include <vector>

#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/Error/Show.hpp"
#include "Torvane/Prelude/Prettyprinter.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Error {

using namespace Torvane::Prelude;
using namespace Message;
using namespace Show;
namespace Lin = Backend::Queries::Error::Linearity::Core;
namespace Pol = Backend::Queries::Error::Polarity::Core;
using Syntax::Quantifier;

namespace {

Doc provenanceText(const Provenance& p) { return Syntax::prettyProvenance(p); }
Doc builtinText(const Builtin& b) { return squotes(Syntax::prettyBuiltinDoc(b)); }
Doc quantifierText(Quantifier q) { return squotes(Syntax::prettyQuantifierDoc(q)); }
// Applying this twice gives back the same quantifier, so a chain with an even number of flips ends
// on the quantifier it started with.
Quantifier opposite(Quantifier q) { return q == Quantifier::Forall ? Quantifier::Exists : Quantifier::Forall; }

// Words one crossing of a function boundary, for both the linearity and the polarity steps. Any
// kind other than `FunctionInput` is worded as an output.
Doc functionPositionText(const Syntax::FunctionPosition& position) {
  const Doc function = squotes(pretty(position.function()));
  if (position.kind() == Syntax::FunctionPosition::Kind::FunctionInput)
    return Doc("which is used as an input to the function") + " " + function;
  return Doc("which is returned as an output of the function") + " " + function;
}

// ---- Non-linearity ---------------------------------------------------------------

// The steps of a linear quantity, outermost first: the functions it passed
// through, then the quantified variable or network output it comes from.
std::vector<Doc> linearityProvenanceLines(const Lin::LinearityProvenance& provenance) {
  std::vector<Doc> lines;
  // A borrowed pointer walks the chain inwards without copying it, so the provenance must outlive
  // the call. Only a quantified variable or a network output ends the walk.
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
    // `std::get` throws on any other alternative, so a new kind of step needs its own branch above
    // this line.
    const auto& f = std::get<Lin::LinFunctionProvenance>(current->value);
    lines.push_back(hsep({functionPositionText(f.position), "at", provenanceText(f.provenance)}));
    // The next turn dereferences this pointer at once, so a function step must hold a non-null
    // inner provenance.
    current = f.inner.get();
  }
}

// The steps numbered from the origin of the value to its use, on lines of
// their own, indented by 2.
Doc linearityExplanationBlock(const Lin::LinearityProvenance& provenance, const Doc& label) {
  // The use goes in first because the whole list is reversed below. For a variable x passed into f
  // and then multiplied, the lines are built as use, f, x and printed as 1. x, 2. f, 3. use.
  std::vector<Doc> lines{Doc("which is used in the") + " " + label};
  std::vector<Doc> rest = linearityProvenanceLines(provenance);
  lines.insert(lines.end(), rest.begin(), rest.end());
  std::reverse(lines.begin(), lines.end());
  // The line breaks at both ends set the list apart from the text around it, which puts the "and"
  // between the two operands of a multiplication on its own line.
  return line() + indent(2, numberedList(lines)) + line();
}

// Visitor for `std::visit`, which needs a call operator for every alternative of the source
// variant: a new source without an overload here does not compile.
struct NonLinearityExplainer {
  // Both operands are traced, as a product stops being linear only when each side depends on a
  // variable.
  Doc operator()(const Lin::LinearTimesLinear& s) const {
    return Doc("In particular the multiplication at") + " " + provenanceText(s.provenance) + " " + "involves" +
           linearityExplanationBlock(s.left, "left hand side of the multiplication") + "and" +
           linearityExplanationBlock(s.right, "right hand side of the multiplication");
  }
  // Only the denominator is traced, since a linear numerator over a constant would still be
  // linear.
  Doc operator()(const Lin::DivideByLinear& s) const {
    return Doc("In particular the division at") + " " + provenanceText(s.provenance) + " " + "involves" +
           linearityExplanationBlock(s.denominator, "denominator of the division");
  }
  Doc operator()(const Lin::PowLinearBase& s) const {
    return Doc("In particular the power at") + " " + provenanceText(s.provenance) + " " + "involves" +
           linearityExplanationBlock(s.base, "base of the power");
  }
  Doc operator()(const Lin::PowLinearExponent& s) const {
    return Doc("In particular the power at") + " " + provenanceText(s.provenance) + " " + "involves" +
           linearityExplanationBlock(s.exponent, "exponent of the power");
  }
};

// ---- Alternating quantifiers ----------------------------------------------------------

// "which is turned into a 'forall' by <cause> at <p>".
Doc turnedInto(Quantifier q, const Provenance& p, const Doc& cause) {
  // Picks the article by sound: "a 'forall'" but "an 'exists'".
  const Doc article = q == Quantifier::Forall ? "a" : "an";
  return hsep({"which is", "turned into", article, quantifierText(q), "by", cause, "at", provenanceText(p)});
}

// The steps of the inner quantifier's chain, outermost first; `q` is the
// quantifier the value has at the outermost step.
std::vector<Doc> polarityProvenanceLines(Quantifier q, const Pol::PolarityProvenance& provenance) {
  std::vector<Doc> lines;
  const Pol::PolarityProvenance* current = &provenance;
  for (;;) {
    if (const auto* p = std::get_if<Pol::QuantifierProvenance>(&current->value)) {
      lines.push_back(
          hsep({"the inner quantifier is the", quantifierText(q), "located at", provenanceText(p->provenance)}));
      return lines;
    }
    if (const auto* n = std::get_if<Pol::NegateProvenance>(&current->value)) {
      // The line is written before the flip, because `q` is what the negation produced and the
      // steps further in see its opposite. With `q` at Forall, this step reads "turned into a
      // 'forall'", and a quantifier directly inside is then reported as 'exists'.
      lines.push_back(turnedInto(q, n->provenance, Doc("the") + " " + builtinText(Syntax::BuiltinFunction::Not())));
      q = opposite(q);
      current = n->inner.get();
    } else if (const auto* i = std::get_if<Pol::LHSImpliesProvenance>(&current->value)) {
      // The left of an implication acts as a negation, since a => b means (not a) or b, so the
      // quantifier flips here too.
      lines.push_back(turnedInto(q, i->provenance,
                                 Doc("being on the LHS of the") + " " + builtinText(Syntax::BuiltinFunction::Implies())));
      q = opposite(q);
      current = i->inner.get();
    } else if (const auto* e = std::get_if<Pol::EqProvenance>(&current->value)) {
      lines.push_back(turnedInto(q, e->provenance,
                                 Doc("being involved in the") + " " + squotes(Syntax::prettyEqualityOpDoc(e->op))));
      // An equality step counts as one flip whichever operator it holds; the operator changes only
      // the wording.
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

// Builds the list from the outer quantifier inwards, then reverses it, so the reader starts at the
// inner quantifier and ends at the clash.
Doc alternationExplanation(const AlternatingQuantifiersCause& cause) {
  std::vector<Doc> lines{hsep({"which alternates with the outer", quantifierText(cause.outer), "at",
                               provenanceText(cause.outerProvenance)})};
  // The walk starts from the opposite of the outer quantifier, because that is what the inner one
  // has become where the two meet. With an outer Forall it starts at Exists; one `not` on the way
  // makes the quantifier as written a Forall, so two quantifiers that look alike in the source can
  // still alternate.
  std::vector<Doc> rest = polarityProvenanceLines(opposite(cause.outer), cause.inner);
  lines.insert(lines.end(), rest.begin(), rest.end());
  std::reverse(lines.begin(), lines.end());
  return Doc("In particular:") + line() + indent(2, numberedList(lines));
}

} // namespace

Doc explainErrorCause(const AlternatingQuantifiersCause& cause) { return alternationExplanation(cause); }

// The precedence is ignored because a tuple brings its own parentheses.
std::string showErrorCause(const AlternatingQuantifiersCause& cause, int) {
  // The polarity provenance, like every provenance, shows as nothing.
  return showTuple({showCon(Syntax::showQuantifier(cause.outer)), shownProvenance(cause.outerProvenance),
                    Shown("", false)})
      .str();
}

Message::UserError explainError(const QuantifiedIfCondition& e) {
  return UserError{e.context.creationProvenance, Doc("cannot currently use quantifiers in `if` conditions."),
                   openIssuePointer()};
}

std::vector<Shown> showErrorFields(const QuantifiedIfCondition& e) {
  return {atArgument(Type::Core::showConstraintContext(e.context, 11))};
}

} // namespace Torvane::Compile::Error

namespace Torvane::Backend::Queries::Error::Linearity::Core {

// The explainer has internal linkage, so this definition must stay in the same translation unit as
// it.
Torvane::Prelude::Doc explainErrorCause(const NonLinearitySource& cause) {
  return std::visit(Compile::Error::NonLinearityExplainer{}, cause);
}

// Here the precedence is passed on, unlike in the alternation's version, as the shown source may
// need parentheses around it.
std::string showErrorCause(const NonLinearitySource& cause, int prec) { return showNonLinearitySource(cause, prec); }

} // namespace Torvane::Backend::Queries::Error::Linearity::Core

// Messages and debug forms of the errors of query compilation.
#include "Torvane/Backend/Queries/Errors.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/Error/Message/Print.hpp"
#include "Torvane/Compile/Error/Show.hpp"
#include "Torvane/Prelude/Prettyprinter.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Error {

using namespace Torvane::Prelude;
using namespace Message;
using namespace Message::detail;
using namespace Show;
using Syntax::Quantifier;

namespace {

// Gives the printed form, such as "Marabou query format", so callers can put "by the" in front of
// it and get a readable sentence. The debug forms use shownFormat instead, which gives the
// constructor name.
Doc formatText(QueryFormatID format) { return Verify::QueryFormat::Core::prettyQueryFormatID(format); }
Doc builtinText(const Builtin& b) { return squotes(Syntax::prettyBuiltinDoc(b)); }
Doc quantifierText(Quantifier q) { return squotes(Syntax::prettyQuantifierDoc(q)); }

// The explanation when the diagnosis stopped at another error before it
// located the cause: the inner error explained in full, indented.
Doc nestedErrorText(const Doc& what, const CompileError& inner) {
  // The text opens with a line break, and both callers put another one before it, so a blank line
  // separates it from the sentence above. The inner error goes through prettyCompileError, so its
  // own problem and fix appear in full, two columns in. An inner error that itself holds a nested
  // one is explained the same way, one level deeper.
  return line() + "Unfortunately while trying to" + " " + what + "," + " " + "the following error was encountered:" +
         line() + indent(2, prettyCompileError(inner)) + line() + "Please report this as an issue on Github" + " " +
         "(" + pretty(issueTrackerURL()) + ")" + line();
}

// Debug output needs the constructor name, such as MarabouQueries, and not the prose that
// formatText gives.
Shown shownFormat(QueryFormatID f) { return showCon(Verify::QueryFormat::Core::showQueryFormatID(f)); }

// The located cause of a diagnosed error, or the inner error that stopped
// the diagnosis.
Shown shownCause(const std::variant<CompileErrorPtr, ErrorCause>& cause) {
  // The two alternatives mirror the two branches in the messages: a CompileErrorPtr means the
  // diagnosis itself failed, an ErrorCause means it succeeded. The located cause is wrapped in a
  // "Right" constructor. It is shown at precedence 11, the level of a constructor argument in
  // Haskell's show convention, so that a compound cause can be parenthesised.
  if (const auto* inner = std::get_if<CompileErrorPtr>(&cause)) return shownInner(*inner);
  return showCon("Right", {atArgument(std::get<ErrorCause>(cause).show(11))});
}

} // namespace

// ---- Messages -------------------------------------------------------------------------

Message::UserError explainError(const NoPropertiesFound&) {
  // No declaration is at fault here, so the error has no position to point at and carries the
  // empty provenance.
  return UserError{Syntax::emptyProvenance(), Doc("No properties found in file."),
                   Doc("an expression is labelled as a property by giving it type") + " " +
                       builtinText(Syntax::BuiltinType::Bool) + "."};
}

// The position reported is that of the property's declaration, not of the `!=` inside it. In place
// of a rewrite, the fix field points the user to the issue that tracks strict inequalities.
Message::UserError explainError(const UnsupportedInequality& e) {
  return UserError{e.property.provenance,
                   hsep({"After compilation, property", quotedIdentifierName(e.property.identifier),
                         "contains a `!=` which is not current supported by the", formatText(e.format)}) +
                       ". ",
                   commentOnIssuePointer(strictInequalityIssue)};
}

// VNNLib is fixed text in the advice and is not taken from the error, which shows just the
// property. Raising this error for another query format would need the format to be carried along
// and printed here.
Message::UserError explainError(const NoNetworkUsedInProperty& e) {
  return UserError{e.property.provenance,
                   hsep({"After normalisation, the property", quotedIdentifierName(e.property.identifier),
                         "does not contain any neural networks."}),
                   Doc("choose a different compilation target than VNNLib")};
}

// Here `e.property` is a bare identifier and not a declaration with a position, so the place
// reported is the error's own provenance.
Message::UserError explainError(const UnsupportedVariableType& e) {
  Doc problem = hsep({"Property", quotedIdentifierName(e.property), "contains a quantified variable",
                      squotes(pretty(e.variable)), "of type", quotedValue(e.variableType),
                      "which is not currently supported", "by the", formatText(e.format)}) +
                ".";
  // The second sentence is added when the element type differs from the whole type. For a vector
  // of `Nat` whose elements are the obstacle, it names `Nat` as the real cause; for a plain `Nat`
  // variable both types are equal and the sentence would merely repeat the first.
  if (!(e.elementType == e.variableType))
    problem = problem + " In particular the element type" + " " + quotedValue(e.elementType) + " " +
              "is not supported.";
  // The alternatives offered come from the error itself, in the order it lists them, so this
  // message needs no change when a format supports other types.
  std::vector<Doc> supported;
  for (const Builtin& b : e.supportedTypes) supported.push_back(Syntax::prettyBuiltinDoc(b));
  return UserError{e.provenance, problem,
                   Doc("try switching the variable to one of the following supported types:") + " " +
                       prettyList(supported)};
}

// The message is built in two steps, because its second half depends on whether the diagnosis
// found the cause.
Message::UserError explainError(const UnsupportedAlternatingQuantifiers& e) {
  Doc explanation;
  // The variant has two alternatives, so when this test fails the std::get below finds an
  // ErrorCause. The double dereference goes through the variant's pointer and then through the
  // CompileErrorPtr, which must therefore not be null.
  if (const auto* inner = std::get_if<CompileErrorPtr>(&e.cause))
    explanation = nestedErrorText("locate the original source of the alternating quantifiers", **inner);
  else
    explanation = std::get<ErrorCause>(e.cause).explain();
  return UserError{e.property.provenance,
                   hsep({"The property", quotedIdentifierName(e.property.identifier), "contains", "alternating",
                         quantifierText(Quantifier::Forall), "and", quantifierText(Quantifier::Exists),
                         "quantifiers which is not supported by the", formatText(e.format)}) +
                       "." + line() + explanation,
                   Doc("try simplifying the specification to avoid the alternating quantifiers.")};
}

// Works like the message for alternating quantifiers: either the located cause explains itself, or
// the error that stopped the search is quoted in full. A change to how one of them treats its
// cause most likely belongs in the other too.
Message::UserError explainError(const UnsupportedNonLinearConstraint& e) {
  Doc explanation;
  if (const auto* inner = std::get_if<CompileErrorPtr>(&e.cause))
    explanation = nestedErrorText("locate the original source of the non-linearity", **inner);
  else
    explanation = std::get<ErrorCause>(e.cause).explain();
  return UserError{e.property.provenance,
                   hsep({"The property", quotedIdentifierName(e.property.identifier), "contains",
                         "a non-linear constraint which is not supported by the", formatText(e.format)}) +
                       "." + line() + explanation,
                   Doc("try rewriting the specification to avoid the non-linearity.")};
}

// The full stop is joined to the quoted name with `+`, since hsep would put a space between the
// name and a separate "." element.
Message::UserError explainError(const DuplicateQuantifierNames& e) {
  return UserError{e.property.provenance,
                   hsep({"The property", squotes(Syntax::prettyIdentifier(e.property.identifier)),
                         "contains multiple quantified variables with the name", squotes(pretty(e.name)) + "."}),
                   Doc("change the specification so that all quantified variables have unique names")};
}

// Unlike its neighbours this returns an external error, which here is one text with no separate
// position or fix. The position therefore has to go into the sentence.
Message::TorvaneError explainError(const DivisionByZero& e) {
  // An empty provenance leaves the position out, giving "Division by zero: the property divides by
  // the constant 0."; otherwise " at " and the position come before the colon.
  const std::string where =
      e.provenance.isEmpty() ? std::string() : " at " + layoutAsText(Syntax::prettyProvenance(e.provenance));
  return EError(ExternalError{"Division by zero" + where + ": the property divides by the constant 0."});
}

// Both the needed length and the limit are printed. The wording "more than" fits a check that
// still accepts a length equal to the limit.
Message::UserError explainError(const VectorTooLongToUnfold& e) {
  return UserError{e.property.provenance,
                   pretty("property '" + e.property.identifier.name + "' needs a vector of " +
                          std::to_string(e.length) + " elements, more than the " + std::to_string(e.limit) +
                          " that compilation unfolds."),
                   Doc("use smaller vectors and index types in the property")};
}

// The error gives the limit but not the actual size of the output, so the text can say no more
// than that the limit is exceeded.
Message::UserError explainError(const NetworkOutputTooLargeToUnfold& e) {
  return UserError{e.property.provenance,
                   pretty("property '" + e.property.identifier.name + "' uses the output of network '" + e.network +
                          "' as a whole, and that output has more than the " + std::to_string(e.limit) +
                          " elements that compilation unfolds."),
                   Doc("use a network with a smaller output, or only its elements")};
}

// A quantifier without a variable name is printed as '_'. The position is the error's own
// provenance, as the property is given by identifier alone.
Message::UserError explainError(const QuantifiedIndexTooLargeToUnfold& e) {
  return UserError{e.provenance,
                   pretty("in property '" + e.property.name + "', the quantifier over '" + e.variable.value_or("_") +
                          "' ranges over " + std::to_string(e.size) + " indices, more than the " +
                          std::to_string(e.limit) + " that compilation unfolds into separate cases."),
                   Doc("quantify over a smaller index type")};
}

// A count with all 64 bits set is treated as a lower bound and not as an exact number: it prints
// as "more than 18446744073709551615 queries". Code that counts queries must stop at that value
// and not wrap round, or a huge property would be reported with a small count.
Message::UserError explainError(const TooManyQueries& e) {
  return UserError{e.property.provenance,
                   pretty("property '" + e.property.identifier.name + "' needs " +
                          (e.queries == ~std::uint64_t{0} ? "more than " : "") + std::to_string(e.queries) +
                          " queries, more than the " + std::to_string(e.limit) +
                          " that compilation writes for one property."),
                   Doc("split the property, or use fewer disjunctions under each conjunction in it")};
}

// Just the limit is known here, so the text says "more than" it and gives no total.
Message::UserError explainError(const TooManyConditionalCases& e) {
  return UserError{e.property.provenance,
                   pretty("property '" + e.property.identifier.name +
                          "' splits into more than " + std::to_string(e.limit) +
                          " cases at the conditionals ('if', 'min', 'max') inside one of its comparisons, more than "
                          "compilation unfolds."),
                   Doc("split the property, or use fewer conditionals inside one comparison")};
}

// The limit applies to the inequalities that elimination would produce, not to those the user
// wrote, which is why the text mentions both.
Message::UserError explainError(const TooManyEliminationInequalities& e) {
  return UserError{e.property.provenance,
                   pretty("property '" + e.property.identifier.name +
                          "' relates its quantified variables that no network reads by more inequalities than "
                          "compilation combines: eliminating them needs more than " +
                          std::to_string(e.limit) + " inequalities."),
                   Doc("state those variables through equalities, or relate fewer of them by inequalities")};
}

// The figure 1.8e308 is the rounded upper end of the range of a double. The error does not carry
// the number that went beyond it, so the advice covers every source of large values.
Message::UserError explainError(const QueryNumberBeyondDoubles& e) {
  return UserError{e.property.provenance,
                   pretty("property '" + e.property.identifier.name +
                          "' needs a number in a verifier query beyond the range of the floating-point numbers "
                          "that query files hold (magnitudes up to about 1.8e308)."),
                   Doc("give the property's constants, parameters and data smaller magnitudes")};
}

// The limit is on the size of the exact result in bits, not on the exponent. With a limit of 64,
// for instance, 2 to the power 64 would be refused, as it takes 65 bits. The position is that of
// the error itself, and no property is named.
Message::UserError explainError(const PowerTooLargeToCompute& e) {
  return UserError{e.provenance,
                   pretty("this power of a constant has an exact value of more than " + std::to_string(e.bits) +
                          " bits, more than compilation computes."),
                   Doc("use a smaller base or exponent")};
}

// The first literal is made a std::string because the conditional after it yields a plain
// character pointer, and two such pointers cannot be added. The bound printed is that of a signed
// 64-bit integer, 9223372036854775807.
Message::UserError explainError(const NaturalNumberTooLarge& e) {
  return UserError{e.provenance,
                   pretty(std::string("the natural-number ") + (e.product ? "product" : "sum") + " '" + e.operation +
                          "' is larger than the largest natural number, " +
                          std::to_string(std::numeric_limits<std::int64_t>::max()) + ", and has no value."),
                   Doc("use smaller numbers, or rationals (`Rat`) for numbers this large")};
}

Message::UserError explainError(const PropertyNameTooLong& e) {
  // The reason is the one the folder's readers give for such a name; it
  // carries its own "Fix:" line.
  const std::optional<std::string> reason = Verify::Core::propertyAddressTooLong(e.address);
  // The reason is worked out again from the address, so it stays in step with what the readers
  // say. The fallback text is used if that check finds nothing wrong with the address, which keeps
  // the message from being empty.
  return UserError{e.property.provenance, pretty(reason.value_or("the name of the property is too long")),
                   std::nullopt};
}

// Two positions matter here: the error points at the property, while the place of the postulate
// goes into the text. The advice ends with a ready option in which VALUE is literal, so a
// postulate `k` gives "--parameter k:VALUE."
Message::UserError explainError(const PostulateUsedInProperty& e) {
  return UserError{e.property.provenance,
                   hsep({"The property", quotedIdentifierName(e.property.identifier), "uses the postulate",
                         quotedIdentifierName(e.postulate.identifier), "(declared at",
                         Syntax::prettyProvenance(e.postulate.provenance) + "),",
                         "which has no value, so the property cannot be compiled to verifier queries."}),
                   hsep({"define", quotedIdentifierName(e.postulate.identifier) + ",", "or declare it with",
                         "@parameter", "and give its value with", "--parameter",
                         pretty(e.postulate.identifier.name + ":VALUE") + "."})};
}

// ---- Debug forms ----------------------------------------------------------------------

std::vector<Shown> showErrorFields(const NoPropertiesFound&) { return {}; }

// Each of these functions returns the fields alone, in the order they are to be shown; the name of
// the error is not among them.
std::vector<Shown> showErrorFields(const UnsupportedInequality& e) { return {shownFormat(e.format), shownDecl(e.property)}; }

std::vector<Shown> showErrorFields(const NoNetworkUsedInProperty& e) { return {shownDecl(e.property)}; }

// The element type comes before the variable type here, the reverse of the order in the message.
std::vector<Shown> showErrorFields(const UnsupportedVariableType& e) {
  return {shownFormat(e.format),
          shownIdentifier(e.property),
          shownProvenance(e.provenance),
          shownName(e.variable),
          shownValue(e.elementType),
          shownValue(e.variableType),
          showListOf(e.supportedTypes, [](const Builtin& b) { return atArgument(Syntax::showBuiltin(b, 0)); })};
}

// The cause is shown as data through shownCause, so its prose explanation is not built for the
// debug form.
std::vector<Shown> showErrorFields(const UnsupportedAlternatingQuantifiers& e) {
  return {shownFormat(e.format), shownDecl(e.property), shownCause(e.cause)};
}

std::vector<Shown> showErrorFields(const UnsupportedNonLinearConstraint& e) {
  return {shownFormat(e.format), shownDecl(e.property), shownCause(e.cause)};
}

std::vector<Shown> showErrorFields(const DuplicateQuantifierNames& e) { return {shownDecl(e.property), shownName(e.name)}; }

std::vector<Shown> showErrorFields(const DivisionByZero& e) { return {shownProvenance(e.provenance)}; }

std::vector<Shown> showErrorFields(const VectorTooLongToUnfold& e) {
  return {shownDecl(e.property), showInt(e.length), showInt(e.limit)};
}

std::vector<Shown> showErrorFields(const NetworkOutputTooLargeToUnfold& e) {
  return {shownDecl(e.property), shownName(e.network), showInt(e.limit)};
}

// An absent name stays distinct here: it shows as Nothing, whereas the message prints '_', which
// could also be taken for a name.
std::vector<Shown> showErrorFields(const QuantifiedIndexTooLargeToUnfold& e) {
  const Shown variable = e.variable ? showCon("Just", {shownName(*e.variable)}) : showCon("Nothing");
  return {shownIdentifier(e.property), shownProvenance(e.provenance), variable, showInt(e.size), showInt(e.limit)};
}

// The counts are passed as decimal digits, so the all-ones count shows as 18446744073709551615 and
// cannot turn into -1 through a signed type.
std::vector<Shown> showErrorFields(const TooManyQueries& e) {
  return {shownDecl(e.property), showIntegerDigits(std::to_string(e.queries)),
          showIntegerDigits(std::to_string(e.limit))};
}

std::vector<Shown> showErrorFields(const TooManyConditionalCases& e) {
  return {shownDecl(e.property), showIntegerDigits(std::to_string(e.limit))};
}

std::vector<Shown> showErrorFields(const TooManyEliminationInequalities& e) {
  return {shownDecl(e.property), showIntegerDigits(std::to_string(e.limit))};
}

std::vector<Shown> showErrorFields(const QueryNumberBeyondDoubles& e) { return {shownDecl(e.property)}; }

std::vector<Shown> showErrorFields(const PowerTooLargeToCompute& e) {
  return {shownProvenance(e.provenance), showIntegerDigits(std::to_string(e.bits))};
}

// The flag that picks "product" or "sum" in the message is shown as the constructor True or False.
std::vector<Shown> showErrorFields(const NaturalNumberTooLarge& e) {
  return {shownProvenance(e.provenance), shownName(e.operation), showCon(e.product ? "True" : "False")};
}

// The address is flattened into its name and its indices, two separate fields after the
// declaration.
std::vector<Shown> showErrorFields(const PropertyNameTooLong& e) {
  return {shownDecl(e.property), shownName(e.address.propertyName), shownInts(e.address.propertyIndices)};
}

std::vector<Shown> showErrorFields(const PostulateUsedInProperty& e) {
  return {shownDecl(e.property), shownDecl(e.postulate)};
}

} // namespace Torvane::Compile::Error

// Messages of the errors about datasets, parameters, inferable parameters
// and the types of properties.
#include <string>
#include <vector>

#include "Torvane/Compile/Error/Message/Branches.hpp"
#include "Torvane/Compile/Error/Message/Dataset.hpp"
#include "Torvane/Compile/Error/Message/Print.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Error::Message::detail {

using namespace Torvane::Prelude;
using Syntax::BuiltinType;

namespace {

// Returns the bare name. Sentences that need quotes add them at the call, while the lists of
// allowed types use the name as it is.
Doc typeName(BuiltinType t) { return pretty(Syntax::prettyBuiltinType(t)); }

// The names joined by ", ", as a block indented by 2.
Doc typeNameList(const std::vector<Doc>& names) { return indent(2, concatWith(names, ", ")); }

Doc datasetSort() { return Syntax::prettyDefAbstractSort(Syntax::DefAbstractSort::DatasetDef()); }
Doc parameterSort() {
  // The sort is fixed to the non-inferable one, and the message for unsupported inferable
  // parameter types shares this helper.
  return Syntax::prettyDefAbstractSort(Syntax::DefAbstractSort::ParameterDef(Syntax::ParameterSort::NonInferable));
}
Doc propertyAnnotation() { return Syntax::prettyAnnotation(Syntax::Annotation::AnnProperty); }

Doc quotedFile(const std::string& file) { return squotes(pretty(file)); }
// Takes a signed number so that a rejected negative value is shown with its sign, as the messages
// about invalid naturals need.
Doc quotedNumber(std::int64_t n) { return squotes(pretty(n)); }
// Joins the name and the size without quotes, so that callers can quote the type as a whole and
// not just its name.
Doc indexType(std::int64_t size) { return typeName(BuiltinType::Index) + " " + pretty(size); }

// "Mismatch in the type of elements of dataset 'd'."
Doc elementMismatchHeading(const Identifier& identifier) {
  // The full stop is attached to the quoted name because hsep would put a space before it if it
  // were a separate item. The same is done at the end of the other hsep sentences.
  return hsep({"Mismatch in the type of elements of", "dataset", quotedIdentifierName(identifier) + "."});
}
// "Mismatch in the type of parameter 'p'."
Doc parameterMismatchHeading(const Identifier& identifier) {
  return hsep({"Mismatch in the type of", "parameter", quotedIdentifierName(identifier) + "."});
}

} // namespace

// ---- Counting and naming dimensions -------------------------------------------------

std::int64_t typeDimensionCount(const Value<Builtin>& type) {
  using Expr::BuiltinInterface::VListType;
  using Expr::BuiltinInterface::VVectorType;
  // Counts the nested List and Vector layers around the element type. A list of vectors of
  // rationals gives 2, and a type that is neither a list nor a vector gives 0. Matching looks at
  // the outermost constructor, so the type should be passed in normalised form, as the dimensions
  // message does.
  std::int64_t count = 0;
  Value<Builtin> current = type;
  for (;;) {
    if (auto element = VListType::match(current)) {
      current = *element;
    } else if (auto vector = VVectorType::match(current)) {
      // Just the element type is followed; the size of the vector plays no part in the count.
      current = vector->first;
    } else {
      return count;
    }
    // Reached only after a layer was removed, since the last branch returns. Each turn thus leaves
    // a smaller type, and the loop ends.
    ++count;
  }
}

// Counts from 1 while the table counts from 0, so 1 gives "first" and 9 gives "ninth". The range
// test has to come before the lookup, and it relies on developerError not returning: otherwise the
// index would run outside the table.
std::string ordinalWord(std::int64_t k) {
  static const char* const words[] = {"first", "second", "third", "fourth", "fifth",
                                      "sixth", "seventh", "eighth", "ninth"};
  if (k < 1 || k > 9) Syntax::developerError(Doc("Cannot convert ordinal"));
  return words[k - 1];
}

// Numbers past the table switch to digits: 3 gives "the third dimension", 10 gives "dimension 10".
// The test keeps large values away from ordinalWord; zero and negative values still reach it and
// end in the developer error.
Doc dimensionPhrase(std::int64_t k) {
  if (k >= 10) return Doc("dimension") + " " + pretty(k);
  return hsep({"the", pretty(ordinalWord(k)), "dimension"});
}

// ---- Datasets ------------------------------------------------------------------------

UserError explain(const DatasetTypeUnsupportedContainer& e) {
  // The shared "not supported" text comes without a full stop. This message closes the sentence,
  // while others go on with "as ..." to give the reason. "Tensor" is a plain string here, unlike
  // the two names taken from BuiltinType.
  return UserError{e.decl.provenance,
                   typeNotSupportedText(datasetSort(), e.decl.identifier, e.type) + "." + " " +
                       "Only the following types are allowed for" + " " + "dataset" + "s:" + line() +
                       typeNameList({typeName(BuiltinType::List), typeName(BuiltinType::Vector), "Tensor"}),
                   hsep({"change the type of", quotedIdentifierName(e.decl.identifier), "to a supported type."})};
}

// The container is acceptable in this case and its elements are not, so the full type is named
// first and the element type is then set out on a line of its own. The list of allowed types is
// written by hand and has to follow the check that raises this error.
UserError explain(const DatasetTypeUnsupportedElement& e) {
  return UserError{e.decl.provenance,
                   typeNotSupportedText(datasetSort(), e.decl.identifier, e.type) + " " +
                       "as it has elements of an unsupported type:" + line() + indent(2, friendlyValue(e.elementType)) +
                       line() + "Only the following element types are allowed for" + " " + "dataset" + "s:" + line() +
                       typeNameList({typeName(BuiltinType::Index), typeName(BuiltinType::Nat),
                                     typeName(BuiltinType::Int), typeName(BuiltinType::Rat)}),
                   hsep({"change the element type of", quotedIdentifierName(e.decl.identifier), "to a supported type."})};
}

// The size is printed as an expression, because a size that is not constant has no number to show.
UserError explain(const DatasetVariableSizeTensor& e) {
  return UserError{e.decl.provenance,
                   typeNotSupportedText(datasetSort(), e.decl.identifier, e.type) + " " + "as the dimension size" +
                       line() + indent(2, friendlyValue(e.size)) + line() + "is not a constant.",
                   Doc("make sure the dimensions of the dataset are all constants.")};
}

// With three dimensions in all and two remaining, k is 3 - 2 + 1 = 2, and the message speaks of
// "the second dimension". Both sizes are cast to signed before the subtraction, since an unsigned
// difference would wrap to a huge number if it went below zero. An empty remainder would give one
// more than the number of dimensions, so the remainder must still include the mismatching one.
UserError explain(const DatasetDimensionSizeMismatch& e) {
  // The mismatching dimension counted from 1: the remaining dimensions
  // start with it.
  const auto k = static_cast<std::int64_t>(e.allDimensions.size()) -
                 static_cast<std::int64_t>(e.remainingDimensions.size()) + 1;
  return UserError{
      e.decl.provenance,
      hsep({"Mismatch in the size of", dimensionPhrase(k), "of", "dataset", quotedIdentifierName(e.decl.identifier) + "."}) +
          line() +
          hsep({"According to the specification it should be", quotedNumber(e.expectedSize),
                "but was actually found to be", quotedNumber(e.actualSize), "when reading", quotedFile(e.file) + "."}),
      datasetFormatFix("dimensions", e.decl.identifier, e.file)};
}

// Compares the number of dimensions, not their sizes: the declared count comes from peeling the
// normalised type, the found one from the length of the file's dimension list. A list of vectors
// read from a file with three dimensions is reported as 2-dimensional against 3-dimensional.
UserError explain(const DatasetDimensionsMismatch& e) {
  const std::int64_t declared = typeDimensionCount(e.type.normalised);
  const auto found = static_cast<std::int64_t>(e.fileDimensions.size());
  return UserError{
      e.decl.provenance,
      hsep({"Mismatch in the dimensions of", "dataset", quotedIdentifierName(e.decl.identifier) + "."}) + line() +
          hsep({"According to the specification it should be", pretty(declared) + "-dimensional",
                "but was actually found to be", pretty(found) + "-dimensional", "when reading",
                quotedFile(e.file) + "."}),
      datasetFormatFix("dimensions", e.decl.identifier, e.file)};
}

// Covers a file whose element type as a whole differs from the declared one, so two types are
// shown. The next two messages share its heading and its fix but show a single offending value
// instead.
UserError explain(const DatasetTypeMismatch& e) {
  return UserError{e.decl.provenance,
                   elementMismatchHeading(e.decl.identifier) + line() +
                       hsep({"Expected elements of type", quotedValue(e.expectedType),
                             "but found elements of type", quotedValue(e.actualType), "when reading",
                             quotedFile(e.file) + "."}),
                   datasetFormatFix("type", e.decl.identifier, e.file)};
}

// The expected type is printed with its size, since the size is what makes the value invalid: 7 is
// no element of an index type of size 5, whose values run from 0 to 4.
UserError explain(const DatasetInvalidIndex& e) {
  return UserError{e.decl.provenance,
                   elementMismatchHeading(e.decl.identifier) + line() +
                       hsep({"Expected elements of type", squotes(indexType(e.size)), "but found value",
                             quotedNumber(e.value), "when reading", quotedFile(e.file) + "."}),
                   datasetFormatFix("type", e.decl.identifier, e.file)};
}

UserError explain(const DatasetInvalidNat& e) {
  return UserError{e.decl.provenance,
                   elementMismatchHeading(e.decl.identifier) + line() +
                       hsep({"Expected elements of type", squotes(typeName(BuiltinType::Nat)), "but found value",
                             quotedNumber(e.value), "when reading", quotedFile(e.file) + "."}),
                   datasetFormatFix("type", e.decl.identifier, e.file)};
}

// ---- Parameters ----------------------------------------------------------------------

UserError explain(const ParameterTypeUnsupported& e) {
  // Bool is allowed here although the list of dataset element types leaves it out, so the two
  // lists cannot be merged into one.
  return UserError{e.decl.provenance,
                   typeNotSupportedText(parameterSort(), e.decl.identifier, e.type) + "." + " " +
                       "Only the following types are allowed for" + " " + "parameter" + "s:" + line() +
                       typeNameList({typeName(BuiltinType::Bool), typeName(BuiltinType::Index),
                                     typeName(BuiltinType::Nat), typeName(BuiltinType::Int),
                                     typeName(BuiltinType::Rat)}),
                   hsep({"change the element type of", quotedIdentifierName(e.decl.identifier), "to a supported type."})};
}

// The "not supported" text is the first item of the sentence and runs on into the reason, so no
// full stop may be added after it.
UserError explain(const ParameterTypeVariableSizeIndex& e) {
  return UserError{e.decl.provenance,
                   hsep({typeNotSupportedText(parameterSort(), e.decl.identifier, e.type), "as the size of the",
                         typeName(BuiltinType::Index), "type is not a known constant."}),
                   Doc("make sure the dimensions of the indices are all constants.")};
}

// Here the size is known to come from an inferable parameter, so the message names that cause and
// offers a concrete value as a way out, where the message above can just ask for constants.
UserError explain(const ParameterTypeInferableParameterIndex& e) {
  return UserError{e.decl.provenance,
                   hsep({"The use of an inferable parameter for the size of an", typeName(BuiltinType::Index),
                         "in the type of", "parameter", quotedIdentifierName(e.decl.identifier),
                         "is not currently supported."}),
                   Doc("either replace the inferable parameter with a concrete value or") + " " +
                       "open an issue on the Github tracker to request support."};
}

// The fix offers both directions, because a failed parse does not tell whether the declared type
// or the supplied value is the mistaken one.
UserError explain(const ParameterValueUnparsable& e) {
  const Doc article = e.type == BuiltinType::Index ? "an" : "a";
  return UserError{e.decl.provenance,
                   hsep({"The value", squotes(pretty(e.value)), "provided for", "parameter",
                         quotedIdentifierName(e.decl.identifier), "could not be parsed as", article,
                         squotes(typeName(e.type)) + "."}),
                   hsep({"either change the type of", quotedIdentifierName(e.decl.identifier),
                         "in the specification or change the value provided."})};
}

// For size 5 the range is printed as '0...4', with both ends included, and for size 1 as '0...0'.
// The fix is built before the result so that the heading and the problem text stay the same in
// both cases.
UserError explain(const ParameterValueInvalidIndex& e) {
  // An index type of size 0 (or less) has no values at all: there is no
  // range to name, so the fix says so instead of printing "0...-1".
  Doc fix = e.size > 0
                ? hsep({"either change the size of the index or ensure the value", "provided is in the range",
                        squotes(Doc("0...") + pretty(e.size - 1)), "(inclusive)."})
                : hsep({"change the size of the index, as", squotes(indexType(e.size)), "has no values."});
  return UserError{e.decl.provenance,
                   parameterMismatchHeading(e.decl.identifier) + line() +
                       hsep({"Expected something of type", squotes(indexType(e.size)), "but was provided the value",
                             quotedNumber(e.value) + "."}),
                   fix};
}

// The value is already a number at this point, unlike in the unparsable case, so it is shown as
// one, and the fix asks for a non-negative value rather than another spelling.
UserError explain(const ParameterValueInvalidNat& e) {
  return UserError{e.decl.provenance,
                   parameterMismatchHeading(e.decl.identifier) + line() +
                       hsep({"Expected something of type", squotes(typeName(BuiltinType::Nat)),
                             "but was provided the value", quotedNumber(e.value) + "."}),
                   hsep({"either change the type of", quotedIdentifierName(e.decl.identifier),
                         "or ensure the value provided is non-negative."})};
}

// ---- Inferable parameters and properties ----------------------------------------------

UserError explain(const InferableParameterTypeUnsupported& e) {
  // The quotes around Nat are part of the string, so they do not follow changes to squotes or to
  // the printed name of the builtin type.
  return UserError{e.decl.provenance,
                   typeNotSupportedText(parameterSort(), e.decl.identifier, e.type) + "." + " " +
                       "Inferable parameters must be of type 'Nat'.",
                   hsep({"either change the type of", quotedIdentifierName(e.decl.identifier),
                         "or make the parameter non-inferable and provide the value manually."})};
}

// Two resources gave different values for one parameter, say 3 from one dataset and 4 from
// another. The error is placed at the second declaration, and both are named in the text with
// their own kind, since the kinds need not be the same.
UserError explain(const InferableParameterContradictory& e) {
  return UserError{e.second.decl.provenance,
                   Doc("Found contradictory values for inferable parameter") + " " +
                       squotes(Syntax::prettyIdentifier(e.parameter)) + "." + line() +
                       hsep({"Inferred the value", quotedNumber(e.first.value), "from",
                             resourceNameText(e.first.kind, e.first.decl.identifier), "but inferred the value",
                             quotedNumber(e.second.value), "from",
                             resourceNameText(e.second.kind, e.second.decl.identifier) + "."}),
                   Doc("make sure the provided resources are consistent with each other.")};
}

// The fix explains the rule instead of proposing an edit: the parameter has to appear as a
// dimension of a dataset for a value to be found.
UserError explain(const InferableParameterUninferrable& e) {
  return UserError{e.decl.provenance,
                   hsep({"Unable to infer the value of", "parameter", quotedIdentifierName(e.decl.identifier) + "."}),
                   hsep({"For a parameter's value to be inferable, it must", "be used as the dimension of a dataset",
                         "(networks will be supported later)."})};
}

// The allowed types are one literal string, because they are whole type expressions with size
// variables n and ns, not single builtin names. Removing the annotation is offered as well, since
// the restriction applies to declarations marked as properties.
UserError explain(const PropertyTypeUnsupported& e) {
  return UserError{e.decl.provenance,
                   typeNotSupportedText(propertyAnnotation(), e.decl.identifier, e.type) + "." + " " +
                       "Only the following types are allowed for" + " " + squotes(propertyAnnotation()) + "s:" +
                       line() + indent(2, "Bool, Vector Bool n, Tensor Bool ns"),
                   hsep({"either change the type of", quotedIdentifierName(e.decl.identifier),
                         "to a supported type or remove the", squotes(propertyAnnotation()), "annotation."})};
}

} // namespace Torvane::Compile::Error::Message::detail

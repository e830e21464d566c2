// Messages and debug forms of the errors about resources.
#include "Torvane/Compile/ExpandResources/Errors.hpp"

#include <string>
#include <vector>

#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/Error/Message/Network.hpp"
#include "Torvane/Compile/Error/Message/Print.hpp"
#include "Torvane/Compile/Error/Show.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"
#include "Torvane/Prelude/Prettyprinter.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Error {

using namespace Torvane::Prelude;
using namespace Message;
using namespace Message::detail;
using namespace Show;
using Syntax::BuiltinType;

namespace {

// The kind's printed form and the quoted name: "dataset 'd'".
Doc resourceNameText(ExternalResource kind, const Identifier& identifier) {
  // The kind stays outside the quotes and only the name is quoted. Messages that name any resource
  // go through here, so networks, datasets and parameters read alike.
  return Resource::prettyExternalResource(kind) + " " + quotedIdentifierName(identifier);
}

// "change the <what> of 'name' in the specification or check that 'file'
// is in the format you were expecting.", naming only the path's last
// component.
Doc datasetFormatFix(const Doc& what, const Identifier& identifier, const std::string& filePath) {
  // The result has no subject and starts in lower case, because it is used as the fix part of a
  // UserError. Callers pass "dimensions" or "type" as what to change. Shortening the path to its
  // last component keeps the advice brief, while the problem text of the same error quotes the
  // file as it was given.
  return hsep({"change the", what, "of", quotedIdentifierName(identifier), "in the specification", "or check that",
               squotes(pretty(fileNameOf(filePath))), "is in the format you were expecting."});
}

// "value" for a parameter, "file" for a network or a dataset.
Doc whatIsProvided(ExternalResource kind) { return kind == ExternalResource::Parameter ? "value" : "file"; }

// Names the sort of declaration for typeNotSupportedText, which takes it together with the
// identifier and the type.
Doc datasetSort() { return Syntax::prettyDefAbstractSort(Syntax::DefAbstractSort::DatasetDef()); }
// A parameter sort has to say whether it is inferable. The one message using this is about an
// index size that is not constant, and it describes an ordinary parameter, hence NonInferable.
Doc parameterSort() {
  return Syntax::prettyDefAbstractSort(Syntax::DefAbstractSort::ParameterDef(Syntax::ParameterSort::NonInferable));
}

// Negative values keep their sign inside the quotes, so -3 prints as '-3'.
Doc quotedNumber(std::int64_t n) { return squotes(pretty(n)); }
// Returned without quotes so that callers can put one pair around both words: size 5 gives 'Index
// 5', not a quoted name followed by a bare number.
Doc indexType(std::int64_t size) { return typeName(BuiltinType::Index) + " " + pretty(size); }

// "Mismatch in the type of elements of dataset 'd'."
Doc elementMismatchHeading(const Identifier& identifier) {
  // The full stop is joined to the name with + because hsep would put a space in front of a
  // separate item. The same pattern is used wherever a sentence here ends in a quoted name.
  return hsep({"Mismatch in the type of elements of", "dataset", quotedIdentifierName(identifier) + "."});
}
// "Mismatch in the type of parameter 'p'."
Doc parameterMismatchHeading(const Identifier& identifier) {
  // Counterpart of elementMismatchHeading for values given directly. It speaks of the parameter's
  // own type, since there are no elements to refer to.
  return hsep({"Mismatch in the type of", "parameter", quotedIdentifierName(identifier) + "."});
}

// Kinds are shown as bare constructors, so they are not mistaken for the quoted strings that
// showString produces.
Shown shownResource(ExternalResource r) { return showCon(Resource::showExternalResource(r)); }

// An inference is nested inside an error's fields, so its three parts are grouped in a tuple;
// listed flat, the two inferences of a contradiction would run together.
Shown shownInference(const InferableParameterInference& i) {
  return showTuple({shownDecl(i.decl), shownResource(i.kind), showInt(i.value)});
}

} // namespace

// ---- Counting and naming dimensions -------------------------------------------------

std::int64_t Message::detail::typeDimensionCount(const Value<Builtin>& type) {
  using Expr::BuiltinInterface::VListType;
  using Expr::BuiltinInterface::VVectorType;
  // Counts the levels peeled off so far. A type that is neither a list nor a vector leaves it at
  // 0.
  std::int64_t count = 0;
  // A working copy is needed because each round replaces it with its element type, while the
  // caller's type is a const reference.
  Value<Builtin> current = type;
  for (;;) {
    if (auto element = VListType::match(current)) {
      current = *element;
    } else if (auto vector = VVectorType::match(current)) {
      // Only the element type is followed. The other half of the match is dropped, so a vector
      // whose size is not a known number is still counted.
      current = vector->first;
    } else {
      // The first type that is neither list nor vector ends the walk. For a list of vectors of
      // Nat, the rounds go list (1), vector (2), then Nat stops here and 2 is returned.
      return count;
    }
    // Reached only after one of the two matches has replaced current, so each increment stands for
    // exactly one level removed.
    ++count;
  }
}

// Covers only the numbers that have a word in the table. dimensionPhrase keeps larger ones away,
// so a new caller must limit its argument in the same way.
std::string Message::detail::ordinalWord(std::int64_t k) {
  static const char* const words[] = {"first", "second", "third", "fourth", "fifth",
                                      "sixth", "seventh", "eighth", "ninth"};
  // This has to come before the lookup: words has nine entries at indices 0 to 8, and k - 1 would
  // fall outside them for 0, a negative number or 10.
  if (k < 1 || k > 9) Syntax::developerError(Doc("Cannot convert ordinal"));
  // k counts from 1 and the array from 0, so k = 3 reads words[2], "third".
  return words[k - 1];
}

// Expects a dimension counted from 1. Zero or a negative number passes the first test and ends in
// ordinalWord's developer error.
Doc Message::detail::dimensionPhrase(std::int64_t k) {
  // Must return before ordinalWord is called, which accepts nothing above 9. The limits meet
  // exactly: 9 gives "the ninth dimension" and 10 gives "dimension 10".
  if (k >= 10) return Doc("dimension") + " " + pretty(k);
  return hsep({"the", pretty(ordinalWord(k)), "dimension"});
}

// ---- Messages -------------------------------------------------------------------------

Message::UserError explainError(const ResourceNotProvided& e) {
  // Held in a variable because the same printed kind serves both as a word in the sentence and as
  // the name of the command line flag.
  const Doc kind = Resource::prettyExternalResource(e.kind);
  // The placeholder follows the same split as whatIsProvided: parameters take their value on the
  // command line, networks and datasets take a path.
  const Doc hole = e.kind == ExternalResource::Parameter ? "VALUE" : "FILEPATH";
  // For a dataset d the fix ends in '--dataset d:FILEPATH', and for a parameter p in '--parameter
  // p:VALUE'. The name is printed without quotes of its own because the whole option is already
  // quoted and is meant to be typed as shown.
  return UserError{
      e.decl.provenance,
      hsep({"No", whatIsProvided(e.kind), "was provided for the", kind, quotedIdentifierName(e.decl.identifier) + "."}),
      Doc("provide it via the command line using") + " " +
          squotes(Doc("--") + kind + " " + pretty(e.decl.identifier.name) + ":" + hole)};
}

// Covers failures to read the file at all; contents that were read but make no sense are
// UnableToParseResource.
Message::UserError explainError(const ResourceIOError& e) {
  // The failure's description is put on an indented line of its own, since its wording comes from
  // elsewhere and need not fit the sentence. With no general remedy for such failures, the fix is
  // left empty.
  return UserError{e.decl.provenance,
                   hsep({"The following exception occured when trying to read the file", "provided for",
                         resourceNameText(e.kind, e.decl.identifier) + ":"}) +
                       line() + indent(2, pretty(e.ioError)),
                   std::nullopt};
}

// The list of formats is asked for by kind, so the advice follows whatever supportedFileFormats
// reports and needs no change here when a format is added.
Message::UserError explainError(const UnsupportedResourceFormat& e) {
  // Stays empty when the kind has no supported formats; the list then prints as "[]".
  std::vector<Doc> formats;
  for (const std::string& f : Resource::supportedFileFormats(e.kind)) formats.push_back(pretty(f));
  // Always the one-line form ("[.idx]", "[]"): the long sentence after it
  // would otherwise make the list take its broken form ("[ .idx ]").
  const Doc list = align(Doc("[") + commaSep(formats) + "]");
  // The list goes into the fix, while the problem text quotes only the rejected format.
  return UserError{e.decl.provenance,
                   hsep({"The", squotes(pretty(e.format)), "format of the file provided", "for the",
                         resourceNameText(e.kind, e.decl.identifier), "is not currently supported by Torvane."}),
                   Doc("use one of the supported formats") + " " + list + discussSupportPointer()};
}

// The file is quoted exactly as stored in the error, and the kind decides whether it is called a
// file or a value. No fix is offered, as the error carries no reason for the failure.
Message::UserError explainError(const UnableToParseResource& e) {
  return UserError{e.decl.provenance,
                   hsep({"Unable to parse the", whatIsProvided(e.kind), squotes(pretty(e.file)), "provided for the",
                         resourceNameText(e.kind, e.decl.identifier)}),
                   std::nullopt};
}

// Needs both the whole type, to show where the problem lies, and the offending size, to show which
// part of it is not constant.
Message::UserError explainError(const DatasetVariableSizeTensor& e) {
  // typeNotSupportedText supplies the start of the sentence, which continues across three lines
  // with the size alone on the middle one. Changing either end means checking that the joined text
  // still reads as one sentence.
  return UserError{e.decl.provenance,
                   typeNotSupportedText(datasetSort(), e.decl.identifier, e.type) + " " + "as the dimension size" +
                       line() + indent(2, friendlyValue(e.size)) + line() + "is not a constant.",
                   Doc("make sure the dimensions of the dataset are all constants.")};
}

// The remaining dimensions must be a tail of all dimensions. For a file of [100, 28, 28] that
// fails at its second size, two remain, so k = 3 - 2 + 1 = 2 and the text says "the second
// dimension". A remaining list longer than the full one would give k below 1 and end in
// ordinalWord's developer error.
Message::UserError explainError(const DatasetDimensionSizeMismatch& e) {
  // The mismatching dimension counted from 1: the remaining dimensions
  // start with it.
  const auto k = static_cast<std::int64_t>(e.allDimensions.size()) -
                 static_cast<std::int64_t>(e.remainingDimensions.size()) + 1;
  // The expected size comes from the specification and the actual one from the file; swapping them
  // would still compile, as both are plain 64-bit integers.
  return UserError{
      e.decl.provenance,
      hsep({"Mismatch in the size of", dimensionPhrase(k), "of", "dataset", quotedIdentifierName(e.decl.identifier) + "."}) +
          line() +
          hsep({"According to the specification it should be", quotedNumber(e.expectedSize),
                "but was actually found to be", quotedNumber(e.actualSize), "when reading", squoted(e.file) + "."}),
      datasetFormatFix("dimensions", e.decl.identifier, e.file)};
}

// This is about how many dimensions there are, whereas DatasetDimensionSizeMismatch is about the
// size of one of them.
Message::UserError explainError(const DatasetDimensionsMismatch& e) {
  // The declared count is worked out from the type, since the error stores only the file's
  // dimensions. A list of vectors against a file of [10, 3, 2] reads "2-dimensional" and
  // "3-dimensional".
  const std::int64_t declared = typeDimensionCount(e.type.normalised);
  const auto found = static_cast<std::int64_t>(e.fileDimensions.size());
  return UserError{
      e.decl.provenance,
      hsep({"Mismatch in the dimensions of", "dataset", quotedIdentifierName(e.decl.identifier) + "."}) + line() +
          hsep({"According to the specification it should be", pretty(declared) + "-dimensional",
                "but was actually found to be", pretty(found) + "-dimensional", "when reading",
                squoted(e.file) + "."}),
      datasetFormatFix("dimensions", e.decl.identifier, e.file)};
}

// The two element types are printed rather than the full declared type, which is kept for the
// debug form.
Message::UserError explainError(const DatasetTypeMismatch& e) {
  return UserError{e.decl.provenance,
                   elementMismatchHeading(e.decl.identifier) + line() +
                       hsep({"Expected elements of type", quotedValue(e.expectedType),
                             "but found elements of type", quotedValue(e.actualType), "when reading",
                             squoted(e.file) + "."}),
                   datasetFormatFix("type", e.decl.identifier, e.file)};
}

// Shows the first offending value next to the index type: value 7 with size 5 reads "Expected
// elements of type 'Index 5' but found value '7'".
Message::UserError explainError(const DatasetInvalidIndex& e) {
  return UserError{e.decl.provenance,
                   elementMismatchHeading(e.decl.identifier) + line() +
                       hsep({"Expected elements of type", squotes(indexType(e.size)), "but found value",
                             quotedNumber(e.value), "when reading", squoted(e.file) + "."}),
                   datasetFormatFix("type", e.decl.identifier, e.file)};
}

// Same shape as the index message, but Nat has no size to print, so the value alone shows what is
// wrong.
Message::UserError explainError(const DatasetInvalidNat& e) {
  return UserError{e.decl.provenance,
                   elementMismatchHeading(e.decl.identifier) + line() +
                       hsep({"Expected elements of type", squotes(typeName(BuiltinType::Nat)), "but found value",
                             quotedNumber(e.value), "when reading", squoted(e.file) + "."}),
                   datasetFormatFix("type", e.decl.identifier, e.file)};
}

// Both the row count and the limit travel with the error, so the text stays true to the check that
// raised it even if the constant changes.
Message::UserError explainError(const DatasetTooManyEmptyRows& e) {
  std::string dimensions;
  // The separator is chosen by whether anything has been written yet, so none leads the list:
  // {20000000, 0} becomes "20000000, 0". The brackets are added when the message is built.
  for (std::int64_t d : e.fileDimensions) dimensions += (dimensions.empty() ? "" : ", ") + std::to_string(d);
  return UserError{e.decl.provenance,
                   hsep({"The dimensions", pretty("[" + dimensions + "]"), "of", squoted(e.file),
                         "provided for the dataset", quotedIdentifierName(e.decl.identifier), "declare",
                         pretty(e.rows), "empty rows,", "more than the", pretty(e.limit), "a dataset may hold."}),
                   hsep({"check that", squotes(pretty(fileNameOf(e.file))), "is the file you meant to provide for",
                         quotedIdentifierName(e.decl.identifier) + "."})};
}

// The type in the text is the parameter's whole declared type; the size itself is not stored, so
// it can only be described.
Message::UserError explainError(const ParameterTypeVariableSizeIndex& e) {
  return UserError{e.decl.provenance,
                   hsep({typeNotSupportedText(parameterSort(), e.decl.identifier, e.type), "as the size of the",
                         typeName(BuiltinType::Index), "type is not a known constant."}),
                   Doc("make sure the dimensions of the indices are all constants.")};
}

// The text names the parameter being declared. The inferable one used as its size is e.parameter,
// which appears in the debug form.
Message::UserError explainError(const ParameterTypeInferableParameterIndex& e) {
  return UserError{e.decl.provenance,
                   hsep({"The use of an inferable parameter for the size of an", typeName(BuiltinType::Index),
                         "in the type of", "parameter", quotedIdentifierName(e.decl.identifier),
                         "is not currently supported."}),
                   Doc("either replace the inferable parameter with a concrete value or") + " " +
                       "open an issue on the Github tracker to request support."};
}

// The value is still the raw text the user gave, because no number could be made from it; that is
// why it is a string here and an integer in the two range errors below.
Message::UserError explainError(const ParameterValueUnparsable& e) {
  const Doc article = e.type == BuiltinType::Index ? "an" : "a";
  return UserError{e.decl.provenance,
                   hsep({"The value", squotes(pretty(e.value)), "provided for", "parameter",
                         quotedIdentifierName(e.decl.identifier), "could not be parsed as", article,
                         squotes(typeName(e.type)) + "."}),
                   hsep({"either change the type of", quotedIdentifierName(e.decl.identifier),
                         "in the specification or change the value provided."})};
}

// With size 5 the range reads '0...4', so a value of 5 is already out. Subtracting 1 happens only
// when the size is positive.
Message::UserError explainError(const ParameterValueInvalidIndex& e) {
  // An index type of size 0 (or less) has no values at all: there is no
  // range to name, so the fix says so instead of printing "0...-1".
  Doc fix = e.size > 0
                ? hsep({"either change the size of the index or ensure the value", "provided is in the range",
                        squotes(Doc("0...") + pretty(e.size - 1)), "(inclusive)."})
                : hsep({"change the size of the index, as", squotes(indexType(e.size)), "has no values."});
  // The size is repeated inside the expected type, so the problem text makes sense without the
  // fix.
  return UserError{e.decl.provenance,
                   parameterMismatchHeading(e.decl.identifier) + line() +
                       hsep({"Expected something of type", squotes(indexType(e.size)), "but was provided the value",
                             quotedNumber(e.value) + "."}),
                   fix};
}

// Raised for a value that did parse as an integer but is below zero, which is why it can be
// printed as a number.
Message::UserError explainError(const ParameterValueInvalidNat& e) {
  return UserError{e.decl.provenance,
                   parameterMismatchHeading(e.decl.identifier) + line() +
                       hsep({"Expected something of type", squotes(typeName(BuiltinType::Nat)),
                             "but was provided the value", quotedNumber(e.value) + "."}),
                   hsep({"either change the type of", quotedIdentifierName(e.decl.identifier),
                         "or ensure the value provided is non-negative."})};
}

// Each inference names its own resource, so both sides can be traced: for example '10' from
// dataset 'a' but '12' from dataset 'b'.
Message::UserError explainError(const InferableParameterContradictory& e) {
  // The error has no declaration of its own, only the parameter's identifier, so the location has
  // to be taken from one of the inferences.
  return UserError{e.second.decl.provenance,
                   Doc("Found contradictory values for inferable parameter") + " " +
                       squotes(Syntax::prettyIdentifier(e.parameter)) + "." + line() +
                       hsep({"Inferred the value", quotedNumber(e.first.value), "from",
                             resourceNameText(e.first.kind, e.first.decl.identifier), "but inferred the value",
                             quotedNumber(e.second.value), "from",
                             resourceNameText(e.second.kind, e.second.decl.identifier) + "."}),
                   Doc("make sure the provided resources are consistent with each other.")};
}

// Located at the parameter's own declaration, as there is no resource that mentions a value for
// it.
Message::UserError explainError(const InferableParameterUninferrable& e) {
  return UserError{e.decl.provenance,
                   hsep({"Unable to infer the value of", "parameter", quotedIdentifierName(e.decl.identifier) + "."}),
                   hsep({"For a parameter's value to be inferable, it must", "be used as the dimension of a dataset",
                         "(networks will be supported later)."})};
}

// io tells whether the input or the output tensor is at fault, and it is used in the fix as well
// so that both parts speak of the same tensor.
Message::UserError explainError(const NetworkTypeHasVariableSizeTensor& e) {
  // The location is taken from the type, not from the declaration as in most messages here, so it
  // points closer to the size in question.
  return UserError{Expr::Normalised::provenanceOf(e.type),
                   hsep({networkOpening(e.decl, e.type), "as the size of the", ioText(e.io), "tensor",
                         quotedValue(e.size), "is not a constant."}),
                   networkFix(hsep({"ensure that the size of the", ioText(e.io), "tensor is constant."}))};
}

// The parameter is quoted in both the problem and the fix, because the remedy is applied to it and
// not to the network.
Message::UserError explainError(const NetworkTypeHasImplicitSizeTensor& e) {
  const Doc parameter = squotes(Syntax::prettyIdentifier(e.parameter));
  return UserError{e.decl.provenance,
                   hsep({networkOpening(e.decl, e.type), "as the use of the inferable parameter", parameter,
                         "in the type of network declarations is not currently supported."}),
                   hsep({"instanstiate inferable parameter", parameter, "to an explicit value"})};
}

// The reason is spliced in as the end of the sentence, so it must start with a verb and carry no
// full stop: "has two inputs" would fit. The kind is fixed to Network because the error stores
// none.
Message::UserError explainError(const NetworkFileInvalid& e) {
  return UserError{e.decl.provenance,
                   hsep({"The file", squotes(pretty(e.file)), "provided for the",
                         resourceNameText(ExternalResource::Network, e.decl.identifier), pretty(e.reason) + "."}),
                   Doc("provide an ONNX model with one input and one output, whose shapes match the declaration of") +
                       " " + quotedIdentifierName(e.decl.identifier) + "."};
}

// The file's shape arrives already printed, since it may contain names; only the declared
// dimensions have to be turned into text here.
Message::UserError explainError(const NetworkFileShapeMismatch& e) {
  // Builds the same bracketed form as the examples in the fix: {1, 5} gives "[1, 5]" and an empty
  // list gives "[]".
  std::string declared = "[";
  for (std::size_t i = 0; i < e.declaredDimensions.size(); ++i)
    declared += (i > 0 ? ", " : "") + std::to_string(e.declaredDimensions[i]);
  declared += "]";
  // The last line of the fix states how shapes are matched, so it has to be kept in step with the
  // check that raises this error.
  return UserError{
      e.decl.provenance,
      hsep({"The", ioText(e.io), "of the", resourceNameText(ExternalResource::Network, e.decl.identifier),
            "has the shape", pretty(e.fileShape), "in the file", squotes(pretty(e.file)) + ",", "but the shape",
            pretty(declared), "in its declaration."}),
      hsep({"provide the file of a network whose", ioText(e.io), "has the declared shape, or change the declaration of",
            quotedIdentifierName(e.decl.identifier) + "."}) +
          line() + "Leading dimensions of size 1, or given by a name (a batch size), are ignored: an" + " " +
          ioText(e.io) + " " + "of shape [1, 5] or [batch, 5] matches the declared shape [5]."};
}

// ---- Debug forms ----------------------------------------------------------------------

std::vector<Shown> showErrorFields(const ResourceNotProvided& e) { return {shownDecl(e.decl), shownResource(e.kind)}; }

// Fields are listed in the order the struct declares them, here and in the other overloads. The
// list is positional and carries no field names, so a new field belongs at its matching place.
std::vector<Shown> showErrorFields(const ResourceIOError& e) {
  // The description is wrapped directly instead of going through showString, which the overloads
  // below use for names of files and formats.
  return {shownDecl(e.decl), shownResource(e.kind), Shown(e.ioError, false)};
}

std::vector<Shown> showErrorFields(const UnsupportedResourceFormat& e) {
  return {shownDecl(e.decl), shownResource(e.kind), showString(e.format)};
}

std::vector<Shown> showErrorFields(const UnableToParseResource& e) {
  return {shownDecl(e.decl), shownResource(e.kind), showString(e.file)};
}

std::vector<Shown> showErrorFields(const DatasetVariableSizeTensor& e) {
  return {shownDecl(e.decl), shownGlued(e.type), shownValue(e.size)};
}

// Lists both dimension vectors as they are; the position that the message derives from their
// lengths is not stored and so does not appear.
std::vector<Shown> showErrorFields(const DatasetDimensionSizeMismatch& e) {
  return {shownDecl(e.decl),         showString(e.file),          showInt(e.expectedSize),
          showInt(e.actualSize),     shownInts(e.allDimensions), shownInts(e.remainingDimensions)};
}

std::vector<Shown> showErrorFields(const DatasetDimensionsMismatch& e) {
  return {shownDecl(e.decl), showString(e.file), shownGlued(e.type), shownInts(e.fileDimensions)};
}

// Unlike the message, this includes the whole declared type, followed by the expected and the
// actual element type.
std::vector<Shown> showErrorFields(const DatasetTypeMismatch& e) {
  return {shownDecl(e.decl), showString(e.file), shownGlued(e.type), shownValue(e.expectedType),
          shownValue(e.actualType)};
}

std::vector<Shown> showErrorFields(const DatasetTooManyEmptyRows& e) {
  return {shownDecl(e.decl), showString(e.file), shownInts(e.fileDimensions), showInt(e.rows), showInt(e.limit)};
}

std::vector<Shown> showErrorFields(const DatasetInvalidIndex& e) {
  return {shownDecl(e.decl), showString(e.file), showInt(e.value), showInt(e.size)};
}

std::vector<Shown> showErrorFields(const DatasetInvalidNat& e) {
  return {shownDecl(e.decl), showString(e.file), showInt(e.value)};
}

std::vector<Shown> showErrorFields(const ParameterTypeVariableSizeIndex& e) { return {shownDecl(e.decl), shownGlued(e.type)}; }

// Shows the inferable parameter that the message leaves out.
std::vector<Shown> showErrorFields(const ParameterTypeInferableParameterIndex& e) {
  return {shownDecl(e.decl), shownIdentifier(e.parameter)};
}

// The value stays a quoted string, and the type is shown by its constructor name instead of its
// printed form.
std::vector<Shown> showErrorFields(const ParameterValueUnparsable& e) {
  return {shownDecl(e.decl), showString(e.value), showCon(Syntax::showBuiltinType(e.type))};
}

std::vector<Shown> showErrorFields(const ParameterValueInvalidIndex& e) {
  return {shownDecl(e.decl), showInt(e.value), showInt(e.size)};
}

std::vector<Shown> showErrorFields(const ParameterValueInvalidNat& e) { return {shownDecl(e.decl), showInt(e.value)}; }

// The first inference stays first, matching the order in the message.
std::vector<Shown> showErrorFields(const InferableParameterContradictory& e) {
  return {shownIdentifier(e.parameter), shownInference(e.first), shownInference(e.second)};
}

std::vector<Shown> showErrorFields(const InferableParameterUninferrable& e) { return {shownDecl(e.decl)}; }

std::vector<Shown> showErrorFields(const NetworkTypeHasVariableSizeTensor& e) {
  return {shownDecl(e.decl), shownGlued(e.type), shownValue(e.size), shownIO(e.io)};
}

// Includes io, which the message for this error does not mention.
std::vector<Shown> showErrorFields(const NetworkTypeHasImplicitSizeTensor& e) {
  return {shownDecl(e.decl), shownGlued(e.type), shownIdentifier(e.parameter), shownIO(e.io)};
}

std::vector<Shown> showErrorFields(const NetworkFileInvalid& e) {
  return {shownDecl(e.decl), showString(e.file), showString(e.reason)};
}

// The declared dimensions are shown as integers but the file's shape as a string, since dimensions
// given by name could not be listed as numbers.
std::vector<Shown> showErrorFields(const NetworkFileShapeMismatch& e) {
  return {shownDecl(e.decl), showString(e.file), shownIO(e.io), shownInts(e.declaredDimensions), showString(e.fileShape)};
}

} // namespace Torvane::Compile::Error

namespace Torvane::Compile::Warning {

using namespace Torvane::Prelude;

// The names come from a std::set, so they are listed in sorted order without duplicates, whatever
// order the user gave them in.
Doc explainWarning(const UnusedResource& w) {
  std::vector<Doc> names;
  // An empty set would still produce the sentence, with nothing in its list, so the caller has to
  // raise this only when there are names.
  for (const std::string& name : w.names) names.push_back(pretty(name));
  return hsep({"the following", Resource::prettyExternalResource(w.kind) + "s were provided",
               "but not used by the specification:", prettySetLike(names)});
}

} // namespace Torvane::Compile::Warning

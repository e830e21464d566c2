// The messages of resource errors and of the types of networks, datasets,
// parameters and properties: each error built directly from small type
// fixtures and its full rendered text compared.
#include <gtest/gtest.h>

#include "Fixtures.hpp"

namespace Torvane::Test::Diagnostics {
namespace {

using StdB = StandardTypingBuiltin;
using Resource::ExternalResource;
using Torvane::Prelude::InputOrOutput;

// Each row pairs a hand-built error with the whole text it must render to. RenderEachError
// compares the two with plain equality, so line breaks, two-space indents, quotes and a missing
// final newline all count. A new error, or another branch of an existing one, is covered by adding
// a row and nothing else.
struct Case {
  // Shown only when a comparison fails, so it names the error and, where one error has several
  // rows, the variant. Every row passes a string literal, so the bare pointer stays valid however
  // the rows are copied.
  const char* name;
  // Held by value, so a row owns its error together with the names, paths and types inside it, and
  // needs nothing from the locals of cases() once that function has returned.
  CompileError error;
  // A std::string rather than a literal because some rows join the tracker URL or the shared
  // network note into the text at run time. Adjacent literals in a row are merged by the compiler
  // before any '+' applies.
  std::string expected;
};

// `Vector Rat 2`, as written and as its normal form.
template <class B>
GluedExpr<B> vectorRat2() {
  // The written half carries the position and the normal form carries none, so an error that
  // reports where the type stands must take it from the first half. Columns 10 to 21 are the 12
  // characters of the text (10 + 12 - 1 = 21). It is a template because some errors hold types
  // over StdB and others over Builtin.
  return {vectorE<B>(tyE<B>(BuiltinType::Rat), natLitE<B>(2), at(2, 10, 21)), vectorV<B>(tyV<B>(BuiltinType::Rat), natLitV<B>(2))};
}
// The synonym `Input`, which reduces to `Vector Rat 2`.
template <class B>
GluedExpr<B> inputSynonym() {
  // The halves read differently on purpose: the row that uses this type expects the extra "which
  // reduces to:" paragraph, while the rows with vectorRat2, whose halves print the same text,
  // expect the type once. Columns 10 to 14 cover the five letters of the name.
  return {freeE<B>("Input", at(2, 10, 14)), vectorV<B>(tyV<B>(BuiltinType::Rat), natLitV<B>(2))};
}
// `Vector Rat 2 -> Vector Rat 1` with the normal form of its own.
template <class B>
GluedExpr<B> networkType(Value<B> input) {
  // The written half is fixed and just the input of the normal form varies, so the two can be made
  // to disagree. The row for NetworkTypeIsNotOverTensors passes `List Rat` and expects `Vector Rat
  // 2 -> Vector Rat 1` as written and `List Rat -> Vector Rat 1` as reduced, which shows that each
  // half is printed from its own data. The argument is taken by value and moved, as it is used
  // once.
  return {arrowE<B>(vectorE<B>(tyE<B>(BuiltinType::Rat), natLitE<B>(2)), vectorE<B>(tyE<B>(BuiltinType::Rat), natLitE<B>(1)),
                    at(2, 10, 40)),
          arrowV<B>(std::move(input), vectorV<B>(tyV<B>(BuiltinType::Rat), natLitV<B>(1)))};
}

// Shared by the network rows whose advice starts from the list of allowed types; the row for
// NetworkTypeHasImplicitSizeTensor has a fix of its own and leaves it out. The text ends in a
// space and not in a newline, because each row appends its closing sentence on the same line. Rows
// wrap it in std::string, since '+' cannot join a bare pointer to a literal.
const char* netNote =
    "Fix: Only networks of the following types are allowed:\n"
    "  Tensor Rat [a_1, ..., a_n] -> Tensor Rat [b_1, ..., b_n]\n"
    "where 'a_i' and 'b_i' are all constants. ";

// Builds the table afresh on each call. The vector is filled from a braced list, which copies its
// elements, so Case and the errors in it must stay copyable. The function has to remain in the
// unnamed namespace: ScopeMessages.cpp has a cases() with the same signature under the same outer
// namespace, and two external definitions would collide at link time.
std::vector<Case> cases() {
  // The three shared declarations stand on different lines, so a message that took its position
  // from the wrong one would show the wrong line number. declAt places a name at column 1 and
  // spans its length: `f` gives "Column 1", `d1` gives "Columns 1-2" and `prop` gives "Columns
  // 1-4".
  const DeclProvenance f = declAt("f", 2);
  const DeclProvenance d = declAt("d", 3);
  const DeclProvenance p = declAt("p", 4);
  // Read from the library and not spelled out, so the two rows about unsupported formats follow
  // the address if it changes. The conversion to std::string is what lets '+' join it to the
  // literals around it.
  const std::string url = std::string(Message::issueTrackerURL());
  // Some rows rest on arithmetic. DatasetDimensionSizeMismatch gets the whole list {2, 4, 5} and
  // the remaining list {4, 5}: 3 - 2 + 1 = 2, hence "second dimension". DatasetDimensionsMismatch
  // counts one layer in `Vector Rat 2` against the two sizes {2, 3}. For
  // ParameterValueInvalidIndex the upper bound is the size minus one, so size 5 gives '0...4' and
  // size 1 gives '0...0'; size 0 has no valid value, so its row expects different advice without a
  // range. A path such as "data/d.idx" is quoted in full for the reading step but as 'd.idx' in
  // the fix.
  return {
      // ---- Resources ----
      {"ResourceNotProvided network", ResourceNotProvided{f, ExternalResource::Network},
       "Error at Line 2, Column 1: No file was provided for the network 'f'.\n"
       "Fix: provide it via the command line using '--network f:FILEPATH'"},
      {"ResourceNotProvided dataset", ResourceNotProvided{d, ExternalResource::Dataset},
       "Error at Line 3, Column 1: No file was provided for the dataset 'd'.\n"
       "Fix: provide it via the command line using '--dataset d:FILEPATH'"},
      {"ResourceNotProvided parameter", ResourceNotProvided{p, ExternalResource::Parameter},
       "Error at Line 4, Column 1: No value was provided for the parameter 'p'.\n"
       "Fix: provide it via the command line using '--parameter p:VALUE'"},
      {"ResourceIOError", ResourceIOError{d, ExternalResource::Dataset, "d.idx: openBinaryFile: does not exist\n(No such file)"},
       "Error at Line 3, Column 1: The following exception occured when trying to read the file provided for dataset "
       "'d':\n  d.idx: openBinaryFile: does not exist\n  (No such file)"},
      // The list of formats keeps its one-line form though a long sentence
      // follows it on its line.
      {"UnsupportedResourceFormat dataset", UnsupportedResourceFormat{d, ExternalResource::Dataset, ".csv"},
       "Error at Line 3, Column 1: The '.csv' format of the file provided for the dataset 'd' is not currently "
       "supported by Torvane.\nFix: use one of the supported formats [.idx], or open an issue on Github (" +
           url + ") to discuss adding support."},
      {"UnsupportedResourceFormat parameter", UnsupportedResourceFormat{p, ExternalResource::Parameter, ".txt"},
       "Error at Line 4, Column 1: The '.txt' format of the file provided for the parameter 'p' is not currently "
       "supported by Torvane.\nFix: use one of the supported formats [], or open an issue on Github (" +
           url + ") to discuss adding support."},
      {"UnableToParseResource", UnableToParseResource{d, ExternalResource::Dataset, "data/d.idx"},
       "Error at Line 3, Column 1: Unable to parse the file 'data/d.idx' provided for the dataset 'd'"},

      // ---- Network types ----
      {"NetworkTypeIsNotAFunction", NetworkTypeIsNotAFunction{f, vectorRat2<StdB>()},
       "Error at Line 2, Columns 10-21: The type of network 'f':\n  Vector Rat 2\nis not supported as it is not a "
       "function.\n" +
           std::string(netNote) + "Provide both an input type and output type for your network."},
      {"NetworkTypeIsNotAFunction reduced", NetworkTypeIsNotAFunction{f, inputSynonym<StdB>()},
       "Error at Line 2, Columns 10-14: The type of network 'f':\n  Input\nwhich reduces to:\n  Vector Rat 2\nis not "
       "supported as it is not a function.\n" +
           std::string(netNote) + "Provide both an input type and output type for your network."},
      {"NetworkTypeIsNotOverTensors",
       NetworkTypeIsNotOverTensors{f, networkType<StdB>(listV<StdB>(tyV<StdB>(BuiltinType::Rat))),
                                   listV<StdB>(tyV<StdB>(BuiltinType::Rat)), InputOrOutput::Output},
       "Error at Line 2, Columns 10-40: The type of network 'f':\n  Vector Rat 2 -> Vector Rat 1\nwhich reduces "
       "to:\n  List Rat -> Vector Rat 1\nis not supported as the output 'List Rat' is not one of [Vector, Tensor].\n" +
           std::string(netNote) + "Ensure the output of the network is a Tensor"},
      {"NetworkTypeHasNonExplicitArguments",
       NetworkTypeHasNonExplicitArguments{
           f, vectorRat2<StdB>(),
           VBinder<StdB>{at(2, 12, 14), Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName("n"), false},
                         Syntax::Visibility::Implicit(), Syntax::Relevance::Relevant, tyV<StdB>(BuiltinType::Nat)}},
       "Error at Line 2, Columns 12-14: The type of network 'f':\n  Vector Rat 2\nis not supported as it contains "
       "the non-explicit argument of type 'Nat'.\n" +
           std::string(netNote) + "Remove the non-explicit argument."},
      {"NetworkTypeHasUnsupportedElementType",
       NetworkTypeHasUnsupportedElementType{f, vectorRat2<StdB>(), tyV<StdB>(BuiltinType::Bool), InputOrOutput::Input},
       "Error at Line 2, Columns 10-21: The type of network 'f':\n  Vector Rat 2\nis not supported as inputs of type "
       "'Bool' are not currently supported.\n" +
           std::string(netNote) + "Ensure that the network input uses supported types."},
      {"NetworkTypeHasVariableSizeTensor",
       NetworkTypeHasVariableSizeTensor{f, vectorRat2<Builtin>(), freeV<Builtin>("n"), InputOrOutput::Input},
       "Error at Line 2, Columns 10-21: The type of network 'f':\n  Vector Rat 2\nis not supported as the size of the "
       "input tensor 'n' is not a constant.\n" +
           std::string(netNote) + "ensure that the size of the input tensor is constant."},
      {"NetworkTypeHasImplicitSizeTensor",
       NetworkTypeHasImplicitSizeTensor{f, vectorRat2<Builtin>(), userIdent("n"), InputOrOutput::Output},
       "Error at Line 2, Column 1: The type of network 'f':\n  Vector Rat 2\nis not supported as the use of the "
       "inferable parameter 'n' in the type of network declarations is not currently supported.\n"
       "Fix: instanstiate inferable parameter 'n' to an explicit value"},

      // ---- Dataset types and contents ----
      {"DatasetTypeUnsupportedContainer", DatasetTypeUnsupportedContainer{d, {tyE<StdB>(BuiltinType::Nat), tyV<StdB>(BuiltinType::Nat)}},
       "Error at Line 3, Column 1: The type of dataset 'd':\n  Nat\nis not supported. Only the following types are "
       "allowed for datasets:\n  List, Vector, Tensor\nFix: change the type of 'd' to a supported type."},
      {"DatasetTypeUnsupportedElement",
       DatasetTypeUnsupportedElement{d, {listE<StdB>(tyE<StdB>(BuiltinType::Bool)), listV<StdB>(tyV<StdB>(BuiltinType::Bool))},
                                     tyV<StdB>(BuiltinType::Bool)},
       "Error at Line 3, Column 1: The type of dataset 'd':\n  List Bool\nis not supported as it has elements of an "
       "unsupported type:\n  Bool\nOnly the following element types are allowed for datasets:\n  Index, Nat, Int, Rat\n"
       "Fix: change the element type of 'd' to a supported type."},
      {"DatasetVariableSizeTensor", DatasetVariableSizeTensor{d, vectorRat2<Builtin>(), freeV<Builtin>("n")},
       "Error at Line 3, Column 1: The type of dataset 'd':\n  Vector Rat 2\nis not supported as the dimension size\n"
       "  n\nis not a constant.\nFix: make sure the dimensions of the dataset are all constants."},
      {"DatasetDimensionSizeMismatch", DatasetDimensionSizeMismatch{d, "data/d.idx", 3, 4, {2, 4, 5}, {4, 5}},
       "Error at Line 3, Column 1: Mismatch in the size of the second dimension of dataset 'd'.\n"
       "According to the specification it should be '3' but was actually found to be '4' when reading 'data/d.idx'.\n"
       "Fix: change the dimensions of 'd' in the specification or check that 'd.idx' is in the format you were "
       "expecting."},
      {"DatasetDimensionsMismatch", DatasetDimensionsMismatch{d, "d.idx", vectorRat2<Builtin>(), {2, 3}},
       "Error at Line 3, Column 1: Mismatch in the dimensions of dataset 'd'.\nAccording to the specification it "
       "should be 1-dimensional but was actually found to be 2-dimensional when reading 'd.idx'.\n"
       "Fix: change the dimensions of 'd' in the specification or check that 'd.idx' is in the format you were "
       "expecting."},
      {"DatasetTypeMismatch",
       DatasetTypeMismatch{d, "d.idx", vectorRat2<Builtin>(), tyV<Builtin>(BuiltinType::Nat), tyV<Builtin>(BuiltinType::Rat)},
       "Error at Line 3, Column 1: Mismatch in the type of elements of dataset 'd'.\nExpected elements of type 'Nat' "
       "but found elements of type 'Rat' when reading 'd.idx'.\nFix: change the type of 'd' in the specification or "
       "check that 'd.idx' is in the format you were expecting."},
      {"DatasetInvalidIndex", DatasetInvalidIndex{d, "d.idx", 7, 5},
       "Error at Line 3, Column 1: Mismatch in the type of elements of dataset 'd'.\nExpected elements of type "
       "'Index 5' but found value '7' when reading 'd.idx'.\nFix: change the type of 'd' in the specification or "
       "check that 'd.idx' is in the format you were expecting."},
      {"DatasetInvalidNat", DatasetInvalidNat{d, "d.idx", -2},
       "Error at Line 3, Column 1: Mismatch in the type of elements of dataset 'd'.\nExpected elements of type 'Nat' "
       "but found value '-2' when reading 'd.idx'.\nFix: change the type of 'd' in the specification or check that "
       "'d.idx' is in the format you were expecting."},

      // ---- Parameters, inferable parameters and properties ----
      {"ParameterTypeUnsupported", ParameterTypeUnsupported{p, {listE<StdB>(tyE<StdB>(BuiltinType::Nat)), listV<StdB>(tyV<StdB>(BuiltinType::Nat))}},
       "Error at Line 4, Column 1: The type of parameter 'p':\n  List Nat\nis not supported. Only the following types "
       "are allowed for parameters:\n  Bool, Index, Nat, Int, Rat\nFix: change the element type of 'p' to a supported "
       "type."},
      {"ParameterTypeVariableSizeIndex",
       ParameterTypeVariableSizeIndex{
           p, {Syntax::Expr<Ix, Builtin>::App({}, tyE<Builtin>(BuiltinType::Index), {explicitE<Builtin>(freeE<Builtin>("n"))}),
               Value<Builtin>::VBuiltin(BuiltinType::Index, {explicitV<Builtin>(freeV<Builtin>("n"))})}},
       "Error at Line 4, Column 1: The type of parameter 'p':\n  Index n\nis not supported as the size of the Index "
       "type is not a known constant.\nFix: make sure the dimensions of the indices are all constants."},
      {"ParameterTypeInferableParameterIndex", ParameterTypeInferableParameterIndex{p, userIdent("n")},
       "Error at Line 4, Column 1: The use of an inferable parameter for the size of an Index in the type of "
       "parameter 'p' is not currently supported.\nFix: either replace the inferable parameter with a concrete value "
       "or open an issue on the Github tracker to request support."},
      {"ParameterValueUnparsable Index", ParameterValueUnparsable{p, "x1", BuiltinType::Index},
       "Error at Line 4, Column 1: The value 'x1' provided for parameter 'p' could not be parsed as an 'Index'.\n"
       "Fix: either change the type of 'p' in the specification or change the value provided."},
      {"ParameterValueUnparsable Int", ParameterValueUnparsable{p, "x1", BuiltinType::Int},
       "Error at Line 4, Column 1: The value 'x1' provided for parameter 'p' could not be parsed as a 'Int'.\n"
       "Fix: either change the type of 'p' in the specification or change the value provided."},
      {"ParameterValueInvalidIndex", ParameterValueInvalidIndex{p, 5, 5},
       "Error at Line 4, Column 1: Mismatch in the type of parameter 'p'.\nExpected something of type 'Index 5' but "
       "was provided the value '5'.\nFix: either change the size of the index or ensure the value provided is in the "
       "range '0...4' (inclusive)."},
      {"ParameterValueInvalidIndex size 1", ParameterValueInvalidIndex{p, 3, 1},
       "Error at Line 4, Column 1: Mismatch in the type of parameter 'p'.\nExpected something of type 'Index 1' but "
       "was provided the value '3'.\nFix: either change the size of the index or ensure the value provided is in the "
       "range '0...0' (inclusive)."},
      {"ParameterValueInvalidIndex empty index", ParameterValueInvalidIndex{p, 0, 0},
       "Error at Line 4, Column 1: Mismatch in the type of parameter 'p'.\nExpected something of type 'Index 0' but "
       "was provided the value '0'.\nFix: change the size of the index, as 'Index 0' has no values."},
      {"ParameterValueInvalidNat", ParameterValueInvalidNat{p, -1},
       "Error at Line 4, Column 1: Mismatch in the type of parameter 'p'.\nExpected something of type 'Nat' but was "
       "provided the value '-1'.\nFix: either change the type of 'p' or ensure the value provided is non-negative."},
      {"InferableParameterTypeUnsupported", InferableParameterTypeUnsupported{p, {tyE<StdB>(BuiltinType::Int), tyV<StdB>(BuiltinType::Int)}},
       "Error at Line 4, Column 1: The type of parameter 'p':\n  Int\nis not supported. Inferable parameters must be "
       "of type 'Nat'.\nFix: either change the type of 'p' or make the parameter non-inferable and provide the value "
       "manually."},
      {"InferableParameterContradictory",
       InferableParameterContradictory{userIdent("n"), {declAt("d1", 5), ExternalResource::Dataset, 3},
                                       {declAt("d2", 6), ExternalResource::Dataset, 4}},
       "Error at Line 6, Columns 1-2: Found contradictory values for inferable parameter 'n'.\nInferred the value '3' "
       "from dataset 'd1' but inferred the value '4' from dataset 'd2'.\nFix: make sure the provided resources are "
       "consistent with each other."},
      {"InferableParameterUninferrable", InferableParameterUninferrable{p},
       "Error at Line 4, Column 1: Unable to infer the value of parameter 'p'.\nFix: For a parameter's value to be "
       "inferable, it must be used as the dimension of a dataset (networks will be supported later)."},
      {"PropertyTypeUnsupported", PropertyTypeUnsupported{declAt("prop", 7), {tyE<StdB>(BuiltinType::Rat), tyV<StdB>(BuiltinType::Rat)}},
       "Error at Line 7, Columns 1-4: The type of property 'prop':\n  Rat\nis not supported. Only the following types "
       "are allowed for 'property's:\n  Bool, Vector Bool n, Tensor Bool ns\nFix: either change the type of 'prop' to "
       "a supported type or remove the 'property' annotation."},
  };
}

// Runs the whole table in one test. EXPECT_EQ does not stop at a failure, so one run lists every
// row whose text has changed.
TEST(ResourceMessages, RenderEachError) {
  // The vector returned by cases() is a temporary that the range-based loop keeps alive until it
  // ends, so the reference to each row stays valid.
  for (const Case& c : cases()) {
    // All rows share one assertion, so without this trace a failure would not say which row it
    // came from. The trace ends with the loop body and does not leak into the next row.
    SCOPED_TRACE(c.name);
    // Compares the complete text and not a part of it, so an extra or lost line break fails here.
    EXPECT_EQ(render(c.error), c.expected);
  }
}

// Pins the point where wording changes: positions 1 to 9 are spelled out, 10 falls back to digits,
// and 0 is rejected because positions count from one.
TEST(ResourceMessages, DimensionWords) {
  using Message::detail::dimensionPhrase;
  // The array starts at zero while positions start at one, hence the k - 1 below: k = 2 reads
  // words[1], "second".
  const char* words[] = {"first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth"};
  // The upper bound must match the nine entries of the array; a larger one would read past its
  // end.
  for (int k = 1; k <= 9; ++k)
    EXPECT_EQ(Prelude::layoutAsText(dimensionPhrase(k)), std::string("the ") + words[k - 1] + " dimension");
  // The first position without a word of its own. The phrase also changes shape: the number
  // follows "dimension" and the leading "the" is dropped.
  EXPECT_EQ(Prelude::layoutAsText(dimensionPhrase(10)), "dimension 10");
  // Calls the word lookup directly, so the rejection of zero is tested apart from the phrase.
  // EXPECT_THROW also accepts types derived from the named exception.
  EXPECT_THROW(Message::detail::ordinalWord(0), Prelude::TorvaneException);
}

// The count is the number of container layers around the element type, found by going inwards
// until a type that is no container.
TEST(ResourceMessages, DimensionCountOfTypes) {
  using Message::detail::typeDimensionCount;
  // The common innermost element of the three types below; each check adds one more layer around
  // it.
  const Value<Builtin> rat = tyV<Builtin>(BuiltinType::Rat);
  // The base case: a plain number has no dimension.
  EXPECT_EQ(typeDimensionCount(rat), 0);
  // A list counts as a dimension although its type states no length.
  EXPECT_EQ(typeDimensionCount(listV<Builtin>(rat)), 1);
  // One for the vector and one for the list inside it. The length 3 plays no part in the result,
  // and mixing the two kinds of container does not stop the count.
  EXPECT_EQ(typeDimensionCount(vectorV<Builtin>(listV<Builtin>(rat), natLitV<Builtin>(3))), 2);
}

// A longer remaining list than the whole list names no dimension: the
// message cannot be built and reports a developer error, not a crash.
TEST(ResourceMessages, DimensionMismatchBeforeTheFirstDimensionIsADeveloperError) {
  // With one size in the whole list and two remaining, the position comes to 1 - 2 + 1 = 0, the
  // value DimensionWords shows to be rejected. The call to render has to stand inside the macro,
  // since the exception arises while the message is being built.
  EXPECT_THROW(render(DatasetDimensionSizeMismatch{declAt("d", 3), "d.idx", 3, 4, {4}, {1, 4}}), Prelude::TorvaneException);
}

} // namespace
} // namespace Torvane::Test::Diagnostics

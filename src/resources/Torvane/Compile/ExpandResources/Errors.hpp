#pragma once
// The errors of reading resources (networks, datasets, parameters) and of
// expanding them into the program: missing or unreadable files, contents
// that do not match the declarations, and inferable parameters; and the
// warning about resources given but not used.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Warning.hpp"
#include "Torvane/Resource.hpp"

namespace Torvane::Compile::Error {

using Resource::ExternalResource;

// No file or value was given for a resource.
struct ResourceNotProvided {
  DeclProvenance decl;
  ExternalResource kind;
};
TORVANE_ERROR_PAYLOAD(ResourceNotProvided);
// Reading the resource's file failed; the failure's description.
struct ResourceIOError {
  DeclProvenance decl;
  ExternalResource kind;
  std::string ioError;
};
TORVANE_ERROR_PAYLOAD(ResourceIOError);
// The file given has an unsupported format (its extension).
struct UnsupportedResourceFormat {
  DeclProvenance decl;
  ExternalResource kind;
  std::string format;
};
TORVANE_ERROR_PAYLOAD(UnsupportedResourceFormat);
// The contents of the named file failed to parse.
struct UnableToParseResource {
  DeclProvenance decl;
  ExternalResource kind;
  std::string file;
};
TORVANE_ERROR_PAYLOAD(UnableToParseResource);
// A dimension size that is not a constant.
struct DatasetVariableSizeTensor {
  DeclProvenance decl;
  GluedExpr<Builtin> type;
  Value<Builtin> size;
};
TORVANE_ERROR_PAYLOAD(DatasetVariableSizeTensor);
// The specification's size of a dimension, the size in the file, all
// dimension sizes, and those from the mismatching dimension on.
struct DatasetDimensionSizeMismatch {
  DeclProvenance decl;
  std::string file;
  std::int64_t expectedSize;
  std::int64_t actualSize;
  std::vector<std::int64_t> allDimensions;
  std::vector<std::int64_t> remainingDimensions;
};
TORVANE_ERROR_PAYLOAD(DatasetDimensionSizeMismatch);
// The declared type and the dimension sizes found in the file.
struct DatasetDimensionsMismatch {
  DeclProvenance decl;
  std::string file;
  GluedExpr<Builtin> type;
  std::vector<std::int64_t> fileDimensions;
};
TORVANE_ERROR_PAYLOAD(DatasetDimensionsMismatch);
// The expected element type and the one found in the file.
struct DatasetTypeMismatch {
  DeclProvenance decl;
  std::string file;
  GluedExpr<Builtin> type;
  Value<Builtin> expectedType;
  Value<Builtin> actualType;
};
TORVANE_ERROR_PAYLOAD(DatasetTypeMismatch);
// A value found that is not below the size of the `Index` type.
struct DatasetInvalidIndex {
  DeclProvenance decl;
  std::string file;
  std::int64_t value;
  std::int64_t size;
};
TORVANE_ERROR_PAYLOAD(DatasetInvalidIndex);
// A negative value where natural numbers are expected.
struct DatasetInvalidNat {
  DeclProvenance decl;
  std::string file;
  std::int64_t value;
};
TORVANE_ERROR_PAYLOAD(DatasetInvalidNat);
// A dimension over rows that hold no values (a later dimension is 0) larger
// than the limit (`maxEmptyDatasetRows`).
struct DatasetTooManyEmptyRows {
  DeclProvenance decl;
  std::string file;
  std::vector<std::int64_t> fileDimensions;
  std::int64_t rows;
  std::int64_t limit;
};
TORVANE_ERROR_PAYLOAD(DatasetTooManyEmptyRows);
// An index type whose size is not a known constant.
struct ParameterTypeVariableSizeIndex {
  DeclProvenance decl;
  GluedExpr<Builtin> type;
};
TORVANE_ERROR_PAYLOAD(ParameterTypeVariableSizeIndex);
// The inferable parameter used as the size of the index type.
struct ParameterTypeInferableParameterIndex {
  DeclProvenance decl;
  Identifier parameter;
};
TORVANE_ERROR_PAYLOAD(ParameterTypeInferableParameterIndex);
// The value as given and the type it was to be read as.
struct ParameterValueUnparsable {
  DeclProvenance decl;
  std::string value;
  Syntax::BuiltinType type;
};
TORVANE_ERROR_PAYLOAD(ParameterValueUnparsable);
// The value given and the size of the index type.
struct ParameterValueInvalidIndex {
  DeclProvenance decl;
  std::int64_t value;
  std::int64_t size;
};
TORVANE_ERROR_PAYLOAD(ParameterValueInvalidIndex);
// The negative value given for a natural number.
struct ParameterValueInvalidNat {
  DeclProvenance decl;
  std::int64_t value;
};
TORVANE_ERROR_PAYLOAD(ParameterValueInvalidNat);
// One inference of an inferable parameter: the resource declaration it was
// inferred from, its kind and the value.
struct InferableParameterInference {
  DeclProvenance decl;
  ExternalResource kind;
  std::int64_t value;
};
// Two inferences that disagree, in the order the message names them;
// reported at the second.
struct InferableParameterContradictory {
  Identifier parameter;
  InferableParameterInference first;
  InferableParameterInference second;
};
TORVANE_ERROR_PAYLOAD(InferableParameterContradictory);
// An inferable parameter that no resource determines.
struct InferableParameterUninferrable {
  DeclProvenance decl;
};
TORVANE_ERROR_PAYLOAD(InferableParameterUninferrable);
// A tensor size that is not a constant.
struct NetworkTypeHasVariableSizeTensor {
  DeclProvenance decl;
  GluedExpr<Builtin> type;
  Value<Builtin> size;
  InputOrOutput io;
};
TORVANE_ERROR_PAYLOAD(NetworkTypeHasVariableSizeTensor);
// The inferable parameter used as a tensor size.
struct NetworkTypeHasImplicitSizeTensor {
  DeclProvenance decl;
  GluedExpr<Builtin> type;
  Identifier parameter;
  InputOrOutput io;
};
TORVANE_ERROR_PAYLOAD(NetworkTypeHasImplicitSizeTensor);
// The file given for a network is no ONNX model with one input and one
// output of known rank; the reason completes "the file ...".
struct NetworkFileInvalid {
  DeclProvenance decl;
  std::string file;
  std::string reason;
};
TORVANE_ERROR_PAYLOAD(NetworkFileInvalid);
// The input or output of the network in its file has a shape the
// declaration does not allow: the declared dimensions and the file's shape
// as printed (dimensions given by name appear by their names).
struct NetworkFileShapeMismatch {
  DeclProvenance decl;
  std::string file;
  InputOrOutput io;
  std::vector<std::int64_t> declaredDimensions;
  std::string fileShape;
};
TORVANE_ERROR_PAYLOAD(NetworkFileShapeMismatch);

namespace Message::detail {

// The number of nested list and vector types: 1 plus the count of the
// element type for a list or vector type (its size ignored), 0 otherwise.
std::int64_t typeDimensionCount(const Value<Builtin>& type);

// "first" .. "ninth" for 1 to 9; any other number is a developer error
// ("Cannot convert ordinal").
std::string ordinalWord(std::int64_t k);

// "dimension 12" for 10 and more, otherwise "the third dimension".
Doc dimensionPhrase(std::int64_t k);

} // namespace Message::detail

} // namespace Torvane::Compile::Error

namespace Torvane::Compile::Warning {

// Resources of one kind that were provided but are not used by the
// specification (raised only when there are some).
struct UnusedResource {
  Resource::ExternalResource kind;
  std::set<std::string> names;
};
Torvane::Prelude::Doc explainWarning(const UnusedResource& w);

} // namespace Torvane::Compile::Warning

#pragma once
// The errors of compiling properties to verifier queries. (The diagnoses
// of non-linear and alternating-quantifier properties, which locate the
// cause of the last two, are in Error/.)
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Verify/Core.hpp"
#include "Torvane/Verify/QueryFormat/Core.hpp"

namespace Torvane::Compile::Error {

using Verify::QueryFormat::Core::QueryFormatID;

// There is no property to compile.
struct NoPropertiesFound {};
TORVANE_ERROR_PAYLOAD(NoPropertiesFound);
// A property containing a disequality the format cannot express.
struct UnsupportedInequality {
  QueryFormatID format;
  DeclProvenance property;
};
TORVANE_ERROR_PAYLOAD(UnsupportedInequality);
// A property that after normalisation applies no network.
struct NoNetworkUsedInProperty {
  DeclProvenance property;
};
TORVANE_ERROR_PAYLOAD(NoNetworkUsedInProperty);
// A quantified variable of a type the format does not support.
struct UnsupportedVariableType {
  QueryFormatID format;
  Identifier property;
  Provenance provenance;
  Name variable;
  Value<Builtin> elementType;
  Value<Builtin> variableType;
  std::vector<Builtin> supportedTypes;
};
TORVANE_ERROR_PAYLOAD(UnsupportedVariableType);
// The error raised while locating the cause, or the cause.
struct UnsupportedAlternatingQuantifiers {
  QueryFormatID format;
  DeclProvenance property;
  std::variant<CompileErrorPtr, ErrorCause> cause;
};
TORVANE_ERROR_PAYLOAD(UnsupportedAlternatingQuantifiers);
// The error raised while locating the cause, or the cause.
struct UnsupportedNonLinearConstraint {
  QueryFormatID format;
  DeclProvenance property;
  std::variant<CompileErrorPtr, ErrorCause> cause;
};
TORVANE_ERROR_PAYLOAD(UnsupportedNonLinearConstraint);
// The name that several quantified variables of the property bear.
struct DuplicateQuantifierNames {
  DeclProvenance property;
  Name name;
};
TORVANE_ERROR_PAYLOAD(DuplicateQuantifierNames);

// A division whose divisor comes out as the constant 0; where the divisor
// (or else the division) is written, empty when neither is known. Its
// message names the place after "Division by zero" rather than in the
// "Error at" frame of a user error.
struct DivisionByZero {
  Provenance provenance;
};
TORVANE_ERROR_PAYLOAD_EXPLAINED_AS(DivisionByZero, Message::TorvaneError);

// The property needs a vector of `length` elements, more than the `limit`
// that compilation unfolds.
struct VectorTooLongToUnfold {
  DeclProvenance property;
  std::int64_t length;
  std::int64_t limit;
};
TORVANE_ERROR_PAYLOAD(VectorTooLongToUnfold);
// The property uses the output of the network as a whole, and that output
// has more than the `limit` elements that compilation unfolds.
struct NetworkOutputTooLargeToUnfold {
  DeclProvenance property;
  std::string network;
  std::int64_t limit;
};
TORVANE_ERROR_PAYLOAD(NetworkOutputTooLargeToUnfold);
// A quantifier of the property (written at `provenance`, over the variable
// when it has a name) ranges over `size` indices, more than the `limit`
// that compilation unfolds into separate cases.
struct QuantifiedIndexTooLargeToUnfold {
  Identifier property;
  Provenance provenance;
  std::optional<Name> variable;
  std::int64_t size;
  std::int64_t limit;
};
TORVANE_ERROR_PAYLOAD(QuantifiedIndexTooLargeToUnfold);
// The property needs `queries` queries (the largest count standing for
// "more than" it), more than the `limit` written for one property.
struct TooManyQueries {
  DeclProvenance property;
  std::uint64_t queries;
  std::uint64_t limit;
};
TORVANE_ERROR_PAYLOAD(TooManyQueries);
// Lifting the property's conditionals (`if`, `min`, `max`) out of one
// constraint would build more than `limit` cases.
struct TooManyConditionalCases {
  DeclProvenance property;
  std::uint64_t limit;
};
TORVANE_ERROR_PAYLOAD(TooManyConditionalCases);
// Eliminating the property's variables that no network reads by combining
// their inequalities would build more than `limit` inequalities in a step.
struct TooManyEliminationInequalities {
  DeclProvenance property;
  std::uint64_t limit;
};
TORVANE_ERROR_PAYLOAD(TooManyEliminationInequalities);
// A query of the property needs a number whose magnitude is beyond the
// doubles, which a query file cannot state.
struct QueryNumberBeyondDoubles {
  DeclProvenance property;
};
TORVANE_ERROR_PAYLOAD(QueryNumberBeyondDoubles);
// A power of a constant whose exact value has more than `bits` bits, which
// evaluation leaves uncomputed; `provenance` is where it is written.
struct PowerTooLargeToCompute {
  Provenance provenance;
  std::uint64_t bits;
};
TORVANE_ERROR_PAYLOAD(PowerTooLargeToCompute);
// A natural-number sum or product of two literals (`operation`, in the
// user's form) whose value is beyond the largest natural number, which
// evaluation leaves uncomputed; `provenance` is where the comparison that
// holds it is written.
struct NaturalNumberTooLarge {
  Provenance provenance;
  std::string operation;
  bool product = false;
};
TORVANE_ERROR_PAYLOAD(NaturalNumberTooLarge);
// The address of one of the property's single properties is too long to
// leave room for the names of its files in the output folder.
struct PropertyNameTooLong {
  DeclProvenance property;
  Verify::Core::PropertyAddress address;
};
TORVANE_ERROR_PAYLOAD(PropertyNameTooLong);
// The property needs the value of a postulate, which has none to compile.
struct PostulateUsedInProperty {
  DeclProvenance property;
  DeclProvenance postulate;
};
TORVANE_ERROR_PAYLOAD(PostulateUsedInProperty);

} // namespace Torvane::Compile::Error

#pragma once
// The errors of compiling properties to verifier queries. (The diagnoses
// of non-linear and alternating-quantifier properties, which locate the
// cause of the last two, are in Error/.)
#include <vector>

#include "Torvane/Compile/Error.hpp"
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

} // namespace Torvane::Compile::Error

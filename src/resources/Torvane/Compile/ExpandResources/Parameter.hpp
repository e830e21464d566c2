#pragma once
// Parameter values: the text given on the command line for a parameter,
// read as a literal of its declared type (`Bool`, `Nat`, `Int`, `Rat`, or
// `Index n` with a constant n).
//
// Whole-text readers (truth values, naturals, integers, indices) accept the
// value alone, with white space around it, optionally inside any number of
// pairs of parentheses; a number is decimal, "0x"/"0X" hexadecimal or
// "0o"/"0O" octal, optionally after a minus sign ("- 7" is -7). A numeral
// outside the signed 64-bit range does not parse: it is never wrapped.
//
// The rational reader reads the longest number at the start of the text
// (sign, digits, optional fraction, optional exponent); after it only white
// space, or a point or exponent marker without digits ("3.", "3e"), may
// follow, so "1/3" or "1.5abc" do not parse instead of reading as 1 or 3/2.
// The value is exact. A number with more than
// `maxRationalDigits` digits, or an exponent beyond +-`maxRationalExponent`,
// does not parse, so no text can make the reader compute a gigantic power
// of ten.
#include <cstdint>
#include <optional>
#include <string_view>

#include <gmpxx.h>

#include "Torvane/Compile/ExpandResources/Core.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Compile::ExpandResources::Parameter {

inline constexpr std::size_t maxRationalDigits = 4096;
inline constexpr std::int64_t maxRationalExponent = 4096;

// The readers on their own; none when the text does not follow the syntax.
std::optional<bool> readBoolText(std::string_view text);
std::optional<std::int64_t> readIntegerText(std::string_view text);
std::optional<mpq_class> readRationalText(std::string_view text);

// The parameter's literal. Raises, in this order of checks: the type errors
// (`ParameterTypeInferableParameterIndex`, `ParameterTypeVariableSizeIndex`,
// a developer error for a type the checker should have refused), then
// `ResourceNotProvided`, then the reader's errors (`ParameterValueUnparsable`,
// `ParameterValueInvalidNat`, `ParameterValueInvalidIndex`).
Expr::Normalised::Value<Syntax::Builtin> parseParameterValue(const Core::ExpansionContext& ctx,
                                                             const Torvane::Resource::ResourceMap& values,
                                                             const Core::DeclProvenance& decl,
                                                             const Expr::Normalised::GluedExpr<Syntax::Builtin>& type);

} // namespace Torvane::Compile::ExpandResources::Parameter

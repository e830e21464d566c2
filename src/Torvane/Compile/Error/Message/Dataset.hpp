#pragma once
// The small functions that only the dataset messages use.
#include <cstdint>
#include <string>

#include "Torvane/Compile/Error.hpp"

namespace Torvane::Compile::Error::Message::detail {

// The number of nested list and vector types: 1 plus the count of the
// element type for a list or vector type (its size ignored), 0 otherwise.
std::int64_t typeDimensionCount(const Value<Builtin>& type);

// "first" .. "ninth" for 1 to 9; any other number is a developer error
// ("Cannot convert ordinal").
std::string ordinalWord(std::int64_t k);

// "dimension 12" for 10 and more, otherwise "the third dimension".
Doc dimensionPhrase(std::int64_t k);

} // namespace Torvane::Compile::Error::Message::detail

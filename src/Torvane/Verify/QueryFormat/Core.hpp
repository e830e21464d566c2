#pragma once
// The verifier query formats.
#include <array>
#include <cstdint>
#include <string_view>

#include "Torvane/Prelude/Doc.hpp"

namespace Torvane::Verify::QueryFormat::Core {

enum class QueryFormatID : std::uint8_t { MarabouQueries, VNNLibQueries };

inline constexpr std::array<QueryFormatID, 2> allQueryFormatIDs = {QueryFormatID::MarabouQueries,
                                                                   QueryFormatID::VNNLibQueries};

// The constructor's name ("MarabouQueries", "VNNLibQueries").
constexpr std::string_view showQueryFormatID(QueryFormatID f) noexcept {
  return f == QueryFormatID::MarabouQueries ? "MarabouQueries" : "VNNLibQueries";
}

// "Marabou query format", "VNNLib query format".
inline Torvane::Prelude::Doc prettyQueryFormatID(QueryFormatID f) {
  return Torvane::Prelude::Doc(f == QueryFormatID::MarabouQueries ? "Marabou query format" : "VNNLib query format");
}

} // namespace Torvane::Verify::QueryFormat::Core

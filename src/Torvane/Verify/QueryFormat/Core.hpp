#pragma once
// The verifier query formats: their identifiers and the format records.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// "[MarabouQueries,VNNLibQueries]".
std::string showQueryFormatIDList(const std::vector<QueryFormatID>& ids);
// The default list form of the printed forms.
Torvane::Prelude::Doc prettyQueryFormatIDList(const std::vector<QueryFormatID>& ids);

// Enumeration by number (0 and 1). Outside the range these throw
// DeveloperError: no user input reaches them.
std::int64_t fromQueryFormatID(QueryFormatID f) noexcept;
QueryFormatID toQueryFormatID(std::int64_t n);
QueryFormatID succQueryFormatID(QueryFormatID f);
QueryFormatID predQueryFormatID(QueryFormatID f);
// The identifiers from `from` to `to` (inclusive) stepping by then - from,
// as the arithmetic sequence of their numbers bounded by 0 and 1.
std::vector<QueryFormatID> enumFromThenToQueryFormatID(QueryFormatID from, std::optional<QueryFormatID> then,
                                                       std::optional<QueryFormatID> to);

} // namespace Torvane::Verify::QueryFormat::Core

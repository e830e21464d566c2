#pragma once
// The verifier query formats: their identifiers and the format records.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <functional>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/IO.hpp"

namespace Torvane::Prelude {
class Logger;
}
namespace Torvane::Backend::Queries::LinearExpr {
struct CLSTProblem;
struct SharedCLSTProblems;
}

namespace Torvane::Verify::QueryFormat::Core {

enum class QueryFormatID : std::uint8_t { MarabouQueries, VNNLibQueries };

inline constexpr std::array<QueryFormatID, 2> allQueryFormatIDs = {QueryFormatID::MarabouQueries,
                                                                   QueryFormatID::VNNLibQueries};

// The constructor's name ("MarabouQueries", "VNNLibQueries").
constexpr std::string_view showQueryFormatID(QueryFormatID f) noexcept {
  switch (f) {
  case QueryFormatID::MarabouQueries: return "MarabouQueries";
  case QueryFormatID::VNNLibQueries: return "VNNLibQueries";
  }
  return "";
}

// "Marabou query format", "VNNLib query format".
inline Torvane::Prelude::Doc prettyQueryFormatID(QueryFormatID f) {
  switch (f) {
  case QueryFormatID::MarabouQueries: return Torvane::Prelude::Doc("Marabou query format");
  case QueryFormatID::VNNLibQueries: return Torvane::Prelude::Doc("VNNLib query format");
  }
  return Torvane::Prelude::Doc("");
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

// ---- Query texts --------------------------------------------------------------------

// The text of one query as runs of a pool of text that the other queries of
// its partition share: they hold most of their lines in common, so each
// line is in the pool once and a query's text is a few runs of it, however
// long it is, and is neither copied nor joined to be written or hashed. Two
// texts of the same pool hold the same bytes wherever their runs cover the
// same stretch of it.
struct QueryText {
  struct Run {
    std::size_t begin = 0;
    std::size_t end = 0; // one past the last byte
  };
  std::shared_ptr<const std::string> pool;
  std::vector<Run> runs;

  // A text of its own (one run of all of it).
  static QueryText whole(std::string text);
  std::size_t size() const noexcept;
  // The runs' bytes in order, viewed in the pool.
  std::vector<std::string_view> pieces() const;
  // The text itself, joined.
  std::string str() const;
};

// ---- Format records -----------------------------------------------------------------

// Writes one query (its network variables and linear assertions) as text.
// The flag is the strict-order flag: a writer sets it to true when it states
// a strict inequality as a non-strict one, and never sets it back to false.
using CompileQuery =
    std::function<std::string(Torvane::Prelude::Logger&, bool& strictOrderFlag, const Backend::Queries::LinearExpr::CLSTProblem&)>;

// Writes the queries of one meta-network partition, which share most of
// their assertions: each text is what `CompileQuery` gives for that query
// alone, and the strict-order flag is set as there.
using CompileSharedQueries = std::function<std::vector<QueryText>(
    Torvane::Prelude::Logger&, bool& strictOrderFlag, const Backend::Queries::LinearExpr::SharedCLSTProblems&)>;

struct QueryFormat {
  QueryFormatID queryFormatID;
  // The text format of the query files; the caller puts the header built
  // from it in front of each query's text.
  Torvane::Prelude::ExternalOutputFormat queryOutputFormat;
  CompileQuery compileQuery;
  CompileSharedQueries compileSharedQueries;
};

// The record of a format (the Marabou and VNN-LIB modules define them). A
// new identifier fails to compile until it gets its record here.
const QueryFormat& queryFormatOf(QueryFormatID id);

} // namespace Torvane::Verify::QueryFormat::Core

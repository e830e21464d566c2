/*
 * Stores query texts as runs of a shared string, converts query format identifiers to and from
 * their numbers, and looks up the record that writes a format. A text's size, pieces and joined
 * form are all worked out from the same runs, so whoever builds one has to keep each run inside
 * the pool. The enumeration functions rest on there being exactly two tags, 0 and 1, and a third
 * tag would need their bounds changed as well as a case in the record lookup.
 */
#include "Torvane/Verify/QueryFormat/Core.hpp"

#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Verify/QueryFormat/Marabou.hpp"
#include "Torvane/Verify/QueryFormat/VNNLib.hpp"

namespace Torvane::Verify::QueryFormat::Core {

QueryText QueryText::whole(std::string text) {
  QueryText out;
  // The size is read before the move, because the moved-from string no longer has a reliable
  // length.
  const std::size_t size = text.size();
  out.pool = std::make_shared<const std::string>(std::move(text));
  // An empty text gets a pool but no run, so pieces() returns an empty list rather than one empty
  // view.
  if (size > 0) out.runs.push_back({0, size});
  return out;
}

std::size_t QueryText::size() const noexcept {
  std::size_t n = 0;
  for (const Run& r : runs) n += r.end - r.begin;
  return n;
}

std::vector<std::string_view> QueryText::pieces() const {
  std::vector<std::string_view> out;
  out.reserve(runs.size());
  // The views point into the pool, so they are valid only while some owner keeps the pool alive.
  for (const Run& r : runs) out.push_back(std::string_view(*pool).substr(r.begin, r.end - r.begin));
  return out;
}

std::string QueryText::str() const {
  std::string out;
  out.reserve(size());
  for (const Run& r : runs) out.append(*pool, r.begin, r.end - r.begin);
  return out;
}

using Torvane::Prelude::Doc;

std::string showQueryFormatIDList(const std::vector<QueryFormatID>& ids) {
  std::string text = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) text += ",";
    text += showQueryFormatID(ids[i]);
  }
  return text + "]";
}

Doc prettyQueryFormatIDList(const std::vector<QueryFormatID>& ids) {
  std::vector<Doc> docs;
  docs.reserve(ids.size());
  for (QueryFormatID f : ids) docs.push_back(prettyQueryFormatID(f));
  return Torvane::Prelude::prettyList(docs);
}

std::int64_t fromQueryFormatID(QueryFormatID f) noexcept { return static_cast<std::int64_t>(f); }

QueryFormatID toQueryFormatID(std::int64_t n) {
  if (n < 0 || n > 1)
    throw Torvane::Prelude::DeveloperError("toEnum{QueryFormatID}: tag (" + std::to_string(n) +
                                           ") is outside of enumeration's range (0,1)");
  return static_cast<QueryFormatID>(n);
}

QueryFormatID succQueryFormatID(QueryFormatID f) {
  if (f == QueryFormatID::VNNLibQueries)
    throw Torvane::Prelude::DeveloperError("succ{QueryFormatID}: tried to take `succ' of last tag in enumeration");
  // With two tags, whatever is not the last one is the first, so its successor is the last.
  return QueryFormatID::VNNLibQueries;
}

QueryFormatID predQueryFormatID(QueryFormatID f) {
  if (f == QueryFormatID::MarabouQueries)
    throw Torvane::Prelude::DeveloperError("pred{QueryFormatID}: tried to take `pred' of first tag in enumeration");
  return QueryFormatID::MarabouQueries;
}

std::vector<QueryFormatID> enumFromThenToQueryFormatID(QueryFormatID from, std::optional<QueryFormatID> then,
                                                       std::optional<QueryFormatID> to) {
  // The sequence is computed on the tag numbers. From VNNLibQueries then MarabouQueries with no
  // end, start is 1, step is -1 and end is 0, giving both in reverse order. From VNNLibQueries to
  // MarabouQueries without a second element, step is 1 and 1 <= 0 fails at once, so the result is
  // empty.
  const std::int64_t start = fromQueryFormatID(from);
  const std::int64_t step = then ? fromQueryFormatID(*then) - start : 1;
  // Without an explicit end the sequence runs to the bound in its direction.
  const std::int64_t end = to ? fromQueryFormatID(*to) : (step >= 0 ? 1 : 0);
  std::vector<QueryFormatID> result;
  if (step == 0) {
    // A constant sequence is endless; the two identifiers are all there is.
    if (start <= end || then) result.push_back(from);
    return result;
  }
  for (std::int64_t n = start; step > 0 ? n <= end : n >= end; n += step) {
    if (n < 0 || n > 1) break;
    result.push_back(static_cast<QueryFormatID>(n));
  }
  return result;
}

const QueryFormat& queryFormatOf(QueryFormatID id) {
  // Every identifier has its case and there is no default, so the compiler
  // names an identifier that lacks one.
  switch (id) {
  case QueryFormatID::MarabouQueries: return Marabou::marabouQueryFormat();
  case QueryFormatID::VNNLibQueries: return VNNLib::vnnlibQueryFormat();
  }
  // Reached only by a value cast from a number that names no identifier.
  throw Torvane::Prelude::DeveloperError("queryFormatOf: query format tag (" + std::to_string(fromQueryFormatID(id)) +
                                         ") is outside of the enumeration");
}

} // namespace Torvane::Verify::QueryFormat::Core

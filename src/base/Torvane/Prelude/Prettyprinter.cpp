/*
 * Builds compound documents by joining smaller ones with fixed separators and brackets. Maps
 * become "key := value" items and pass through prettySetLike, so both brace forms share one layout
 * rule, while the integer set takes the list form instead.
 */
#include "Torvane/Prelude/Prettyprinter.hpp"

namespace Torvane::Prelude {

Doc commaSep(const std::vector<Doc>& docs) { return concatWith(docs, ", "); }

Doc vsep2(const std::vector<Doc>& docs) { return concatWith(docs, line() + line()); }

Doc numberedList(const std::vector<Doc>& docs) {
  std::vector<Doc> items;
  items.reserve(docs.size());
  for (std::size_t i = 0; i < docs.size(); ++i) items.push_back(pretty(i + 1) + "." + " " + docs[i]);
  return vsep(items);
}

Doc prettyFlatList(const std::vector<Doc>& docs) { return Doc("[") + " " + commaSep(docs) + " " + "]"; }

Doc quotePretty(const Doc& doc) { return Doc("'") + doc + "'"; }

Doc prettySetLike(const std::vector<Doc>& items) {
  Doc joined = items.empty() ? Doc() : group(concatWith(items, Doc(";") + line()));
  // The softline stands outside the group, so the brace can move to its own line even when the
  // entries fit on one. Aligning after "{ " sets the column for broken entries and for the brace.
  // With no items the softline supplies the second blank of "{  }".
  return Doc("{") + " " + align(joined + softline() + "}");
}

Doc prettyMapEntries(const std::vector<std::pair<Doc, Doc>>& entries) {
  std::vector<Doc> items;
  items.reserve(entries.size());
  for (const auto& [k, v] : entries) items.push_back(k + " " + ":=" + " " + v);
  return prettySetLike(items);
}

Doc prettyIntMap(const std::map<std::int64_t, Doc>& m) {
  std::vector<std::pair<Doc, Doc>> entries;
  entries.reserve(m.size());
  for (const auto& [k, v] : m) entries.emplace_back(pretty(k), v);
  return prettyMapEntries(entries);
}

Doc prettyIntSet(const std::set<std::int64_t>& s) {
  std::vector<Doc> items;
  items.reserve(s.size());
  for (std::int64_t x : s) items.push_back(pretty(x));
  return prettyList(items);
}

Doc pretty(const Version& version) { return pretty(showVersion(version)); }

} // namespace Torvane::Prelude

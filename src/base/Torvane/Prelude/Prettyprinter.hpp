#pragma once
// Shared document forms: joined lists, numbered lists, maps and sets as
// logs and messages show them, quoting, and the printed forms of a few
// library types. Built on the document library (Doc.hpp), whose joining
// helpers (hsep, hcat, vsep, vcat, ...) are part of this vocabulary.
//
// Map form:  { k1 := v1; k2 := v2 }   on one line when it fits, otherwise
//            one entry per line aligned after "{ ", "}" after the last entry
//            if it fits there, else on its own line in that column.
// Set form:  { a; b; c }              likewise.
// An empty map or set prints "{  }".
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Version.hpp"

namespace Torvane::Prelude {

// Neighbours joined by ", " (never a line break).
Doc commaSep(const std::vector<Doc>& docs);
// Neighbours joined by two `line`s (an empty line between them when broken).
Doc vsep2(const std::vector<Doc>& docs);
// "1. a", "2. b", ... joined by `line`; no grouping, no indentation.
Doc numberedList(const std::vector<Doc>& docs);
// "[ a, b ]" on one line ("[  ]" when empty).
Doc prettyFlatList(const std::vector<Doc>& docs);
// 'doc'
Doc quotePretty(const Doc& doc);
template <class T>
Doc quotePretty(const T& value) {
  return quotePretty(Doc(pretty(value)));
}

// The map form of the entries in the given order.
Doc prettyMapEntries(const std::vector<std::pair<Doc, Doc>>& entries);
// The set form of the items in the given order.
Doc prettySetLike(const std::vector<Doc>& items);

// Entries in ascending key order; keys and values by their `pretty` forms.
template <class K, class V, class C>
Doc prettyMap(const std::map<K, V, C>& m) {
  std::vector<std::pair<Doc, Doc>> entries;
  entries.reserve(m.size());
  for (const auto& [k, v] : m) entries.emplace_back(pretty(k), pretty(v));
  return prettyMapEntries(entries);
}
// An integer-keyed map of documents, keys in decimal, ascending.
Doc prettyIntMap(const std::map<std::int64_t, Doc>& m);
// Elements in ascending order by their `pretty` forms.
template <class T, class C>
Doc prettySet(const std::set<T, C>& s) {
  std::vector<Doc> items;
  items.reserve(s.size());
  for (const T& x : s) items.push_back(pretty(x));
  return prettySetLike(items);
}

// An integer set: the list form of its elements, ascending ("[1, 3]").
Doc prettyIntSet(const std::set<std::int64_t>& s);
// A version: "0.11.0", tags after "-".
Doc pretty(const Version& version);
// Either value: the pretty form of the value it holds, no side marker.
template <class A, class B>
Doc prettyEither(const std::variant<A, B>& value) {
  return std::visit([](const auto& x) { return Doc(pretty(x)); }, value);
}

} // namespace Torvane::Prelude

#pragma once
// Maps from meta-variables (module Torvane.Compile.Type.Meta.Map).
//
// A `MetaMap<E>` maps meta numbers to entries of type E. It is persistent
// (a 32-way trie, Trie.hpp): copying is O(1), `insert` gives a new map and
// leaves the old one as it was, so the checker state that holds the meta
// substitution can be snapshot and rolled back for free. Listing, folding
// and traversal visit keys in ascending order.
//
// The append operation (`a | b`, `unions`) is union biased to the left:
// where both maps hold a meta, the left entry wins.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Torvane/Compile/Type/Meta/Set.hpp"
#include "Torvane/Compile/Type/Meta/Trie.hpp"
#include <type_traits>

#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Name.hpp"

namespace Torvane::Compile::Type::Meta::Map {

using Set::MetaSet;
using Syntax::MetaID;

template <class E>
class MetaMap {
public:
  using mapped_type = E;

  MetaMap() = default;

  std::size_t size() const noexcept { return trie_.size(); }
  bool empty() const noexcept { return trie_.empty(); }
  bool sameVersion(const MetaMap& o) const noexcept { return trie_.sameVersion(o.trie_); }

  // The entry of m; nullptr when m has none.
  const E* lookup(MetaID m) const noexcept { return trie_.lookup(m.id); }
  bool member(MetaID m) const noexcept { return trie_.member(m.id); }

  // The map with m's entry set to e (replacing an existing one). Meta
  // numbers are never negative; a negative one is a developer error.
  [[nodiscard]] MetaMap insert(MetaID m, E e) const {
    if (m.id < 0) Syntax::developerError("MetaMap: negative meta-variable number " + std::to_string(m.id));
    MetaMap out;
    out.trie_ = trie_.insert(m.id, std::move(e));
    return out;
  }
  // As insert, but when m already has an entry `old` the stored entry is
  // f(e, old).
  template <class F>
  [[nodiscard]] MetaMap insertWith(F&& f, MetaID m, E e) const {
    if (const E* old = lookup(m)) return insert(m, f(std::move(e), *old));
    return insert(m, std::move(e));
  }

  // Calls f(MetaID, const E&) for every entry, ascending.
  template <class F>
  void forEach(F&& f) const {
    trie_.forEach([&](std::int64_t k, const E& e) { f(MetaID{k}, e); });
  }

  // The keys as a set.
  MetaSet keys() const {
    std::vector<MetaID> ks;
    ks.reserve(size());
    forEach([&](MetaID m, const E&) { ks.push_back(m); });
    return MetaSet(std::move(ks));
  }
  // The (meta, entry) pairs, ascending.
  std::vector<std::pair<MetaID, E>> toList() const {
    std::vector<std::pair<MetaID, E>> out;
    out.reserve(size());
    forEach([&](MetaID m, const E& e) { out.emplace_back(m, e); });
    return out;
  }

  // The map with every entry replaced by f(entry), keys unchanged. f is
  // called in ascending key order (it may have effects, as a traversal).
  template <class F>
  auto map(F&& f) const -> MetaMap<std::decay_t<decltype(f(std::declval<const E&>()))>> {
    MetaMap<std::decay_t<decltype(f(std::declval<const E&>()))>> out;
    forEach([&](MetaID m, const E& e) { out = out.insert(m, f(e)); });
    return out;
  }

  // Whether both share one trie (implies equal contents).
  bool sameRoot(const MetaMap& other) const noexcept { return trie_.sameRoot(other.trie_); }

  // Left-biased union.
  friend MetaMap operator|(const MetaMap& a, const MetaMap& b) {
    if (a.size() <= b.size()) {
      MetaMap out = b;
      a.forEach([&](MetaID m, const E& e) { out = out.insert(m, e); });
      return out;
    }
    MetaMap out = a;
    b.forEach([&](MetaID m, const E& e) {
      if (!out.member(m)) out = out.insert(m, e);
    });
    return out;
  }

private:
  Trie::IntTrie<E> trie_;
};

template <class E>
MetaMap<E> singleton(MetaID m, E e) {
  return MetaMap<E>().insert(m, std::move(e));
}
template <class E>
const E* lookup(MetaID m, const MetaMap<E>& map) noexcept {
  return map.lookup(m);
}
template <class E>
bool member(MetaID m, const MetaMap<E>& map) noexcept {
  return map.member(m);
}
template <class E>
MetaMap<E> insert(MetaID m, E e, const MetaMap<E>& map) {
  return map.insert(m, std::move(e));
}
template <class F, class E>
MetaMap<E> insertWith(F&& f, MetaID m, E e, const MetaMap<E>& map) {
  return map.insertWith(std::forward<F>(f), m, std::move(e));
}
template <class F, class E>
auto map(F&& f, const MetaMap<E>& m) {
  return m.map(std::forward<F>(f));
}
// Left-biased union of the list: for a meta present in several maps, the
// entry of the earliest map wins.
template <class E>
MetaMap<E> unions(const std::vector<MetaMap<E>>& maps) {
  MetaMap<E> out;
  for (const MetaMap<E>& m : maps) out = out | m;
  return out;
}
template <class E>
MetaSet keys(const MetaMap<E>& map) {
  return map.keys();
}
template <class E>
std::vector<std::pair<MetaID, E>> toList(const MetaMap<E>& map) {
  return map.toList();
}

// The debug text form "MetaMap (fromList [(0,a),(3,b)])", each entry shown
// by showEntry(entry) at precedence 0; enclosed in one more pair of
// parentheses when prec >= 11.
template <class E, class ShowEntry>
std::string showMetaMap(const MetaMap<E>& map, int prec, ShowEntry&& showEntry) {
  std::string text = "MetaMap (fromList [";
  bool first = true;
  map.forEach([&](MetaID m, const E& e) {
    if (!first) text += ",";
    first = false;
    text += "(" + std::to_string(m.id) + "," + std::string(showEntry(e)) + ")";
  });
  text += "])";
  return prec >= 11 ? "(" + text + ")" : text;
}

} // namespace Torvane::Compile::Type::Meta::Map

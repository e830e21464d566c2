#pragma once
// Sets of meta-variables (module Torvane.Compile.Type.Meta.Set).
//
// A `MetaSet` is a sorted, duplicate-free vector of meta numbers: the sets
// the checker handles are small (the metas blocking one constraint, the
// metas of one type), so union, difference, disjointness and subset tests
// are linear merges and iteration is ascending. Two sets are equal exactly
// when they hold the same metas, whatever order they were built in.
//
// One large set is kept by its description instead (`unsolvedBelow`): the
// metas unsolved at one point of a check, the set an instance constraint
// with several candidates left is blocked on. Each such constraint would
// otherwise hold a list of every meta, and a long chain of them (each
// deferred after the one before solved a few metas) would take memory
// quadratic in its length. Membership and `disjoint` against a listed set
// read the description; anything else builds the list once (a log).
//
// The operations are members and free functions named as in the rest of the
// checker (`singleton`, `fromList`, `insert`, `member`, `null`, `toList`,
// `unions`, `difference`, `disjoint`, `isSubsetOf`; `a | b` is the union).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Syntax/Name.hpp"

namespace Torvane::Compile::Type::Meta::Set {

using Syntax::MetaID;

class MetaSet {
public:
  using value_type = MetaID;
  using const_iterator = std::vector<MetaID>::const_iterator;

  MetaSet() = default;
  MetaSet(std::initializer_list<MetaID> metas) : MetaSet(std::vector<MetaID>(metas)) {}
  explicit MetaSet(std::vector<MetaID> metas) {
    std::sort(metas.begin(), metas.end());
    metas.erase(std::unique(metas.begin(), metas.end()), metas.end());
    assign(std::move(metas));
  }
  // The set of metas already ascending and without duplicates (not
  // checked; no sort).
  static MetaSet fromAscending(std::vector<MetaID> metas) {
    MetaSet out;
    out.assign(std::move(metas));
    return out;
  }
  // The metas 0 .. count-1 for which `solved` is false, described rather
  // than listed (O(1) to make): `solved` must answer the same for as long
  // as the set lives (a test against a persistent copy of a substitution).
  static MetaSet unsolvedBelow(std::int64_t count, std::function<bool(MetaID)> solved) {
    MetaSet out;
    out.described_ = std::make_shared<const Described>(Described{count, std::move(solved), {}});
    return out;
  }
  // Whether the set is kept by its description.
  bool isDescribed() const noexcept { return described_ != nullptr; }
  // Conversions to and from the standard ordered set.
  explicit MetaSet(const std::set<MetaID>& metas) { assign(std::vector<MetaID>(metas.begin(), metas.end())); }
  std::set<MetaID> toStdSet() const { return std::set<MetaID>(begin(), end()); }

  bool member(MetaID m) const {
    if (described_) return m.id >= 0 && m.id < described_->count && !described_->solved(m);
    return std::binary_search(begin(), end(), m);
  }
  bool contains(MetaID m) const { return member(m); }
  // Whether the set is empty.
  bool null() const { return size() == 0; }
  bool empty() const { return size() == 0; }
  std::size_t size() const { return toList().size(); }
  // The metas, ascending (a described set's list is built on first use).
  const std::vector<MetaID>& toList() const {
    if (described_) return described_->list();
    return metas_ ? *metas_ : none();
  }
  const_iterator begin() const { return toList().begin(); }
  const_iterator end() const { return toList().end(); }

  // Adds m in place (no change when present).
  void insertInPlace(MetaID m) {
    listed();
    auto it = std::lower_bound(begin(), end(), m);
    if (it != end() && *it == m) return;
    // A vector no other set shares grows where it is: a set built meta by
    // meta (the metas of a large solution) then costs a shift per meta
    // rather than a copy of everything gathered so far.
    if (metas_ && metas_.use_count() == 1) {
      metas_->insert(metas_->begin() + (it - begin()), m);
      return;
    }
    std::vector<MetaID> out;
    out.reserve(size() + 1);
    out.insert(out.end(), begin(), it);
    out.push_back(m);
    out.insert(out.end(), it, end());
    assign(std::move(out));
  }
  // Adds every meta of s in place.
  void unionInPlace(const MetaSet& s) {
    if (s.empty()) return;
    if (empty()) {
      *this = s;
      return;
    }
    listed();
    // A few metas into a large set (a goal's metas into those of every goal
    // before it): each is looked up, and a missing one goes in where it
    // belongs, without a merge of the whole set per union.
    if (s.size() * 16 < size()) {
      for (MetaID m : s) insertInPlace(m);
      return;
    }
    if (std::includes(begin(), end(), s.begin(), s.end())) return;
    std::vector<MetaID> out;
    out.reserve(size() + s.size());
    std::set_union(begin(), end(), s.begin(), s.end(), std::back_inserter(out));
    assign(std::move(out));
  }

  // Whether both are copies of one set (then they are equal); false for
  // two empty sets, so a caller may use it only to reuse a result.
  bool sharesStorageWith(const MetaSet& o) const noexcept {
    return described_ ? described_ == o.described_ : metas_ && metas_ == o.metas_;
  }
  friend bool operator==(const MetaSet& a, const MetaSet& b) {
    return (a.metas_ == b.metas_ && a.described_ == b.described_) || a.toList() == b.toList();
  }

  // The union (the set's append operation; the empty set is its identity).
  friend MetaSet operator|(MetaSet a, const MetaSet& b) {
    a.unionInPlace(b);
    return a;
  }

private:
  static const std::vector<MetaID>& none() noexcept {
    static const std::vector<MetaID> empty;
    return empty;
  }
  void assign(std::vector<MetaID> metas) {
    described_.reset();
    if (metas.empty()) metas_.reset();
    else metas_ = std::make_shared<std::vector<MetaID>>(std::move(metas));
  }
  // A described set turned into its list, before a change in place.
  void listed() {
    if (described_) assign(described_->list());
  }

  struct Described {
    std::int64_t count;
    std::function<bool(MetaID)> solved;
    // The list, once asked for.
    mutable std::shared_ptr<const std::vector<MetaID>> listed;
    const std::vector<MetaID>& list() const {
      if (!listed) {
        std::vector<MetaID> out;
        for (std::int64_t i = 0; i < count; ++i)
          if (!solved(MetaID{i})) out.push_back(MetaID{i});
        listed = std::make_shared<const std::vector<MetaID>>(std::move(out));
      }
      return *listed;
    }
  };

  // Ascending, no duplicates; shared and never changed while shared, so a
  // copy is O(1) (a constraint deferred until any unsolved meta is solved
  // carries a set of every meta, and constraints are copied often). Null
  // when empty or described.
  std::shared_ptr<std::vector<MetaID>> metas_;
  // The description of a set kept by it (`unsolvedBelow`), shared by its
  // copies; null otherwise.
  std::shared_ptr<const Described> described_;
};

inline MetaSet singleton(MetaID m) { return MetaSet{m}; }
inline MetaSet fromList(const std::vector<MetaID>& metas) { return MetaSet(metas); }
inline MetaSet insert(MetaID m, MetaSet s) {
  s.insertInPlace(m);
  return s;
}
inline bool member(MetaID m, const MetaSet& s) { return s.member(m); }
inline bool null(const MetaSet& s) { return s.null(); }
inline const std::vector<MetaID>& toList(const MetaSet& s) { return s.toList(); }

inline MetaSet unions(const std::vector<MetaSet>& sets) {
  MetaSet out;
  for (const MetaSet& s : sets) out.unionInPlace(s);
  return out;
}
// The metas of a that are not in b.
inline MetaSet difference(const MetaSet& a, const MetaSet& b) {
  std::vector<MetaID> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return MetaSet(std::move(out));
}
// Whether a and b share no meta.
inline bool disjoint(const MetaSet& a, const MetaSet& b) {
  // A described set against a listed one: each listed meta is looked up in
  // the description.
  if (a.isDescribed() != b.isDescribed()) {
    const MetaSet& described = a.isDescribed() ? a : b;
    const MetaSet& listed = a.isDescribed() ? b : a;
    return std::none_of(listed.begin(), listed.end(), [&](MetaID m) { return described.member(m); });
  }
  // A few metas against a large set (a constraint's blockers against all
  // metas solved in a pass): look each up instead of merging.
  const MetaSet& small = a.size() <= b.size() ? a : b;
  const MetaSet& large = a.size() <= b.size() ? b : a;
  if (small.size() * 16 < large.size()) {
    for (MetaID m : small)
      if (large.member(m)) return false;
    return true;
  }
  auto i = a.begin();
  auto j = b.begin();
  while (i != a.end() && j != b.end()) {
    if (*i == *j) return false;
    if (*i < *j)
      ++i;
    else
      ++j;
  }
  return true;
}
// Whether every meta of a is in b.
inline bool isSubsetOf(const MetaSet& a, const MetaSet& b) {
  // A few metas against a large set: look each up, as `disjoint` does.
  if (a.size() * 16 < b.size()) return std::all_of(a.begin(), a.end(), [&](MetaID m) { return b.member(m); });
  return std::includes(b.begin(), b.end(), a.begin(), a.end());
}

// The debug text form: "MetaSet (fromList [1,4])", enclosed in one more pair
// of parentheses when prec >= 11.
inline std::string showMetaSet(const MetaSet& s, int prec = 0) {
  std::string text = "MetaSet (fromList [";
  bool first = true;
  for (MetaID m : s) {
    if (!first) text += ",";
    first = false;
    text += std::to_string(m.id);
  }
  text += "])";
  return prec >= 11 ? "(" + text + ")" : text;
}

// A list of sets in the standard list form: "[MetaSet (fromList [1]),...]".
inline std::string showMetaSets(const std::vector<MetaSet>& sets) {
  std::string text = "[";
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (i) text += ",";
    text += showMetaSet(sets[i], 0);
  }
  return text + "]";
}

// The document form: the syntax library's form of the list of the set's
// metas, ascending ("[?1, ?4]").
Torvane::Prelude::Doc prettyMetaSet(const MetaSet& s);

} // namespace Torvane::Compile::Type::Meta::Set

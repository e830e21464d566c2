#pragma once
// One list of the checker's constraint store: the active constraints of one
// kind (unification or instance) in the order they were added, persistent
// like the rest of the checker state (copies are O(1), so snapshots and
// roll-back stay cheap).
//
// The solver loop takes out the constraints it may attempt and leaves the
// blocked ones where they are; what it attempts goes back at the end, so
// the order is the one a rebuild of the whole list would give. Each entry
// has a sequence number that never changes while it stays, so taking k
// constraints out costs O(k log n), not a copy of the list: a constraint
// that is not blocked at all is found through a set of such numbers,
// without visiting the blocked ones.
#include <cstdint>
#include <optional>
#include <vector>

#include "Torvane/Compile/Type/Core.hpp"
#include "Torvane/Compile/Type/Meta/Set.hpp"
#include "Torvane/Compile/Type/Meta/Trie.hpp"

namespace Torvane::Compile::Type::Constraint::Store {

// T is a constraint with its context (`c.contextOf.blockedBy`).
template <class T>
class ConstraintStore {
public:
  ConstraintStore() = default;
  explicit ConstraintStore(const std::vector<T>& items) {
    for (const T& c : items) *this = pushBack(c);
  }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }

  [[nodiscard]] ConstraintStore pushBack(T c) const {
    ConstraintStore out = *this;
    out.pushBackInPlace(std::move(c));
    return out;
  }
  // The same on this store: the nodes no copy of it shares change in place.
  void pushBackInPlace(T c) {
    // An empty store numbers from 0 again, so the trie stays as shallow as
    // the store is long, not as the number of constraints ever added.
    if (entries_.empty()) next_ = 0;
    const std::int64_t key = next_;
    const bool ready = !c.contextOf.blockedBy;
    entries_.insertInPlace(key, std::move(c));
    ++next_;
    if (ready) ready_.insertInPlace(key, true);
  }

  // Calls f(constraint) in store order.
  template <class F>
  void forEach(F&& f) const {
    entries_.forEach([&](std::int64_t, const T& c) { f(c); });
  }
  std::vector<T> toVector() const {
    std::vector<T> out;
    out.reserve(size());
    forEach([&](const T& c) { out.push_back(c); });
    return out;
  }

  // Whether `takeUnblocked(recentlySolved)` would take anything, without
  // copying: with nothing solved only the unblocked set is consulted.
  bool hasUnblocked(const Meta::Set::MetaSet& recentlySolved) const {
    if (!ready_.empty()) return true;
    if (recentlySolved.empty()) return false;
    bool found = false;
    BlockedTest test(recentlySolved);
    entries_.forEach([&](std::int64_t, const T& c) {
      if (!found && !test.stillBlocked(c.contextOf.blockedBy)) found = true;
    });
    return found;
  }

  // Removes and returns, in store order, the constraints that are not
  // blocked or whose blocking metas meet `recentlySolved`.
  std::vector<T> takeUnblocked(const Meta::Set::MetaSet& recentlySolved) {
    std::vector<std::int64_t> keys;
    if (recentlySolved.empty()) {
      ready_.forEach([&](std::int64_t key, bool) { keys.push_back(key); });
    } else {
      BlockedTest test(recentlySolved);
      entries_.forEach([&](std::int64_t key, const T& c) {
        if (!test.stillBlocked(c.contextOf.blockedBy)) keys.push_back(key);
      });
    }
    std::vector<T> out;
    out.reserve(keys.size());
    for (std::int64_t key : keys) out.push_back(*entries_.lookup(key));
    // Taking most of the list (as when a meta every deferred constraint
    // waits on is solved), the few that stay are put in a new trie rather
    // than each taken one erased from the old.
    if (keys.size() == entries_.size()) {
      entries_ = Meta::Trie::IntTrie<T>{};
    } else if (2 * keys.size() > entries_.size()) {
      Meta::Trie::IntTrie<T> kept;
      std::size_t next = 0;
      entries_.forEach([&](std::int64_t key, const T& c) {
        if (next < keys.size() && keys[next] == key)
          ++next;
        else
          kept.insertInPlace(key, c);
      });
      entries_ = std::move(kept);
    } else {
      for (std::int64_t key : keys) entries_.eraseInPlace(key);
    }
    // Every constraint that is not blocked was unblocked, whatever the set.
    ready_ = Meta::Trie::IntTrie<bool>{};
    return out;
  }

private:
  // `isStillBlocked(solved, status)` remembering its last answer: the
  // constraints deferred together share one set of every meta unsolved at
  // the time, and a merge of that set with a large `solved` for each of
  // them would cost O(metas) per constraint.
  class BlockedTest {
  public:
    explicit BlockedTest(const Meta::Set::MetaSet& solved) : solved_(solved) {}
    bool stillBlocked(const Type::Core::BlockingStatus& status) {
      if (!status) return false;
      if (last_ && last_->sharesStorageWith(*status)) return lastAnswer_;
      lastAnswer_ = Type::Core::isStillBlocked(solved_, status);
      last_ = *status;
      return lastAnswer_;
    }

  private:
    const Meta::Set::MetaSet& solved_;
    std::optional<Meta::Set::MetaSet> last_;
    bool lastAnswer_ = false;
  };

  Meta::Trie::IntTrie<T> entries_;
  // The sequence numbers of the entries that are not blocked.
  Meta::Trie::IntTrie<bool> ready_;
  std::int64_t next_ = 0;
};

} // namespace Torvane::Compile::Type::Constraint::Store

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
// that is not blocked at all is found through a set of such numbers, one
// blocked on a few metas through the numbers kept for each of them, so
// what a solved meta wakes is found without visiting what it does not.
//
// Constraints that go back in a row with one blocking set (instance
// constraints deferred again unchanged, one after the other, until a meta
// is solved) are stored as one run: a range of a shared, immutable vector
// with the blocking set they share, numbered as if each had been appended.
// A run taken out and put back whole, or a piece of it, costs O(1) however
// long it is, and keeps the order appending each constraint would give. A
// member's own `blockedBy` may be older than its run's set: every read that
// shows a constraint gives it the run's set, except `forEachStored`.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Compile/Type/Core.hpp"
#include "Torvane/Compile/Type/Meta/Set.hpp"
#include "Torvane/Compile/Type/Meta/Trie.hpp"

namespace Torvane::Compile::Type::Constraint::Store {

using Syntax::MetaID;

// T is a constraint with its context (`c.contextOf.blockedBy`).
template <class T>
class ConstraintStore {
public:
  // Constraints stored together: members [begin, end) of a shared vector,
  // all blocked on `blocking`. The instance solver also keeps with a run
  // the stamp of its records of deferred constraints when the run was
  // stored (`Deferred::DeferredInstances::stamp`) and where each member of
  // the vector is by constraint number.
  struct Run {
    std::shared_ptr<const std::vector<T>> members;
    std::size_t begin = 0;
    std::size_t end = 0;
    Meta::Set::MetaSet blocking;
    std::size_t stamp = 0;
    std::shared_ptr<const std::unordered_map<std::int64_t, std::size_t>> positions;

    std::size_t size() const noexcept { return end - begin; }
    // Member i with the run's blocking set.
    T member(std::size_t i) const {
      T c = (*members)[i];
      c.contextOf.blockedBy = blocking;
      return c;
    }
  };
  // What a solver cycle takes out: one constraint or a whole run.
  using Taken = std::variant<T, Run>;

  ConstraintStore() = default;
  explicit ConstraintStore(const std::vector<T>& items) {
    for (const T& c : items) *this = pushBack(c);
  }

  std::size_t size() const noexcept { return entries_.size() + runMembers_; }
  bool empty() const noexcept { return size() == 0; }

  [[nodiscard]] ConstraintStore pushBack(T c) const {
    ConstraintStore out = *this;
    out.pushBackInPlace(std::move(c));
    return out;
  }
  // The same on this store: the nodes no copy of it shares change in place.
  void pushBackInPlace(T c) {
    const std::int64_t key = nextKey(1);
    index(key, c.contextOf.blockedBy);
    entries_.insertInPlace(key, std::move(c));
  }
  // Appends the members of a run, in order, all blocked on its set: the
  // same order and blocking as appending each of them.
  void pushBackRunInPlace(Run r) {
    if (r.size() == 0) return;
    const std::size_t n = r.size();
    const std::int64_t key = nextKey(static_cast<std::int64_t>(n));
    runs_.insertInPlace(key, std::move(r));
    runMembers_ += n;
  }

  // Calls f(constraint) in store order.
  template <class F>
  void forEach(F&& f) const {
    walkInOrder([&](const T& c) { f(c); }, [&](const Run& r) {
      for (std::size_t i = r.begin; i < r.end; ++i) {
        const T& m = (*r.members)[i];
        if (m.contextOf.blockedBy && m.contextOf.blockedBy->sharesStorageWith(r.blocking))
          f(m);
        else
          f(static_cast<const T&>(r.member(i)));
      }
    });
  }
  // The same by reference to the stored constraints, each alive as long as
  // this store: a run's member may show an older `blockedBy` than its run.
  template <class F>
  void forEachStored(F&& f) const {
    walkInOrder([&](const T& c) { f(c); }, [&](const Run& r) {
      for (std::size_t i = r.begin; i < r.end; ++i) f((*r.members)[i]);
    });
  }
  // The same, also giving for a run's member its run (null for a
  // constraint stored by itself) and its place in the run's vector.
  template <class F>
  void forEachStoredInRun(F&& f) const {
    walkInOrder([&](const T& c) { f(c, static_cast<const Run*>(nullptr), std::size_t{0}); }, [&](const Run& r) {
      for (std::size_t i = r.begin; i < r.end; ++i) f((*r.members)[i], &r, i);
    });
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
    for (MetaID m : recentlySolved)
      if (waiting_.member(m.id)) return true;
    bool found = false;
    BlockedTest test(recentlySolved);
    wide_.forEach([&](std::int64_t key, bool) {
      if (!found && !test.stillBlocked(entries_.lookup(key)->contextOf.blockedBy)) found = true;
    });
    runs_.forEach([&](std::int64_t, const Run& r) {
      if (!found && !test.stillBlocked(r.blocking)) found = true;
    });
    return found;
  }

  // Removes and returns, in store order, the constraints that are not
  // blocked or whose blocking metas meet `recentlySolved`; a run is taken
  // whole, as one item.
  std::vector<Taken> takeUnblockedItems(const Meta::Set::MetaSet& recentlySolved) {
    std::vector<std::int64_t> keys;
    std::vector<std::int64_t> runKeys;
    unblockedKeys(recentlySolved, keys, runKeys);
    std::vector<Taken> out;
    out.reserve(keys.size() + runKeys.size());
    std::size_t r = 0;
    for (std::int64_t key : keys) {
      for (; r < runKeys.size() && runKeys[r] < key; ++r) out.push_back(takeRun(runKeys[r]));
      out.emplace_back(std::in_place_index<0>, entries_.extractInPlace(key));
      unindex(key, std::get<0>(out.back()).contextOf.blockedBy);
    }
    for (; r < runKeys.size(); ++r) out.push_back(takeRun(runKeys[r]));
    // Every constraint that is not blocked was unblocked, whatever the set.
    ready_ = Meta::Trie::IntTrie<bool>{};
    return out;
  }

  // The same, each run's members given one by one with its blocking set.
  std::vector<T> takeUnblocked(const Meta::Set::MetaSet& recentlySolved) {
    std::vector<std::int64_t> keys;
    std::vector<std::int64_t> runKeys;
    unblockedKeys(recentlySolved, keys, runKeys);
    std::vector<T> out;
    out.reserve(keys.size());
    // Each taken entry is moved out of the trie (copied only when a
    // snapshot of the state shares it).
    auto takeRunMembers = [&](std::int64_t key) {
      Run run = runs_.extractInPlace(key);
      runMembers_ -= run.size();
      for (std::size_t i = run.begin; i < run.end; ++i) out.push_back(run.member(i));
    };
    std::size_t r = 0;
    for (std::int64_t key : keys) {
      for (; r < runKeys.size() && runKeys[r] < key; ++r) takeRunMembers(runKeys[r]);
      out.push_back(entries_.extractInPlace(key));
      unindex(key, out.back().contextOf.blockedBy);
    }
    for (; r < runKeys.size(); ++r) takeRunMembers(runKeys[r]);
    ready_ = Meta::Trie::IntTrie<bool>{};
    return out;
  }

private:
  // Reserves n sequence numbers at the end. An empty store numbers from 0
  // again, so the trie stays as shallow as the store is long, not as the
  // number of constraints ever added.
  std::int64_t nextKey(std::int64_t n) {
    if (empty()) next_ = 0;
    const std::int64_t key = next_;
    next_ += n;
    return key;
  }

  // Entries blocked on at most this many metas are found through each
  // meta; those blocked on more, or on a described set (deferred until any
  // meta unsolved at the time is solved), are tested one by one, and go
  // back as runs.
  static constexpr std::size_t indexedBlockers = 16;
  static bool testedOneByOne(const Meta::Set::MetaSet& blockers) {
    return blockers.isDescribed() || blockers.size() > indexedBlockers;
  }

  void index(std::int64_t key, const Type::Core::BlockingStatus& blockedBy) {
    if (!blockedBy) {
      ready_.insertInPlace(key, true);
    } else if (testedOneByOne(*blockedBy)) {
      wide_.insertInPlace(key, true);
    } else {
      for (MetaID m : *blockedBy) {
        const auto* found = waiting_.lookup(m.id);
        Meta::Trie::IntTrie<bool> keys = found ? *found : Meta::Trie::IntTrie<bool>{};
        keys.insertInPlace(key, true);
        waiting_.insertInPlace(m.id, std::move(keys));
      }
    }
  }
  // The entry of `key` leaves the indexes (not `ready_`, cleared whole).
  void unindex(std::int64_t key, const Type::Core::BlockingStatus& blockedBy) {
    if (!blockedBy) return;
    if (testedOneByOne(*blockedBy)) {
      wide_.eraseInPlace(key);
      return;
    }
    for (MetaID m : *blockedBy) {
      const auto* found = waiting_.lookup(m.id);
      if (!found) continue;
      Meta::Trie::IntTrie<bool> keys = *found;
      keys.eraseInPlace(key);
      if (keys.empty())
        waiting_.eraseInPlace(m.id);
      else
        waiting_.insertInPlace(m.id, std::move(keys));
    }
  }

  // The sequence numbers of the entries and of the runs a cycle after
  // `recentlySolved` takes, ascending.
  void unblockedKeys(const Meta::Set::MetaSet& recentlySolved, std::vector<std::int64_t>& keys,
                     std::vector<std::int64_t>& runKeys) const {
    ready_.forEach([&](std::int64_t key, bool) { keys.push_back(key); });
    if (recentlySolved.empty()) return;
    for (MetaID m : recentlySolved)
      if (const auto* waiting = waiting_.lookup(m.id)) waiting->forEach([&](std::int64_t key, bool) { keys.push_back(key); });
    BlockedTest test(recentlySolved);
    wide_.forEach([&](std::int64_t key, bool) {
      if (!test.stillBlocked(entries_.lookup(key)->contextOf.blockedBy)) keys.push_back(key);
    });
    runs_.forEach([&](std::int64_t key, const Run& r) {
      if (!test.stillBlocked(r.blocking)) runKeys.push_back(key);
    });
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  }

  Taken takeRun(std::int64_t key) {
    Run run = runs_.extractInPlace(key);
    runMembers_ -= run.size();
    return Taken(std::in_place_index<1>, std::move(run));
  }

  // Calls single(c) and whole(run) in store order.
  template <class Single, class Whole>
  void walkInOrder(Single&& single, Whole&& whole) const {
    if (runs_.empty()) {
      entries_.forEach([&](std::int64_t, const T& c) { single(c); });
      return;
    }
    std::vector<std::pair<std::int64_t, const Run*>> runs;
    runs_.forEach([&](std::int64_t key, const Run& r) { runs.emplace_back(key, &r); });
    std::size_t next = 0;
    entries_.forEach([&](std::int64_t key, const T& c) {
      for (; next < runs.size() && runs[next].first < key; ++next) whole(*runs[next].second);
      single(c);
    });
    for (; next < runs.size(); ++next) whole(*runs[next].second);
  }

  // `isStillBlocked(solved, status)` remembering its last answer: the
  // constraints deferred together share one set of every meta unsolved at
  // the time, and a merge of that set with a large `solved` for each of
  // them would cost O(metas) per constraint.
  class BlockedTest {
  public:
    explicit BlockedTest(const Meta::Set::MetaSet& solved) : solved_(solved) {}
    bool stillBlocked(const Type::Core::BlockingStatus& status) {
      if (!status) return false;
      return stillBlocked(*status);
    }
    bool stillBlocked(const Meta::Set::MetaSet& blocking) {
      if (last_ && last_->sharesStorageWith(blocking)) return lastAnswer_;
      lastAnswer_ = Meta::Set::disjoint(blocking, solved_);
      last_ = blocking;
      return lastAnswer_;
    }

  private:
    const Meta::Set::MetaSet& solved_;
    std::optional<Meta::Set::MetaSet> last_;
    bool lastAnswer_ = false;
  };

  // The constraints stored one by one, and the runs, by sequence number
  // (a run by its first member's).
  Meta::Trie::IntTrie<T> entries_;
  Meta::Trie::IntTrie<Run> runs_;
  std::size_t runMembers_ = 0;
  // The sequence numbers of the entries that are not blocked, of those
  // blocked on each meta (a few metas) and of those blocked on many.
  Meta::Trie::IntTrie<bool> ready_;
  Meta::Trie::IntTrie<Meta::Trie::IntTrie<bool>> waiting_;
  Meta::Trie::IntTrie<bool> wide_;
  std::int64_t next_ = 0;
};

} // namespace Torvane::Compile::Type::Constraint::Store

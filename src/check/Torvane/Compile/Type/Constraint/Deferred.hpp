#pragma once
// Which deferred instance constraints may skip their next attempt.
//
// An instance constraint with several candidates left goes back blocked on
// every meta unsolved at that time, so it is attempted again whenever any
// of them is solved. Its attempt reads only part of the checker state: the
// metas of its goal, its solution meta and its context, the unification
// constraints its trials wake (those blocked on metas the trials solve), and
// on through the metas those mention. When it is deferred the instance
// solver records a set of metas closed under these steps (`watch`). The
// record stands while none of its metas is solved or given a wider context
// and no unification constraint is stored blocked on one of them; an
// attempt then reads the same state as the one that deferred it and keeps
// the same candidates, so the solver defers it again without the trials.
// Any other change of the store (a list replaced, the state cleared) drops
// every record.
//
// A trial works on the state of the constraint being attempted and is
// rolled back unless it is the only candidate left, so what it changes is
// held back (`Trial`) and applied only when its state is kept: the trials
// of one constraint then leave the records of the others standing. While a
// trial runs no record is consulted or made (its state is hypothetical).
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Torvane/Compile/Type/Core.hpp"

namespace Torvane::Compile::Type::Constraint::Deferred {

class DeferredInstances {
public:
  // What a trial changed, to apply if its state is kept.
  struct Changes {
    std::vector<Syntax::MetaID> touched;
    bool forgotAll = false;
  };

  // Records the constraint `id` (solution meta `solution`) as deferred, its
  // attempt reading no meta outside `metas`.
  void watch(Type::Core::ConstraintID id, Syntax::MetaID solution, const std::vector<Syntax::MetaID>& metas) {
    if (!trials_.empty()) return;
    watched_[id] = solution;
    for (Syntax::MetaID m : metas) byMeta_[m.id].push_back(id);
  }

  // Whether the record of `id` stands.
  bool unchanged(Type::Core::ConstraintID id, Syntax::MetaID solution) const {
    if (!trials_.empty()) return false;
    auto it = watched_.find(id);
    return it != watched_.end() && it->second == solution;
  }

  // Meta m was solved, given a wider context, or a unification constraint
  // was stored blocked on it: the records reading it are dropped.
  void touched(Syntax::MetaID m) {
    if (!trials_.empty()) {
      trials_.back().touched.push_back(m);
      return;
    }
    if (watched_.empty()) return;
    auto it = byMeta_.find(m.id);
    if (it == byMeta_.end()) return;
    for (Type::Core::ConstraintID id : it->second)
      if (watched_.erase(id)) dropped_.push_back(id);
    byMeta_.erase(it);
  }

  void forgetAll() {
    if (!trials_.empty()) {
      trials_.back().forgotAll = true;
      trials_.back().touched.clear();
      return;
    }
    watched_.clear();
    byMeta_.clear();
    dropped_.push_back(everything);
  }

  // A stamp of the records: `droppedSince(stamp, f)` calls f(id) for each
  // record dropped after it was taken, so that the records of many
  // constraints known to stand at one time can be followed without a look
  // at each. It is false (and calls nothing) when every record was dropped
  // since, or while a trial runs (no record stands then).
  std::size_t stamp() const noexcept { return dropped_.size(); }
  template <class F>
  bool droppedSince(std::size_t stamp, F&& f) const {
    if (!trials_.empty()) return false;
    for (std::size_t i = stamp; i < dropped_.size(); ++i)
      if (dropped_[i] == everything) return false;
    for (std::size_t i = stamp; i < dropped_.size(); ++i) f(dropped_[i]);
    return true;
  }

  // The changes of a trial whose state is kept (into the enclosing trial,
  // if one runs).
  void apply(const Changes& changes) {
    if (changes.forgotAll) forgetAll();
    for (Syntax::MetaID m : changes.touched) touched(m);
  }

  // Holds back the changes made while it lives; `changes()` gives them.
  class Trial {
  public:
    explicit Trial(DeferredInstances& d) : d_(d) { d_.trials_.emplace_back(); }
    ~Trial() { d_.trials_.pop_back(); }
    Trial(const Trial&) = delete;
    Trial& operator=(const Trial&) = delete;
    const Changes& changes() const { return d_.trials_.back(); }

  private:
    DeferredInstances& d_;
  };

private:
  std::unordered_map<Type::Core::ConstraintID, Syntax::MetaID> watched_;
  // The records reading each meta (entries of dropped records may stay:
  // they only drop a later record of the same constraint early).
  std::unordered_map<std::int64_t, std::vector<Type::Core::ConstraintID>> byMeta_;
  // The changes held back by each running trial, innermost last.
  std::vector<Changes> trials_;
  // The records dropped, in order (`everything` for all at once).
  static constexpr Type::Core::ConstraintID everything = -1;
  std::vector<Type::Core::ConstraintID> dropped_;
};

} // namespace Torvane::Compile::Type::Constraint::Deferred

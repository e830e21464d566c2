#pragma once
// Persistent integer-keyed containers for the checker state: a sparse map
// from non-negative 64-bit keys (`IntTrie<E>`) and a vector that grows at
// its end (`PersistentVector<T>`).
//
// Both are 32-way radix tries of immutable nodes shared through Rc. Copying
// a container is O(1) (one reference); an insertion copies only the path to
// its key (at most 13 nodes of 32 slots), so a copy taken before an update
// keeps seeing the old contents. This is what makes snapshots of the
// checker state cheap and roll-back exact: a trial works on a copy and the
// caller's copy never changes.
//
// Iteration is in ascending key order. The tries are at most 13 levels
// deep whatever the number of entries, so the recursive helpers below have
// a bounded depth.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Torvane/Prelude/Rc.hpp"

namespace Torvane::Compile::Type::Meta::Trie {

template <class E>
class IntTrie {
  static constexpr int bits = 5;
  static constexpr std::uint64_t width = 1U << bits;
  static constexpr std::uint64_t mask = width - 1;

  struct Node : Torvane::Prelude::RcObject {};
  struct Branch final : Node {
    std::array<Torvane::Prelude::Rc<const Node>, width> kids;
  };
  // Entries sit in their own shared cells, so copying a leaf on the path of
  // an update copies 32 references, not 32 entries (constraints are large).
  struct Cell final : Torvane::Prelude::RcObject {
    explicit Cell(E v) : value(std::move(v)) {}
    E value;
  };
  struct Leaf final : Node {
    std::array<Torvane::Prelude::Rc<const Cell>, width> values;
  };
  using NodeRc = Torvane::Prelude::Rc<const Node>;

public:
  IntTrie() = default;

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // Whether both are the same version (one is a copy of the other, neither
  // changed since): then they hold the same entries.
  bool sameVersion(const IntTrie& o) const noexcept { return root_ == o.root_ && size_ == o.size_ && shift_ == o.shift_; }

  // The entry of `key`; nullptr when absent (negative keys are never present).
  const E* lookup(std::int64_t key) const noexcept {
    if (key < 0 || !root_) return nullptr;
    const auto k = static_cast<std::uint64_t>(key);
    if (shift_ + bits < 64 && (k >> (shift_ + bits)) != 0) return nullptr;
    const Node* n = root_.get();
    for (int s = shift_; s > 0; s -= bits) {
      n = static_cast<const Branch*>(n)->kids[(k >> s) & mask].get();
      if (!n) return nullptr;
    }
    const auto& slot = static_cast<const Leaf*>(n)->values[k & mask];
    return slot ? &slot->value : nullptr;
  }
  bool member(std::int64_t key) const noexcept { return lookup(key) != nullptr; }

  // The trie with `key` mapped to `value` (replacing an entry). `key` must
  // not be negative.
  [[nodiscard]] IntTrie insert(std::int64_t key, E value) const {
    const auto k = static_cast<std::uint64_t>(key);
    IntTrie out = *this;
    if (!out.root_) {
      out.root_ = NodeRc(new Leaf());
      out.shift_ = 0;
    }
    while (out.shift_ + bits < 64 && (k >> (out.shift_ + bits)) != 0) {
      auto* b = new Branch();
      b->kids[0] = out.root_;
      out.root_ = NodeRc(b);
      out.shift_ += bits;
    }
    bool added = false;
    out.root_ = insertAt(out.root_.get(), out.shift_, k, std::move(value), added);
    if (added) ++out.size_;
    return out;
  }

  // The trie without `key` (unchanged when absent).
  [[nodiscard]] IntTrie erase(std::int64_t key) const {
    if (!member(key)) return *this;
    IntTrie out = *this;
    out.root_ = eraseAt(out.root_.get(), out.shift_, static_cast<std::uint64_t>(key));
    --out.size_;
    if (out.size_ == 0) out.root_ = NodeRc();
    return out;
  }

  // The same as `*this = insert(key, value)` and `*this = erase(key)`, but
  // the nodes this trie alone holds are changed where they are; the nodes
  // it shares with a copy (a snapshot of the state) are copied first, as
  // `insert` and `erase` copy them, so no copy sees a change. A run of
  // updates to a trie nobody else holds then allocates only what it adds,
  // instead of a path of nodes per update.
  void insertInPlace(std::int64_t key, E value) {
    const auto k = static_cast<std::uint64_t>(key);
    if (!root_) {
      root_ = NodeRc(new Leaf());
      shift_ = 0;
    }
    while (shift_ + bits < 64 && (k >> (shift_ + bits)) != 0) {
      auto* b = new Branch();
      b->kids[0] = root_;
      root_ = NodeRc(b);
      shift_ += bits;
    }
    Node* n = owned(root_, shift_);
    for (int s = shift_; s > 0; s -= bits) n = owned(static_cast<Branch*>(n)->kids[(k >> s) & mask], s - bits);
    auto& slot = static_cast<Leaf*>(n)->values[k & mask];
    const bool added = !slot;
    slot = Torvane::Prelude::Rc<const Cell>(new Cell(std::move(value)));
    if (added) ++size_;
  }
  void eraseInPlace(std::int64_t key) {
    if (!member(key)) return;
    eraseOwned(root_, shift_, static_cast<std::uint64_t>(key));
    if (--size_ == 0) root_ = NodeRc();
  }

  // Removes the entry of `key` (which must be present) in place, as
  // `eraseInPlace` does, and gives it: moved out when no copy of the trie
  // shares it, copied otherwise.
  E extractInPlace(std::int64_t key) {
    Torvane::Prelude::Rc<const Cell> cell;
    extractOwned(root_, shift_, static_cast<std::uint64_t>(key), cell);
    if (--size_ == 0) root_ = NodeRc();
    if (cell.useCount() == 1) return std::move(const_cast<Cell*>(cell.get())->value);
    return cell->value;
  }

  // Calls f(key, entry) for every entry, ascending by key.
  template <class F>
  void forEach(F&& f) const {
    if (root_) walk(root_.get(), shift_, 0, f);
  }

  // Whether both share one root (implies equal contents).
  bool sameRoot(const IntTrie& other) const noexcept { return root_ == other.root_; }

private:
  static NodeRc insertAt(const Node* n, int shift, std::uint64_t k, E value, bool& added) {
    if (shift == 0) {
      auto* leaf = n ? new Leaf(*static_cast<const Leaf*>(n)) : new Leaf();
      auto& slot = leaf->values[k & mask];
      added = !slot;
      slot = Torvane::Prelude::Rc<const Cell>(new Cell(std::move(value)));
      return NodeRc(leaf);
    }
    auto* branch = n ? new Branch(*static_cast<const Branch*>(n)) : new Branch();
    NodeRc keep(branch);
    auto& kid = branch->kids[(k >> shift) & mask];
    kid = insertAt(kid.get(), shift - bits, k, std::move(value), added);
    return keep;
  }

  // The node without key k (which is present); null when it becomes empty.
  static NodeRc eraseAt(const Node* n, int shift, std::uint64_t k) {
    if (shift == 0) {
      auto* leaf = new Leaf(*static_cast<const Leaf*>(n));
      NodeRc keep(leaf);
      leaf->values[k & mask] = Torvane::Prelude::Rc<const Cell>();
      for (const auto& v : leaf->values)
        if (v) return keep;
      return NodeRc();
    }
    auto* branch = new Branch(*static_cast<const Branch*>(n));
    NodeRc keep(branch);
    auto& kid = branch->kids[(k >> shift) & mask];
    kid = eraseAt(kid.get(), shift - bits, k);
    for (const auto& c : branch->kids)
      if (c) return keep;
    return NodeRc();
  }

  // The node in `slot`, made when absent and copied when shared, so that
  // it may be changed in place (nodes are only ever made non-const).
  static Node* owned(NodeRc& slot, int shift) {
    if (!slot)
      slot = shift == 0 ? NodeRc(new Leaf()) : NodeRc(new Branch());
    else if (slot.useCount() != 1)
      slot = shift == 0 ? NodeRc(new Leaf(*static_cast<const Leaf*>(slot.get())))
                        : NodeRc(new Branch(*static_cast<const Branch*>(slot.get())));
    return const_cast<Node*>(slot.get());
  }
  // Removes k (which is present) below `slot`, in place; an emptied node
  // leaves its slot.
  static void eraseOwned(NodeRc& slot, int shift, std::uint64_t k) {
    Torvane::Prelude::Rc<const Cell> dropped;
    extractOwned(slot, shift, k, dropped);
  }
  // The same, leaving the removed cell in `cell`.
  static void extractOwned(NodeRc& slot, int shift, std::uint64_t k, Torvane::Prelude::Rc<const Cell>& cell) {
    Node* n = owned(slot, shift);
    bool empty = true;
    if (shift == 0) {
      auto* leaf = static_cast<Leaf*>(n);
      cell = std::move(leaf->values[k & mask]);
      leaf->values[k & mask] = Torvane::Prelude::Rc<const Cell>();
      for (const auto& v : leaf->values)
        if (v) empty = false;
    } else {
      auto* branch = static_cast<Branch*>(n);
      extractOwned(branch->kids[(k >> shift) & mask], shift - bits, k, cell);
      for (const auto& c : branch->kids)
        if (c) empty = false;
    }
    if (empty) slot = NodeRc();
  }

  template <class F>
  static void walk(const Node* n, int shift, std::uint64_t prefix, F& f) {
    if (shift == 0) {
      const auto* leaf = static_cast<const Leaf*>(n);
      for (std::uint64_t i = 0; i < width; ++i)
        if (leaf->values[i]) f(static_cast<std::int64_t>(prefix | i), leaf->values[i]->value);
      return;
    }
    const auto* branch = static_cast<const Branch*>(n);
    for (std::uint64_t i = 0; i < width; ++i)
      if (branch->kids[i]) walk(branch->kids[i].get(), shift - bits, prefix | (i << shift), f);
  }

  NodeRc root_;
  int shift_ = 0;
  std::size_t size_ = 0;
};

// A persistent sequence: positions 0 .. size-1, appended at the end.
template <class T>
class PersistentVector {
public:
  PersistentVector() = default;
  explicit PersistentVector(const std::vector<T>& items) {
    for (const T& x : items) *this = pushBack(x);
  }

  std::size_t size() const noexcept { return trie_.size(); }
  bool empty() const noexcept { return trie_.empty(); }

  // The element at `position`; nullptr outside 0 .. size-1.
  const T* at(std::int64_t position) const noexcept {
    if (position < 0 || static_cast<std::uint64_t>(position) >= size()) return nullptr;
    return trie_.lookup(position);
  }

  [[nodiscard]] PersistentVector pushBack(T value) const {
    PersistentVector out;
    out.trie_ = trie_.insert(static_cast<std::int64_t>(size()), std::move(value));
    return out;
  }
  // The vector with the element at `position` (which must exist) replaced.
  [[nodiscard]] PersistentVector set(std::int64_t position, T value) const {
    PersistentVector out;
    out.trie_ = trie_.insert(position, std::move(value));
    return out;
  }

  // Calls f(element) in order.
  template <class F>
  void forEach(F&& f) const {
    trie_.forEach([&](std::int64_t, const T& x) { f(x); });
  }
  std::vector<T> toVector() const {
    std::vector<T> out;
    out.reserve(size());
    forEach([&](const T& x) { out.push_back(x); });
    return out;
  }

private:
  IntTrie<T> trie_;
};

} // namespace Torvane::Compile::Type::Meta::Trie

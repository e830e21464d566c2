#pragma once
// The key of a table that remembers what a walk computed for a shared node
// of a term graph: the node's address and what else the result depends on
// (a binder depth, an environment's identity). The table must keep the node
// alive while the key is in it, so the address is never reused meanwhile.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace Torvane::Prelude {

template <class K>
struct NodeKey {
  const void* node;
  K key;
  bool operator==(const NodeKey&) const = default;

  struct Hash {
    std::size_t operator()(const NodeKey& k) const noexcept {
      return std::hash<const void*>{}(k.node) ^ (std::hash<K>{}(k.key) * 0x9e3779b97f4a7c15ULL);
    }
  };
};

} // namespace Torvane::Prelude

#pragma once
// Rc<T>: an intrusive, non-atomic reference-counted pointer to immutable,
// shared objects (terms, values). The system runs on one thread, so the
// count is a plain integer.
//
// Objects derive from RcObject. Releasing the last reference destroys the
// object with BOUNDED nesting: a child released by the destructor of its
// parent is destroyed in a nested call up to a small depth, and past it put
// on a work list that the outermost release drains. Dropping a
// 100,000-deep chain (a long list literal, a deep nest of lambdas)
// therefore uses constant stack depth, whatever the object types and
// however their children are stored (direct members, vectors, ...).
// Releasing never allocates beyond the growth of that list, and never
// fails: when the list cannot grow, a fixed reserve takes the object.
//
// Contract: the count is not thread-safe; an object and all references to it
// belong to one thread. The work list is per thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace Torvane::Prelude {

class RcObject;

namespace detail {
void rcDestroy(const RcObject* object) noexcept;
}

class RcObject {
public:
  RcObject() noexcept = default;
  // Copying an object never copies its count: a copy starts unshared.
  RcObject(const RcObject&) noexcept {}
  RcObject& operator=(const RcObject&) noexcept { return *this; }
  virtual ~RcObject() = default;

  // The number of Rc references to this object.
  std::uint32_t useCount() const noexcept { return rcCount_; }

private:
  template <class> friend class Rc;
  friend void detail::rcDestroy(const RcObject*) noexcept;

  void rcAcquire() const noexcept { ++rcCount_; }
  void rcReleaseRef() const noexcept {
    if (--rcCount_ == 0) detail::rcDestroy(this);
  }

  mutable std::uint32_t rcCount_ = 0;
};

namespace detail {

// Destructor calls may nest this deep inside one release; an object whose
// count drops to zero deeper than that is queued instead.
inline constexpr unsigned rcNestedDestroyLimit = 16;

struct RcReleaseState {
  // How many releases are running, each inside the destructor of the one
  // before.
  unsigned depth = 0;
  std::vector<const RcObject*> pending;
  // Where an object is queued when `pending` cannot grow (memory is
  // exhausted): releasing must never fail, since it runs in destructors and
  // while an out-of-memory failure unwinds.
  std::array<const RcObject*, 1024> reserve{};
  std::size_t reserved = 0;
};

inline RcReleaseState& rcReleaseState() noexcept {
  static thread_local RcReleaseState state;
  return state;
}

inline void rcDelete(RcReleaseState& state, const RcObject* object) noexcept {
  ++state.depth;
  delete object;
  --state.depth;
}

inline void rcQueue(RcReleaseState& state, const RcObject* object) noexcept {
  try {
    state.pending.push_back(object);
    return;
  } catch (...) {
  }
  if (state.reserved < state.reserve.size()) {
    state.reserve[state.reserved++] = object;
    return;
  }
  // Neither the heap nor the reserve has room: destroy it at once. The
  // stack then grows with the nesting of what it holds, but nothing is
  // allocated.
  rcDelete(state, object);
}

// Destroys an object whose count reached zero. Destructors nest up to
// `rcNestedDestroyLimit` deep (so the many children of one wide node, the
// rows of a dataset, are destroyed at once and never queued); an object
// released deeper is queued, and the outermost call drains the queue, so
// the C++ stack depth stays bounded however deep the chain.
inline void rcDestroy(const RcObject* object) noexcept {
  RcReleaseState& state = rcReleaseState();
  if (state.depth >= rcNestedDestroyLimit) {
    rcQueue(state, object);
    return;
  }
  const bool outermost = state.depth == 0;
  rcDelete(state, object);
  if (!outermost) return;
  for (;;) {
    const RcObject* next = nullptr;
    if (state.reserved > 0) {
      next = state.reserve[--state.reserved];
    } else if (!state.pending.empty()) {
      next = state.pending.back();
      state.pending.pop_back();
    } else {
      break;
    }
    rcDelete(state, next);
  }
  // Keep a small buffer for the next release, give back a huge one.
  if (state.pending.capacity() > 4096) std::vector<const RcObject*>().swap(state.pending);
}

} // namespace detail

// T must derive from RcObject; it may be incomplete where Rc<T> is declared
// (a node type holding Rc references to its own type).
template <class T>
class Rc {
public:
  using element_type = T;

  constexpr Rc() noexcept = default;
  constexpr Rc(std::nullptr_t) noexcept {}

  // Takes a reference to an object (which may already be shared).
  explicit Rc(T* p) noexcept : p_(p) {
    if (p_) p_->rcAcquire();
  }

  Rc(const Rc& other) noexcept : p_(other.p_) {
    if (p_) p_->rcAcquire();
  }
  Rc(Rc&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}

  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Rc(const Rc<U>& other) noexcept : p_(other.get()) {
    if (p_) p_->rcAcquire();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Rc(Rc<U>&& other) noexcept : p_(other.detach()) {}

  ~Rc() {
    if (p_) p_->rcReleaseRef();
  }

  Rc& operator=(const Rc& other) noexcept {
    Rc(other).swap(*this);
    return *this;
  }
  Rc& operator=(Rc&& other) noexcept {
    Rc(std::move(other)).swap(*this);
    return *this;
  }
  Rc& operator=(std::nullptr_t) noexcept {
    Rc().swap(*this);
    return *this;
  }

  void swap(Rc& other) noexcept { std::swap(p_, other.p_); }
  void reset() noexcept { Rc().swap(*this); }

  T* get() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  std::uint32_t useCount() const noexcept { return p_ ? p_->useCount() : 0; }

  // Gives up the reference without releasing it (the caller owns it).
  T* detach() noexcept { return std::exchange(p_, nullptr); }

  friend bool operator==(const Rc& a, const Rc& b) noexcept { return a.p_ == b.p_; }
  friend bool operator==(const Rc& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
  T* p_ = nullptr;
};

template <class T, class... Args>
Rc<T> makeRc(Args&&... args) {
  return Rc<T>(new T(std::forward<Args>(args)...));
}

} // namespace Torvane::Prelude

template <class T>
struct std::hash<Torvane::Prelude::Rc<T>> {
  std::size_t operator()(const Torvane::Prelude::Rc<T>& r) const noexcept { return std::hash<T*>()(r.get()); }
};

#pragma once
// A supply of fresh values (names, numbers, levels), drawn one at a time
// with `demand` from a sequence produced on demand: the values never drawn
// are never produced, so an endless sequence costs nothing.
//
//   Supply<std::int64_t> supply = Supply<std::int64_t>::counting(0);
//   supply.demand(); // 0
//   supply.demand(); // 1
//
// `catching(action, handler)` rolls the supply back when `action` throws:
// the handler draws again the values the failed action drew. Values are
// kept for that only while a `catching` is active.
//
// Demanding from an exhausted supply throws FatalError("runSupplyT was not
// provided with an infinite list").
#include <concepts>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "Torvane/Prelude/Exception.hpp"

namespace Torvane::Prelude {

template <class T>
class Supply {
public:
  // Yields the next value, or nothing when the sequence has ended.
  using Generator = std::function<std::optional<T>()>;

  explicit Supply(Generator next) : next_(std::move(next)) {}
  // A copy would hand out the same values twice.
  Supply(const Supply&) = delete;
  Supply& operator=(const Supply&) = delete;
  Supply(Supply&&) noexcept = default;
  Supply& operator=(Supply&&) noexcept = default;

  // The values in order, then nothing.
  static Supply fromList(std::vector<T> values) {
    return Supply([values = std::move(values), i = std::size_t(0)]() mutable -> std::optional<T> {
      if (i == values.size()) return std::nullopt;
      return values[i++];
    });
  }

  // start, start + 1, start + 2, ... without end.
  static Supply counting(T start)
    requires std::integral<T>
  {
    return Supply([n = start]() mutable -> std::optional<T> { return n++; });
  }

  T demand() {
    if (position_ < base_ + kept_.size()) {
      T value = kept_[position_ - base_];
      ++position_;
      trim();
      return value;
    }
    std::optional<T> value = next_();
    if (!value) throw FatalError("runSupplyT was not provided with an infinite list");
    if (!marks_.empty()) kept_.push_back(*value);
    else base_ = position_ + 1;
    ++position_;
    return std::move(*value);
  }

  // Runs `action()`. If it throws an E, the supply goes back to where it
  // was when `action` started and `handler(e)` runs.
  template <class E = TorvaneException, class F, class H>
  decltype(auto) catching(F&& action, H&& handler) {
    const std::size_t mark = position_;
    marks_.push_back(mark);
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
        action();
        unmark();
      } else {
        auto result = action();
        unmark();
        return result;
      }
    } catch (const E& e) {
      position_ = mark;
      unmark();
      return handler(e);
    } catch (...) {
      unmark();
      throw;
    }
  }

private:
  void unmark() noexcept {
    marks_.pop_back();
    trim();
  }

  // Drops the kept values that no active catching can hand out again.
  void trim() noexcept {
    std::size_t keepFrom = marks_.empty() ? position_ : marks_.front();
    while (!kept_.empty() && base_ < keepFrom) {
      kept_.pop_front();
      ++base_;
    }
    if (kept_.empty() && base_ < keepFrom) base_ = keepFrom;
  }

  Generator next_;
  std::deque<T> kept_;       // values at positions base_, base_ + 1, ...
  std::size_t base_ = 0;     // position of kept_.front()
  std::size_t position_ = 0; // position of the next value to hand out
  std::vector<std::size_t> marks_;
};

// Runs `action(supply)` on the given supply; the values left over are
// discarded with it.
template <class T, class F>
decltype(auto) runSupply(Supply<T> supply, F&& action) {
  return std::forward<F>(action)(supply);
}

} // namespace Torvane::Prelude

#pragma once
// A member of a small enumeration with at most one byte of payload (an
// operator, a quantifier or a flag; 0 where the member has none), packed
// into two bytes. Builtin sets derive their type classes and type-class
// operations from it: the derived class names its members with static
// functions and reads the byte back as the payload's own type.
#include <compare>
#include <cstddef>
#include <cstdint>

namespace Torvane::Prelude {

template <class Kind>
class KindAndByte {
public:
  constexpr KindAndByte() noexcept = default;

  constexpr Kind kind() const noexcept { return kind_; }
  // The raw payload byte.
  constexpr std::uint8_t field0() const noexcept { return field_; }

  // Kind first, then the byte.
  friend constexpr bool operator==(const KindAndByte&, const KindAndByte&) = default;
  friend constexpr std::strong_ordering operator<=>(const KindAndByte&, const KindAndByte&) = default;
  constexpr std::size_t hash() const noexcept { return (static_cast<std::size_t>(kind_) << 8) | field_; }

protected:
  constexpr explicit KindAndByte(Kind kind, std::uint8_t field = 0) noexcept : kind_(kind), field_(field) {}

private:
  Kind kind_{};
  std::uint8_t field_ = 0;
};

} // namespace Torvane::Prelude

#pragma once
// The binary serialiser: primitives for writing and reading the payloads of
// the system's own binary files (interface files, version-tagged files).
//
// All integers are big-endian. A text is its number of characters (u64)
// followed by its UTF-8 bytes; a byte string is its number of bytes (u64)
// followed by the bytes; a list is its length (u64) followed by the items;
// an optional value is a tag byte (0 absent, 1 present) and the value.
//
// Reading is bounds-checked: running out of bytes, a length that the
// remaining bytes cannot hold, a bad tag or invalid UTF-8 throws
// DecodeError, never a crash or an allocation larger than the input. A
// decoder may run against a DecodeDeadline; once it has passed, the next
// check throws DecodingTimedOut, so decoding stops on the caller's thread.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "Torvane/Prelude/Exception.hpp"

namespace Torvane::Prelude {

// The payload does not decode; the text says where and why.
class DecodeError : public TorvaneException {
public:
  using TorvaneException::TorvaneException;
};

// The decoding deadline passed before decoding finished.
class DecodingTimedOut : public TorvaneException {
public:
  DecodingTimedOut() : TorvaneException("Decoding timed out") {}
};

// A point in time after which decoding is abandoned. The clock can be
// replaced (tests use a clock that jumps).
class DecodeDeadline {
public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit DecodeDeadline(std::chrono::microseconds limit, Clock clock = [] { return std::chrono::steady_clock::now(); })
      : clock_(std::move(clock)), end_(clock_() + limit) {}

  bool passed() const { return clock_() >= end_; }

private:
  Clock clock_;
  std::chrono::steady_clock::time_point end_;
};

class Encoder {
public:
  // An encoder whose bytes accumulate in memory (`bytes()`).
  Encoder() = default;
  // An encoder that hands its bytes to `sink` in pieces of about
  // `pieceSize` bytes as they are put (the rest on `flush()`), so a large
  // encoding is never held whole. `bytes()` then holds only what is not yet
  // handed over.
  Encoder(std::function<void(std::string_view)> sink, std::size_t pieceSize)
      : sink_(std::move(sink)), pieceSize_(pieceSize) {
    bytes_.reserve(pieceSize + 64);
  }

  void putU8(std::uint8_t v) {
    bytes_.push_back(static_cast<char>(v));
    spillIfFull();
  }
  // Inline: an interface file is mostly these (every source position is
  // four of them).
  void putU64(std::uint64_t v) {
    char big[sizeof v];
    storeBigEndian(big, v);
    bytes_.append(big, sizeof big);
    spillIfFull();
  }
  void putI64(std::int64_t v) { putU64(static_cast<std::uint64_t>(v)); }
  // Four 64-bit numbers and a byte, as putI64 four times and putU8 would
  // write them, in one append: every source position is this record.
  void putI64x4U8(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::uint8_t e) {
    constexpr std::size_t word = sizeof(std::uint64_t);
    char record[4 * word + 1];
    storeBigEndian(record, static_cast<std::uint64_t>(a));
    storeBigEndian(record + word, static_cast<std::uint64_t>(b));
    storeBigEndian(record + 2 * word, static_cast<std::uint64_t>(c));
    storeBigEndian(record + 3 * word, static_cast<std::uint64_t>(d));
    record[4 * word] = static_cast<char>(e);
    bytes_.append(record, sizeof record);
    spillIfFull();
  }
  void putBool(bool v) { putU8(v ? 1 : 0); }
  // A length or count.
  void putLength(std::size_t n) { putU64(n); }
  // Character count and UTF-8 bytes. The text must be valid UTF-8 (a
  // developer error otherwise: it could not be read back).
  void putText(std::string_view utf8);
  // Byte count and bytes.
  void putBytes(std::string_view bytes);
  // The bytes alone, for a length already put.
  void putRaw(std::string_view bytes) {
    bytes_.append(bytes);
    spillIfFull();
  }
  void putInteger(const mpz_class& n);
  void putRational(const mpq_class& q);

  template <class T, class F>
  void putList(const std::vector<T>& items, F&& putItem) {
    putLength(items.size());
    for (const T& x : items) putItem(*this, x);
  }
  template <class T, class F>
  void putMaybe(const std::optional<T>& value, F&& putValue) {
    putBool(value.has_value());
    if (value) putValue(*this, *value);
  }

  // Hands what is held to the sink, if there is one.
  void flush() {
    if (sink_ && !bytes_.empty()) {
      sink_(bytes_);
      bytes_.clear();
    }
  }

  const std::string& bytes() const noexcept { return bytes_; }
  std::string take() noexcept { return std::move(bytes_); }

private:
  // The 8 bytes of v, most significant first, at out.
  static void storeBigEndian(char* out, std::uint64_t v) {
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    std::memcpy(out, &v, sizeof v);
  }
  void spillIfFull() {
    if (bytes_.size() >= pieceSize_) flush();
  }

  std::string bytes_;
  std::function<void(std::string_view)> sink_;
  std::size_t pieceSize_ = static_cast<std::size_t>(-1);
};

class Decoder {
public:
  explicit Decoder(std::string_view bytes, const DecodeDeadline* deadline = nullptr) noexcept
      : bytes_(bytes), deadline_(deadline) {}

  std::uint8_t getU8();
  std::uint64_t getU64();
  std::int64_t getI64() { return static_cast<std::int64_t>(getU64()); }
  bool getBool();
  // A length or count of items that take at least `minBytesPerItem` bytes
  // each; a count the remaining bytes cannot hold is a decode error.
  std::size_t getLength(std::size_t minBytesPerItem = 1);
  std::string getText();
  std::string getBytes();
  mpz_class getInteger();
  mpq_class getRational();
  // A tag below `count` (the variant of a sum type).
  std::uint8_t getTag(std::uint8_t count);

  // Items must take at least one byte each unless minBytesPerItem says 0.
  template <class F>
  auto getList(F&& getItem, std::size_t minBytesPerItem = 1) {
    using T = std::invoke_result_t<F&, Decoder&>;
    std::size_t n = getLength(minBytesPerItem);
    std::vector<T> items;
    items.reserve(std::min(n, remaining() + 1));
    for (std::size_t i = 0; i < n; ++i) {
      if ((i & 0xFF) == 0) checkDeadline();
      items.push_back(getItem(*this));
    }
    return items;
  }
  template <class F>
  auto getMaybe(F&& getValue) {
    using T = std::invoke_result_t<F&, Decoder&>;
    if (!getBool()) return std::optional<T>();
    return std::optional<T>(getValue(*this));
  }

  std::size_t position() const noexcept { return position_; }
  std::size_t remaining() const noexcept { return bytes_.size() - position_; }
  bool atEnd() const noexcept { return position_ == bytes_.size(); }
  // The deadline this decoder checks, for a decoder of a nested payload.
  const DecodeDeadline* deadline() const noexcept { return deadline_; }

  // Throws DecodingTimedOut when the deadline has passed.
  void checkDeadline() const;
  // Throws DecodeError with the position and the message.
  [[noreturn]] void fail(std::string_view message) const;

private:
  std::string_view take(std::size_t n);

  std::string_view bytes_;
  std::size_t position_ = 0;
  const DecodeDeadline* deadline_;
  std::uint32_t reads_ = 0;
};

} // namespace Torvane::Prelude

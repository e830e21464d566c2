/*
 * Writes and reads the length-prefixed binary format, with strict checks on both sides. Encoder
 * methods append to a buffer that may spill to a sink. Decoder reads all pass through `take`,
 * which alone checks bounds and advances the position on success. Both sides share one UTF-8
 * check, so a text the encoder accepts is one the decoder can read.
 */
#include "Torvane/Prelude/Binary.hpp"

#include <bit>

namespace Torvane::Prelude {

namespace {

// The length of the UTF-8 sequence of a valid scalar value starting at
// s[i], or 0 when the bytes there are not one.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = b(i);
  if (b0 < 0x80) return 1;
  // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence and gives 0.
  std::size_t len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  // The shift leaves at least the payload bits of the lead byte: the mask is 0x1F for two bytes,
  // 0x0F for three and 0x07 for four.
  char32_t c = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(i + k) & 0x3F);
  }
  static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, values past the Unicode range and surrogates. C0 80 decodes to 0,
  // below the two-byte minimum of 0x80, so it is rejected.
  if (c < minimum[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

} // namespace

// ---- Encoder ----------------------------------------------------------------

void Encoder::putText(std::string_view utf8) {
  // The whole text is validated before anything is put, so a throw leaves the encoder's output
  // untouched. "ℕ" is written as the count 1 and then three bytes.
  std::size_t chars = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t len = utf8SequenceLength(utf8, i);
    if (len == 0) throw DeveloperError("binary encoding of a text that is not valid UTF-8");
    i += len;
    ++chars;
  }
  putLength(chars);
  putRaw(utf8);
}

void Encoder::putBytes(std::string_view bytes) {
  putLength(bytes.size());
  putRaw(bytes);
}

void Encoder::putInteger(const mpz_class& n) {
  // Sign (0 zero, 1 positive, 2 negative), then the magnitude's bytes,
  // most significant first.
  int sign = sgn(n);
  putU8(sign == 0 ? 0 : sign > 0 ? 1 : 2);
  if (sign == 0) return;
  if (mpz_size(n.get_mpz_t()) == 1) {
    // One limb, as nearly every literal's: its bytes without GMP's export.
    const mp_limb_t limb = mpz_getlimbn(n.get_mpz_t(), 0);
    static_assert(sizeof limb == sizeof(std::uint64_t));
    // The bit width is rounded up to bytes. 300 needs 9 bits, so count is 2 and the last two bytes
    // of `big`, 01 2C, are put. Zero has already returned, so count is at least 1.
    const std::size_t count = (static_cast<std::size_t>(std::bit_width(limb)) + 7) / 8;
    char big[sizeof limb];
    storeBigEndian(big, limb);
    putBytes(std::string_view(big + sizeof big - count, count));
    return;
  }
  std::size_t count = 0;
  // Base 2 makes the size exact, so the buffer fits the export; the resize then follows the count
  // GMP reports.
  std::string magnitude((mpz_sizeinbase(n.get_mpz_t(), 2) + 7) / 8, '\0');
  mpz_export(magnitude.data(), &count, 1, 1, 1, 0, n.get_mpz_t());
  magnitude.resize(count);
  putBytes(magnitude);
}

void Encoder::putRational(const mpq_class& q) {
  putInteger(q.get_num());
  putInteger(q.get_den());
}

// ---- Decoder ----------------------------------------------------------------

void Decoder::checkDeadline() const {
  if (deadline_ && deadline_->passed()) throw DecodingTimedOut();
}

void Decoder::fail(std::string_view message) const {
  throw DecodeError("at position " + std::to_string(position_) + ": " + std::string(message));
}

std::string_view Decoder::take(std::size_t n) {
  // Reading the clock on every read would be costly, so the deadline is tested on every 256th.
  if ((++reads_ & 0xFF) == 0) checkDeadline();
  // The test comes before the position moves, so the error names where the read began.
  if (n > remaining()) fail("not enough bytes");
  std::string_view out = bytes_.substr(position_, n);
  position_ += n;
  return out;
}

std::uint8_t Decoder::getU8() { return static_cast<std::uint8_t>(take(1)[0]); }

std::uint64_t Decoder::getU64() {
  std::string_view b = take(8);
  std::uint64_t v = 0;
  for (char c : b) v = (v << 8) | static_cast<unsigned char>(c);
  return v;
}

bool Decoder::getBool() {
  std::uint8_t b = getU8();
  if (b > 1) fail("invalid Boolean tag " + std::to_string(b));
  return b == 1;
}

std::uint8_t Decoder::getTag(std::uint8_t count) {
  std::uint8_t t = getU8();
  if (t >= count) fail("invalid constructor tag " + std::to_string(t));
  return t;
}

std::size_t Decoder::getLength(std::size_t minBytesPerItem) {
  checkDeadline();
  std::uint64_t n = getU64();
  if (n > static_cast<std::uint64_t>(INT64_MAX)) fail("negative length");
  // Dividing avoids the overflow that multiplying n could cause. With 100 bytes left and 8 per
  // item, at most 12 items pass.
  if (minBytesPerItem > 0 && n > remaining() / minBytesPerItem) fail("not enough bytes for a length of " + std::to_string(n));
  return static_cast<std::size_t>(n);
}

std::string Decoder::getText() {
  // Each character takes at least one byte, so a count above the remaining bytes fails before the
  // scan.
  std::size_t chars = getLength(1);
  std::size_t start = position_;
  std::size_t at = position_;
  for (std::size_t k = 0; k < chars; ++k) {
    if (at >= bytes_.size()) {
      // The scan runs on `at`, so the position is moved there first and the error points at the
      // faulty character, not the start of the text.
      position_ = at;
      fail("not enough bytes");
    }
    std::size_t len = utf8SequenceLength(bytes_, at);
    if (len == 0) {
      position_ = at;
      fail("invalid UTF-8 character");
    }
    at += len;
  }
  return std::string(take(at - start));
}

std::string Decoder::getBytes() { return std::string(take(getLength(1))); }

mpz_class Decoder::getInteger() {
  std::uint8_t sign = getTag(3);
  mpz_class n;
  if (sign == 0) return n;
  std::string magnitude = getBytes();
  // The encoder writes no leading zero byte and gives zero its own sign tag, so each integer has
  // one accepted encoding.
  if (magnitude.empty() || magnitude.front() == '\0') fail("non-canonical integer");
  mpz_import(n.get_mpz_t(), magnitude.size(), 1, 1, 1, 0, magnitude.data());
  if (sign == 2) n = -n;
  return n;
}

mpq_class Decoder::getRational() {
  mpz_class num = getInteger();
  mpz_class den = getInteger();
  // This must precede `canonicalize`, which cannot take a zero denominator. A fraction not in
  // lowest terms is accepted and reduced: 2/4 becomes 1/2.
  if (den <= 0) fail("non-positive denominator");
  mpq_class q(num, den);
  q.canonicalize();
  return q;
}

} // namespace Torvane::Prelude

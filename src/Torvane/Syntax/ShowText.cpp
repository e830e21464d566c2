/*
 * Turns UTF-8 text into a quoted, ASCII-only Haskell string literal. showStringLiteral steps
 * through the bytes with decodeUtf8, which yields one code point and moves the index, then picks
 * the escape by the code point's range. Two flags carry the kind of the last escape over to the
 * next character, which may need a separator.
 */
#include "Torvane/Syntax/ShowText.hpp"

#include <array>

namespace Torvane::Syntax {

namespace {

constexpr std::array<const char*, 32> controlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",   "b",  "t",  "n",  "v",  "f",  "r",  "SO", "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"};

// Decodes one UTF-8 character at `i` and advances past it; a byte that does
// not start a valid sequence decodes as itself.
std::uint32_t decodeUtf8(std::string_view s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  const std::size_t extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC0 && c < 0xE0 ? 1 : 0;
  // A sequence cut short by the end of the text yields only its lead byte. The index is below the
  // size here, so the subtraction cannot wrap.
  if (extra == 0 || i + extra > s.size() - 1) {
    ++i;
    return c;
  }
  // The mask keeps the lead byte's payload bits: for C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29
  // gives 233.
  std::uint32_t code = c & (0x3Fu >> extra);
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    // Only the lead byte is consumed on a bad continuation, so the bytes after it are decoded
    // afresh.
    if ((d & 0xC0) != 0x80) {
      ++i;
      return c;
    }
    code = (code << 6) | (d & 0x3Fu);
  }
  i += extra + 1;
  return code;
}

} // namespace

std::string showStringLiteral(std::string_view text) {
  std::string out = "\"";
  bool pendingNumeric = false;  // the last escape was numeric
  bool pendingSO = false;       // the last escape was \SO
  std::size_t i = 0;
  while (i < text.size()) {
    std::uint32_t c = decodeUtf8(text, i);
    // Code point 233 followed by the digit 5 becomes \233\&5; without the separator it would read
    // back as code point 2335.
    if (pendingNumeric && c >= '0' && c <= '9') out += "\\&";
    // \SO directly before H would read back as the single escape \SOH.
    if (pendingSO && c == 'H') out += "\\&";
    pendingNumeric = pendingSO = false;
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20) {
      out += '\\';
      out += controlNames[c];
      pendingSO = (c == 0x0E);
    } else if (c == 0x7F) {
      out += "\\DEL";
    } else if (c > 0x7F) {
      out += '\\';
      out += std::to_string(c);
      pendingNumeric = true;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

} // namespace Torvane::Syntax

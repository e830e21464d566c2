/*
 * Renders values as text paired with a flag saying whether that text needs parentheses as a
 * constructor argument. Only showCon and showRatioDigits consult the flag, through inArgument;
 * records, lists and tuples take the bare text, so a list of -1 and 2 gives [-1,2]. String and
 * character literals share appendLitChar, and strings are first decoded from UTF-8 with one
 * character of lookahead.
 */
#include "Torvane/Prelude/Show.hpp"

#include <array>

namespace Torvane::Prelude {

namespace {

// Indexed by code point, so the order must stay. Entries 7 to 14 only hold their places:
// appendLitChar handles those characters before it reaches the table.
constexpr std::array<const char*, 32> asciiNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT",  "LF",  "VT",  "FF",  "CR", "SO", "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"};

// Decodes one code point at s[i], advancing i; invalid sequences give
// U+FFFD and consume one byte.
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
  // A stray continuation byte has length 0. The bounds test must come before the loop, which reads
  // up to len - 1 bytes past the lead.
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The shift leaves only the payload bits of the lead byte. E2 82 AC has length 3: 2, then 2 * 64
  // + 2 = 130, then 130 * 64 + 44 = 8364.
  char32_t c = b0 & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // The smallest value each length may encode, indexed by length; it rejects overlong forms. C0 80
  // decodes to 0, below 0x80, so it yields U+FFFD, and the 80 left over yields another.
  static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < minimum[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return c;
}

// Appends the escape of one character; `next` is the following character
// (or 0 at the end), needed for the "\&" rule.
void appendLitChar(std::string& out, char32_t c, std::optional<char32_t> next) {
  if (c > 0x7F) {
    out += '\\';
    out += std::to_string(static_cast<std::uint32_t>(c));
    // Without the separator a following digit would join the escape: code point 233 before '1'
    // must give \233\&1, not \2331.
    if (next && *next >= '0' && *next <= '9') out += "\\&";
    return;
  }
  switch (c) {
  case 0x7F: out += "\\DEL"; return;
  case '\\': out += "\\\\"; return;
  case '\a': out += "\\a"; return;
  case '\b': out += "\\b"; return;
  case '\f': out += "\\f"; return;
  case '\n': out += "\\n"; return;
  case '\r': out += "\\r"; return;
  case '\t': out += "\\t"; return;
  case '\v': out += "\\v"; return;
  case 0x0E:
    out += "\\SO";
    // Otherwise the text would read as \SOH, the escape of code point 1.
    if (next && *next == 'H') out += "\\&";
    return;
  default: break;
  }
  if (c >= ' ') {
    out += static_cast<char>(c);
    return;
  }
  out += '\\';
  out += asciiNames[c];
}

} // namespace

std::string showLitString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  std::size_t i = 0;
  // Empty means the end of the text, which keeps a real NUL character distinct from it.
  std::optional<char32_t> cur;
  if (i < text.size()) cur = decodeUtf8(text, i);
  while (cur) {
    std::optional<char32_t> next;
    if (i < text.size()) next = decodeUtf8(text, i);
    // Escaped here and not in appendLitChar, because showChar uses that too and leaves a double
    // quote plain.
    if (*cur == '"') out += "\\\"";
    else appendLitChar(out, *cur, next);
    cur = next;
  }
  return out;
}

Shown showCon(std::string_view name, const std::vector<Shown>& args) {
  std::string text(name);
  for (const Shown& a : args) {
    text += ' ';
    text += a.inArgument();
  }
  return Shown(std::move(text), !args.empty());
}

Shown showRecord(std::string_view name, const std::vector<std::pair<std::string_view, Shown>>& fields) {
  std::string text(name);
  text += " {";
  bool first = true;
  for (const auto& [field, value] : fields) {
    if (!first) text += ", ";
    first = false;
    text += field;
    text += " = ";
    text += value.str();
  }
  text += '}';
  return Shown(std::move(text), true);
}

Shown showInt(std::int64_t n) { return Shown(std::to_string(n), n < 0); }
Shown showIntegerDigits(std::string digits) {
  bool negative = !digits.empty() && digits.front() == '-';
  return Shown(std::move(digits), negative);
}
Shown showRatioDigits(const std::string& numerator, const std::string& denominator) {
  // Operands of '%' stand at precedence 8: negative numbers get parentheses.
  return Shown(showIntegerDigits(numerator).inArgument() + " % " + showIntegerDigits(denominator).inArgument(), true);
}
Shown showBool(bool b) { return Shown(b ? "True" : "False", false); }
Shown showUnit() { return Shown("()", false); }

Shown showString(std::string_view text) { return Shown("\"" + showLitString(text) + "\"", false); }

Shown showChar(char32_t c) {
  std::string out = "'";
  if (c == '\'') out += "\\'";
  else appendLitChar(out, c, std::nullopt);
  out += '\'';
  return Shown(std::move(out), false);
}

Shown showList(const std::vector<Shown>& items) {
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ',';
    text += items[i].str();
  }
  text += ']';
  return Shown(std::move(text), false);
}

Shown showTuple(const std::vector<Shown>& items) {
  std::string text = "(";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ',';
    text += items[i].str();
  }
  text += ')';
  return Shown(std::move(text), false);
}

Shown showMaybe(const std::optional<Shown>& value) {
  if (!value) return showCon("Nothing");
  return showCon("Just", {*value});
}

} // namespace Torvane::Prelude

/*
 * Reads number texts as exact rationals, builds short display texts, and maps InputOrOutput to
 * documents, hashes and JSON. The number reader moves one position through the text, taking
 * parentheses and sign, then the literal, then the closing parentheses, and accepts the result
 * only if the whole text was used. Malformed numbers and unknown JSON tags throw instead of giving
 * a default.
 */
#include "Torvane/Prelude/Misc.hpp"

#include "Torvane/Prelude/Show.hpp"
#include "Torvane/Prelude/UpperCase.hpp"

namespace Torvane::Prelude {

// ---- readFloatAsRational ----------------------------------------------------------

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void invalidNumber() { throw FatalError("Invalid number"); }

// Keeps a view of the text, which must outlive the reader, and never rewinds its position, so one
// reader serves one call of read().
class NumberReader {
public:
  explicit NumberReader(std::string_view text) : s_(text) {}

  mpq_class read() {
    skipBlanks();
    std::size_t open = 0;
    while (peek() == '(') {
      ++open;
      ++pos_;
      skipBlanks();
    }
    bool negative = false;
    // The sign belongs inside the parentheses: "((-3))" is read, while "-(3)" fails because
    // literal() needs a digit after the sign.
    if (peek() == '-') {
      negative = true;
      ++pos_;
      skipBlanks();
    }
    mpq_class value = literal();
    if (negative) value = -value;
    for (std::size_t k = 0; k < open; ++k) {
      skipBlanks();
      if (peek() != ')') invalidNumber();
      ++pos_;
    }
    // Whatever the literal left unread is refused here, which lets literal() stop at the first
    // character it cannot use. Without parentheses this includes a trailing blank.
    if (pos_ != s_.size()) invalidNumber();
    return value;
  }

private:
  // Past the end this gives a NUL, which matches none of the characters tested for, so callers can
  // look ahead without checking bounds.
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  char peekAt(std::size_t k) const { return pos_ + k < s_.size() ? s_[pos_ + k] : '\0'; }
  void skipBlanks() {
    while (pos_ < s_.size() && isBlank(s_[pos_])) ++pos_;
  }

  // An integer in the given base (16 or 8) after its two-character prefix,
  // if at least one digit follows.
  std::optional<mpz_class> prefixed(int base) {
    // The position moves only on success. For "0x" with no digit after it, literal() goes on to
    // read the plain "0", and read() then refuses the "x".
    std::size_t start = pos_ + 2;
    std::size_t end = start;
    while (end < s_.size() && hexValue(s_[end]) >= 0 && hexValue(s_[end]) < base) ++end;
    if (end == start) return std::nullopt;
    mpz_class v;
    v.set_str(std::string(s_.substr(start, end - start)), base);
    pos_ = end;
    return v;
  }

  mpq_class literal() {
    if (peek() == '0' && (peekAt(1) == 'x' || peekAt(1) == 'X'))
      if (auto v = prefixed(16)) return mpq_class(*v);
    if (peek() == '0' && (peekAt(1) == 'o' || peekAt(1) == 'O'))
      if (auto v = prefixed(8)) return mpq_class(*v);

    std::string digits;
    while (isDigit(peek())) digits += s_[pos_++];
    if (digits.empty()) invalidNumber();
    std::int64_t fractionDigits = 0;
    // A point counts only with a digit behind it; in "3." it stays unread and the text is refused.
    if (peek() == '.' && isDigit(peekAt(1))) {
      ++pos_;
      while (isDigit(peek())) {
        digits += s_[pos_++];
        ++fractionDigits;
      }
    }
    std::int64_t exponent = 0;
    if (peek() == 'e' || peek() == 'E') {
      std::size_t k = 1;
      bool negativeExponent = false;
      if (peekAt(1) == '+' || peekAt(1) == '-') {
        negativeExponent = peekAt(1) == '-';
        k = 2;
      }
      if (isDigit(peekAt(k))) {
        pos_ += k;
        while (isDigit(peek())) {
          // A huge exponent would make a huge number: refuse it.
          exponent = exponent * 10 + (s_[pos_++] - '0');
          // Tested after each digit, so a long exponent stops at the first excess. The sign is
          // applied later, so the limit holds for negative exponents too.
          if (exponent > maxDecimalExponent) invalidNumber();
        }
        if (negativeExponent) exponent = -exponent;
      }
    }
    mpz_class mantissa(digits, 10);
    // The digits were gathered without their point, so the fraction's length is taken off the
    // exponent. "1.25e1" has mantissa 125, two fraction digits and exponent 1, giving scale -1 and
    // 125/10, reduced to 25/2.
    std::int64_t scale = exponent - fractionDigits;
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(scale < 0 ? -scale : scale));
    mpq_class value = scale >= 0 ? mpq_class(mantissa * power) : mpq_class(mantissa, power);
    // GMP does not reduce a fraction built from two integers, yet its rational arithmetic and
    // comparison expect lowest terms.
    value.canonicalize();
    return value;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

} // namespace

mpq_class readFloatAsRational(std::string_view text) { return NumberReader(text).read(); }

// ---- Texts ---------------------------------------------------------------------

std::string supportedOptions(const std::vector<std::string>& values) {
  std::string out = "Supported options: ";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += values[i];
  }
  return out;
}

std::string showTensorIndices(const std::vector<std::int64_t>& indices) {
  std::string out;
  // Walks from the last index to the first, so {0, 2, 1} gives "!1!2!0" and an empty list gives an
  // empty text.
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) out += "!" + std::to_string(*it);
  return out;
}

namespace {

// Encodes one code point in one to four bytes, six bits per continuation byte: U+00C9 becomes C3
// 89.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

} // namespace

std::string capitaliseFirstLetter(std::string_view text) {
  if (text.empty()) return std::string();
  unsigned char b0 = static_cast<unsigned char>(text[0]);
  std::size_t len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || len > text.size()) return std::string(text); // not a character: left as it is
  // The mask drops the length marker from the first byte: for two bytes 0x7F >> 2 is 0x1F, which
  // keeps five payload bits.
  char32_t c = len == 1 ? b0 : b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char b = static_cast<unsigned char>(text[k]);
    if ((b & 0xC0) != 0x80) return std::string(text);
    c = (c << 6) | (b & 0x3F);
  }
  std::string out;
  // The upper-case form may be several characters, as with Unicode's full mapping of ß to SS, so
  // the result can differ in length from the input.
  for (char32_t u : fullUpperCase(c)) appendUtf8(out, u);
  out += text.substr(len);
  return out;
}

void oneHotArgumentError(std::int64_t i, std::int64_t n) {
  throw FatalError("Invalid arguments '" + std::to_string(i) + "' '" + std::to_string(n) + "'to `oneHot`");
}

// ---- Small shared types ----------------------------------------------------------

std::string_view showInputOrOutput(InputOrOutput io) noexcept {
  return io == InputOrOutput::Input ? "Input" : "Output";
}

Doc pretty(InputOrOutput io) { return io == InputOrOutput::Input ? Doc("input") : Doc("output"); }

Doc prettyInputOrOutputList(const std::vector<InputOrOutput>& ios) {
  std::vector<Doc> docs;
  for (InputOrOutput io : ios) docs.push_back(pretty(io));
  return prettyList(docs);
}

std::uint64_t hashInputOrOutput(InputOrOutput io, std::uint64_t salt) {
  constexpr std::uint64_t prime = 1099511628211ull;
  // The salt is multiplied in before the value, so passing one result as the next salt makes the
  // hash of a sequence depend on its order. Unsigned overflow simply wraps.
  return ((salt * prime) ^ static_cast<std::uint64_t>(io)) * prime;
}

Json inputOrOutputToJson(InputOrOutput io) { return Json::string(std::string(showInputOrOutput(io))); }

// Accepts exactly the two tags that inputOrOutputToJson writes. Case matters, so the lower-case
// words from pretty are refused.
InputOrOutput inputOrOutputFromJson(const Json& json) {
  constexpr std::string_view type = "Torvane.Prelude.Misc.InputOrOutput";
  if (json.kind() != Json::Kind::String) throw JsonDecodeError(jsonTypeMismatch(type, "String", json));
  const std::string& s = json.asString();
  if (s == "Input") return InputOrOutput::Input;
  if (s == "Output") return InputOrOutput::Output;
  throw JsonDecodeError("parsing " + std::string(type) +
                        " failed, expected one of the tags [\"Input\",\"Output\"], but found tag " + showString(s).str());
}

} // namespace Torvane::Prelude

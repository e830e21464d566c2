#pragma once
// The small JSON reader behind the resource records' decoders: each step
// knows where it stands in the file (a path such as "$.networkSummaries[1]")
// and fails with `JsonLocatedError`; a type's decoder prefixes the failures
// raised inside it with "parsing <type name> failed, ", so the prefixes of
// nested types accumulate, the outermost first.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Resource.hpp"

namespace Torvane::Resource::JsonReader {

using Prelude::Json;

inline std::string atKey(const std::string& location, std::string_view key) {
  return location + "." + std::string(key);
}
inline std::string atIndex(const std::string& location, std::size_t index) {
  return location + "[" + std::to_string(index) + "]";
}

// "expected <kind>, but encountered <found kind>"
inline std::string typeMismatch(std::string_view expected, const Json& found) {
  return "expected " + std::string(expected) + ", but encountered " + std::string(found.kindName());
}

[[noreturn]] inline void fail(const std::string& location, std::string reason) {
  throw JsonLocatedError(location, std::move(reason));
}

// Runs body(); a failure inside gets "parsing <typeName> failed, " in front.
template <class F>
decltype(auto) withPrefix(std::string_view typeName, F&& body) {
  try {
    return std::forward<F>(body)();
  } catch (const JsonLocatedError& e) {
    throw JsonLocatedError(e.location(), "parsing " + std::string(typeName) + " failed, " + e.reason());
  }
}

inline void expectObject(const Json& json, const std::string& location) {
  if (json.kind() != Json::Kind::Object) fail(location, typeMismatch("Object", json));
}

// The member's value; an absent key fails with "key "<key>" not found".
inline const Json& requireMember(const Json& object, std::string_view key, const std::string& location) {
  const Json* value = object.member(key);
  if (!value) fail(location, "key \"" + std::string(key) + "\" not found");
  return *value;
}

inline std::string readText(const Json& json, const std::string& location) {
  if (json.kind() != Json::Kind::String) fail(location, "parsing Text failed, " + typeMismatch("String", json));
  return json.asString();
}

// A JSON number whose value is an integer in the signed 64-bit range. Its
// text may have a fraction or exponent ("1.0", "1e3") as long as the value
// is integral; the exponent is bounded, so "1e999999999" fails quickly.
inline std::int64_t readInt64(const Json& json, const std::string& location) {
  if (json.kind() != Json::Kind::Number) fail(location, typeMismatch("Number", json));
  const std::string& text = json.numberText();
  auto bounded = [&]() -> std::string {
    return "parsing Int64 failed, value is either floating or will cause over or underflow " + text;
  };
  // Split into sign, digits, fraction digits and exponent.
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  std::string digits;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') digits += text[i++];
  std::string fraction;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') fraction += text[i++];
  }
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
    std::int64_t e = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      e = e * 10 + (text[i] - '0');
      if (e > 100000) fail(location, bounded());
    }
    exponent = expNegative ? -e : e;
  }
  if (digits.empty() || i != text.size()) fail(location, bounded());
  // The value is mantissa * 10^scale; trailing zeros move into the scale.
  std::string mantissa = digits + fraction;
  std::int64_t scale = exponent - static_cast<std::int64_t>(fraction.size());
  const std::size_t first = mantissa.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  mantissa.erase(0, first);
  while (mantissa.back() == '0') {
    mantissa.pop_back();
    ++scale;
  }
  // A fraction left over, or more than 19 digits: not a 64-bit integer.
  if (scale < 0 || static_cast<std::int64_t>(mantissa.size()) + scale > 19) fail(location, bounded());
  const std::string signedText = (negative ? "-" : "") + mantissa + std::string(static_cast<std::size_t>(scale), '0');
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
  if (ec != std::errc() || end != signedText.data() + signedText.size()) fail(location, bounded());
  return value;
}

// An array decoded element by element, each at its index. Not an array:
// "parsing [] failed, expected Array, but encountered ...".
template <class F>
auto readList(const Json& json, const std::string& location, F&& element) {
  using T = decltype(element(std::declval<const Json&>(), std::declval<const std::string&>()));
  if (json.kind() != Json::Kind::Array) fail(location, "parsing [] failed, " + typeMismatch("Array", json));
  std::vector<T> out;
  const auto& items = json.asArray();
  out.reserve(items.size());
  for (std::size_t k = 0; k < items.size(); ++k) out.push_back(element(items[k], atIndex(location, k)));
  return out;
}

} // namespace Torvane::Resource::JsonReader

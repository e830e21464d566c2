#pragma once
// JSON values and the one layout of the system's pretty-printed JSON files.
//
// `Json` is an immutable tree. Numbers keep their exact text, so integers of
// any size are written and read back exactly. Objects keep their members in
// insertion order; the writer orders them. Reading, writing and destroying
// never recurse over the depth of a value.
//
// Layout (`prettyJSONConfig`, used by the verification plans, the
// specification cache index and the JSON program output): two spaces of
// indentation per level; every element of a non-empty array and member of a
// non-empty object on a line of its own ("key": value); "[]" and "{}" for
// empty ones; the members of every object in DESCENDING order of their keys
// by code point ("tag" before "contents"); no line end after the last line.
// The library description file uses four spaces and ascending keys.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Rc.hpp"

namespace Torvane::Prelude {

// A JSON text or value that does not have the expected form.
class JsonDecodeError : public TorvaneException {
public:
  using TorvaneException::TorvaneException;
};

struct JsonLayout;

class Json {
public:
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };
  using Member = std::pair<std::string, Json>;

  Json() noexcept = default; // null
  static Json null() { return Json(); }
  static Json boolean(bool b);
  static Json integer(std::int64_t n);
  static Json integer(const mpz_class& n);
  // The generic number format: integral values as plain digits, others as
  // "0.5", "1.25e-2", "1.0e8" (null for NaN and infinities).
  static Json number(double d);
  // A number given by its JSON text (the caller guarantees the syntax).
  static Json rawNumber(std::string text);
  static Json string(std::string utf8);
  static Json array(std::vector<Json> items);
  static Json object(std::vector<Member> members);

  Kind kind() const noexcept;
  bool isNull() const noexcept { return kind() == Kind::Null; }

  // Accessors; a value of another kind throws JsonDecodeError.
  bool asBool() const;
  const std::string& numberText() const;
  std::int64_t asInt64() const;
  mpz_class asInteger() const;
  double asDouble() const;
  const std::string& asString() const;
  const std::vector<Json>& asArray() const;
  const std::vector<Member>& asObject() const;
  // The value of the first member with this key, or null when absent (or
  // when this is not an object).
  const Json* member(std::string_view key) const;

  // The JSON name of the kind, as in reader messages: "Null", "Boolean",
  // "Number", "String", "Array", "Object".
  std::string_view kindName() const noexcept;

  struct Node;

private:
  // The writer looks at the nodes themselves: a node held more than once
  // is laid out once.
  friend std::string encodePrettyJson(const Json& value, const JsonLayout& layout);
  explicit Json(Rc<const Node> node) noexcept : node_(std::move(node)) {}
  Rc<const Node> node_;
};

struct Json::Node : RcObject {
  Kind kind;
  bool boolean = false;
  std::string text; // number text or string
  std::vector<Json> items;
  std::vector<Member> members;
  explicit Node(Kind k) : kind(k) {}
};

struct JsonLayout {
  int indent;
  enum class KeyOrder : std::uint8_t { Ascending, Descending } keyOrder;
};

inline constexpr JsonLayout prettyJSONConfig{2, JsonLayout::KeyOrder::Descending};
inline constexpr JsonLayout libraryJSONConfig{4, JsonLayout::KeyOrder::Ascending};

// The value written with the layout (no line end after the last line).
std::string encodePrettyJson(const Json& value, const JsonLayout& layout = prettyJSONConfig);

// Parses a JSON text (numbers kept exact). Throws JsonDecodeError.
Json parseJson(std::string_view text);

// The message of a reader expecting one kind of value and finding another:
// "parsing <type> failed, expected <expected>, but encountered <kind>".
std::string jsonTypeMismatch(std::string_view typeName, std::string_view expected, const Json& found);

// The shortest decimal digits d1d2...dn of a finite, non-zero |d| and the
// exponent e such that |d| = 0.d1d2...dn * 10^e (the digits of the number
// forms of JSON and of verifier queries).
std::pair<std::string, int> decimalDigits(double d);
// The same digits held in place (at most 17 of them), for writers that
// append them to a text of their own.
struct ShortestDigits {
  char buffer[24] = {};
  std::size_t count = 0;
  int exponent = 0;
  std::string_view digits() const { return {buffer, count}; }
};
ShortestDigits shortestDigits(double d) noexcept;

} // namespace Torvane::Prelude

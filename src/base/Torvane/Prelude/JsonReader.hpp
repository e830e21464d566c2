#pragma once
// The reader kit behind every decoder of the system's JSON files (plans, the
// specification cache index, resource records, boolean structures):
// locations in a document, the one located failure, and the checks a record
// decoder is made of.
//
// A failure is a `JsonDecodeError`. Where it arose is either known when it is
// thrown (a decoder handed the path of its value, `...At` helpers) or added
// while it travels out (`inKey`, `inIndex` put one step in front of the path
// of a failure thrown inside them, and locate a failure that had none). A
// located failure is a `JsonLocatedError`, whose text reads
// "Error in <path>: <reason>"; an unlocated one is its bare reason.
//
// Decoders differ in how they word their failures, and the words are part
// of their output: the helpers take the type name ("context") to put in
// "parsing <context> failed, ..." and leave it out when it is empty.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <gmpxx.h>

#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Prelude/Rc.hpp"

namespace Torvane::Prelude {

// A location in a JSON document: the object keys and array indices from the
// root. Persistent: extending a path shares its parent.
class JsonPath {
public:
  JsonPath() = default;
  JsonPath key(std::string_view k) const { return step("." + std::string(k)); }
  JsonPath index(std::size_t i) const { return step("[" + std::to_string(i) + "]"); }
  // This path followed by the steps of a path relative to it.
  JsonPath then(const JsonPath& relative) const;
  // "$" for the root, then ".key" and "[i]" per step: "$.contents[0]".
  std::string render() const;

private:
  // Rc, not shared_ptr: releasing a path as deep as the document is
  // iterative.
  struct Step : RcObject {
    Step(Rc<const Step> p, std::string t) : parent(std::move(p)), text(std::move(t)) {}
    Rc<const Step> parent;
    std::string text;
  };
  JsonPath step(std::string text) const { return JsonPath(makeRc<const Step>(last_, std::move(text))); }
  explicit JsonPath(Rc<const Step> s) : last_(std::move(s)) {}
  Rc<const Step> last_;
};

// A decoding failure with the location where it arose:
// "Error in <path>: <reason>".
class JsonLocatedError : public JsonDecodeError {
public:
  JsonLocatedError(JsonPath path, std::string reason);
  const JsonPath& path() const noexcept { return path_; }
  const std::string& reason() const noexcept { return reason_; }
  // The rendered path, "$.networkSummaries[1]".
  std::string location() const { return path_.render(); }

private:
  JsonPath path_;
  std::string reason_;
};

namespace JsonReader {

// ---- Wording ----------------------------------------------------------------------

// "parsing <context> failed, <reason>"; the bare reason for an empty context.
std::string failedText(std::string_view context, std::string_view reason);
// "expected <expected>, but encountered <kind of found>".
std::string kindMismatch(std::string_view expected, const Json& found);
// "key \"<key>\" not found".
std::string keyNotFound(std::string_view key);

// ---- Failing and locating ---------------------------------------------------------

// An unlocated failure (located by the enclosing `inKey`/`inIndex`).
[[noreturn]] void fail(std::string reason);
// A failure at the path.
[[noreturn]] void failAt(const JsonPath& at, std::string reason);

// Runs read(); a failure inside gets the step in front of its path (and
// an unlocated one the step as its path).
template <class F>
auto inKey(std::string_view key, F&& read) -> decltype(read());
template <class F>
auto inIndex(std::size_t index, F&& read) -> decltype(read());

// Runs read(); a failure inside gets "parsing <context> failed, " in front of
// its reason and keeps its location, so the prefixes of nested types
// accumulate, the outermost first.
template <class F>
auto withContext(std::string_view context, F&& read) -> decltype(read());

// ---- Kinds and members ------------------------------------------------------------
//
// Each check fails with "parsing <context> failed, expected <Kind>, but
// encountered <kind>" (without the prefix for an empty context), unlocated or
// at `at`.

void requireKind(const Json& value, Json::Kind kind, std::string_view context);
void requireKind(const Json& value, Json::Kind kind, std::string_view context, const JsonPath& at);
inline void requireObject(const Json& value, std::string_view context) {
  requireKind(value, Json::Kind::Object, context);
}
inline void requireObject(const Json& value, std::string_view context, const JsonPath& at) {
  requireKind(value, Json::Kind::Object, context, at);
}
inline const std::vector<Json>& requireArray(const Json& value, std::string_view context) {
  requireKind(value, Json::Kind::Array, context);
  return value.asArray();
}
inline const std::vector<Json>& requireArray(const Json& value, std::string_view context, const JsonPath& at) {
  requireKind(value, Json::Kind::Array, context, at);
  return value.asArray();
}

// Whether a member whose value is null counts as absent.
enum class NullMember : std::uint8_t { Present, Missing };

// The member's value, or "parsing <context> failed, key \"k\" not found"
// (unlocated, or at the object's path `at`).
const Json& requireMember(const Json& object, std::string_view key, std::string_view context,
                          NullMember null = NullMember::Missing);
const Json& requireMember(const Json& object, std::string_view key, std::string_view context, const JsonPath& at,
                          NullMember null = NullMember::Present);

// The required member (null counts as absent) read by `read`, its failures
// located at the key.
template <class F>
auto readMember(const Json& object, std::string_view key, std::string_view context, F&& read)
    -> decltype(read(object)) {
  const Json& member = requireMember(object, key, context);
  return inKey(key, [&] { return read(member); });
}

// ---- Texts, lists -----------------------------------------------------------------

// A JSON string: "parsing Text failed, expected String, but encountered ...".
std::string readText(const Json& value);
std::string readText(const Json& value, const JsonPath& at);

// A JSON array read element by element, each failure located at its index;
// a non-array fails in the context "[]".
template <class F>
auto readList(const Json& value, F&& read) -> std::vector<decltype(read(value))>;
// The same for element readers given the element's path: read(json, path).
template <class F>
auto readListAt(const Json& value, const JsonPath& at, F&& read) -> std::vector<decltype(read(value, at))>;

// ---- Numbers ----------------------------------------------------------------------

// Why a number text is not an integer within bounds.
enum class IntegerProblem : std::uint8_t { TextTooLong, ExponentOutOfRange, NotAnInteger, TooLarge };

// Limits that keep a file from making the reader build huge numbers: the
// length of the text, the size of its exponent, the digits of the value.
struct IntegerBounds {
  std::size_t maxTextLength;
  std::int64_t maxExponent;
  std::size_t maxDigits;
};

// The integer value of a JSON number text in any notation ("3", "3.0",
// "-2e2", "1.5e1"), or why it has none within the bounds. The text has the
// JSON number syntax.
std::variant<mpz_class, IntegerProblem> integerValue(const std::string& numberText, const IntegerBounds& bounds);

// At most this many digits of value (and of number text); the exponent is
// bounded accordingly.
inline constexpr std::size_t maxIntegerDigits = 100000;
inline constexpr IntegerBounds integerBounds{
    maxIntegerDigits, 10 * static_cast<std::int64_t>(maxIntegerDigits) * 10 + 9, maxIntegerDigits};

// A JSON number whose value is an integer within `integerBounds`:
// "parsing Integer failed, <why>, but found <text>".
mpz_class readInteger(const Json& value);
// The same, within the signed 64-bit range: "parsing Int failed, ...".
std::int64_t readInt64(const Json& value);
// A JSON array of such integers.
std::vector<std::int64_t> readInt64List(const Json& value);

// {"numerator": n, "denominator": d} in lowest terms with d > 0.
Json rationalToJson(const mpq_class& q);
// Both members integers, d non-zero ("parsing Ratio failed, ..."); the
// result is normalised.
mpq_class readRational(const Json& value);

// ---- Template definitions ---------------------------------------------------------

namespace detail {
template <class F>
auto locatedBelow(const JsonPath& step, F&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const JsonLocatedError& e) {
    throw JsonLocatedError(step.then(e.path()), e.reason());
  } catch (const JsonDecodeError& e) {
    throw JsonLocatedError(step, e.what());
  }
}
} // namespace detail

template <class F>
auto inKey(std::string_view key, F&& read) -> decltype(read()) {
  return detail::locatedBelow(JsonPath().key(key), std::forward<F>(read));
}

template <class F>
auto inIndex(std::size_t index, F&& read) -> decltype(read()) {
  return detail::locatedBelow(JsonPath().index(index), std::forward<F>(read));
}

template <class F>
auto withContext(std::string_view context, F&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const JsonLocatedError& e) {
    throw JsonLocatedError(e.path(), failedText(context, e.reason()));
  } catch (const JsonDecodeError& e) {
    throw JsonDecodeError(failedText(context, e.what()));
  }
}

template <class F>
auto readList(const Json& value, F&& read) -> std::vector<decltype(read(value))> {
  const std::vector<Json>& items = requireArray(value, "[]");
  std::vector<decltype(read(value))> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) out.push_back(inIndex(i, [&] { return read(items[i]); }));
  return out;
}

template <class F>
auto readListAt(const Json& value, const JsonPath& at, F&& read) -> std::vector<decltype(read(value, at))> {
  const std::vector<Json>& items = requireArray(value, "[]", at);
  std::vector<decltype(read(value, at))> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) out.push_back(read(items[i], at.index(i)));
  return out;
}

} // namespace JsonReader

} // namespace Torvane::Prelude

#pragma once
// Derived text forms: the Haskell-style "show" text of the system's records
// and variants, used in logs and developer errors.
//
//   showCon("Just", {showRecord("Ix", {{"unIx", showInt(3)}})})
//     == "Just (Ix {unIx = 3})"
//
// A `Shown` is a finished text plus whether it must be parenthesised when
// it stands as a constructor argument (an application with arguments, a
// record, a negative number, a ratio). Constructor arguments are put in
// argument position; record fields, list and tuple elements are not.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Torvane::Prelude {

class Shown {
public:
  Shown(std::string text, bool compound) : text_(std::move(text)), compound_(compound) {}

  // The form at the top level (no parentheses).
  const std::string& str() const noexcept { return text_; }
  // The form as a constructor argument.
  std::string inArgument() const { return compound_ ? "(" + text_ + ")" : text_; }
  bool compound() const noexcept { return compound_; }

private:
  std::string text_;
  bool compound_;
};

// A constructor applied to its arguments: "Name a1 a2"; a nullary
// constructor is just its name.
Shown showCon(std::string_view name, const std::vector<Shown>& args = {});
// Record syntax: "Name {f1 = v1, f2 = v2}".
Shown showRecord(std::string_view name, const std::vector<std::pair<std::string_view, Shown>>& fields);

Shown showInt(std::int64_t n);
// An integer given by its decimal digits (with a leading '-' if negative).
Shown showIntegerDigits(std::string digits);
// A ratio "n % d" of two integers given by their decimal digits.
Shown showRatioDigits(const std::string& numerator, const std::string& denominator);
Shown showBool(bool b);
Shown showUnit();
// A text (UTF-8) as a string literal with escapes.
Shown showString(std::string_view text);
// A character literal: 'a', '\n', '\''.
Shown showChar(char32_t c);

Shown showList(const std::vector<Shown>& items);
template <class T, class F>
Shown showListOf(const std::vector<T>& items, F&& showItem) {
  std::vector<Shown> shown;
  shown.reserve(items.size());
  for (const T& x : items) shown.push_back(showItem(x));
  return showList(shown);
}
Shown showTuple(const std::vector<Shown>& items);
// "Nothing" or "Just x".
Shown showMaybe(const std::optional<Shown>& value);
template <class T, class F>
Shown showMaybeOf(const std::optional<T>& value, F&& showValue) {
  if (!value) return showMaybe(std::nullopt);
  return showMaybe(showValue(*value));
}

// The body of a string literal (no quotes): '"' and '\\' escaped, control
// characters by their names or letters, every character beyond ASCII (and
// DEL) as a decimal escape, "\&" between a decimal escape and a digit and
// between "\SO" and 'H'. Invalid UTF-8 bytes show as U+FFFD.
std::string showLitString(std::string_view text);

} // namespace Torvane::Prelude

/*
 * Checks that values are printed in the style of Haskell's `show`. `Shown` values are nested in
 * one another before `str` is called, because whether a value gets brackets depends on where it
 * stands.
 */
#include "Torvane/Prelude/Show.hpp"

#include <gtest/gtest.h>

using namespace Torvane::Prelude;

namespace {

TEST(Show, DerivedForms) {
  Shown ix = showRecord("Ix", {{"unIx", showInt(3)}});
  // A negative number or an applied constructor is bracketed as a constructor's argument, but not
  // as a record field or list element: `Pair (-1)` against `a = -1`. A bare `Nil` needs no
  // brackets.
  const std::vector<std::pair<Shown, std::string>> cases = {
      {ix, "Ix {unIx = 3}"},
      {showMaybe(ix), "Just (Ix {unIx = 3})"},
      {showMaybe(std::nullopt), "Nothing"},
      {showCon("Pair", {showInt(-1), showCon("Nil"), showCon("Just", {showInt(2)})}), "Pair (-1) Nil (Just 2)"},
      {showRecord("R", {{"a", showInt(-1)}, {"b", showMaybe(showBool(true))}}), "R {a = -1, b = Just True}"},
      {showList({showInt(-1), showMaybe(showUnit())}), "[-1,Just ()]"},
      {showTuple({showString("x"), showList({})}), "(\"x\",[])"},
      {showCon("Q", {showRatioDigits("-3", "4")}), "Q ((-3) % 4)"},
      {showCon("Big", {showIntegerDigits("-123456789012345678901234567890")}), "Big (-123456789012345678901234567890)"},
      {showMaybeOf(std::optional<int>(5), [](int v) { return showInt(v); }), "Just 5"},
  };
  for (const auto& [shown, expected] : cases) EXPECT_EQ(shown.str(), expected);
}

TEST(Show, StringEscapes) {
  // An escape that would swallow the next character is ended with `\&`: "\SO" before "H" would
  // read as "\SOH", and "\233" before "1" as "\2331". The explicit length 4 keeps the string from
  // ending at its leading zero byte. "A" is a separate literal because it would otherwise continue
  // the hex escape. An invalid byte is shown as U+FFFD, 65533.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"l1\nl2\t\r", "\"l1\\nl2\\t\\r\""},
      {std::string("\x00\x01\x1b\x7f", 4), "\"\\NUL\\SOH\\ESC\\DEL\""},
      {"\x0eH", "\"\\SO\\&H\""},
      {"\x0e" "A", "\"\\SOA\""},
      {"é1", "\"\\233\\&1\""},
      {"éa", "\"\\233a\""},
      {"𝓲0", "\"\\120050\\&0\""},
      {"\xff", "\"\\65533\""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(showString(text).str(), expected) << expected;
  // A character literal escapes the single quote and leaves the double quote alone.
  EXPECT_EQ(showChar('\'').str(), "'\\''");
  EXPECT_EQ(showChar('"').str(), "'\"'");
  EXPECT_EQ(showChar(0xE9).str(), "'\\233'");
}

} // namespace

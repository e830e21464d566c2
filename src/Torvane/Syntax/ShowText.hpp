#pragma once
// Small pieces of the Haskell-style debug text forms used by the syntax
// types: string literals with Haskell's escapes and signed integers.
#include <cstdint>
#include <string>
#include <string_view>

namespace Torvane::Syntax {

// A text as a Haskell string literal: double quotes, and backslash escapes
// for quotes, backslashes, control characters and every character beyond
// ASCII (its decimal code point), with "\&" where an escape would otherwise
// run into the next character.
std::string showStringLiteral(std::string_view text);

// A signed integer; negative numbers are enclosed in parentheses at
// precedence 7 and above (as an argument).
inline std::string showInt64(std::int64_t n, int prec = 0) {
  std::string s = std::to_string(n);
  return (n < 0 && prec > 6) ? "(" + s + ")" : s;
}

} // namespace Torvane::Syntax

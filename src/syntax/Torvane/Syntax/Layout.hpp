#pragma once
// Layout resolution: splits a token sequence into top-level items.
//
// A token in column 1 starts a new item; every other token continues the
// current one, so a long declaration continues on indented lines. Inside
// brackets of any kind (`(`, `[`, `{`, `{{`) layout does not apply: a token
// in column 1 there continues the item. Bracket depth counts brace
// characters, so `{{` opens two levels and `}}` closes two, whichever way the
// parser later pairs them up. A stray closing bracket never makes the depth
// negative.
#include <cstddef>
#include <vector>

#include "Torvane/Syntax/Lexer.hpp"

namespace Torvane::Syntax::Layout {

// The tokens [begin, end) of one item; never empty.
struct Item {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The items of a token sequence that ends with `EndOfInput` (which belongs to
// no item). The first token starts the first item wherever it stands.
std::vector<Item> resolveLayout(const std::vector<Lexer::Token>& tokens);

} // namespace Torvane::Syntax::Layout

/*
 * One pass grows the last item in place, while the bracket depth left by earlier tokens decides
 * whether column 1 starts another.
 */
#include "Torvane/Syntax/Layout.hpp"

namespace Torvane::Syntax::Layout {

using Lexer::TokenKind;

std::vector<Item> resolveLayout(const std::vector<Lexer::Token>& tokens) {
  std::vector<Item> items;
  std::size_t depth = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Lexer::Token& t = tokens[i];
    if (t.kind == TokenKind::EndOfInput) break;
    if (items.empty() || (depth == 0 && t.range.start.posColumn == 1)) items.push_back(Item{i, i});
    items.back().end = i + 1;
    // Depth changes after the column test, so a bracket closing in column 1 stays in its item.
    switch (t.kind) {
    case TokenKind::LParen:
    case TokenKind::LBracket:
    case TokenKind::LBrace: ++depth; break;
    case TokenKind::LBrace2: depth += 2; break;
    case TokenKind::RParen:
    case TokenKind::RBracket:
    case TokenKind::RBrace: depth = depth > 0 ? depth - 1 : 0; break;
    // Unsigned depth would wrap: `}}` at depth 1 gives 0.
    case TokenKind::RBrace2: depth = depth > 1 ? depth - 2 : 0; break;
    default: break;
    }
  }
  return items;
}

} // namespace Torvane::Syntax::Layout

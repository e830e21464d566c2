#pragma once
// The parser: tokens (split into items by layout) to the surface tree.
//
// Hand-written and iterative: a shift-reduce engine with an explicit stack of
// open constructs (brackets, binder forms, `let`, `if`) and an operator
// stack driven by the precedence table in Parser.cpp. No C++ recursion
// follows the nesting of the input, so a 100,000-element vector literal or a
// 10,000-deep parenthesis nest parses in linear time and constant stack.
// Open constructs and pending operators beyond twice `maxExpressionDepth`
// are refused with a `RawParseError` at the token that passes the bound.
//
// Failures raise `ParseErrorException`: `RawParseError` with the position
// and what was expected, `MissingVariableNames` for a binder form without
// names, `UnknownSymbol` for an unknown annotation.
#include <string_view>

#include "Torvane/Syntax/Lexer.hpp"
#include "Torvane/Syntax/Surface.hpp"

namespace Torvane::Syntax::Parser {

// Parses every top-level item of a program and groups them into
// declarations (see `Surface::Decl`). `source` is the text that was lexed;
// the values of its decimals move into the tree.
Surface::Prog parseProg(std::string_view source, Lexer::LexedSource lexed, Module module);

// Parses the whole text as one expression. Layout does not split it: a
// line starting in column 1 continues the expression.
Surface::ExprText parseExpr(std::string_view source, Lexer::LexedSource lexed, Module module);

// The annotations that make a signature a resource declaration.
bool isResourceAnnotationName(std::string_view name);

} // namespace Torvane::Syntax::Parser

#pragma once
// Entry points of the syntax library for reading source text.
//
// Reading a program is two steps: `readAndParseProg` lexes, resolves layout
// and parses the text into declarations as written (`Surface::Prog`); each is
// then elaborated into the named core with `elaborateDecl`, in order, through
// `traverseDecls`, which stops at the first failure. A single expression is
// read with `readExpr` and elaborated with `elabExpr`.
//
// Every failure raises `ParseErrorException` holding a `ParseError`: a
// malformed text of any kind gives a parse error with a position, never a
// crash or a hang, whatever the nesting depth or length of the input. An
// expression nested far beyond `maxExpressionDepth` is refused while it is
// read (see `Lexer.hpp` and `Parser.hpp`), so its cost stays bounded.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/ParseError.hpp"
#include "Torvane/Syntax/Surface.hpp"

namespace Torvane::Syntax {

// The deepest nesting of one expression (brackets, applications, operators,
// binders) that the system accepts. The checker refuses a deeper core
// expression before it recurses over it; the parser refuses an input whose
// open constructs and pending operators pass twice this bound (an argument
// in brackets is two of them but one level of the expression), and the
// lexer one with more than twice this many brackets open.
inline constexpr std::size_t maxExpressionDepth = 200'000;

// What every refusal says: "the expression is nested too deeply (more than
// 200000 levels of brackets, applications, operators or binders)".
std::string nestedTooDeeplyText();

// The lexer's and the parser's refusal: a `RawParseError` at `at` with that
// text and the advice to split the expression.
[[noreturn]] void throwNestedTooDeeply(Position at);

using NamedExpr = Expr<Name, Builtin>;
using NamedDecl = Decl<Name, Builtin>;
using NamedProg = Prog<Name, Builtin>;

// The declarations of a program as parsed, before elaboration.
using PartialProg = Surface::Prog;
using PartialDecl = Surface::Decl;
// An expression as parsed, before elaboration.
using PartialExpr = Surface::ExprText;

// Parses a program. The origin module (`User` for a specification, `StdLib`
// for the standard library) goes into every provenance.
PartialProg readAndParseProg(Module origin, std::string_view text);

// Elaborates one parsed declaration; its identifier is in the origin module.
NamedDecl elaborateDecl(Module origin, const PartialDecl& decl);

// Applies f to each parsed declaration in order; an exception from f stops
// the traversal at that declaration.
template <class F>
NamedProg traverseDecls(F&& f, const PartialProg& prog) {
  std::vector<NamedDecl> decls;
  decls.reserve(prog.decls.size());
  for (const PartialDecl& d : prog.decls) decls.push_back(f(d));
  return NamedProg{std::move(decls)};
}

// Both steps: parse, then elaborate every declaration in order.
NamedProg parseAndElaborateProg(Module origin, std::string_view text);

// Parses the whole text as one expression, from line 1, column 1. The text
// is one item: a line starting in column 1 continues the expression.
PartialExpr readExpr(std::string_view text);

// Elaborates an expression read by `readExpr`, with origin `User`.
NamedExpr elabExpr(const PartialExpr& expr);

} // namespace Torvane::Syntax

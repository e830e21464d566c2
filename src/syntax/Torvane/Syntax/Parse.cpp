/*
 * Chains the lexer, the parser and the elaborator behind a few free functions. The same text goes
 * to the lexer and the parser, because tokens are views into it and must not outlive it.
 */
#include "Torvane/Syntax/Parse.hpp"

#include "Torvane/Syntax/Elaborate.hpp"
#include "Torvane/Syntax/Lexer.hpp"
#include "Torvane/Syntax/Parser.hpp"

namespace Torvane::Syntax {

std::string nestedTooDeeplyText() {
  return "the expression is nested too deeply (more than " + std::to_string(maxExpressionDepth) +
         " levels of brackets, applications, operators or binders)";
}

void throwNestedTooDeeply(Position at) {
  throwRawParseError(at, nestedTooDeeplyText() + "; split it into smaller definitions");
}

PartialProg readAndParseProg(Module origin, std::string_view text) {
  return Parser::parseProg(text, Lexer::lex(text, origin), origin);
}

NamedDecl elaborateDecl(Module origin, const PartialDecl& decl) { return Elaborate::elaborateDecl(origin, decl); }

NamedProg parseAndElaborateProg(Module origin, std::string_view text) {
  // The whole text is parsed before elaboration starts, so a syntax error anywhere hides
  // elaboration errors.
  const PartialProg prog = readAndParseProg(origin, text);
  return traverseDecls([origin](const PartialDecl& d) { return elaborateDecl(origin, d); }, prog);
}

PartialExpr readExpr(std::string_view text) {
  return Parser::parseExpr(text, Lexer::lex(text, Module::User), Module::User);
}

NamedExpr elabExpr(const PartialExpr& expr) { return Elaborate::elaborateExpr(Module::User, expr); }

} // namespace Torvane::Syntax

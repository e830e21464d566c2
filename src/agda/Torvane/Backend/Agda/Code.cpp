/*
 * Assembles Agda text while keeping, beside each fragment, what is needed to place parentheses
 * later. The builders enclose operands according to the operands' annotations, join them and
 * annotate the result afresh, so precedence and the open-right flag travel upward one layer at a
 * time. Only the outermost layer is read: joined text that is not annotated again loses both when
 * it becomes an operand.
 */
#include "Torvane/Backend/Agda/Code.hpp"

#include <any>

#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Backend::Agda::Code {

using Torvane::Prelude::layoutAsText;
using Torvane::Prelude::parens;

Code annotateCode(std::set<Dependency> deps, std::int64_t precedence, const Doc& doc, bool opensRight) {
  return Torvane::Prelude::annotate(CodeAnn{std::move(deps), precedence, opensRight}, doc);
}

const CodeAnn* codeAnn(const Code& c) {
  const auto* ann = Torvane::Prelude::docAnn(c);
  // The pointer form of `any_cast` yields null for an annotation of another type instead of
  // throwing.
  return ann ? std::any_cast<CodeAnn>(ann) : nullptr;
}

namespace {
std::set<Dependency> setOf(const std::vector<Dependency>& deps) { return {deps.begin(), deps.end()}; }
Doc prefixOf(const Qualifier& q) { return q ? *q + "." : Doc(); }
} // namespace

Code constCode(const Doc& text, const std::vector<Dependency>& deps) {
  return annotateCode(setOf(deps), atomPrecedence, text);
}

std::int64_t precedenceOf(const Code& c) {
  const CodeAnn* ann = codeAnn(c);
  return ann ? ann->precedence : atomPrecedence;
}

bool opensRight(const Code& c) {
  const CodeAnn* ann = codeAnn(c);
  return ann && ann->opensRight;
}

Code closedOnTheRight(const Code& c) { return opensRight(c) ? parens(c) : c; }

Code bracketIfRequired(std::int64_t p, const Code& c) {
  const CodeAnn* ann = codeAnn(c);
  // With p = 6, an operand of precedence 6 is enclosed and one of 7 stays bare, so equal operators
  // get explicit parentheses on either side.
  if (ann ? ann->precedence <= p : p >= atomPrecedence) return parens(c);
  return c;
}

Code argBrackets(const Code& c) {
  const CodeAnn* ann = codeAnn(c);
  if (ann && ann->precedence <= appPrecedence) return parens(c);
  return c;
}

Code funBrackets(const Code& c) {
  const CodeAnn* ann = codeAnn(c);
  // A bare `let` has precedence 1000 and would pass the numeric test, hence the separate flag.
  if (!ann || ann->precedence < appPrecedence || ann->opensRight) return parens(c);
  return c;
}

Code hsep1(const Code& c, const std::vector<Code>& cs) {
  Doc out = c;
  for (const Code& x : cs) out = out + " " + x;
  return out;
}

Code annotateApp(const std::vector<Dependency>& deps, const Code& fun, const std::vector<Code>& args) {
  if (args.empty()) return annotateCode(setOf(deps), precedenceOf(fun), fun);
  std::vector<Code> bracketed;
  bracketed.reserve(args.size());
  for (const Code& a : args) {
    // An argument is closed only once another follows it, so a `let` in last place stays bare and
    // hands its flag to the whole application.
    if (!bracketed.empty()) bracketed.back() = closedOnTheRight(bracketed.back());
    bracketed.push_back(argBrackets(a));
  }
  return annotateCode(setOf(deps), appPrecedence, hsep1(fun, bracketed), opensRight(bracketed.back()));
}

Code annotatePrefixOp(const std::vector<Dependency>& deps, std::int64_t p, const Qualifier& qualifier, const Doc& op,
                      const std::vector<Code>& args) {
  if (args.size() >= 2)
    Syntax::developerError(layoutAsText(Doc("was expecting no more than 1 argument for") + " " + op + " " +
                                        "but found the following arguments:" + " " +
                                        Torvane::Prelude::list(args)));
  if (args.empty()) return annotateCode(setOf(deps), p, prefixOf(qualifier) + op + "_");
  const Code arg = bracketIfRequired(p, args[0]);
  return annotateCode(setOf(deps), p, prefixOf(qualifier) + op + " " + arg, opensRight(arg));
}

Code annotateInfixOp(const std::vector<Dependency>& deps, std::int64_t p, const std::function<Code(const Code&)>& f,
                     const Qualifier& qualifier, const Doc& op, const std::vector<Code>& args) {
  std::vector<Code> bracketed;
  bracketed.reserve(args.size());
  for (const Code& a : args) bracketed.push_back(bracketIfRequired(p, a));
  Code text;
  switch (bracketed.size()) {
  case 0: text = prefixOf(qualifier) + "_" + op + "_"; break;
  case 1: text = closedOnTheRight(bracketed[0]) + " " + prefixOf(qualifier) + op + "_"; break;
  // The inner annotation is there for f: `boolBrackets` reads its flag to close a trailing `let`.
  // The dependencies are left to the outer annotation.
  case 2:
    text = annotateCode({}, p, closedOnTheRight(bracketed[0]) + " " + prefixOf(qualifier) + op + " " + bracketed[1],
                        opensRight(bracketed[1]));
    break;
  // With p = 6, an operand of precedence 20 passes the first bracketing but is enclosed here, as
  // an argument.
  default: text = annotateApp({}, Doc("_") + op + "_", bracketed); break;
  }
  const Code out = f(text);
  // The flag comes from f's result, not from text: `boolBrackets` ends in "⌋" and so clears it,
  // while `identityCode` keeps it.
  return annotateCode(setOf(deps), p, out, opensRight(out));
}

Code boolBrackets(const Code& c) {
  return annotateCode({Dependency::RelNullaryDecidable}, atomPrecedence, Doc("⌊")) + " " + closedOnTheRight(c) + " " +
         "⌋";
}

} // namespace Torvane::Backend::Agda::Code

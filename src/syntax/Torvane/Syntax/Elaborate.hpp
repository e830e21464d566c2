#pragma once
// The elaborator: surface declarations and expressions to the named core
// (`Expr<Name, Builtin>`), following the language's elaboration table.
//
// - Operators and literals become type-class operations (`+` is `AddTC`,
//   `42` is `FromNatTC` applied to `LNat 42`, `<=` is `OrderTC Le`, ...), so
//   that instance resolution picks the concrete builtin later.
// - Quantifiers become `QuantifierTC` applied to one explicit lambda per
//   variable; `forall x in xs` the standard library's `forallIn`, `foreach`
//   its `foreachVector` applied to a hole (the size) and the lambda.
// - Order chains become conjunctions; definitions' arguments become lambdas
//   over the body; `type` synonyms a function into `Type`.
// - Every variable is a `BoundVar` carrying the name as written (scope
//   checking resolves it later); builtin names become `Builtin` nodes.
// - Provenance: the range of the text a node came from, in the given module;
//   nodes made by desugaring carry the range of the whole construct. A
//   declaration's provenance is the range of its name.
//
// The walk over a surface tree uses an explicit stack (deep inputs are safe).
// Declaration-shape errors and bad annotation options raise
// `ParseErrorException`.
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Surface.hpp"

namespace Torvane::Syntax::Elaborate {

using NamedExpr = Expr<Name, Builtin>;
using NamedDecl = Decl<Name, Builtin>;

NamedDecl elaborateDecl(Module module, const Surface::Decl& decl);

NamedExpr elaborateExpr(Module module, const Surface::ExprText& expr);

// The nearest of the candidates to `word` by edit distance (the first of
// equally near ones); none when there are no candidates.
std::optional<std::string> nearestWord(const std::string& word, const std::vector<std::string>& candidates);

// The edit distance of two texts: insertions, deletions, substitutions of
// one byte and transpositions of two neighbouring bytes count one each
// (the optimal string alignment distance).
std::size_t editDistance(std::string_view a, std::string_view b);

// The candidate nearest to a misspelt name, when it is near enough to be
// what was meant: at most a third of the name's length away (at least one
// edit), and the name at least three characters long. The first of equally
// near candidates wins.
std::optional<std::string> likelyMeant(std::string_view name, const std::vector<std::string_view>& candidates);

} // namespace Torvane::Syntax::Elaborate

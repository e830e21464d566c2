#pragma once
// Dependency analysis and pruning: a checked program cut down to the
// declarations asked for and every declaration they reach through
// references in types and bodies, in program order. Writes no log.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Scope/Errors.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Dependency {

using Syntax::Identifier;

// One vertex per declaration (numbered in program order); an edge from a
// declaration to each declaration of the program it refers to.
class DependencyGraph {
public:
  using Vertex = std::size_t;

  // From (identifier, its dependencies) per declaration, in order. A
  // dependency that is no declaration's identifier gives no edge; of two
  // entries with one identifier, the first is found by `vertexFromIdent`.
  explicit DependencyGraph(std::vector<std::pair<Identifier, std::vector<Identifier>>> entries);

  // The successors of every vertex.
  const std::vector<std::vector<Vertex>>& graph() const noexcept { return edges_; }
  const Identifier& identFromVertex(Vertex v) const { return entries_.at(v).first; }
  // The dependencies as collected, including those outside the program.
  const std::vector<Identifier>& dependenciesFromVertex(Vertex v) const { return entries_.at(v).second; }
  std::optional<Vertex> vertexFromIdent(const Identifier& ident) const;

  // Every vertex reachable from the roots, the roots included.
  std::vector<bool> reachableFrom(const std::vector<Vertex>& roots) const;

private:
  std::vector<std::pair<Identifier, std::vector<Identifier>>> entries_;
  std::map<Identifier, Vertex> vertices_;
  std::vector<std::vector<Vertex>> edges_;
};

inline DependencyGraph buildDependencyGraph(std::vector<std::pair<Identifier, std::vector<Identifier>>> entries) {
  return DependencyGraph(std::move(entries));
}

// The identifiers of every `FreeVar` of e, left to right (an application's
// function before its arguments, a binder's type before the body, a let's
// bound expression first), duplicates kept.
template <class Var, class B>
std::vector<Identifier> freeIdentifiersOf(const Syntax::Expr<Var, B>& e) {
  using E = Syntax::Expr<Var, B>;
  std::vector<Identifier> found;
  std::vector<const E*> stack{&e};
  while (!stack.empty()) {
    const E& x = *stack.back();
    stack.pop_back();
    switch (x.kind()) {
    case Syntax::ExprKind::FreeVar: found.push_back(x.asFreeVar()->identifier); break;
    case Syntax::ExprKind::App: {
      const auto* app = x.asApp();
      for (auto it = app->args.rbegin(); it != app->args.rend(); ++it) stack.push_back(&it->expr);
      stack.push_back(&app->fun);
      break;
    }
    case Syntax::ExprKind::Pi:
      stack.push_back(&x.asPi()->body);
      stack.push_back(&x.asPi()->binder.type);
      break;
    case Syntax::ExprKind::Lam:
      stack.push_back(&x.asLam()->body);
      stack.push_back(&x.asLam()->binder.type);
      break;
    case Syntax::ExprKind::Let:
      stack.push_back(&x.asLet()->body);
      stack.push_back(&x.asLet()->binder.type);
      stack.push_back(&x.asLet()->bound);
      break;
    default: break;
    }
  }
  return found;
}

// A declaration's identifier and its dependencies: those of its type, then
// those of its body.
template <class Var, class B>
std::pair<Identifier, std::vector<Identifier>> declarationDependencies(const Syntax::Decl<Var, B>& d) {
  std::vector<Identifier> deps = freeIdentifiersOf(Syntax::typeOf(d));
  if (const auto* body = Syntax::bodyOf(d)) {
    std::vector<Identifier> more = freeIdentifiersOf(*body);
    deps.insert(deps.end(), more.begin(), more.end());
  }
  return {Syntax::identifierOf(d), std::move(deps)};
}

// `analyseDependenciesAndPrune`: with no names, the program unchanged;
// otherwise the declarations reachable from the user declarations named,
// in program order. A name that is no user declaration of the program
// (the first such in request order) raises `InvalidPrunedName`.
template <class Var, class B>
Syntax::Prog<Var, B> analyseDependenciesAndPrune(const Syntax::Prog<Var, B>& prog, const std::vector<std::string>& names) {
  if (names.empty()) return prog;
  std::vector<std::pair<Identifier, std::vector<Identifier>>> entries;
  entries.reserve(prog.decls.size());
  for (const auto& d : prog.decls) entries.push_back(declarationDependencies(d));
  const DependencyGraph g = buildDependencyGraph(std::move(entries));

  std::vector<DependencyGraph::Vertex> roots;
  roots.reserve(names.size());
  for (const std::string& name : names) {
    std::optional<DependencyGraph::Vertex> v = g.vertexFromIdent(Identifier{Syntax::Module::User, name});
    if (!v) Error::throwCompileError(Error::InvalidPrunedName{name});
    roots.push_back(*v);
  }

  const std::vector<bool> reached = g.reachableFrom(roots);
  std::map<Identifier, bool> kept;
  for (std::size_t v = 0; v < reached.size(); ++v)
    if (reached[v]) kept.emplace(g.identFromVertex(v), true);
  Syntax::Prog<Var, B> out;
  for (const auto& d : prog.decls)
    if (kept.contains(Syntax::identifierOf(d))) out.decls.push_back(d);
  return out;
}

} // namespace Torvane::Compile::Dependency

/*
 * Resolves dependency names to vertex numbers once, in the constructor, so that the reachability
 * search follows numbers and compares no identifiers.
 */
#include "Torvane/Compile/Dependency.hpp"

namespace Torvane::Compile::Dependency {

DependencyGraph::DependencyGraph(std::vector<std::pair<Identifier, std::vector<Identifier>>> entries)
    : entries_(std::move(entries)) {
  // Filled completely before any edge is resolved, since a dependency may name a later entry;
  // `emplace` keeps the first of duplicates.
  for (Vertex v = 0; v < entries_.size(); ++v) vertices_.emplace(entries_[v].first, v);
  edges_.resize(entries_.size());
  for (Vertex v = 0; v < entries_.size(); ++v)
    for (const Identifier& dep : entries_[v].second)
      if (auto w = vertexFromIdent(dep)) edges_[v].push_back(*w);
}

std::optional<DependencyGraph::Vertex> DependencyGraph::vertexFromIdent(const Identifier& ident) const {
  auto it = vertices_.find(ident);
  if (it == vertices_.end()) return std::nullopt;
  return it->second;
}

std::vector<bool> DependencyGraph::reachableFrom(const std::vector<Vertex>& roots) const {
  std::vector<bool> seen(edges_.size(), false);
  std::vector<Vertex> stack;
  for (Vertex r : roots) {
    // A root outside the graph throws `std::out_of_range` here.
    if (seen.at(r)) continue;
    seen[r] = true;
    stack.push_back(r);
    while (!stack.empty()) {
      Vertex v = stack.back();
      stack.pop_back();
      for (Vertex w : edges_[v])
        if (!seen[w]) {
          // Marked when pushed, so each vertex enters the stack at most once and cycles end.
          seen[w] = true;
          stack.push_back(w);
        }
    }
  }
  return seen;
}

} // namespace Torvane::Compile::Dependency

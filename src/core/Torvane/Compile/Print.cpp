// Printing: the document forms of other subsystems' structures, and the
// builtin conversion instantiated for the standard builtins.
#include "Torvane/Compile/Print.hpp"

#include <string>
#include <utility>
#include <vector>

#include "Torvane/Compile/Print.tpp"
#include "Torvane/Prelude/Prettyprinter.hpp"

namespace Torvane::Compile::Print {

namespace {

using Torvane::Prelude::pretty;

// The two spaces after the number come from the one inside ". " plus `space()`, so id 3 gives "#3.
// " and both constraint forms line up.
Doc constraintHeader(std::int64_t constraintID) {
  return Doc("#") + pretty(constraintID) + Doc(". ") + Torvane::Prelude::space();
}

} // namespace

// ---- document forms of other subsystems' structures ------------------------------------

Doc prettyMetaID(const Syntax::MetaID& m) { return Syntax::printExternal(NamedExpr::Meta(Syntax::Provenance{}, m)); }

Doc prettyUnificationConstraint(std::int64_t constraintID, const Doc& lhs, const Doc& rhs) {
  using Torvane::Prelude::space;
  return constraintHeader(constraintID) + lhs + space() + Doc("~") + space() + rhs;
}

// The meta-variable goes through `prettyMetaID` while the goal arrives already printed: id 3, meta
// 5 and goal G give "#3.  ?5 <= G".
Doc prettyInstanceConstraint(std::int64_t constraintID, const Syntax::MetaID& solutionMeta, const Doc& goal) {
  using Torvane::Prelude::space;
  return constraintHeader(constraintID) + prettyMetaID(solutionMeta) + space() + Doc("<=") + space() + goal;
}

Doc prettyMetaMapEntries(const std::vector<std::pair<Syntax::MetaID, Doc>>& entries) {
  std::vector<std::pair<Doc, Doc>> docs;
  docs.reserve(entries.size());
  // Collected in a vector rather than a map, so the caller's order stands and repeated keys are
  // not merged here.
  for (const auto& [m, d] : entries) docs.emplace_back(prettyMetaID(m), d);
  return Torvane::Prelude::prettyMapEntries(docs);
}

// The `Opaque` step for integer-keyed maps ends here once it has printed each value.
Doc prettyIntMapDocs(const std::map<std::int64_t, Doc>& entries) { return Torvane::Prelude::prettyIntMap(entries); }

Doc prettyConjunctAll(const std::vector<Doc>& conjuncts) { return Torvane::Prelude::vsep(conjuncts); }

Doc prettyDisjunctAll(const std::vector<Doc>& disjuncts) {
  // `front()` below is undefined on an empty vector, so no disjuncts must return first.
  if (disjuncts.empty()) return Doc();
  Doc out = disjuncts.front();
  // Starts at 1 because `out` already holds the first; a, b, c become "a", "or b", "or c".
  for (std::size_t k = 1; k < disjuncts.size(); ++k) out = out + Torvane::Prelude::line() + Doc("or ") + disjuncts[k];
  return out;
}

Doc prettyTrivial(bool value) { return Doc(value ? "True" : "False"); }

// No parentheses are added: joining "a or b" with c gives "a or b and c", so grouping is up to the
// caller.
Doc prettyConjunct(const Doc& left, const Doc& right) { return left + Doc(" and ") + right; }
Doc prettyDisjunct(const Doc& left, const Doc& right) { return left + Doc(" or ") + right; }

} // namespace Torvane::Compile::Print

TORVANE_INSTANTIATE_COMPILE_CONVERT_BUILTINS(Torvane::Syntax::Builtin)

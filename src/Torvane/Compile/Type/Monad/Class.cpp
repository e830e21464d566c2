// The solved-meta tracking regions, and the checker state instantiated for
// the syntax library's standard builtins.
#include "Torvane/Compile/Type/Monad/Class.hpp"

#include "Torvane/Compile/Type/Monad/Instantiate.tpp"

namespace Torvane::Compile::Type::Monad::Class {

SolvedMetaState enterSolvedMetaTrackingRegion(SolvedMetaState s) {
  s.emplace_back();
  return s;
}

SolvedMetaState exitSolvedMetaTrackingRegion(SolvedMetaState s) {
  if (s.empty()) return s;
  MetaSet top = std::move(s.back());
  s.pop_back();
  if (!s.empty()) s.back().unionInPlace(top);
  return s;
}

SolvedMetaState registerSolvedMeta(MetaID m, SolvedMetaState s) {
  if (!s.empty()) s.back().insertInPlace(m);
  return s;
}

MetaSet getMostRecentlySolvedMetas(const SolvedMetaState& s) { return s.empty() ? MetaSet{} : s.back(); }

} // namespace Torvane::Compile::Type::Monad::Class

TORVANE_INSTANTIATE_TYPE_CHECKER_STATE(Torvane::Syntax::Builtin)

// The solved-meta tracking regions, and the checker state instantiated for
// the syntax library's standard builtins (the holder of its typing failures
// is instantiated in TypingError.cpp, so that neither unit is slow to
// compile).
#include "Torvane/Compile/Type/Monad/Class.hpp"

#include "Torvane/Compile/Type/Monad/Instantiate.tpp"

namespace Torvane::Compile::Type::Monad::Class {

SolvedMetaState enterSolvedMetaTrackingRegion(SolvedMetaState s) {
  s.emplace_back();
  return s;
}

SolvedMetaState exitSolvedMetaTrackingRegion(SolvedMetaState s) {
  if (s.empty()) return s;
  SolvedMetaRegion top = std::move(s.back());
  s.pop_back();
  if (!s.empty()) {
    SolvedMetaRegion& parent = s.back();
    if (parent.empty())
      parent = std::move(top);
    else
      top.forEach([&](std::int64_t m, bool) { parent = parent.insert(m, true); });
  }
  return s;
}

SolvedMetaState registerSolvedMeta(MetaID m, SolvedMetaState s) {
  if (!s.empty()) s.back() = s.back().insert(m.id, true);
  return s;
}

MetaSet getMostRecentlySolvedMetas(const SolvedMetaState& s) {
  if (s.empty()) return MetaSet{};
  std::vector<MetaID> metas;
  metas.reserve(s.back().size());
  s.back().forEach([&](std::int64_t m, bool) { metas.push_back(MetaID{m}); });
  return MetaSet(std::move(metas));
}

} // namespace Torvane::Compile::Type::Monad::Class

TORVANE_INSTANTIATE_TYPE_CHECKER_STATE(Torvane::Syntax::Builtin)

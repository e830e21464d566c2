/*
 * Turns a meta set into a list document, printing its metas in ascending order.
 */
#include "Torvane/Compile/Type/Meta/Set.hpp"

#include "Torvane/Compile/Print.hpp"

namespace Torvane::Compile::Type::Meta::Set {

using Torvane::Prelude::Doc;

Doc prettyMetaSet(const MetaSet& s) {
  std::vector<Doc> docs;
  // For a described set, size() builds the list that the loop then reuses.
  docs.reserve(s.size());
  for (MetaID m : s) docs.push_back(Print::prettyMetaID(m));
  return Torvane::Prelude::prettyList(docs);
}

} // namespace Torvane::Compile::Type::Meta::Set

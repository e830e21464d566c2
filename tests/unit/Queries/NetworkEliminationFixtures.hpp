#pragma once
// Values for the network-elimination tests: explicit arguments, bound
// variables and rational literals over the standard builtins, with the
// names the tests use unqualified.
#include <cstdint>
#include <utility>

#include "Torvane/Backend/Queries/NetworkElimination.hpp"

namespace NetworkEliminationFixtures {

using namespace Torvane::Backend::Queries::NetworkElimination;
using Torvane::Expr::DeBruijn::Lv;
using Torvane::Syntax::Builtin;
using Torvane::Syntax::BuiltinConstructor;
using Torvane::Syntax::BuiltinFunction;
using Torvane::Syntax::Identifier;
using Torvane::Syntax::Module;
using Torvane::Syntax::Provenance;
using Torvane::Syntax::Relevance;
using Torvane::Syntax::Visibility;
using VArg = Torvane::Expr::Normalised::VArg<Builtin>;

inline VArg explicitArg(StdValue v) {
  return VArg{Provenance{}, Visibility::Explicit(), Relevance::Relevant, std::move(v)};
}
inline StdValue var(std::int64_t level) { return StdValue::VBoundVar(Lv(level)); }
inline StdValue rat(int n) { return StdValue::VBuiltin(Builtin(BuiltinConstructor::LRat(mpq_class(n)))); }

} // namespace NetworkEliminationFixtures

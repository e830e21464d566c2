#pragma once
// Forcing: putting the current meta solutions into the head of a value and
// re-evaluating what they unblock.
//
// Only heads are forced: the head meta-variable of a value, and, for an
// application of a builtin function, the heads of its arguments (of every
// visibility), recursively through nested applications of builtin
// functions. Nothing under a lambda or a function type and no argument of
// anything but a builtin function is looked at. Forcing keeps no state and
// writes nothing back; evaluation failures pass through.
//
// The meta substitution is a `MetaMap` of solutions (`MetaSolution`: each
// closed over its meta's context, with its value), or any map with the
// same `lookup`.
//
// Generic over the builtin set; defined in Force.tpp and compiled for a set
// with the checker (its type-check layer line, Compile/Type/Instantiate.tpp).
#include <optional>
#include "Torvane/Compile/Type/Meta/Set.hpp"
#include <utility>

#include "Torvane/Compile/Normalise/Monad.hpp"
#include "Torvane/Compile/Type/Core.hpp"
#include "Torvane/Expr/Normalised.hpp"

namespace Torvane::Compile::Type::Force {

using Expr::Normalised::Spine;
using Expr::Normalised::Value;
using Expr::Normalised::VArg;
using Normalise::Monad::MonadNorm;
using Syntax::MetaID;

// A forcing result: the new value when something changed (absent when
// nothing did) and the unsolved metas found in head positions.
template <class B>
struct ForceResult {
  std::optional<Value<B>> value;
  Core::MetaSet blockingMetas;
};

// The value with its head forced (the given value when nothing changed)
// and the metas that block it. Logs "forced <old> to <new>" at MaxDetail,
// with both values printed with the names of the context's binders, when
// something changed.
template <class B, class MetaSubst>
std::pair<Value<B>, Core::MetaSet> forceHead(MonadNorm<B>& norm, const MetaSubst& subst,
                                                const Core::ConstraintContext<B>& ctx, const Value<B>& v);

template <class B, class MetaSubst>
ForceResult<B> forceExpr(MonadNorm<B>& norm, const MetaSubst& subst, const Value<B>& v);

} // namespace Torvane::Compile::Type::Force

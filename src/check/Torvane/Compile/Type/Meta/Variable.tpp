#pragma once
// Definitions of the expression and value walks of Variable.hpp. Include
// only from the .cpp that instantiates them for a builtin set.
#include <string>
#include <vector>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Type/Meta/Variable.hpp"
#include "Torvane/Syntax/Rewrite.hpp"

namespace Torvane::Compile::Type::Meta::Variable {

template <class B>
void MetaVariableFamily<B>::findMetasImpl(const Syntax::Expr<Ix, B>& root, MetaSet& acc) {
  Syntax::Rewrite::forEachDistinctSubterm(root, [&](const Syntax::Expr<Ix, B>& e) {
    if (const auto* m = e.asMeta()) acc.insertInPlace(m->meta);
    // A meta over a run of variables: nothing more below.
    if (auto run = e.metaRun()) {
      acc.insertInPlace(run->meta);
      return false;
    }
    return e.hasMetas();
  });
}

// A closure's metas are those of its binder type, its environment and its
// body (an expression).
template <class B>
void MetaVariableFamily<B>::findMetasImpl(const Value<B>& root, MetaSet& acc) {
  Expr::Normalised::forEachDistinctNode(root, [&](const Value<B>& v) {
    if (const auto* m = v.asMeta()) {
      acc.insertInPlace(m->meta);
      // A run's spine holds variables only.
      if (m->run()) return false;
    }
    if (const auto* lam = v.asLam()) findMetasImpl(lam->body, acc);
    return true;
  });
}

template <class B>
void MetaVariableFamily<B>::requireMetaNotInOwnTypeImpl(MetaID m, const Syntax::Expr<Ix, B>& type) {
  if (!metasIn(type).member(m)) return;
  using Torvane::Prelude::Doc;
  Compile::Error::compilerDeveloperError(Doc("Meta variable") + " " + Print::prettyMetaID(m) + " " + "found in own type" +
                                         " " + Torvane::Prelude::squotes(Print::prettyVerbose(type)));
}

} // namespace Torvane::Compile::Type::Meta::Variable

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
  Syntax::Rewrite::forEachSubterm(root, [&](const Syntax::Expr<Ix, B>& e) {
    if (const auto* m = e.asMeta()) acc.insertInPlace(m->meta);
    return e.hasMetas();
  });
}

template <class B>
void MetaVariableFamily<B>::findMetasImpl(const Value<B>& root, MetaSet& acc) {
  std::vector<const Value<B>*> todo{&root};
  auto pushSpine = [&](const Spine<B>& spine) {
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) todo.push_back(&it->expr);
  };
  while (!todo.empty()) {
    const Value<B>* v = todo.back();
    todo.pop_back();
    switch (v->kind()) {
    case Expr::Normalised::ValueKind::VUniverse: break;
    case Expr::Normalised::ValueKind::VLam:
      // A closure's metas are those of its binder type, its environment
      // and its body (an expression).
      todo.push_back(&v->asLam()->binder.type);
      v->asLam()->env.forEach([&](const Expr::Normalised::EnvEntry<B>& e) { todo.push_back(&e.value); });
      findMetasImpl(v->asLam()->body, acc);
      break;
    case Expr::Normalised::ValueKind::VPi:
      todo.push_back(&v->asPi()->body);
      todo.push_back(&v->asPi()->binder.type);
      break;
    case Expr::Normalised::ValueKind::VMeta:
      acc.insertInPlace(v->asMeta()->meta);
      pushSpine(v->asMeta()->spine);
      break;
    default: pushSpine(*v->spine()); break;
    }
  }
}

template <class B>
void MetaVariableFamily<B>::requireMetaNotInOwnTypeImpl(MetaID m, const Syntax::Expr<Ix, B>& type) {
  if (!metasIn(type).member(m)) return;
  using Torvane::Prelude::Doc;
  Compile::Error::compilerDeveloperError(Doc("Meta variable") + " " + Print::prettyMetaID(m) + " " + "found in own type" +
                                         " " + Torvane::Prelude::squotes(Print::prettyVerbose(type)));
}

} // namespace Torvane::Compile::Type::Meta::Variable

#define TORVANE_INSTANTIATE_TYPE_META_VARIABLE(B)                                 \
  template struct Torvane::Compile::Type::Meta::Variable::MetaVariableFamily<B>;

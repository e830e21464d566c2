#pragma once
// Definitions of InputOutputInsertion.hpp. Include only from the .cpp that
// instantiates them for a typing system.
#include <map>
#include <utility>
#include <vector>

#include "Torvane/Compile/Type/Monad.hpp"
#include "Torvane/Compile/Type/Subsystem/InputOutputInsertion.hpp"
#include "Torvane/Expr/BuiltinInterface.hpp"

namespace Torvane::Compile::Type::Subsystem::InputOutputInsertion {

template <class B>
Syntax::Decl<Ix, B> InputOutputInsertionFamily<B>::addFunctionAuxiliaryInputOutputConstraintsImpl(Monad::Class::TypeChecker<B>& tc,
                                                               const ConstraintBuilder<B>& builder,
                                                               const Syntax::Decl<Ix, B>& decl) {
  using E = Syntax::Expr<Ix, B>;
  using A = Syntax::Arg<Ix, B>;
  using Fn = Syntax::DefFunction<E>;
  const auto* fn = std::get_if<Fn>(&decl);
  if (!fn || Syntax::isTypeSynonym(fn->type)) return decl;

  const Syntax::Provenance& p = fn->provenance;
  const Syntax::Name& name = fn->identifier.name;
  // Meta-variables of declared input types and the meta-variable that
  // replaced each; emptied before the output, so it only links inputs.
  std::map<std::int64_t, E> shared;

  auto insert = [&](const Syntax::FunctionPosition& pos, const E& declared) -> E {
    // A type argument (`A : Type`) carries no data to relate, and a declared
    // type that mentions a variable bound by the function type itself (`A`
    // in `(A : Type) -> A -> A`) would have its constraint generalised over
    // in front of the binder it needs: both stay as declared.
    if (declared.asUniverse() || declared.node()->looseBound != 0) return declared;
    E fresh;
    const auto* meta = declared.asMeta();
    if (meta && shared.count(meta->meta.id)) {
      fresh = shared.at(meta->meta.id);
    } else {
      fresh = Monad::freshMetaExpr(tc, p, E::Universe(p, Syntax::UniverseLevel{0}), Monad::Class::TypingBoundCtx<B>{})
                  .unnormalised;
      if (meta) shared.emplace(meta->meta.id, fresh);
    }
    const bool isInput = pos.kind() == Syntax::FunctionPosition::Kind::FunctionInput;
    const Syntax::Provenance& q = declared.provenance();
    std::vector<A> args{A{q, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, isInput ? fresh : declared},
                        A{q, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, isInput ? declared : fresh}};
    const E goal = E::App(p, E::Builtin(p, builder(pos)), std::move(args));
    const E unit =
        E::Builtin(q, Expr::BuiltinInterface::mkBuiltinConstructor<B>(Syntax::BuiltinConstructor::LUnit()));
    Monad::createFreshInstanceConstraint(tc, Monad::Class::TypingBoundCtx<B>{}, Monad::InstanceOp<B>{declared, {}, unit},
                                         Syntax::Relevance::Irrelevant, goal);
    return fresh;
  };

  return Torvane::Prelude::logCompilerPass(
      tc.logger(), Torvane::Prelude::LoggingLevel::MaxDetail,
      Torvane::Prelude::Doc("insertion of input/output constraints"), [&]() -> Syntax::Decl<Ix, B> {
        // The chain of function types, outermost first, each binder
        // rewritten on the way down (so the constraints of the inputs come
        // in order, before that of the output).
        std::vector<std::pair<const Syntax::PiExpr<Ix, B>*, Syntax::Binder<Ix, B>>> spine;
        const E* t = &fn->type;
        std::int64_t input = 0;
        while (const auto* pi = t->asPi()) {
          Syntax::Binder<Ix, B> b = pi->binder;
          if (b.visibility.isExplicit()) b.type = insert(Syntax::FunctionPosition::FunctionInput(name, input++), b.type);
          spine.emplace_back(pi, std::move(b));
          t = &pi->body;
        }
        shared.clear();
        E result = insert(Syntax::FunctionPosition::FunctionOutput(name), *t);
        for (auto it = spine.rbegin(); it != spine.rend(); ++it)
          result = E::Pi(it->first->provenance, std::move(it->second), std::move(result));
        return Fn{fn->provenance, fn->identifier, fn->annotations, std::move(result), fn->body};
      });
}

} // namespace Torvane::Compile::Type::Subsystem::InputOutputInsertion

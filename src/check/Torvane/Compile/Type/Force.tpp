#pragma once
// Definitions of Force.hpp. Included only by the .cpp files that
// instantiate the checker for a builtin set.
//
// Forcing walks nested builtin-function applications and chains of solved
// metas with an explicit work stack, so a deep stuck arithmetic term does
// not deepen the C++ stack.
#include <cstddef>
#include <vector>

#include "Torvane/Compile/Normalise/Builtin.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Type/Force.hpp"
#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace Torvane::Compile::Type::Force {

namespace detail {

template <class B>
Normalise::Builtin::EvalApp<B> evalAppOf(MonadNorm<B>& norm) {
  return [&norm](const Value<B>& f, const Spine<B>& args) { return Normalise::NBE::evalApp<B>(norm, f, args); };
}

// One pending builtin-function application: its builtin, its spine, the
// position of the next argument to force, the forced arguments so far, and
// whether any of them changed.
template <class B>
struct Frame {
  B builtin;
  const Spine<B>* spine;
  std::size_t next = 0;
  Spine<B> forced;
  bool changed = false;
  Core::MetaSet blocking;
};

// Follows solved metas at the head of v until the head is no longer a
// solved meta. Gives the value reached (absent when v's head is not a
// solved meta) and, when the head reached is an unsolved meta, that meta.
template <class B, class MetaSubst>
std::pair<std::optional<Value<B>>, std::optional<MetaID>> followMetas(MonadNorm<B>& norm, const MetaSubst& subst,
                                                                      const Value<B>& v) {
  std::optional<Value<B>> current;
  const Value<B>* at = &v;
  while (auto meta = at->asMeta()) {
    const auto* solution = subst.lookup(meta->meta);
    if (!solution) return {current, meta->meta};
    current = Normalise::NBE::evalApp<B>(norm, solution->normalised, meta->spine);
    at = &*current;
  }
  return {current, std::nullopt};
}

} // namespace detail

template <class B, class MetaSubst>
ForceResult<B> forceExpr(MonadNorm<B>& norm, const MetaSubst& subst, const Value<B>& v) {
  using Iface = Expr::BuiltinInterface::BuiltinInterface<B>;
  // Forcing one value without descending: the result of the head, or a
  // builtin-function application whose arguments must be forced first.
  struct Step {
    std::optional<ForceResult<B>> done;
    std::optional<detail::Frame<B>> frame;
    std::optional<Value<B>> headValue;  // the value reached through solved metas
  };
  auto start = [&](const Value<B>& value) -> Step {
    auto [reached, unsolved] = detail::followMetas<B>(norm, subst, value);
    if (unsolved) return Step{ForceResult<B>{reached, Core::MetaSet{*unsolved}}, std::nullopt, std::nullopt};
    const Value<B>& at = reached ? *reached : value;
    if (auto b = at.asBuiltin(); b && Iface::getBuiltinFunction(b->builtin)) {
      detail::Frame<B> frame{b->builtin, &b->spine, 0, {}, false, {}};
      frame.forced.reserve(b->spine.size());
      return Step{std::nullopt, std::move(frame), reached};
    }
    return Step{ForceResult<B>{reached, {}}, std::nullopt, std::nullopt};
  };

  // Frames keep the value whose spine they walk alive.
  std::vector<std::pair<detail::Frame<B>, std::optional<Value<B>>>> stack;
  Step first = start(v);
  if (first.done) return std::move(*first.done);
  stack.emplace_back(std::move(*first.frame), std::move(first.headValue));
  std::optional<ForceResult<B>> result;
  while (!stack.empty()) {
    auto& [frame, kept] = stack.back();
    if (result) {
      // The result of the argument at frame.next.
      const VArg<B>& a = (*frame.spine)[frame.next];
      frame.changed = frame.changed || result->value.has_value();
      frame.blocking.unionInPlace(result->blockingMetas);
      frame.forced.push_back(VArg<B>{a.provenance, a.visibility, a.relevance, result->value ? *result->value : a.expr});
      ++frame.next;
      result.reset();
    }
    if (frame.next < frame.spine->size()) {
      Step step = start((*frame.spine)[frame.next].expr);
      if (step.done) {
        result = std::move(step.done);
      } else {
        stack.emplace_back(std::move(*step.frame), std::move(step.headValue));
      }
      continue;
    }
    // Every argument forced: re-evaluate when one changed.
    ForceResult<B> out;
    out.blockingMetas = std::move(frame.blocking);
    if (frame.changed)
      out.value = Normalise::Builtin::evalBuiltin<B>(detail::evalAppOf<B>(norm), frame.builtin, std::move(frame.forced));
    else
      out.value = std::move(kept);  // changed only through solved metas at the head (or not at all)
    stack.pop_back();
    result = std::move(out);
  }
  return std::move(*result);
}

template <class B, class MetaSubst>
std::pair<Value<B>, Core::MetaSet> forceHead(MonadNorm<B>& norm, const MetaSubst& subst,
                                                const Core::ConstraintContext<B>& ctx, const Value<B>& v) {
  ForceResult<B> r = forceExpr<B>(norm, subst, v);
  if (!r.value) return {v, std::move(r.blockingMetas)};
  Torvane::Prelude::logDebug(norm.logger(), Torvane::Prelude::LoggingLevel::MaxDetail, [&] {
    auto names = Core::boundContextOf(ctx);
    return Torvane::Prelude::Doc("forced ") + Print::prettyFriendly(Prelude::WithContext(v, names)) +
           Torvane::Prelude::Doc(" to ") + Print::prettyFriendly(Prelude::WithContext(*r.value, names));
  });
  return {std::move(*r.value), std::move(r.blockingMetas)};
}

} // namespace Torvane::Compile::Type::Force

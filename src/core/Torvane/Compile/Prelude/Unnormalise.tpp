#pragma once
// Definitions of Unnormalise.hpp. Included only by the .cpp that instantiates
// the expression core for a builtin set.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Torvane/Compile/Prelude/ExprWalk.hpp"
#include "Torvane/Compile/Prelude/Unnormalise.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Prelude::Unnormalise {

namespace detail {

template <class B>
struct EnvQuotePolicy;

template <class B>
struct QuotePolicy {
  using E = Syntax::Expr<Ix, B>;
  using Table = ExprWalk::ConvertedTable<Ix, B>;
  Syntax::Provenance p;
  // The table of the walks that quote closures' environments, made at the
  // first closure and shared by all of them (see `lam`).
  mutable std::shared_ptr<Table> envTable = nullptr;
  // Quoting a value node depends only on the node and the level.
  static constexpr bool shareResults = true;

  const Syntax::Provenance& provenance() const { return p; }

  E head(const Value<B>& v, Lv level) const {
    switch (v.kind()) {
    case Expr::Normalised::ValueKind::VMeta: return E::Meta(p, v.asMeta()->meta);
    case Expr::Normalised::ValueKind::VFreeVar: return E::FreeVar(p, v.asFreeVar()->identifier);
    case Expr::Normalised::ValueKind::VBoundVar:
      return E::BoundVar(p, Expr::DeBruijn::dbLevelToIndex(level, v.asBoundVar()->level));
    default: return E::Builtin(p, v.asBuiltin()->builtin);
    }
  }

  // The closure's own variable is `BoundVar p 0`; the variable of entry j - 1
  // of the environment is that entry's value quoted one level deeper
  // (quoted on first use only, then shared). The environments of all the
  // closures met are quoted with one table: a closure of a chain of lets
  // holds the closures bound before it in its environment, which hold the
  // ones before them, and quoting each environment afresh would cost time
  // exponential in the chain. (A plain quote of each entry, whatever the
  // policy the closure was met by.)
  E lam(const Expr::Normalised::VLamNode<B>& closure, Syntax::Binder<Ix, B> binder, Lv level) const {
    const auto& env = closure.env;
    const std::size_t length = env.size() + 1;
    std::vector<std::optional<E>> quoted(env.size());
    const Syntax::Provenance here = p;
    auto envSubst = [&](Ix i) -> Expr::DeBruijn::SubstResult<E> {
      if (i.value == 0) return E::BoundVar(here, Ix(0));
      if (i.value < 0 || static_cast<std::uint64_t>(i.value) >= length) {
        Torvane::Prelude::Doc doc = Torvane::Prelude::pretty("Mis-sized environment") + Torvane::Prelude::space() +
                           Torvane::Prelude::pretty(static_cast<std::uint64_t>(length)) + Torvane::Prelude::space() +
                           Torvane::Prelude::pretty("when quoting variable") + Torvane::Prelude::space() + Expr::DeBruijn::prettyIx(i);
        Syntax::developerError(doc);
      }
      const auto j = static_cast<std::size_t>(i.value - 1);
      if (!quoted[j]) {
        if (!envTable) envTable = std::make_shared<Table>();
        EnvQuotePolicy<B> entry{{here, envTable}};
        quoted[j] = ExprWalk::valueToExpr<Ix, B>(env.lookup(Ix(static_cast<std::int64_t>(j)))->value, level.succ(), entry);
      }
      return *quoted[j];
    };
    E body = Expr::DeBruijn::substituteDB<E>(Lv(0), envSubst, closure.body);
    return E::Lam(Syntax::Provenance{}, std::move(binder), std::move(body));
  }
};

// The quote of a closure's environment entry: the table of them all.
template <class B>
struct EnvQuotePolicy : QuotePolicy<B> {
  typename QuotePolicy<B>::Table& convertedTable() const { return *this->envTable; }
};

} // namespace detail

template <class B>
Syntax::Expr<Ix, B> UnnormaliseFamily<B>::quoteImpl(const Syntax::Provenance& p, Lv size, const Value<B>& value) {
  detail::QuotePolicy<B> policy{p};
  return ExprWalk::valueToExpr<Ix, B>(value, size, policy);
}

template <class B>
Syntax::Expr<Ix, B> UnnormaliseFamily<B>::unnormaliseImpl(Lv size, const Value<B>& value) {
  return quote<B>(Syntax::Provenance{}, size, value);
}

template <class B>
Syntax::Arg<Ix, B> UnnormaliseFamily<B>::unnormaliseImpl(Lv size, const VArg<B>& arg) {
  return Syntax::Arg<Ix, B>{arg.provenance, arg.visibility, arg.relevance, unnormalise<B>(size, arg.expr)};
}

template <class B>
Syntax::Binder<Ix, B> UnnormaliseFamily<B>::unnormaliseImpl(Lv size, const VBinder<B>& binder) {
  return Syntax::Binder<Ix, B>{binder.provenance, binder.displayForm, binder.visibility, binder.relevance,
                               unnormalise<B>(size, binder.type)};
}

} // namespace Torvane::Compile::Prelude::Unnormalise

#define TORVANE_INSTANTIATE_COMPILE_UNNORMALISE(BUILTIN)                               \
  template struct Torvane::Compile::Prelude::Unnormalise::UnnormaliseFamily<BUILTIN>;

// The standard builtins' instances are compiled once, in Compile/Prelude/Unnormalise.cpp;
// every other file that includes this one links against them instead of
// compiling the members it uses again.
extern template struct Torvane::Compile::Prelude::Unnormalise::UnnormaliseFamily<Torvane::Syntax::Builtin>;

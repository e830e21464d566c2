#pragma once
// A toolkit for writing de Bruijn expressions in the system's own code as if
// variables had names.
//
// A `DSLExpr<B>` is a recipe: given the provenance to stamp on every node and
// the binding level at which it is placed (the number of binders between the
// root of the expression under construction and this place), it yields an
// `Expr<Ix, B>`. Binders take the body as a function of the bound variable,
// itself a recipe; the toolkit runs the body one level deeper and turns the
// variable's level into an index wherever the variable is used, so callers
// never do index arithmetic:
//
//   // forall {A : Type 0} . A -> A
//   auto id = forAll<B>("A", type0<B>(), [](DSLExpr<B> a) { return arrow(a, a); });
//   Expr<Ix, B> e = fromDSL(p, id);
//
// Recipes are immutable values; they may be shared and run any number of
// times, at different levels, and running one has no effects. A bound
// variable is meaningful only inside the body of its own binder (run at or
// below the binder's level it would give a negative index; nothing checks
// this).
//
// The symbolic application and arrow operators are spelled as named functions:
//   @@ explApp         .@@ explAppIrrel
//   @@@ implApp    .@@@ implAppIrrel
//   @@@@ instApp   .@@@@ instAppIrrel
//   ~> arrow   .~> arrowIrrel   ~~> implArrow
//   ~~~> instArrow   .~~~> instArrowIrrel
#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Expr::DSL {

using DeBruijn::Ix;
using DeBruijn::Lv;
using Syntax::Expr;
using Syntax::Identifier;
using Syntax::Name;
using Syntax::Provenance;
using Syntax::Relevance;
using Syntax::Visibility;

// A recipe for an expression over builtin set B (record with one field,
// `unDSL`).
template <class B>
class DSLExpr {
public:
  using Fn = std::function<Expr<Ix, B>(const Provenance&, Lv)>;

  DSLExpr() = default;
  explicit DSLExpr(Fn f) : unDSL_(std::move(f)) {}

  // Runs the recipe at provenance p and level l.
  Expr<Ix, B> unDSL(const Provenance& p, Lv l) const { return unDSL_(p, l); }

private:
  Fn unDSL_;
};

template <class B>
Expr<Ix, B> unDSL(const DSLExpr<B>& e, const Provenance& p, Lv l) {
  return e.unDSL(p, l);
}

// The recipe run at provenance p and level 0: the usual way to turn a recipe
// into an expression for a context whose own binders lie outside it.
template <class B>
Expr<Ix, B> fromDSL(const Provenance& p, const DSLExpr<B>& e) {
  return e.unDSL(p, Lv(0));
}

// Embeds an expression built for level 0 under the binders of a recipe: run
// at level L it yields the expression with its free indices raised by L (the
// expression itself at level 0 or below). The expression keeps its own
// provenances.
template <class B>
DSLExpr<B> toDSL(Expr<Ix, B> e) {
  return DSLExpr<B>([e = std::move(e)](const Provenance&, Lv l) {
    if (l.unLv() <= 0) return e;
    return DeBruijn::liftDBIndices(l, e);
  });
}

namespace detail {

// The variable bound by a binder at `binderLevel`: used at level M it is the
// index M - binderLevel - 1.
template <class B>
DSLExpr<B> boundVarAt(Lv binderLevel) {
  return DSLExpr<B>([binderLevel](const Provenance& q, Lv m) {
    return Expr<Ix, B>::BoundVar(q, DeBruijn::dbLevelToIndex(m, binderLevel));
  });
}

inline Syntax::BinderDisplayForm onlyName(Name n) {
  return Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(std::move(n)), true};
}
inline Syntax::BinderDisplayForm onlyType() { return Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyType(), false}; }

// Shared by `pi`, `lam` and the binder builders: one binder with the given
// display form over a body function.
template <class B, class Body, class Mk>
DSLExpr<B> binder(Syntax::BinderDisplayForm form, Visibility v, Relevance r, DSLExpr<B> type, Body body, Mk mk) {
  return DSLExpr<B>([form = std::move(form), v, r, type = std::move(type), body = std::move(body),
                     mk](const Provenance& p, Lv l) {
    Syntax::Binder<Ix, B> b{p, form, v, r, type.unDSL(p, l)};
    DSLExpr<B> inner = body(boundVarAt<B>(l));
    return mk(p, std::move(b), inner.unDSL(p, l.succ()));
  });
}

template <class B>
struct MkPi {
  Expr<Ix, B> operator()(const Provenance& p, Syntax::Binder<Ix, B> b, Expr<Ix, B> body) const {
    return Expr<Ix, B>::Pi(p, std::move(b), std::move(body));
  }
};
template <class B>
struct MkLam {
  Expr<Ix, B> operator()(const Provenance& p, Syntax::Binder<Ix, B> b, Expr<Ix, B> body) const {
    return Expr<Ix, B>::Lam(p, std::move(b), std::move(body));
  }
};

} // namespace detail

// ---------------------------------------------------------------------------
// The `DSL` operations.

// `Hole` named "_".
template <class B>
DSLExpr<B> hole() {
  return DSLExpr<B>([](const Provenance& p, Lv) { return Expr<Ix, B>::Hole(p, "_"); });
}

// One application argument: visibility, relevance, argument.
template <class B>
using DSLArg = std::tuple<Visibility, Relevance, DSLExpr<B>>;

// The application of f to a non-empty argument list. When f yields an
// application, its arguments come first and one node results, so repeated
// applications never nest. Arguments run at the level of the application.
template <class B>
DSLExpr<B> app(DSLExpr<B> f, std::vector<DSLArg<B>> args) {
  return DSLExpr<B>([f = std::move(f), args = std::move(args)](const Provenance& p, Lv l) {
    Expr<Ix, B> fun = f.unDSL(p, l);
    std::vector<Syntax::Arg<Ix, B>> built;
    built.reserve(args.size());
    for (const auto& [v, r, a] : args) built.push_back(Syntax::Arg<Ix, B>{p, v, r, a.unDSL(p, l)});
    return DeBruijn::mkAppMerged(p, fun, std::move(built));
  });
}

// A dependent function type. An implicit binder is shown by its name ("_"
// when none is given); explicit and instance binders show only their type
// and the name is dropped.
template <class B, class Body>
DSLExpr<B> pi(std::optional<Name> name, Visibility v, Relevance r, DSLExpr<B> type, Body body) {
  Syntax::BinderDisplayForm form =
      v.isImplicit() ? detail::onlyName(name ? std::move(*name) : Name("_")) : detail::onlyType();
  return detail::binder<B>(std::move(form), v, r, std::move(type), std::move(body), detail::MkPi<B>{});
}

// A lambda; its binder is shown by name whatever the visibility.
template <class B, class Body>
DSLExpr<B> lam(Name name, Visibility v, Relevance r, DSLExpr<B> type, Body body) {
  return detail::binder<B>(detail::onlyName(std::move(name)), v, r, std::move(type), std::move(body),
                           detail::MkLam<B>{});
}

// `let name : type = bound in body`, the binder explicit and relevant and
// shown by name; `bound` runs at the level of the `let`, the body one level
// deeper. A translation that reads an operand more than once binds it this
// way, so that substituting the operand writes it once.
template <class B, class Body>
DSLExpr<B> letIn(Name name, DSLExpr<B> type, DSLExpr<B> bound, Body body) {
  return DSLExpr<B>([name = std::move(name), type = std::move(type), bound = std::move(bound),
                     body = std::move(body)](const Provenance& p, Lv l) {
    Syntax::Binder<Ix, B> b{p, detail::onlyName(name), Visibility::Explicit(), Relevance::Relevant, type.unDSL(p, l)};
    DSLExpr<B> inner = body(detail::boundVarAt<B>(l));
    return Expr<Ix, B>::Let(p, bound.unDSL(p, l), std::move(b), inner.unDSL(p, l.succ()));
  });
}

// A reference to a declaration.
template <class B>
DSLExpr<B> free(Identifier ident) {
  return DSLExpr<B>([ident = std::move(ident)](const Provenance& p, Lv) { return Expr<Ix, B>::FreeVar(p, ident); });
}
// A reference to a standard-library function: anything whose identifier
// `identifierOf` (found by argument-dependent lookup) gives.
template <class B, class F>
  requires requires(const F& f) {
    { identifierOf(f) } -> std::convertible_to<Identifier>;
  }
DSLExpr<B> free(const F& stdLibFunction) {
  return free<B>(Identifier(identifierOf(stdLibFunction)));
}

// ---------------------------------------------------------------------------
// Leaf builders.

// `Universe` at level 0.
template <class B>
DSLExpr<B> type0() {
  return DSLExpr<B>([](const Provenance& p, Lv) { return Expr<Ix, B>::Universe(p, Syntax::UniverseLevel{0}); });
}

template <class B>
DSLExpr<B> builtin(B b) {
  return DSLExpr<B>([b = std::move(b)](const Provenance& p, Lv) { return Expr<Ix, B>::Builtin(p, b); });
}

template <class B>
DSLExpr<B> tHole(Name name) {
  return DSLExpr<B>([name = std::move(name)](const Provenance& p, Lv) { return Expr<Ix, B>::Hole(p, name); });
}

// ---------------------------------------------------------------------------
// Binder builders. Body functions receive the bound variables outermost
// first.

// Implicit, shown by name.
template <class B, class Body>
DSLExpr<B> forAll(Name name, DSLExpr<B> type, Body body) {
  return pi<B>(std::move(name), Visibility::Implicit(), Relevance::Relevant, std::move(type), std::move(body));
}
// Instance; the name is dropped.
template <class B, class Body>
DSLExpr<B> forAllInstance(Name name, DSLExpr<B> type, Body body) {
  return pi<B>(std::move(name), Visibility::Instance(), Relevance::Relevant, std::move(type), std::move(body));
}
// Explicit; the name is dropped.
template <class B, class Body>
DSLExpr<B> forAllExpl(Name name, DSLExpr<B> type, Body body) {
  return pi<B>(std::move(name), Visibility::Explicit(), Relevance::Relevant, std::move(type), std::move(body));
}
// forall {t : Type 0} . body t
template <class B, class Body>
DSLExpr<B> forAllTypes(Body body) {
  return forAll<B>("t", type0<B>(), std::move(body));
}
// forall {t1 t2 : Type 0} . body t1 t2
template <class B, class Body>
DSLExpr<B> forAllTypePairs(Body body) {
  return forAll<B>("t1", type0<B>(), [body = std::move(body)](DSLExpr<B> t1) {
    return forAll<B>("t2", type0<B>(), [body, t1](DSLExpr<B> t2) { return body(t1, t2); });
  });
}
// forall {t1 t2 t3 : Type 0} . body t1 t2 t3
template <class B, class Body>
DSLExpr<B> forAllTypeTriples(Body body) {
  return forAll<B>("t1", type0<B>(), [body = std::move(body)](DSLExpr<B> t1) {
    return forAll<B>("t2", type0<B>(), [body, t1](DSLExpr<B> t2) {
      return forAll<B>("t3", type0<B>(), [body, t1, t2](DSLExpr<B> t3) { return body(t1, t2, t3); });
    });
  });
}
template <class B, class Body>
DSLExpr<B> explLam(Name name, DSLExpr<B> type, Body body) {
  return lam<B>(std::move(name), Visibility::Explicit(), Relevance::Relevant, std::move(type), std::move(body));
}
template <class B, class Body>
DSLExpr<B> implLam(Name name, DSLExpr<B> type, Body body) {
  return lam<B>(std::move(name), Visibility::Implicit(), Relevance::Relevant, std::move(type), std::move(body));
}
template <class B, class Body>
DSLExpr<B> instLam(Name name, DSLExpr<B> type, Body body) {
  return lam<B>(std::move(name), Visibility::Instance(), Relevance::Relevant, std::move(type), std::move(body));
}
// \{t1 t2 t3 : Type 0} -> body t1 t2 t3
template <class B, class Body>
DSLExpr<B> implTypeTripleLam(Body body) {
  return implLam<B>("t1", type0<B>(), [body = std::move(body)](DSLExpr<B> t1) {
    return implLam<B>("t2", type0<B>(), [body, t1](DSLExpr<B> t2) {
      return implLam<B>("t3", type0<B>(), [body, t1, t2](DSLExpr<B> t3) { return body(t1, t2, t3); });
    });
  });
}

// ---------------------------------------------------------------------------
// Application builders: every argument gets the same visibility and
// relevance. The argument list must not be empty.

namespace detail {
template <class B>
DSLExpr<B> applyWith(DSLExpr<B> f, Visibility v, Relevance r, std::vector<DSLExpr<B>> args) {
  std::vector<DSLArg<B>> tagged;
  tagged.reserve(args.size());
  for (auto& a : args) tagged.emplace_back(v, r, std::move(a));
  return app<B>(std::move(f), std::move(tagged));
}
} // namespace detail

// @@
template <class B>
DSLExpr<B> explApp(DSLExpr<B> f, std::vector<DSLExpr<B>> args) {
  return detail::applyWith(std::move(f), Visibility::Explicit(), Relevance::Relevant, std::move(args));
}
// .@@
template <class B>
DSLExpr<B> explAppIrrel(DSLExpr<B> f, std::vector<DSLExpr<B>> args) {
  return detail::applyWith(std::move(f), Visibility::Explicit(), Relevance::Irrelevant, std::move(args));
}
// @@@ (arguments marked as inserted)
template <class B>
DSLExpr<B> implApp(DSLExpr<B> f, std::vector<DSLExpr<B>> args) {
  return detail::applyWith(std::move(f), Visibility::Implicit(true), Relevance::Relevant, std::move(args));
}
// .@@@
template <class B>
DSLExpr<B> implAppIrrel(DSLExpr<B> f, std::vector<DSLExpr<B>> args) {
  return detail::applyWith(std::move(f), Visibility::Implicit(true), Relevance::Irrelevant, std::move(args));
}
// @@@@ (arguments marked as inserted)
template <class B>
DSLExpr<B> instApp(DSLExpr<B> f, std::vector<DSLExpr<B>> args) {
  return detail::applyWith(std::move(f), Visibility::Instance(true), Relevance::Relevant, std::move(args));
}
// .@@@@
template <class B>
DSLExpr<B> instAppIrrel(DSLExpr<B> f, std::vector<DSLExpr<B>> args) {
  return detail::applyWith(std::move(f), Visibility::Instance(true), Relevance::Irrelevant, std::move(args));
}

// ---------------------------------------------------------------------------
// Arrows: non-dependent function types. The codomain runs one level deeper
// (it does not see the arrow's variable, but its references to enclosing
// binders stay correct).

namespace detail {
template <class B>
DSLExpr<B> arrowWith(Syntax::BinderDisplayForm form, Visibility v, Relevance r, DSLExpr<B> dom, DSLExpr<B> cod) {
  return binder<B>(std::move(form), v, r, std::move(dom), [cod = std::move(cod)](const DSLExpr<B>&) { return cod; },
                   MkPi<B>{});
}
} // namespace detail

// ~>
template <class B>
DSLExpr<B> arrow(DSLExpr<B> dom, DSLExpr<B> cod) {
  return detail::arrowWith(detail::onlyType(), Visibility::Explicit(), Relevance::Relevant, std::move(dom), std::move(cod));
}
// .~>
template <class B>
DSLExpr<B> arrowIrrel(DSLExpr<B> dom, DSLExpr<B> cod) {
  return detail::arrowWith(detail::onlyType(), Visibility::Explicit(), Relevance::Irrelevant, std::move(dom),
                           std::move(cod));
}
// ~~> (binder shown by the name "_", not marked as inserted)
template <class B>
DSLExpr<B> implArrow(DSLExpr<B> dom, DSLExpr<B> cod) {
  return detail::arrowWith(detail::onlyName("_"), Visibility::Implicit(), Relevance::Relevant, std::move(dom),
                           std::move(cod));
}
// ~~~>
template <class B>
DSLExpr<B> instArrow(DSLExpr<B> dom, DSLExpr<B> cod) {
  return detail::arrowWith(detail::onlyType(), Visibility::Instance(), Relevance::Relevant, std::move(dom), std::move(cod));
}
// .~~~>
template <class B>
DSLExpr<B> instArrowIrrel(DSLExpr<B> dom, DSLExpr<B> cod) {
  return detail::arrowWith(detail::onlyType(), Visibility::Instance(), Relevance::Irrelevant, std::move(dom),
                           std::move(cod));
}

// n nested explicit arrows from `dom` ending in `cod`; `cod` itself when
// n <= 0. The k-th domain runs at L + k and the codomain at L + n.
template <class B>
DSLExpr<B> naryFunc(std::int64_t n, DSLExpr<B> dom, DSLExpr<B> cod) {
  return DSLExpr<B>([n, dom = std::move(dom), cod = std::move(cod)](const Provenance& p, Lv l) {
    if (n <= 0) return cod.unDSL(p, l);
    std::vector<Expr<Ix, B>> domains;
    domains.reserve(static_cast<std::size_t>(n));
    for (std::int64_t k = 0; k < n; ++k) domains.push_back(dom.unDSL(p, Lv(l.unLv() + k)));
    Expr<Ix, B> result = cod.unDSL(p, Lv(l.unLv() + n));
    for (std::int64_t k = n - 1; k >= 0; --k)
      result = Expr<Ix, B>::Pi(p, Syntax::Binder<Ix, B>{p, detail::onlyType(), Visibility::Explicit(), Relevance::Relevant,
                                                        std::move(domains[static_cast<std::size_t>(k)])},
                               std::move(result));
    return result;
  });
}

} // namespace Torvane::Expr::DSL

#pragma once
// The core abstract syntax: expressions generic over their variables and
// builtins, arguments, binders, declarations and programs.
//
// Expressions are immutable nodes shared through Rc; an `Expr` is a cheap
// handle. Every node caches its structural hash at construction (provenance
// excluded), so equality fails fast and hashing is O(1). Applications keep
// their arguments in one flat vector; that of a meta over a run of
// variables (`Expr::MetaOverVars`) is built when it is first read.
//
// Equality, ordering and hashing of the syntax types IGNORE provenance (two
// terms that differ only in where they came from are equal); everything else
// (names of binders, inserted flags, ...) takes part. `equalWithProvenance`
// also compares provenances. All walks over expressions (equality, ordering,
// text forms, binary form, printing, destruction) use explicit work stacks,
// so 100,000-deep terms are safe.
//
// Requirements on the variable type `Var` and builtin type `B`: equality,
// `<=>` (a strong or weak ordering) and `std::hash`; the debug text form and
// binary form need more (see ASTShow.hpp and ASTBinary.hpp).
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Prelude/Rc.hpp"
#include "Torvane/Syntax/Builtin.hpp"
#include "Torvane/Syntax/Name.hpp"
#include "Torvane/Syntax/Provenance.hpp"
#include "Torvane/Syntax/Visibility.hpp"

namespace Torvane::Syntax {

// Raises an internal error (a broken invariant); never returns.
[[noreturn]] void developerError(const std::string& message);

// ---------------------------------------------------------------------------
// Arguments and binders, generic over what they hold (expressions, values).

// `Arg`: provenance, visibility, relevance and expression, in that order.
template <class E>
struct GenericArg {
  Provenance provenance;
  Visibility visibility;
  Relevance relevance = Relevance::Relevant;
  E expr;

  // Provenance does not take part.
  friend bool operator==(const GenericArg& a, const GenericArg& b) {
    return a.visibility == b.visibility && a.relevance == b.relevance && a.expr == b.expr;
  }
};

// `Binder`: provenance, display form, visibility, relevance and type.
template <class E>
struct GenericBinder {
  Provenance provenance;
  BinderDisplayForm displayForm;
  Visibility visibility;
  Relevance relevance = Relevance::Relevant;
  E type;

  // Provenance does not take part.
  friend bool operator==(const GenericBinder& a, const GenericBinder& b) {
    return a.displayForm == b.displayForm && a.visibility == b.visibility && a.relevance == b.relevance &&
           a.type == b.type;
  }
};

template <class E>
GenericArg<E> mkArg(Provenance p, Visibility v, Relevance r, E e) {
  return GenericArg<E>{std::move(p), v, r, std::move(e)};
}
template <class E>
GenericArg<E> explicitArg(E e, Provenance p = Provenance{}) {
  return GenericArg<E>{std::move(p), Visibility::Explicit(), Relevance::Relevant, std::move(e)};
}
template <class E>
GenericBinder<E> mkBinder(Provenance p, BinderDisplayForm d, Visibility v, Relevance r, E type) {
  return GenericBinder<E>{std::move(p), std::move(d), v, r, std::move(type)};
}

template <class E>
const E& argExpr(const GenericArg<E>& a) noexcept {
  return a.expr;
}
template <class E>
const E& binderType(const GenericBinder<E>& b) noexcept {
  return b.type;
}
// The binder's name; none when its display form shows only a type.
template <class E>
std::optional<Name> nameOf(const GenericBinder<E>& b) {
  return b.displayForm.namingForm.name();
}

// Splits an argument over a pair into the argument over the first component
// and the second component.
template <class A, class C>
std::pair<GenericArg<A>, C> unpairArg(GenericArg<std::pair<A, C>> a) {
  return {GenericArg<A>{std::move(a.provenance), a.visibility, a.relevance, std::move(a.expr.first)},
          std::move(a.expr.second)};
}

// ---------------------------------------------------------------------------
// Expressions

// Constructor order: Universe, App, Pi, Builtin, BoundVar, FreeVar, Hole,
// Meta, Let, Lam (fixes equality, ordering and the binary form).
enum class ExprKind : std::uint8_t { Universe, App, Pi, Builtin, BoundVar, FreeVar, Hole, Meta, Let, Lam };

template <class Var, class B>
class Expr;

// What every node knows of its whole subtree, computed once when it is
// built: the structural hash, whether a meta or a free variable occurs in it,
// and its loose bound variables (for de Bruijn indices: one more than the
// largest index that points outside the subtree, 0 for none; negative indices
// never count). The range saturates at `looseBoundUnknown`, which means "this
// many or more". Passes use these facts to return a subterm untouched in O(1)
// when it cannot be affected.
struct NodeFacts {
  static constexpr std::uint8_t hasMetas = 1;
  static constexpr std::uint8_t hasFreeVars = 2;
  static constexpr std::uint16_t looseBoundUnknown = 0xFFFF;

  std::size_t hash = 0;
  std::uint8_t flags = 0;
  std::uint16_t looseBound = 0;

  // Adds a child's facts (not its hash); `binders` is how many binders of
  // the node enclose the child (0 or 1).
  void add(const NodeFacts& child, unsigned binders = 0) noexcept {
    flags |= child.flags;
    std::uint16_t lb = child.looseBound;
    if (lb != looseBoundUnknown) lb = lb > binders ? static_cast<std::uint16_t>(lb - binders) : 0;
    if (lb > looseBound) looseBound = lb;
  }
};

template <class Var, class B>
class ExprNode : public Prelude::RcObject {
public:
  const ExprKind kind;
  const std::uint8_t flags;         // NodeFacts::hasMetas | NodeFacts::hasFreeVars
  const std::uint16_t looseBound;   // see NodeFacts
  const std::size_t hash;  // structural, provenance excluded
  const Provenance provenance;

  NodeFacts facts() const noexcept { return NodeFacts{hash, flags, looseBound}; }

protected:
  ExprNode(ExprKind k, const NodeFacts& f, Provenance p)
      : kind(k), flags(f.flags), looseBound(f.looseBound), hash(f.hash), provenance(std::move(p)) {}
};

template <class Var, class B>
struct UniverseExpr final : ExprNode<Var, B> {
  UniverseExpr(const NodeFacts& h, Provenance p, UniverseLevel l)
      : ExprNode<Var, B>(ExprKind::Universe, h, std::move(p)), level(l) {}
  UniverseLevel level;
};

template <class Var, class B>
struct AppExpr final : ExprNode<Var, B> {
  AppExpr(const NodeFacts& h, Provenance p, Expr<Var, B> f, std::vector<GenericArg<Expr<Var, B>>> as)
      : ExprNode<Var, B>(ExprKind::App, h, std::move(p)), fun(std::move(f)), args(std::move(as)) {}
  AppExpr(const NodeFacts& h, Provenance p, Expr<Var, B> f, std::uint32_t run)
      : ExprNode<Var, B>(ExprKind::App, h, std::move(p)), runLength(run), fun(std::move(f)) {}
  // The number of arguments of a meta applied to a run of variables
  // (`Expr::MetaOverVars`), whose arguments are built on first use; 0 for
  // any other application. First, so that it sits in the padding at the
  // end of the node header.
  const std::uint32_t runLength = 0;
  Expr<Var, B> fun;
  // Never empty: those of a run are built (once) by `Expr::asApp` and
  // `Expr::visit` before either hands the node out.
  std::vector<GenericArg<Expr<Var, B>>> args;
};

template <class Var, class B>
struct PiExpr final : ExprNode<Var, B> {
  PiExpr(const NodeFacts& h, Provenance p, GenericBinder<Expr<Var, B>> b, Expr<Var, B> r)
      : ExprNode<Var, B>(ExprKind::Pi, h, std::move(p)), binder(std::move(b)), body(std::move(r)) {}
  GenericBinder<Expr<Var, B>> binder;
  Expr<Var, B> body;
};

template <class Var, class B>
struct BuiltinExpr final : ExprNode<Var, B> {
  BuiltinExpr(const NodeFacts& h, Provenance p, B b) : ExprNode<Var, B>(ExprKind::Builtin, h, std::move(p)), builtin(std::move(b)) {}
  B builtin;
};

template <class Var, class B>
struct BoundVarExpr final : ExprNode<Var, B> {
  BoundVarExpr(const NodeFacts& h, Provenance p, Var v) : ExprNode<Var, B>(ExprKind::BoundVar, h, std::move(p)), var(std::move(v)) {}
  Var var;
};

template <class Var, class B>
struct FreeVarExpr final : ExprNode<Var, B> {
  FreeVarExpr(const NodeFacts& h, Provenance p, Identifier i)
      : ExprNode<Var, B>(ExprKind::FreeVar, h, std::move(p)), identifier(std::move(i)) {}
  Identifier identifier;
};

template <class Var, class B>
struct HoleExpr final : ExprNode<Var, B> {
  HoleExpr(const NodeFacts& h, Provenance p, Name n) : ExprNode<Var, B>(ExprKind::Hole, h, std::move(p)), name(std::move(n)) {}
  Name name;
};

template <class Var, class B>
struct MetaExpr final : ExprNode<Var, B> {
  MetaExpr(const NodeFacts& h, Provenance p, MetaID m) : ExprNode<Var, B>(ExprKind::Meta, h, std::move(p)), meta(m) {}
  MetaID meta;
};

template <class Var, class B>
struct LetExpr final : ExprNode<Var, B> {
  LetExpr(const NodeFacts& h, Provenance p, Expr<Var, B> e, GenericBinder<Expr<Var, B>> b, Expr<Var, B> r)
      : ExprNode<Var, B>(ExprKind::Let, h, std::move(p)), bound(std::move(e)), binder(std::move(b)), body(std::move(r)) {}
  Expr<Var, B> bound;
  GenericBinder<Expr<Var, B>> binder;
  Expr<Var, B> body;
};

template <class Var, class B>
struct LamExpr final : ExprNode<Var, B> {
  LamExpr(const NodeFacts& h, Provenance p, GenericBinder<Expr<Var, B>> b, Expr<Var, B> r)
      : ExprNode<Var, B>(ExprKind::Lam, h, std::move(p)), binder(std::move(b)), body(std::move(r)) {}
  GenericBinder<Expr<Var, B>> binder;
  Expr<Var, B> body;
};

namespace detail {
// The loose bound of a lone variable: i + 1 for a de Bruijn index i >= 0
// (a variable type with `unIx()`), saturating; 0 for names.
template <class Var>
std::uint16_t looseBoundOf(const Var& v) noexcept {
  if constexpr (requires { { v.unIx() } -> std::convertible_to<std::int64_t>; }) {
    const std::int64_t i = v.unIx();
    if (i < 0) return 0;
    if (i >= NodeFacts::looseBoundUnknown - 1) return NodeFacts::looseBoundUnknown;
    return static_cast<std::uint16_t>(i + 1);
  } else {
    return 0;
  }
}
template <class Var, class B>
void buildRunArgs(const AppExpr<Var, B>& app);
// A variable type of de Bruijn indices: a number (`unIx()`), made from one.
template <class Var>
concept IndexVariable = requires(const Var& v, std::int64_t n) {
  { v.unIx() } -> std::convertible_to<std::int64_t>;
  Var(n);
};
} // namespace detail

template <class Var, class B>
  requires detail::IndexVariable<Var>
std::vector<GenericArg<Expr<Var, B>>> runArgs(const Provenance& p, std::int64_t count, std::int64_t offset);

namespace detail {
inline std::size_t exprHashStart(ExprKind k) noexcept { return hashMix(hashSeed, static_cast<std::uint64_t>(k) + 1); }
inline std::size_t hashCombine(std::size_t h, std::size_t v) noexcept { return hashMix(h, v); }
template <class E>
std::size_t hashArg(std::size_t h, const GenericArg<E>& a) noexcept {
  h = hashCombine(h, std::hash<Visibility>()(a.visibility));
  h = hashCombine(h, static_cast<std::size_t>(a.relevance));
  return hashCombine(h, std::hash<E>()(a.expr));
}
template <class E>
std::size_t hashBinder(std::size_t h, const GenericBinder<E>& b) noexcept {
  h = hashCombine(h, std::hash<BinderDisplayForm>()(b.displayForm));
  h = hashCombine(h, std::hash<Visibility>()(b.visibility));
  h = hashCombine(h, static_cast<std::size_t>(b.relevance));
  return hashCombine(h, std::hash<E>()(b.type));
}
} // namespace detail

// `Expr<Var, B>`: a shared, immutable expression. A default-constructed Expr
// is null (a placeholder only; no operation but assignment and isNull()
// accepts it).
template <class Var, class B>
class Expr {
public:
  using VarType = Var;
  using BuiltinSet = B;
  using Node = ExprNode<Var, B>;
  using Arg = GenericArg<Expr>;
  using Binder = GenericBinder<Expr>;

  Expr() = default;

  // -- Constructors (in constructor order; provenance first) ---------------
  static Expr Universe(Provenance p, UniverseLevel l) {
    NodeFacts h{detail::hashCombine(detail::exprHashStart(ExprKind::Universe), std::hash<UniverseLevel>()(l))};
    return make<UniverseExpr<Var, B>>(h, std::move(p), l);
  }
  // The application of f to a non-empty argument list (a developer error
  // otherwise). No flattening: the arguments are kept as given.
  // The hash of an application of a meta covers the meta and the number of
  // arguments only, so that a meta applied to a run of variables
  // (`MetaOverVars`) hashes in O(1) like the same application written out.
  static Expr App(Provenance p, Expr f, std::vector<Arg> args) {
    if (args.empty()) developerError("application built with an empty argument list");
    NodeFacts h{detail::hashCombine(detail::exprHashStart(ExprKind::App), f.hash())};
    h.add(f.facts());
    const bool metaHead = f.kind() == ExprKind::Meta;
    for (const Arg& a : args) {
      if (!metaHead) h.hash = detail::hashArg(h.hash, a);
      h.add(a.expr.facts());
    }
    h.hash = detail::hashCombine(h.hash, args.size());
    return make<AppExpr<Var, B>>(h, std::move(p), std::move(f), std::move(args));
  }
  // Meta m applied to `count` variables, explicit and relevant, of indices
  // offset + count - 1 down to offset (the outermost variable first), every
  // node and argument with provenance p: what the checker writes for a meta
  // applied to the variables of its context. The node is equal to, hashes
  // like and prints like that application written out, but costs O(1)
  // whatever the count: its arguments are built only when something reads
  // them (`asApp`, `visit`), and `metaRun` gives the run without building
  // them. The bare meta for a count of 0. The run's offset is read off the
  // loose bound of the node, so a run that reaches the saturated bound (or
  // a count past 32 bits) is built written out instead.
  static Expr MetaOverVars(Provenance p, MetaID m, std::int64_t count, std::int64_t offset)
    requires detail::IndexVariable<Var>
  {
    Expr meta = Meta(p, m);
    if (count <= 0) return meta;
    if (offset < 0 || count > static_cast<std::int64_t>(UINT32_MAX) ||
        offset + count >= static_cast<std::int64_t>(NodeFacts::looseBoundUnknown)) {
      std::vector<Arg> args = runArgs<Var, B>(p, count, offset);
      return App(std::move(p), std::move(meta), std::move(args));
    }
    NodeFacts h{detail::hashCombine(detail::hashCombine(detail::exprHashStart(ExprKind::App), meta.hash()),
                                    static_cast<std::size_t>(count)),
                NodeFacts::hasMetas, static_cast<std::uint16_t>(offset + count)};
    return make<AppExpr<Var, B>>(h, std::move(p), std::move(meta), static_cast<std::uint32_t>(count));
  }
  static Expr Pi(Provenance p, Binder b, Expr body) {
    NodeFacts h{detail::hashCombine(detail::hashBinder(detail::exprHashStart(ExprKind::Pi), b), body.hash())};
    h.add(b.type.facts());
    h.add(body.facts(), 1);
    return make<PiExpr<Var, B>>(h, std::move(p), std::move(b), std::move(body));
  }
  static Expr Builtin(Provenance p, B b) {
    NodeFacts h{detail::hashCombine(detail::exprHashStart(ExprKind::Builtin), std::hash<B>()(b))};
    return make<BuiltinExpr<Var, B>>(h, std::move(p), std::move(b));
  }
  static Expr BoundVar(Provenance p, Var v) {
    NodeFacts h{detail::hashCombine(detail::exprHashStart(ExprKind::BoundVar), std::hash<Var>()(v))};
    h.looseBound = detail::looseBoundOf(v);
    return make<BoundVarExpr<Var, B>>(h, std::move(p), std::move(v));
  }
  static Expr FreeVar(Provenance p, Identifier i) {
    NodeFacts h{detail::hashCombine(detail::exprHashStart(ExprKind::FreeVar), std::hash<Identifier>()(i)),
                NodeFacts::hasFreeVars};
    return make<FreeVarExpr<Var, B>>(h, std::move(p), std::move(i));
  }
  static Expr Hole(Provenance p, Name n) {
    NodeFacts h{detail::hashCombine(detail::exprHashStart(ExprKind::Hole), std::hash<Name>()(n))};
    return make<HoleExpr<Var, B>>(h, std::move(p), std::move(n));
  }
  static Expr Meta(Provenance p, MetaID m) {
    NodeFacts h{detail::hashCombine(detail::exprHashStart(ExprKind::Meta), std::hash<MetaID>()(m)),
                NodeFacts::hasMetas};
    return make<MetaExpr<Var, B>>(h, std::move(p), m);
  }
  // `Let`: the bound expression, the binder, then the body.
  static Expr Let(Provenance p, Expr bound, Binder b, Expr body) {
    NodeFacts h{detail::hashCombine(detail::exprHashStart(ExprKind::Let), bound.hash())};
    h.hash = detail::hashCombine(detail::hashBinder(h.hash, b), body.hash());
    h.add(bound.facts());
    h.add(b.type.facts());
    h.add(body.facts(), 1);
    return make<LetExpr<Var, B>>(h, std::move(p), std::move(bound), std::move(b), std::move(body));
  }
  static Expr Lam(Provenance p, Binder b, Expr body) {
    NodeFacts h{detail::hashCombine(detail::hashBinder(detail::exprHashStart(ExprKind::Lam), b), body.hash())};
    h.add(b.type.facts());
    h.add(body.facts(), 1);
    return make<LamExpr<Var, B>>(h, std::move(p), std::move(b), std::move(body));
  }

  // -- Inspection ----------------------------------------------------------
  bool isNull() const noexcept { return !node_; }
  ExprKind kind() const noexcept { return node_->kind; }
  const Provenance& provenance() const noexcept { return node_->provenance; }
  // Structural hash (provenance excluded); 0 for a null handle.
  std::size_t hash() const noexcept { return node_ ? node_->hash : 0; }
  // The cached facts of the subtree (all empty for a null handle).
  NodeFacts facts() const noexcept { return node_ ? node_->facts() : NodeFacts{}; }
  // Whether a meta occurs in the term.
  bool hasMetas() const noexcept { return node_->flags & NodeFacts::hasMetas; }
  // Whether a free variable (a declaration reference) occurs in the term.
  bool hasFreeVars() const noexcept { return node_->flags & NodeFacts::hasFreeVars; }
  // Whether every loose index of the term is below `depth` (so a rewrite of
  // the indices from `depth` on leaves it unchanged). Always true for a
  // closed term and a non-negative depth; false when the range is unknown.
  bool looseIndicesBelow(std::int64_t depth) const noexcept {
    return depth >= 0 && node_->looseBound != NodeFacts::looseBoundUnknown && node_->looseBound <= depth;
  }
  const Node* node() const noexcept { return node_.get(); }
  // Whether both handles share one node (implies equality).
  bool sameNode(const Expr& other) const noexcept { return node_ == other.node_; }
  // Whether another handle holds this node too (the term is a DAG there, and
  // a walk that does not remember shared nodes visits them once per path).
  bool isShared() const noexcept { return node_.useCount() > 1; }

  const UniverseExpr<Var, B>* asUniverse() const noexcept { return as<UniverseExpr<Var, B>>(ExprKind::Universe); }
  // Builds the arguments of a meta applied to a run of variables first
  // (see `MetaOverVars`; `metaRun` looks without building them). Inline,
  // as the test of nearly every walk.
  [[gnu::always_inline]] const AppExpr<Var, B>* asApp() const {
    const auto* app = as<AppExpr<Var, B>>(ExprKind::App);
    if (app && app->runLength != 0 && app->args.empty()) detail::buildRunArgs(*app);
    return app;
  }
  const PiExpr<Var, B>* asPi() const noexcept { return as<PiExpr<Var, B>>(ExprKind::Pi); }
  const BuiltinExpr<Var, B>* asBuiltin() const noexcept { return as<BuiltinExpr<Var, B>>(ExprKind::Builtin); }
  const BoundVarExpr<Var, B>* asBoundVar() const noexcept { return as<BoundVarExpr<Var, B>>(ExprKind::BoundVar); }
  const FreeVarExpr<Var, B>* asFreeVar() const noexcept { return as<FreeVarExpr<Var, B>>(ExprKind::FreeVar); }
  const HoleExpr<Var, B>* asHole() const noexcept { return as<HoleExpr<Var, B>>(ExprKind::Hole); }
  const MetaExpr<Var, B>* asMeta() const noexcept { return as<MetaExpr<Var, B>>(ExprKind::Meta); }
  const LetExpr<Var, B>* asLet() const noexcept { return as<LetExpr<Var, B>>(ExprKind::Let); }
  const LamExpr<Var, B>* asLam() const noexcept { return as<LamExpr<Var, B>>(ExprKind::Lam); }

  // A meta applied to a run of variables (`MetaOverVars`), seen without
  // building its arguments: the meta, the number of variables and the
  // index of the innermost one. None for any other node, an application
  // written out with the same arguments included.
  struct MetaRun {
    MetaID meta;
    std::int64_t count;
    std::int64_t offset;
  };
  std::optional<MetaRun> metaRun() const noexcept {
    const auto* app = as<AppExpr<Var, B>>(ExprKind::App);
    if (!app || app->runLength == 0) return std::nullopt;
    const auto count = static_cast<std::int64_t>(app->runLength);
    return MetaRun{static_cast<const MetaExpr<Var, B>*>(app->fun.node())->meta, count,
                   static_cast<std::int64_t>(node_->looseBound) - count};
  }

  // Calls f with the node's concrete type (const UniverseExpr&, const AppExpr&, ...).
  template <class F>
  decltype(auto) visit(F&& f) const {
    switch (kind()) {
    case ExprKind::Universe: return f(static_cast<const UniverseExpr<Var, B>&>(*node_));
    case ExprKind::App: return f(*asApp());
    case ExprKind::Pi: return f(static_cast<const PiExpr<Var, B>&>(*node_));
    case ExprKind::Builtin: return f(static_cast<const BuiltinExpr<Var, B>&>(*node_));
    case ExprKind::BoundVar: return f(static_cast<const BoundVarExpr<Var, B>&>(*node_));
    case ExprKind::FreeVar: return f(static_cast<const FreeVarExpr<Var, B>&>(*node_));
    case ExprKind::Hole: return f(static_cast<const HoleExpr<Var, B>&>(*node_));
    case ExprKind::Meta: return f(static_cast<const MetaExpr<Var, B>&>(*node_));
    case ExprKind::Let: return f(static_cast<const LetExpr<Var, B>&>(*node_));
    case ExprKind::Lam: break;
    }
    return f(static_cast<const LamExpr<Var, B>&>(*node_));
  }

private:
  template <class N, class... Args>
  static Expr make(Args&&... args) {
    Expr e;
    e.node_ = Prelude::Rc<const Node>(new N(std::forward<Args>(args)...));
    return e;
  }
  template <class N>
  const N* as(ExprKind k) const noexcept {
    return node_ && node_->kind == k ? static_cast<const N*>(node_.get()) : nullptr;
  }

  Prelude::Rc<const Node> node_;
};

template <class Var, class B>
using Arg = GenericArg<Expr<Var, B>>;
template <class Var, class B>
using Binder = GenericBinder<Expr<Var, B>>;

// The arguments of a run written out (see `Expr::MetaOverVars`): `count`
// explicit relevant variables of indices offset + count - 1 down to
// offset, each node and argument with provenance p. Also the innermost
// part of a longer run.
template <class Var, class B>
  requires detail::IndexVariable<Var>
std::vector<Arg<Var, B>> runArgs(const Provenance& p, std::int64_t count, std::int64_t offset) {
  std::vector<Arg<Var, B>> args;
  if (count <= 0) return args;
  args.reserve(static_cast<std::size_t>(count));
  for (std::int64_t k = 0; k < count; ++k)
    args.push_back(
        Arg<Var, B>{p, Visibility::Explicit(), Relevance::Relevant, Expr<Var, B>::BoundVar(p, Var(offset + count - 1 - k))});
  return args;
}

namespace detail {
// Writes out the arguments of a run in its node. The node keeps its
// meaning (and its facts), so this fills a cache in place; every node is
// made by `Expr::make` as a non-const object, which the const_cast relies
// on. Out of line, so that `asApp` stays small enough to inline.
template <class Var, class B>
[[gnu::noinline]] void buildRunArgs(const AppExpr<Var, B>& app) {
  if constexpr (IndexVariable<Var>) {
    const auto count = static_cast<std::int64_t>(app.runLength);
    const_cast<AppExpr<Var, B>&>(app).args =
        runArgs<Var, B>(app.provenance, count, static_cast<std::int64_t>(app.looseBound) - count);
  }
}
} // namespace detail

// An application node reached through its `ExprNode` (a walk over nodes),
// with its arguments built as `Expr::asApp` builds them.
template <class Var, class B>
const AppExpr<Var, B>& appNode(const ExprNode<Var, B>* node) {
  const auto& app = *static_cast<const AppExpr<Var, B>*>(node);
  if (app.runLength != 0 && app.args.empty()) detail::buildRunArgs(app);
  return app;
}

template <class Var, class B>
struct ExprComparisonFamily;

// Structural equality, provenance ignored (iterative).
template <class Var, class B>
bool operator==(const Expr<Var, B>& a, const Expr<Var, B>& b) {
  return ExprComparisonFamily<Var, B>::equalImpl(a, b);
}
// Structural equality including every provenance (iterative).
template <class Var, class B>
bool equalWithProvenance(const Expr<Var, B>& a, const Expr<Var, B>& b) {
  return ExprComparisonFamily<Var, B>::equalWithProvenanceImpl(a, b);
}
// Total order consistent with ==: constructor order, then fields in order
// (iterative).
template <class Var, class B>
std::strong_ordering compareExpr(const Expr<Var, B>& a, const Expr<Var, B>& b) {
  return ExprComparisonFamily<Var, B>::compareExprImpl(a, b);
}

// The family's functions, instantiated together for a builtin set with
// `template struct ExprComparisonFamily<Var, B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class Var, class B>
struct ExprComparisonFamily {
  TORVANE_FAMILY_OF_LAYER(Syntax, B);
  static bool equalImpl(const Expr<Var, B>& a, const Expr<Var, B>& b);
  static bool equalWithProvenanceImpl(const Expr<Var, B>& a, const Expr<Var, B>& b);
  static std::strong_ordering compareExprImpl(const Expr<Var, B>& a, const Expr<Var, B>& b);
};

template <class Var, class B>
std::strong_ordering operator<=>(const Expr<Var, B>& a, const Expr<Var, B>& b) {
  return compareExpr(a, b);
}

// `normAppList`: the function itself for an empty argument list, the
// application otherwise.
template <class Var, class B>
Expr<Var, B> normAppList(Provenance p, Expr<Var, B> f, std::vector<Arg<Var, B>> args) {
  if (args.empty()) return f;
  return Expr<Var, B>::App(std::move(p), std::move(f), std::move(args));
}

// The text that `mkHole` puts before every hole name.
inline constexpr const char* holeNamePrefix = "_";

// A hole named by the prefix followed by the given text.
template <class Var, class B>
Expr<Var, B> mkHole(Provenance p, const Name& name) {
  return Expr<Var, B>::Hole(std::move(p), holeNamePrefix + name);
}

// True when the type (of a declaration) is a sequence of function types
// ending in a universe: the declaration defines a type synonym.
template <class Var, class B>
bool isTypeSynonym(const Expr<Var, B>& type) {
  const Expr<Var, B>* e = &type;
  while (auto pi = e->asPi()) e = &pi->body;
  return e->kind() == ExprKind::Universe;
}

// Which consecutive binders `foldBinders` collects: the lambdas that open a
// definition's body (`FunFold`), named function-type binders (`PiFold`; an
// arrow whose binder shows only its type ends the fold), or lambdas
// (`LamFold`).
enum class FoldableBinderType : std::uint8_t { FunFold, PiFold, LamFold };

// The consecutive binders of the given kind, outermost first, and the body
// under them.
template <class Var, class B>
std::pair<std::vector<Binder<Var, B>>, Expr<Var, B>> foldBinders(FoldableBinderType target, const Expr<Var, B>& e) {
  std::vector<Binder<Var, B>> binders;
  Expr<Var, B> current = e;
  for (;;) {
    if (target == FoldableBinderType::PiFold) {
      auto pi = current.asPi();
      if (!pi || !pi->binder.displayForm.namingForm.name()) break;
      binders.push_back(pi->binder);
      current = Expr<Var, B>(pi->body);
    } else {
      auto lam = current.asLam();
      if (!lam) break;
      binders.push_back(lam->binder);
      current = Expr<Var, B>(lam->body);
    }
  }
  return {std::move(binders), std::move(current)};
}

// ---------------------------------------------------------------------------
// Declarations and programs, generic over the expression type.

// The sort of a parameter: whether its value is inferred from the datasets.
enum class ParameterSort : std::uint8_t { NonInferable, Inferable };

// The sort of an abstract declaration, in order: network, dataset,
// parameter (with its sort), postulate.
class DefAbstractSort {
public:
  enum class Kind : std::uint8_t { NetworkDef, DatasetDef, ParameterDef, PostulateDef };

  constexpr DefAbstractSort() noexcept = default;
  static constexpr DefAbstractSort NetworkDef() noexcept { return DefAbstractSort(Kind::NetworkDef); }
  static constexpr DefAbstractSort DatasetDef() noexcept { return DefAbstractSort(Kind::DatasetDef); }
  static constexpr DefAbstractSort ParameterDef(ParameterSort s) noexcept { return DefAbstractSort(Kind::ParameterDef, s); }
  static constexpr DefAbstractSort PostulateDef() noexcept { return DefAbstractSort(Kind::PostulateDef); }

  constexpr Kind kind() const noexcept { return kind_; }
  // The parameter sort; `NonInferable` for the other kinds.
  constexpr ParameterSort parameterSort() const noexcept { return sort_; }
  constexpr bool isInferableParameter() const noexcept {
    return kind_ == Kind::ParameterDef && sort_ == ParameterSort::Inferable;
  }

  friend constexpr bool operator==(const DefAbstractSort&, const DefAbstractSort&) = default;
  friend constexpr std::strong_ordering operator<=>(const DefAbstractSort&, const DefAbstractSort&) = default;

private:
  constexpr explicit DefAbstractSort(Kind k, ParameterSort s = ParameterSort::NonInferable) noexcept
      : kind_(k), sort_(k == Kind::ParameterDef ? s : ParameterSort::NonInferable) {}

  Kind kind_ = Kind::NetworkDef;
  ParameterSort sort_ = ParameterSort::NonInferable;
};

// Annotations of function definitions.
enum class Annotation : std::uint8_t { AnnProperty, AnnNoInline };

template <class E>
struct DefAbstract {
  using ExprType = E;
  Provenance provenance;
  Identifier identifier;
  DefAbstractSort sort;
  E type;

  friend bool operator==(const DefAbstract& a, const DefAbstract& b) {
    return a.identifier == b.identifier && a.sort == b.sort && a.type == b.type;
  }
};

template <class E>
struct DefFunction {
  using ExprType = E;
  Provenance provenance;
  Identifier identifier;
  std::vector<Annotation> annotations;  // in the order written
  E type;
  E body;

  friend bool operator==(const DefFunction& a, const DefFunction& b) {
    return a.identifier == b.identifier && a.annotations == b.annotations && a.type == b.type && a.body == b.body;
  }
};

// A declaration: `DefAbstract` or `DefFunction`, in that order.
template <class E>
using GenericDecl = std::variant<DefAbstract<E>, DefFunction<E>>;

// A program (constructor `Main`): the declarations in order.
template <class E>
struct GenericProg {
  std::vector<GenericDecl<E>> decls;

  friend bool operator==(const GenericProg&, const GenericProg&) = default;
};

template <class E>
GenericProg<E> Main(std::vector<GenericDecl<E>> decls) {
  return GenericProg<E>{std::move(decls)};
}

template <class Var, class B>
using Decl = GenericDecl<Expr<Var, B>>;
template <class Var, class B>
using Prog = GenericProg<Expr<Var, B>>;

template <class E>
const Provenance& provenanceOf(const GenericDecl<E>& d) {
  return std::visit([](const auto& x) -> const Provenance& { return x.provenance; }, d);
}
template <class E>
const Identifier& identifierOf(const GenericDecl<E>& d) {
  return std::visit([](const auto& x) -> const Identifier& { return x.identifier; }, d);
}
template <class E>
const E& typeOf(const GenericDecl<E>& d) {
  return std::visit([](const auto& x) -> const E& { return x.type; }, d);
}
// The body of a function definition; nullptr for an abstract declaration.
template <class E>
const E* bodyOf(const GenericDecl<E>& d) {
  auto f = std::get_if<DefFunction<E>>(&d);
  return f ? &f->body : nullptr;
}

// Whether the declaration is a definition annotated with `AnnProperty`.
template <class E>
bool isPropertyDecl(const GenericDecl<E>& d) {
  auto f = std::get_if<DefFunction<E>>(&d);
  if (!f) return false;
  for (Annotation a : f->annotations)
    if (a == Annotation::AnnProperty) return true;
  return false;
}

// Applies f to every expression of a declaration (its type, then its body)
// and rebuilds it with the other fields unchanged.
template <class E, class F>
auto traverseDecl(F&& f, const GenericDecl<E>& d) -> GenericDecl<std::decay_t<decltype(f(std::declval<const E&>()))>> {
  using E2 = std::decay_t<decltype(f(std::declval<const E&>()))>;
  if (auto a = std::get_if<DefAbstract<E>>(&d))
    return DefAbstract<E2>{a->provenance, a->identifier, a->sort, f(a->type)};
  const auto& fn = std::get<DefFunction<E>>(d);
  E2 type = f(fn.type);
  E2 body = f(fn.body);
  return DefFunction<E2>{fn.provenance, fn.identifier, fn.annotations, std::move(type), std::move(body)};
}

// Applies f to each declaration in order and rebuilds the program. An
// exception from f stops the traversal at that declaration.
template <class E, class F>
auto traverseDecls(F&& f, const GenericProg<E>& prog)
    -> GenericProg<typename std::variant_alternative_t<1, std::decay_t<decltype(f(std::declval<const GenericDecl<E>&>()))>>::ExprType> {
  using D2 = std::decay_t<decltype(f(std::declval<const GenericDecl<E>&>()))>;
  std::vector<D2> out;
  out.reserve(prog.decls.size());
  for (const auto& d : prog.decls) out.push_back(f(d));
  return {std::move(out)};
}

} // namespace Torvane::Syntax

template <class Var, class B>
struct std::hash<Torvane::Syntax::Expr<Var, B>> {
  std::size_t operator()(const Torvane::Syntax::Expr<Var, B>& e) const noexcept { return e.hash(); }
};
template <class E>
struct std::hash<Torvane::Syntax::GenericArg<E>> {
  std::size_t operator()(const Torvane::Syntax::GenericArg<E>& a) const noexcept {
    return Torvane::Syntax::detail::hashArg(Torvane::Syntax::hashSeed, a);
  }
};
template <class E>
struct std::hash<Torvane::Syntax::GenericBinder<E>> {
  std::size_t operator()(const Torvane::Syntax::GenericBinder<E>& b) const noexcept {
    return Torvane::Syntax::detail::hashBinder(Torvane::Syntax::hashSeed, b);
  }
};

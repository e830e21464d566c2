#pragma once
// Normalised values, environments and glued expressions.
//
// A `Value<B>` is what the normaliser evaluates a de Bruijn expression to:
// a universe, a closure (`VLam`: binder, environment, unevaluated body), a
// function type whose body is evaluated (`VPi`), or a head (meta-variable,
// declaration, bound variable by level, builtin) applied to a spine of
// arguments. Values are immutable nodes shared through Rc, like
// expressions; each node caches a structural hash (provenance excluded) so
// that equality fails fast, and a few facts about its whole subtree
// (`ValueFacts`) that let a walk skip a subtree whose answer is known.
//
// An `Env<B>` is a persistent list of (optional name, value) entries,
// innermost first: the entry at position k is the variable with index k.
// Extending an environment shares the old one as its tail and never changes
// it. Lookups go through `DeBruijn::indexPosition`, so negative and too large
// indices are rejected alike.
//
// Equality, hashing (Hashing.hpp) and the text forms walk values with
// explicit work stacks: 100,000-deep values (long list values) are safe.
// Other walks over values are policies of the traversal engine of
// ValueWalk.hpp.
#include <algorithm>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Prelude/Rc.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Expr::Normalised {

using DeBruijn::Ix;
using DeBruijn::Lv;
using Syntax::Expr;
using Syntax::Identifier;
using Syntax::MetaID;
using Syntax::Name;
using Syntax::Provenance;
using Syntax::UniverseLevel;

// Variant order: fixes equality, the text forms and the hashing.
enum class ValueKind : std::uint8_t { VUniverse, VLam, VPi, VMeta, VFreeVar, VBoundVar, VBuiltin };

template <class B>
class Value;
template <class B>
class Env;

// An argument of a spine: provenance, visibility, relevance and a value.
template <class B>
using VArg = Syntax::GenericArg<Value<B>>;
// A binder whose type is a value.
template <class B>
using VBinder = Syntax::GenericBinder<Value<B>>;
// A head's arguments, first argument first (possibly empty).
template <class B>
using Spine = std::vector<VArg<B>>;

// What every value node knows of its whole subtree, computed once when it
// is built from the facts of its children. The subtree of a closure is its
// binder type and its environment's values; `hasMetas` counts the metas of
// its body (an expression) too. Walks use these to return at once from a
// subtree that cannot hold what they look for.
struct ValueFacts {
  // A meta-variable occurs.
  static constexpr std::uint8_t hasMetas = 1;
  // A universe, a closure or a function type occurs (a node without a spine).
  static constexpr std::uint8_t hasNonSpine = 2;
  // A conditional, a minimum or a maximum of the standard builtin functions
  // is applied.
  static constexpr std::uint8_t hasConditional = 4;
  // A free variable (a declaration) heads a node; a closure's body, an
  // expression, is not counted (the closure has `hasNonSpine`).
  static constexpr std::uint8_t hasFreeVar = 8;
};

namespace detail {
inline std::size_t mix(std::size_t h, std::size_t v) noexcept { return Syntax::hashMix(h, v); }
template <class B>
std::size_t binderHash(std::size_t h, const VBinder<B>& binder) noexcept;
template <class B>
std::uint8_t spineFacts(const Spine<B>& spine) noexcept;
template <class B>
std::uint16_t spineLevels(const Spine<B>& spine) noexcept;
template <class B>
std::uint8_t builtinFacts(const B& b) noexcept;
// The hash (from h on), the `ValueFacts` and the `ValueLevels` bound of a
// spine, read in one pass: every head node is built with all three.
struct SpineSummary {
  std::size_t hash;
  std::uint8_t facts;
  std::uint16_t levels;
};
template <class B>
SpineSummary summariseSpine(std::size_t h, const Spine<B>& spine) noexcept;
} // namespace detail

// What every value node knows of the bound variables of its subtree, as
// re-evaluation walks it (a spine's values; a closure's environment
// values; nothing of a universe or a function type, which re-evaluation
// returns as they are): one more than the highest level of a `VBoundVar`
// in it, 0 for none, `unknownLevels` when that is too large to keep. A
// subtree whose bound is at most l mentions no level from l on.
struct ValueLevels {
  static constexpr std::uint16_t unknown = 0xFFFF;
  // The bound of a subtree of the given parts.
  static constexpr std::uint16_t join(std::uint16_t a, std::uint16_t b) noexcept { return a > b ? a : b; }
  // The bound of a variable of level l.
  static constexpr std::uint16_t ofLevel(std::int64_t l) noexcept {
    return l < 0 ? 0 : l >= unknown - 1 ? unknown : static_cast<std::uint16_t>(l + 1);
  }
  // Whether a subtree of bound b mentions no level from l on.
  static constexpr bool below(std::uint16_t b, std::int64_t l) noexcept { return b != unknown && b <= l; }
};

// ---------------------------------------------------------------------------
// Nodes

template <class B>
class ValueNode : public Prelude::RcObject {
public:
  const ValueKind kind;
  const std::uint8_t facts;    // ValueFacts bits; kept in the padding beside `kind`
  const std::uint16_t levels;  // ValueLevels bound, in the padding too
  const std::size_t hash;      // structural, provenance excluded

protected:
  ValueNode(ValueKind k, std::uint8_t f, std::uint16_t l, std::size_t h) : kind(k), facts(f), levels(l), hash(h) {}
};

template <class B>
struct VUniverseNode final : ValueNode<B> {
  VUniverseNode(std::uint8_t f, std::size_t h, UniverseLevel l) : ValueNode<B>(ValueKind::VUniverse, f, 0, h), level(l) {}
  UniverseLevel level;
};

template <class B>
struct VLamNode final : ValueNode<B> {
  VLamNode(std::uint8_t f, std::size_t h, VBinder<B> b, Env<B> e, Expr<Ix, B> body)
      : ValueNode<B>(ValueKind::VLam, f, e.levels(), h), binder(std::move(b)), env(std::move(e)), body(std::move(body)) {}
  VBinder<B> binder;
  Env<B> env;
  // Refers to its own binder by index 0 and to env entry k by index k + 1.
  Expr<Ix, B> body;
};

template <class B>
struct VPiNode final : ValueNode<B> {
  VPiNode(std::uint8_t f, std::size_t h, VBinder<B> b, Value<B> r)
      : ValueNode<B>(ValueKind::VPi, f, 0, h), binder(std::move(b)), body(std::move(r)) {}
  VBinder<B> binder;
  // Evaluated with the binder's variable as `VBoundVar` at its level.
  Value<B> body;
};

// The arguments of a meta applied to a run of bound variables: VBoundVar
// at the levels start, ..., start + count - 1, in this order, each
// explicit and relevant with the given provenance (the value of a meta
// applied to the variables of its context, `Expr::MetaOverVars`).
struct VarRun {
  Provenance provenance;
  Lv start;
  std::int64_t count = 0;
};

// The four heads applied to a spine.
template <class B>
struct VMetaNode final : ValueNode<B> {
  VMetaNode(std::uint8_t f, std::size_t h, MetaID m, Spine<B> s)
      : ValueNode<B>(ValueKind::VMeta, f, detail::spineLevels<B>(s), h), meta(m), spine_(std::move(s)) {}
  // The bound of a run is that of its last (highest) level.
  VMetaNode(std::uint8_t f, std::size_t h, MetaID m, VarRun r)
      : ValueNode<B>(ValueKind::VMeta, f, ValueLevels::ofLevel(r.start.value + r.count - 1), h), meta(m),
        run_(std::make_unique<const VarRun>(std::move(r))) {}
  MetaID meta;

  // The arguments; those of a run are built on first use (once: a cache
  // filled in place, the node's meaning and facts unchanged).
  const Spine<B>& spine() const {
    if (run_ && spine_.empty()) buildSpine();
    return spine_;
  }
  // The run the meta is applied to, for a node made by `VMetaOverVars`
  // (null otherwise, a spine of the same variables included): what reads
  // it need not build the spine.
  const VarRun* run() const noexcept { return run_.get(); }
  // The number of arguments, without building them.
  std::size_t spineSize() const noexcept { return run_ ? static_cast<std::size_t>(run_->count) : spine_.size(); }
  // The arguments from position k on, as a spine of their own: of a run,
  // only those, and not kept in the node.
  Spine<B> spineFrom(std::size_t k) const {
    if (!run_ || !spine_.empty()) {
      if (k >= spine_.size()) return {};
      return Spine<B>(spine_.begin() + static_cast<std::ptrdiff_t>(k), spine_.end());
    }
    return runSpine(k);
  }

private:
  Spine<B> runSpine(std::size_t from) const {
    Spine<B> spine;
    const auto first = static_cast<std::int64_t>(from);
    if (first >= run_->count) return spine;
    spine.reserve(static_cast<std::size_t>(run_->count - first));
    for (std::int64_t k = first; k < run_->count; ++k)
      spine.push_back(VArg<B>{run_->provenance, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant,
                              Value<B>::VBoundVar(Lv(run_->start.value + k))});
    return spine;
  }
  // Nodes are made as non-const objects (`Value::make`). Out of line, so
  // that `spine()` stays small enough to inline into every walk.
  [[gnu::noinline]] void buildSpine() const { const_cast<VMetaNode&>(*this).spine_ = runSpine(0); }
  Spine<B> spine_;
  std::unique_ptr<const VarRun> run_;
};

template <class B>
struct VFreeVarNode final : ValueNode<B> {
  VFreeVarNode(std::uint8_t f, std::uint16_t l, std::size_t h, Identifier i, Spine<B> s)
      : ValueNode<B>(ValueKind::VFreeVar, f, l, h), identifier(std::move(i)), spine(std::move(s)) {}
  Identifier identifier;
  Spine<B> spine;
};

template <class B>
struct VBoundVarNode final : ValueNode<B> {
  VBoundVarNode(std::uint8_t f, std::uint16_t spineLevels, std::size_t h, Lv l, Spine<B> s)
      : ValueNode<B>(ValueKind::VBoundVar, f, ValueLevels::join(ValueLevels::ofLevel(l.value), spineLevels), h), level(l),
        spine(std::move(s)) {}
  Lv level;
  Spine<B> spine;
};

template <class B>
struct VBuiltinNode final : ValueNode<B> {
  VBuiltinNode(std::uint8_t f, std::uint16_t l, std::size_t h, B b, Spine<B> s)
      : ValueNode<B>(ValueKind::VBuiltin, f, l, h), builtin(std::move(b)), spine(std::move(s)) {}
  B builtin;
  Spine<B> spine;
};

// ---------------------------------------------------------------------------
// Values

// A shared, immutable value. A default-constructed Value is null (a
// placeholder only).
template <class B>
class Value {
public:
  using BuiltinSet = B;
  using Node = ValueNode<B>;

  Value() = default;

  static Value VUniverse(UniverseLevel l) {
    return make<VUniverseNode<B>>(ValueFacts::hasNonSpine,
                                  detail::mix(start(ValueKind::VUniverse), static_cast<std::size_t>(l.level)), l);
  }
  static Value VLam(VBinder<B> binder, Env<B> env, Expr<Ix, B> body) {
    std::size_t h = detail::binderHash<B>(start(ValueKind::VLam), binder);
    h = detail::mix(detail::mix(h, env.hash()), body.hash());
    const auto f = static_cast<std::uint8_t>(ValueFacts::hasNonSpine | binder.type.facts() | env.facts() |
                                             (body.hasMetas() ? ValueFacts::hasMetas : 0));
    return make<VLamNode<B>>(f, h, std::move(binder), std::move(env), std::move(body));
  }
  static Value VPi(VBinder<B> binder, Value body) {
    std::size_t h = detail::mix(detail::binderHash<B>(start(ValueKind::VPi), binder), body.hash());
    const auto f = static_cast<std::uint8_t>(ValueFacts::hasNonSpine | binder.type.facts() | body.facts());
    return make<VPiNode<B>>(f, h, std::move(binder), std::move(body));
  }
  // The hash of a meta covers the meta and the length of its spine only,
  // so that a meta over a run of variables (`VMetaOverVars`) hashes in O(1)
  // like the same spine written out.
  static Value VMeta(MetaID m, Spine<B> spine = {}) {
    std::size_t h = detail::mix(detail::mix(start(ValueKind::VMeta), static_cast<std::size_t>(m.id)), spine.size());
    const auto f = static_cast<std::uint8_t>(ValueFacts::hasMetas | detail::spineFacts<B>(spine));
    return make<VMetaNode<B>>(f, h, m, std::move(spine));
  }
  // Meta m applied to the run of variables at levels start, ...,
  // start + count - 1 (see `VarRun`): equal to, and hashing like, that
  // spine written out, in O(1) whatever the count. The bare meta for a
  // count of 0.
  static Value VMetaOverVars(MetaID m, Provenance p, Lv first, std::int64_t count) {
    if (count <= 0) return VMeta(m);
    std::size_t h = detail::mix(detail::mix(start(ValueKind::VMeta), static_cast<std::size_t>(m.id)), static_cast<std::size_t>(count));
    return make<VMetaNode<B>>(ValueFacts::hasMetas, h, m, VarRun{std::move(p), first, count});
  }
  static Value VFreeVar(Identifier i, Spine<B> spine = {}) {
    const detail::SpineSummary s =
        detail::summariseSpine<B>(detail::mix(start(ValueKind::VFreeVar), std::hash<Identifier>()(i)), spine);
    const auto f = static_cast<std::uint8_t>(ValueFacts::hasFreeVar | s.facts);
    return make<VFreeVarNode<B>>(f, s.levels, s.hash, std::move(i), std::move(spine));
  }
  static Value VBoundVar(Lv l, Spine<B> spine = {}) {
    const detail::SpineSummary s =
        detail::summariseSpine<B>(detail::mix(start(ValueKind::VBoundVar), static_cast<std::size_t>(l.value)), spine);
    return make<VBoundVarNode<B>>(s.facts, s.levels, s.hash, l, std::move(spine));
  }
  static Value VBuiltin(B b, Spine<B> spine = {}) {
    const detail::SpineSummary s = detail::summariseSpine<B>(detail::mix(start(ValueKind::VBuiltin), std::hash<B>()(b)), spine);
    const auto f = static_cast<std::uint8_t>(detail::builtinFacts<B>(b) | s.facts);
    return make<VBuiltinNode<B>>(f, s.levels, s.hash, std::move(b), std::move(spine));
  }

  bool isNull() const noexcept { return !node_; }
  ValueKind kind() const noexcept { return node_->kind; }
  // Structural hash for hash tables (not the stable `hash` of
  // Hashing.hpp); 0 for a null handle.
  std::size_t hash() const noexcept { return node_ ? node_->hash : 0; }
  // The `ValueFacts` bits of the whole value; none for a null handle.
  std::uint8_t facts() const noexcept { return node_ ? node_->facts : 0; }
  bool hasMetas() const noexcept { return facts() & ValueFacts::hasMetas; }
  // The `ValueLevels` bound of the whole value; 0 for a null handle.
  std::uint16_t levels() const noexcept { return node_ ? node_->levels : 0; }
  const Node* node() const noexcept { return node_.get(); }
  bool sameNode(const Value& other) const noexcept { return node_ == other.node_; }

  const VUniverseNode<B>* asUniverse() const noexcept { return as<VUniverseNode<B>>(ValueKind::VUniverse); }
  const VLamNode<B>* asLam() const noexcept { return as<VLamNode<B>>(ValueKind::VLam); }
  const VPiNode<B>* asPi() const noexcept { return as<VPiNode<B>>(ValueKind::VPi); }
  const VMetaNode<B>* asMeta() const noexcept { return as<VMetaNode<B>>(ValueKind::VMeta); }
  const VFreeVarNode<B>* asFreeVar() const noexcept { return as<VFreeVarNode<B>>(ValueKind::VFreeVar); }
  const VBoundVarNode<B>* asBoundVar() const noexcept { return as<VBoundVarNode<B>>(ValueKind::VBoundVar); }
  const VBuiltinNode<B>* asBuiltin() const noexcept { return as<VBuiltinNode<B>>(ValueKind::VBuiltin); }

  // The spine of a head (VMeta, VFreeVar, VBoundVar, VBuiltin); nullptr for
  // VUniverse, VLam and VPi.
  // A meta over a run of variables builds its spine (see VMetaNode); the
  // test stays inline, as every walk over values asks this.
  [[gnu::always_inline]] const Spine<B>* spine() const {
    switch (kind()) {
    case ValueKind::VMeta: return &asMeta()->spine();
    case ValueKind::VFreeVar: return &asFreeVar()->spine;
    case ValueKind::VBoundVar: return &asBoundVar()->spine;
    case ValueKind::VBuiltin: return &asBuiltin()->spine;
    default: return nullptr;
    }
  }

private:
  static std::size_t start(ValueKind k) noexcept { return detail::mix(Syntax::hashSeed, static_cast<std::size_t>(k) + 1); }
  template <class N, class... Args>
  static Value make(Args&&... args) {
    Value v;
    v.node_ = Prelude::Rc<const Node>(new N(std::forward<Args>(args)...));
    return v;
  }
  template <class N>
  const N* as(ValueKind k) const noexcept {
    return node_ && node_->kind == k ? static_cast<const N*>(node_.get()) : nullptr;
  }

  Prelude::Rc<const Node> node_;
};

template <class B>
struct NormalisedFamily;

// Structural equality: same variant, fields equal in order; binders by
// display form, visibility, relevance and type (not provenance);
// environments entry by entry (names and values); closure bodies by the
// syntax library's equality; spines by length, then argument by argument
// (visibility, relevance, value; not provenance). Iterative.
template <class B>
bool operator==(const Value<B>& a, const Value<B>& b) {
  return NormalisedFamily<B>::equalImpl(a, b);
}

// ---------------------------------------------------------------------------
// Environments

template <class B>
struct EnvEntry {
  std::optional<Name> name;
  Value<B> value;
};

template <class B>
class Env {
  struct Node : Prelude::RcObject {
    Node(EnvEntry<B> e, Env t, std::size_t n, std::size_t h)
        : facts(static_cast<std::uint8_t>(t.facts() | e.value.facts())),
          identity(t.isIdentity() && isOwnVariable(e.value, t.size())),
          levels(ValueLevels::join(t.levels(), e.value.levels())), entry(std::move(e)), tail(std::move(t)), length(n),
          hash(h) {
      // A node further down the list (kept alive through `tail`), placed
      // so that a lookup follows O(log n) links instead of one per entry.
      const Node* next = tail.head_.get();
      if (next && next->jump && next->jump->jump &&
          next->length - next->jump->length == next->jump->length - next->jump->jump->length)
        jump = next->jump->jump;
      else
        jump = next;
    }
    static bool isOwnVariable(const Value<B>& v, std::size_t level) {
      const auto* bv = v.asBoundVar();
      return bv && bv->spine.empty() && bv->level.value == static_cast<std::int64_t>(level);
    }
    // The `ValueFacts` of every value in the list, whether every entry is
    // the variable of its own level (see `isIdentity`), and the
    // `ValueLevels` bound of every value (first, to sit in the padding of
    // the count).
    std::uint8_t facts;
    bool identity;
    std::uint16_t levels;
    EnvEntry<B> entry;
    Env tail;
    std::size_t length;
    std::size_t hash;
    const Node* jump = nullptr;
  };

public:
  Env() = default;

  // The environment with (name, value) pushed at the front (index 0).
  Env extend(std::optional<Name> name, Value<B> value) const {
    std::size_t h = detail::mix(hash(), value.hash());
    h = detail::mix(h, name ? std::hash<Name>()(*name) + 1 : 0);
    Env e;
    e.head_ = Prelude::makeRc<Node>(EnvEntry<B>{std::move(name), std::move(value)}, *this, size() + 1, h);
    return e;
  }

  std::size_t size() const noexcept { return head_ ? head_->length : 0; }
  bool empty() const noexcept { return !head_; }
  std::size_t hash() const noexcept { return head_ ? head_->hash : 0; }
  // The `ValueFacts` bits of all the entries' values together.
  std::uint8_t facts() const noexcept { return head_ ? head_->facts : 0; }
  // The `ValueLevels` bound of all the entries' values together.
  std::uint16_t levels() const noexcept { return head_ ? head_->levels : 0; }
  // Whether the entry at every level l is `VBoundVar l` without a spine (as
  // in the environment of a bound context, where each variable stands for
  // itself): index i then evaluates to the variable at level size - i - 1.
  // True for the empty environment.
  bool isIdentity() const noexcept { return !head_ || head_->identity; }
  bool sameNode(const Env& other) const noexcept { return head_ == other.head_; }
  // The address of the first node (null when empty): equal for two handles
  // exactly when `sameNode` holds, usable as a key while a handle is held.
  const void* identity() const noexcept { return head_.get(); }

  // The innermost entry and the rest; only for a non-empty environment.
  const EnvEntry<B>& front() const noexcept { return head_->entry; }
  const Env& tail() const noexcept { return head_->tail; }

  // The entry of the variable with index ix; nullptr when ix is negative or
  // not below the size.
  const EnvEntry<B>* lookup(Ix ix) const noexcept {
    std::optional<std::size_t> pos = DeBruijn::indexPosition(ix, size());
    if (!pos) return nullptr;
    const Node* n = head_.get();
    const std::size_t target = n->length - *pos;
    while (n->length != target) n = n->jump->length >= target ? n->jump : n->tail.head_.get();
    return &n->entry;
  }
  // The entry of the variable at level lv (position size - lv - 1).
  const EnvEntry<B>* lookupLv(Lv lv) const noexcept {
    std::optional<std::size_t> pos = DeBruijn::levelPosition(lv, size());
    if (!pos) return nullptr;
    return lookup(Ix(static_cast<std::int64_t>(*pos)));
  }

  // The entries, innermost first.
  std::vector<EnvEntry<B>> entries() const {
    std::vector<EnvEntry<B>> out;
    out.reserve(size());
    for (const Node* n = head_.get(); n; n = n->tail.head_.get()) out.push_back(n->entry);
    return out;
  }
  // The environment of the given entries, innermost first.
  static Env fromEntries(const std::vector<EnvEntry<B>>& entries) {
    Env e;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) e = e.extend(it->name, it->value);
    return e;
  }

  // Calls f on each entry, innermost first.
  template <class F>
  void forEach(F&& f) const {
    for (const Node* n = head_.get(); n; n = n->tail.head_.get()) f(n->entry);
  }
  // Calls f on each entry, innermost first, until f returns false.
  template <class F>
  void forEachWhile(F&& f) const {
    for (const Node* n = head_.get(); n && f(n->entry); n = n->tail.head_.get()) {
    }
  }

private:
  Prelude::Rc<const Node> head_;
};

// Entry by entry: same length, equal names and equal values. Iterative.
template <class B>
bool operator==(const Env<B>& a, const Env<B>& b) {
  return NormalisedFamily<B>::equalImpl(a, b);
}

// ---------------------------------------------------------------------------
// Glued expressions

// An expression paired with its normal form. That `normalised` is the
// value of `unnormalised` in the context where the pair was made is the
// duty of the code that builds it. No equality.
template <class B>
struct GluedExpr {
  Expr<Ix, B> unnormalised;
  Value<B> normalised;
};

template <class B>
GluedExpr<B> Glued(Expr<Ix, B> unnormalised, Value<B> normalised) {
  return GluedExpr<B>{std::move(unnormalised), std::move(normalised)};
}

// The provenance of the glued expression's `unnormalised` node.
template <class B>
const Provenance& provenanceOf(const GluedExpr<B>& g) noexcept {
  return g.unnormalised.provenance();
}

// `Glued` with the same expression and f's value.
template <class B, class F>
GluedExpr<B> traverseNormalised(F&& f, const GluedExpr<B>& g) {
  return GluedExpr<B>{g.unnormalised, f(g.normalised)};
}
// `Glued` with f's expression and the old value (not recomputed).
template <class B, class F>
GluedExpr<B> traverseUnnormalised(F&& f, const GluedExpr<B>& g) {
  return GluedExpr<B>{f(g.unnormalised), g.normalised};
}

// ---------------------------------------------------------------------------
// Small operations

// The environment with (the binder's name, value) pushed at the front.
template <class B, class T>
Env<B> extendEnv(const Syntax::GenericBinder<T>& binder, Value<B> value, const Env<B>& env) {
  return env.extend(Syntax::nameOf(binder), std::move(value));
}

// The environment with the binder's variable standing for itself:
// (the binder's name, VBoundVar at level = env's size, empty spine).
template <class B, class T>
Env<B> extendEnvOverBinder(const Syntax::GenericBinder<T>& binder, const Env<B>& env) {
  return env.extend(Syntax::nameOf(binder), Value<B>::VBoundVar(Lv(static_cast<std::int64_t>(env.size()))));
}

template <class B>
bool isNTypeUniverse(const Value<B>& v) noexcept {
  return v.kind() == ValueKind::VUniverse;
}
template <class B>
bool isNMeta(const Value<B>& v) noexcept {
  return v.kind() == ValueKind::VMeta;
}
// The meta-variable at the head of a VMeta (whatever its spine).
template <class B>
std::optional<MetaID> getNMeta(const Value<B>& v) noexcept {
  if (auto m = v.asMeta()) return m->meta;
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Text forms (Haskell's derived Show), e.g.
//   VBuiltin (BuiltinType Nat) []
//   VBoundVar (Lv {unLv = 2}) [Arg Explicit Relevant (VMeta (MetaID 1) [])]
//   VLam (Binder (OnlyName "x",True) Explicit Relevant (VUniverse (UniverseLevel 0)))
//        [(Just "y",VBoundVar (Lv {unLv = 0}) [])] (BoundVar (Ix {unIx = 1}))
//   Glued {unnormalised = BoundVar (Ix {unIx = 0}), normalised = VBoundVar (Lv {unLv = 2}) []}
// Arguments show as "Arg <visibility> <relevance> <value>", binders as
// "Binder (<naming form>,<flag>) <visibility> <relevance> <type>"; the
// visibility of an implicit or instance argument carries its inserted flag
// ("Implicit True"); provenances are not shown. `prec` >= 11 encloses a
// value, argument, binder or glued expression in parentheses. Requires the
// builtin set's `PrintableBuiltin` for its builtins.

// The text form of a de Bruijn expression as it appears inside these forms
// (closure bodies, glued expressions), e.g.
//   App (FreeVar (Identifier User "f")) [Arg Explicit Relevant (BoundVar (Ix {unIx = 0}))]
// Provenances are not shown.
template <class B>
std::string showIxExpr(const Expr<Ix, B>& e, int prec = 0) {
  return NormalisedFamily<B>::showIxExprImpl(e, prec);
}
template <class B>
std::string showValue(const Value<B>& v, int prec = 0) {
  return NormalisedFamily<B>::showValueImpl(v, prec);
}
template <class B>
std::string showVBinder(const VBinder<B>& b, int prec = 0) {
  return NormalisedFamily<B>::showVBinderImpl(b, prec);
}
template <class B>
std::string showSpine(const Spine<B>& spine) {
  return NormalisedFamily<B>::showSpineImpl(spine);
}
template <class B>
std::string showGluedExpr(const GluedExpr<B>& g, int prec = 0) {
  return NormalisedFamily<B>::showGluedExprImpl(g, prec);
}

// The family's functions, instantiated together for a builtin set with
// `template struct NormalisedFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct NormalisedFamily {
  TORVANE_FAMILY_OF_LAYER(Expr, B);
  static bool equalImpl(const Value<B>& a, const Value<B>& b);
  static bool equalImpl(const Env<B>& a, const Env<B>& b);
  static std::string showIxExprImpl(const Expr<Ix, B>& e, int prec);
  static std::string showValueImpl(const Value<B>& v, int prec);
  static std::string showVBinderImpl(const VBinder<B>& b, int prec);
  static std::string showSpineImpl(const Spine<B>& spine);
  static std::string showGluedExprImpl(const GluedExpr<B>& g, int prec);
};

// ---------------------------------------------------------------------------

namespace detail {
template <class B>
SpineSummary summariseSpine(std::size_t h, const Spine<B>& spine) noexcept {
  std::uint8_t f = 0;
  std::uint16_t l = 0;
  for (const VArg<B>& a : spine) {
    h = mix(h, std::hash<Syntax::Visibility>()(a.visibility));
    h = mix(h, static_cast<std::size_t>(a.relevance));
    h = mix(h, a.expr.hash());
    f = static_cast<std::uint8_t>(f | a.expr.facts());
    l = ValueLevels::join(l, a.expr.levels());
  }
  return SpineSummary{mix(h, spine.size()), f, l};
}
template <class B>
std::size_t binderHash(std::size_t h, const VBinder<B>& binder) noexcept {
  h = mix(h, std::hash<Syntax::BinderDisplayForm>()(binder.displayForm));
  h = mix(h, std::hash<Syntax::Visibility>()(binder.visibility));
  h = mix(h, static_cast<std::size_t>(binder.relevance));
  return mix(h, binder.type.hash());
}
template <class B>
std::uint8_t spineFacts(const Spine<B>& spine) noexcept {
  std::uint8_t f = 0;
  for (const VArg<B>& a : spine) f = static_cast<std::uint8_t>(f | a.expr.facts());
  return f;
}
template <class B>
std::uint16_t spineLevels(const Spine<B>& spine) noexcept {
  std::uint16_t l = 0;
  for (const VArg<B>& a : spine) l = ValueLevels::join(l, a.expr.levels());
  return l;
}
// A builtin set whose builtins may be the standard builtin functions.
template <class B>
concept HasStandardFunctions = requires(const B& b) {
  { b.asFunction() } -> std::convertible_to<const Syntax::BuiltinFunction*>;
};
template <class B>
std::uint8_t builtinFacts(const B& b) noexcept {
  if constexpr (HasStandardFunctions<B>) {
    const Syntax::BuiltinFunction* f = b.asFunction();
    if (!f) return 0;
    using K = Syntax::BuiltinFunction::Kind;
    const K k = f->kind();
    return k == K::If || k == K::MinRat || k == K::MaxRat ? ValueFacts::hasConditional : 0;
  } else {
    (void)b;
    return 0;
  }
}
} // namespace detail

} // namespace Torvane::Expr::Normalised

template <class B>
struct std::hash<Torvane::Expr::Normalised::Value<B>> {
  std::size_t operator()(const Torvane::Expr::Normalised::Value<B>& v) const noexcept { return v.hash(); }
};

// The walks over values (the traversal engine and `forEachDistinctNode`).
#include "Torvane/Expr/ValueWalk.hpp"

#pragma once
// De Bruijn indices and levels, and index-aware rewriting of expressions.
//
// `Ix` counts binders outwards from a variable (0 = innermost enclosing
// binder); `Lv` counts inwards from the outermost binder of a context (0 =
// outermost). For a context of size n: index = n - level - 1. The two are
// distinct types and only `dbLevelToIndex` / `dbIndexToLevel` convert between
// them. Neither type checks that its number is non-negative or lies inside a
// context: out-of-range numbers pass through every conversion and rewrite as
// plain integers (arithmetic wraps at 64 bits, never undefined behaviour).
//
// Every index-aware rewrite (lifting, instantiation, renaming) goes through
// `subst`, run with a `SubstContext` (a depth and a `Substitution`). `subst`
// walks with an explicit work stack (100,000-deep nests are safe) and returns
// the input node itself wherever nothing below it changed.
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Torvane/Prelude/Binary.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Expr::DeBruijn {

using Syntax::Expr;

namespace detail {
// Wrapping 64-bit arithmetic (computed unsigned, so never undefined).
constexpr std::int64_t wrapAdd(std::int64_t a, std::int64_t b) noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
constexpr std::int64_t wrapSub(std::int64_t a, std::int64_t b) noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
constexpr std::int64_t wrapMul(std::int64_t a, std::int64_t b) noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
constexpr std::int64_t wrapNeg(std::int64_t a) noexcept {
  return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(a));
}
constexpr std::int64_t wrapAbs(std::int64_t a) noexcept { return a < 0 ? wrapNeg(a) : a; }
constexpr std::int64_t sign(std::int64_t a) noexcept { return a < 0 ? -1 : (a > 0 ? 1 : 0); }

// The integer operations shared by `Ix` and `Lv` (record with one field).
template <class Self>
struct DBNumber {
  std::int64_t value = 0;

  constexpr DBNumber() noexcept = default;
  constexpr explicit DBNumber(std::int64_t n) noexcept : value(n) {}

  friend constexpr Self operator+(Self a, Self b) noexcept { return Self(wrapAdd(a.value, b.value)); }
  friend constexpr Self operator-(Self a, Self b) noexcept { return Self(wrapSub(a.value, b.value)); }
  friend constexpr Self operator*(Self a, Self b) noexcept { return Self(wrapMul(a.value, b.value)); }
  friend constexpr Self operator-(Self a) noexcept { return Self(wrapNeg(a.value)); }
  friend constexpr Self abs(Self a) noexcept { return Self(wrapAbs(a.value)); }
  friend constexpr bool operator==(Self a, Self b) noexcept { return a.value == b.value; }
  friend constexpr std::strong_ordering operator<=>(Self a, Self b) noexcept { return a.value <=> b.value; }
};
} // namespace detail

// A de Bruijn index; its number is `unIx()`.
struct Ix : detail::DBNumber<Ix> {
  using DBNumber::DBNumber;
  constexpr std::int64_t unIx() const noexcept { return value; }
};

// A de Bruijn level (also the size of a context). The field `unLv` is `unLv()`.
struct Lv : detail::DBNumber<Lv> {
  using DBNumber::DBNumber;
  constexpr std::int64_t unLv() const noexcept { return value; }
  constexpr Lv succ() const noexcept { return Lv(detail::wrapAdd(value, 1)); }
  constexpr Lv pred() const noexcept { return Lv(detail::wrapSub(value, 1)); }
};

// The levels from..to, both inclusive, ascending (empty when to < from).
std::vector<Lv> lvRange(Lv from, Lv to);

// ---------------------------------------------------------------------------
// Conversions: the one place where levels and indices meet.

// Index of the variable at `level` in a context of `size` binders.
constexpr Ix dbLevelToIndex(Lv size, Lv level) noexcept {
  return Ix(detail::wrapSub(detail::wrapSub(size.value, level.value), 1));
}
// Level of the variable at `index` in a context of `size` binders.
constexpr Lv dbIndexToLevel(Lv size, Ix index) noexcept {
  return Lv(detail::wrapSub(detail::wrapSub(size.value, index.value), 1));
}
// index + amount.
constexpr Ix shiftDBIndex(Ix index, Lv amount) noexcept { return Ix(detail::wrapAdd(index.value, amount.value)); }

// The position of `index` in a context (a list, innermost first) of `length`
// entries; none for a negative index or one not below the length. Every
// lookup by index goes through this test, so a negative index is rejected
// exactly like a too large one.
constexpr std::optional<std::size_t> indexPosition(Ix index, std::size_t length) noexcept {
  if (index.value < 0 || static_cast<std::uint64_t>(index.value) >= length) return std::nullopt;
  return static_cast<std::size_t>(index.value);
}
// The position of the variable at `level`: indexPosition(length - level - 1).
constexpr std::optional<std::size_t> levelPosition(Lv level, std::size_t length) noexcept {
  if (level.value < 0 || static_cast<std::uint64_t>(level.value) >= length) return std::nullopt;
  return static_cast<std::size_t>(length - 1 - static_cast<std::size_t>(level.value));
}

// ---------------------------------------------------------------------------
// Text, document, hash and binary forms.

// "Ix {unIx = 3}"; enclosed in parentheses at precedence 11 and above.
std::string showIx(Ix ix, int prec = 0);
// "Lv {unLv = 3}"; likewise.
std::string showLv(Lv lv, int prec = 0);
// "𝓲3": how indices name variables in naively descoped terms.
Prelude::Doc prettyIx(Ix ix);
// "𝓵3".
Prelude::Doc prettyLv(Lv lv);
// The library's list form: "[𝓲0, 𝓲1]".
Prelude::Doc prettyIxs(const std::vector<Ix>& ixs);

// mix(salt, n) = (salt * FNV prime) xor n, wrapping.
constexpr std::uint64_t hashWithSalt(std::uint64_t salt, Ix ix) noexcept {
  return (salt * 1099511628211ULL) ^ static_cast<std::uint64_t>(ix.value);
}
constexpr std::uint64_t hashWithSalt(std::uint64_t salt, Lv lv) noexcept {
  return (salt * 1099511628211ULL) ^ static_cast<std::uint64_t>(lv.value);
}
// hashWithSalt with the FNV offset basis: n xor 0xAF63BD4C8601B7DF.
constexpr std::uint64_t hash(Ix ix) noexcept { return hashWithSalt(14695981039346656037ULL, ix); }
constexpr std::uint64_t hash(Lv lv) noexcept { return hashWithSalt(14695981039346656037ULL, lv); }

// Binary form: the number as 8 bytes, big-endian two's complement, no tag.
inline void putIx(Prelude::Encoder& out, Ix ix) { out.putI64(ix.value); }
// Throws Prelude::DecodeError when fewer than 8 bytes remain.
inline Ix getIx(Prelude::Decoder& in) { return Ix(in.getI64()); }

// ---------------------------------------------------------------------------
// Substitution.

// What a `Substitution` gives for an index: a replacement index or a
// replacement value.
template <class V>
using SubstResult = std::variant<Ix, V>;

// A function from an index (seen from outside the walked term) to its
// replacement. Applied only to free indices.
template <class V>
using Substitution = std::function<SubstResult<V>(Ix)>;

// The context `subst` runs in: the number of binders of the walked term
// enclosing the current position plus the caller's starting depth, and the
// substitution.
template <class V>
struct SubstContext {
  Lv depth;
  Substitution<V> substitution;
  // Set when the substitution is i |-> i + shift for every index from
  // `shiftFrom` on (a lift shifts every index; an instantiation lowers
  // those above the one it replaces): a meta over a run of such variables
  // then moves in O(1).
  std::optional<std::int64_t> shift = std::nullopt;
  std::int64_t shiftFrom = 0;
};

template <class B>
struct SubstFamily;

// `subst` on a de Bruijn expression (interface `Substitutable`, value and
// target both `Expr<Ix, B>`). For a BoundVar with index i at depth d:
//   i < d: bound inside the walked term, unchanged;
//   otherwise s(i - d): an index j gives BoundVar (j + d) with the old
//   provenance; a value v gives v itself (lifted by d when d > 0), keeping
//   v's provenance.
// Applications are rebuilt with `mkAppMerged`, so a head that becomes an
// application is merged into one node.
template <class B>
Expr<Ix, B> subst(const SubstContext<Expr<Ix, B>>& ctx, const Expr<Ix, B>& target) {
  return SubstFamily<B>::substImpl(ctx, target);
}

// The family's functions, instantiated together for a builtin set with
// `template struct SubstFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct SubstFamily {
  TORVANE_FAMILY_OF_LAYER(Expr, B);
  static Expr<Ix, B> substImpl(const SubstContext<Expr<Ix, B>>& ctx, const Expr<Ix, B>& target);
};

// `subst` on an argument: only its expression is rewritten.
template <class V, class T>
Syntax::GenericArg<T> subst(const SubstContext<V>& ctx, const Syntax::GenericArg<T>& arg) {
  return Syntax::GenericArg<T>{arg.provenance, arg.visibility, arg.relevance, subst(ctx, arg.expr)};
}
// `subst` on a binder: only its type is rewritten.
template <class V, class T>
Syntax::GenericBinder<T> subst(const SubstContext<V>& ctx, const Syntax::GenericBinder<T>& binder) {
  return Syntax::GenericBinder<T>{binder.provenance, binder.displayForm, binder.visibility, binder.relevance,
                                  subst(ctx, binder.type)};
}

// The value type substituted into a target: the expression type itself for
// an expression, and that of the expression held by an argument or binder.
template <class T>
struct SubstValueOf {
  using type = T;
};
template <class T>
struct SubstValueOf<Syntax::GenericArg<T>> {
  using type = typename SubstValueOf<T>::type;
};
template <class T>
struct SubstValueOf<Syntax::GenericBinder<T>> {
  using type = typename SubstValueOf<T>::type;
};
template <class T>
using SubstValue = typename SubstValueOf<T>::type;

// `subst` from `depth` with `s`.
template <class T>
T substituteDB(Lv depth, Substitution<SubstValue<T>> s, const T& target) {
  return subst(SubstContext<SubstValue<T>>{depth, std::move(s)}, target);
}

// Raises every free index of the target by `amount` (a negative amount
// lowers them; nothing stops an index from becoming negative). An amount of
// 0 returns the target's own nodes.
template <class T>
T liftDBIndices(Lv amount, const T& target) {
  if (amount == Lv(0)) return target;
  return subst(SubstContext<SubstValue<T>>{
                   Lv(0), [amount](Ix i) -> SubstResult<SubstValue<T>> { return shiftDBIndex(i, amount); }, amount.value},
               target);
}

// Replaces free index n by v, lowers the free indices above n by one and
// keeps those below n.
template <class T>
T substDBIntoAtLevel(Ix n, const SubstValue<T>& v, const T& target) {
  return subst(SubstContext<SubstValue<T>>{Lv(0),
                                           [n, v](Ix i) -> SubstResult<SubstValue<T>> {
                                             if (i == n) return v;
                                             if (i > n) return i - Ix(1);
                                             return i;
                                           },
                                           -1, detail::wrapAdd(n.value, 1)},
               target);
}

// Instantiation: free index 0 becomes v, every other free index is lowered
// by one (used to put an argument into the body of a removed binder).
template <class T>
T substDBInto(const SubstValue<T>& v, const T& target) {
  return substDBIntoAtLevel<T>(Ix(0), v, target);
}

// Renaming from `depth`: f receives each free index rebased past the depth
// and the binders enclosing the occurrence; an answer replaces it, none
// keeps it.
template <class T>
T substDBAll(Lv depth, std::function<std::optional<Ix>(Ix)> f, const T& target) {
  return substituteDB<T>(
      depth,
      [f = std::move(f)](Ix i) -> SubstResult<SubstValue<T>> {
        if (std::optional<Ix> j = f(i)) return *j;
        return i;
      },
      target);
}

// ---------------------------------------------------------------------------
// Helpers shared by the rewrites of the expression core.

// The application of f to args, merged into one node when f is itself an
// application (its arguments first); `App` over f otherwise. Provenance p
// replaces the inner node's.
template <class Var, class B>
Expr<Var, B> mkAppMerged(Syntax::Provenance p, const Expr<Var, B>& f, std::vector<Syntax::Arg<Var, B>> args) {
  if (auto app = f.asApp()) {
    std::vector<Syntax::Arg<Var, B>> all;
    all.reserve(app->args.size() + args.size());
    all.insert(all.end(), app->args.begin(), app->args.end());
    for (auto& a : args) all.push_back(std::move(a));
    return Expr<Var, B>::App(std::move(p), app->fun, std::move(all));
  }
  return Expr<Var, B>::App(std::move(p), f, std::move(args));
}

} // namespace Torvane::Expr::DeBruijn

template <>
struct std::hash<Torvane::Expr::DeBruijn::Ix> {
  std::size_t operator()(Torvane::Expr::DeBruijn::Ix ix) const noexcept { return Torvane::Expr::DeBruijn::hash(ix); }
};
template <>
struct std::hash<Torvane::Expr::DeBruijn::Lv> {
  std::size_t operator()(Torvane::Expr::DeBruijn::Lv lv) const noexcept { return Torvane::Expr::DeBruijn::hash(lv); }
};

#pragma once
// Structural hashing of de Bruijn expressions, values, and their arguments
// and binders (the hash that in-memory tables keyed by expressions or values
// use).
//
// One running 64-bit value h is threaded depth-first through the object with
// mix(h, v) = (h * 1099511628211) xor v (wrapping). A node first mixes in the
// 0-based position of its constructor, then its fields in order:
//   integers (indices, levels, metas, universe levels, counts): mix(h, n);
//   text: mix(h, byte length), then FNV-1 over the bytes;
//   visibility: h + 1 / + 2 / + 3 for Explicit / Implicit / Instance (the
//     inserted flag is not used);
//   relevance: mix(mix(h, 0 or 1), 0);
//   binder display form: mix(h, its flag) (names are not used);
//   identifier: mix(mix(h, 0 for User / 1 for StdLib), 0), then the name;
//   optional name: mix(h, 0), or mix(h, 0x5555555555555555) and the name;
//   builtin: the builtin set's own hashWithSalt(h, b);
//   list: the elements, then mix(h, count); non-empty list: the first
//     element, then the rest as a list;
//   provenance: nothing.
// `hash` is `hashWithSalt` with the salt 14695981039346656037. Equal objects
// hash alike. Nothing is cached: every call walks the whole object (with an
// explicit work stack, so deep objects are safe). The same object hashes
// alike in every run.
#include <cstdint>

#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Expr::Hashing {

using BuiltinInterface::HashableBuiltin;
using DeBruijn::Ix;
using Normalised::Value;
using Normalised::VArg;
using Normalised::VBinder;
using Syntax::Expr;

inline constexpr std::uint64_t defaultSalt = 14695981039346656037ULL;

template <class B>
struct HashingFamily;

template <HashableBuiltin B>
std::uint64_t hashWithSalt(std::uint64_t salt, const Expr<Ix, B>& e) {
  return HashingFamily<B>::hashWithSaltImpl(salt, e);
}
template <HashableBuiltin B>
std::uint64_t hashWithSalt(std::uint64_t salt, const Syntax::Arg<Ix, B>& a) {
  return HashingFamily<B>::hashWithSaltImpl(salt, a);
}
template <HashableBuiltin B>
std::uint64_t hashWithSalt(std::uint64_t salt, const Syntax::Binder<Ix, B>& b) {
  return HashingFamily<B>::hashWithSaltImpl(salt, b);
}
template <HashableBuiltin B>
std::uint64_t hashWithSalt(std::uint64_t salt, const Value<B>& v) {
  return HashingFamily<B>::hashWithSaltImpl(salt, v);
}
template <HashableBuiltin B>
std::uint64_t hashWithSalt(std::uint64_t salt, const VArg<B>& a) {
  return HashingFamily<B>::hashWithSaltImpl(salt, a);
}
template <HashableBuiltin B>
std::uint64_t hashWithSalt(std::uint64_t salt, const VBinder<B>& b) {
  return HashingFamily<B>::hashWithSaltImpl(salt, b);
}

// The family's functions, instantiated together for a builtin set with
// `template struct HashingFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct HashingFamily {
  TORVANE_FAMILY_OF_LAYER(Expr, B);
  static std::uint64_t hashWithSaltImpl(std::uint64_t salt, const Expr<Ix, B>& e);
  static std::uint64_t hashWithSaltImpl(std::uint64_t salt, const Syntax::Arg<Ix, B>& a);
  static std::uint64_t hashWithSaltImpl(std::uint64_t salt, const Syntax::Binder<Ix, B>& b);
  static std::uint64_t hashWithSaltImpl(std::uint64_t salt, const Value<B>& v);
  static std::uint64_t hashWithSaltImpl(std::uint64_t salt, const VArg<B>& a);
  static std::uint64_t hashWithSaltImpl(std::uint64_t salt, const VBinder<B>& b);
};

template <class T>
std::uint64_t hash(const T& x) {
  return hashWithSalt(defaultSalt, x);
}

// Hash functor over `hash`, for std::unordered_map and friends.
struct Hash {
  template <class T>
  std::size_t operator()(const T& x) const {
    return static_cast<std::size_t>(hash(x));
  }
};

} // namespace Torvane::Expr::Hashing

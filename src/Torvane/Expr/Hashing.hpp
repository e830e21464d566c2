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
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Expr::Hashing {

using BuiltinInterface::HashableBuiltin;
using DeBruijn::Ix;
using Normalised::Value;
using Normalised::VArg;
using Normalised::VBinder;
using Syntax::Expr;

inline constexpr std::uint64_t defaultSalt = 14695981039346656037ULL;

template <HashableBuiltin B>
std::uint64_t hashWithSalt(std::uint64_t salt, const Expr<Ix, B>& e);
template <HashableBuiltin B>
std::uint64_t hashWithSalt(std::uint64_t salt, const Syntax::Arg<Ix, B>& a);
template <HashableBuiltin B>
std::uint64_t hashWithSalt(std::uint64_t salt, const Syntax::Binder<Ix, B>& b);
template <HashableBuiltin B>
std::uint64_t hashWithSalt(std::uint64_t salt, const Value<B>& v);
template <HashableBuiltin B>
std::uint64_t hashWithSalt(std::uint64_t salt, const VArg<B>& a);
template <HashableBuiltin B>
std::uint64_t hashWithSalt(std::uint64_t salt, const VBinder<B>& b);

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

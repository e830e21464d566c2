#pragma once
// Quoting values back to de Bruijn expressions, as printing (the
// `Denormalise` step) and the context carrier need it.
//
// `unnormalise(n, v)` reads v back at context size n: a `VBoundVar` at level
// l becomes the index n - l - 1, every node built gets the empty provenance.
// Quoting never evaluates: a closure's body has its captured environment
// substituted into it (the closure's own variable stays index 0, the
// variable of environment entry k becomes that entry's value quoted one
// level deeper). A body that refers past its environment is a broken
// invariant and raises the developer error "Mis-sized environment <n> when
// quoting variable 𝓲<j>". Nothing else fails.
//
// Generic over the builtin set; defined in Unnormalise.tpp and instantiated
// once per builtin set (`UnnormaliseFamily<B>`, in the expression layer).
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Prelude::Unnormalise {

using Expr::DeBruijn::Ix;
using Expr::DeBruijn::Lv;
using Expr::Normalised::Value;
using Expr::Normalised::VArg;
using Expr::Normalised::VBinder;

template <class B>
struct UnnormaliseFamily;

// The value quoted at context size `size`, nodes built with provenance `p`.
template <class B>
Syntax::Expr<Ix, B> quote(const Syntax::Provenance& p, Lv size, const Value<B>& value) {
  return UnnormaliseFamily<B>::quoteImpl(p, size, value);
}

template <class B>
Syntax::Expr<Ix, B> unnormalise(Lv size, const Value<B>& value) {
  return UnnormaliseFamily<B>::unnormaliseImpl(size, value);
}
// The argument keeps its provenance, visibility and relevance.
template <class B>
Syntax::Arg<Ix, B> unnormalise(Lv size, const VArg<B>& arg) {
  return UnnormaliseFamily<B>::unnormaliseImpl(size, arg);
}
// The binder keeps its provenance, display form, visibility and relevance.
template <class B>
Syntax::Binder<Ix, B> unnormalise(Lv size, const VBinder<B>& binder) {
  return UnnormaliseFamily<B>::unnormaliseImpl(size, binder);
}

// The family's functions, instantiated together for a builtin set with
// `template struct UnnormaliseFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct UnnormaliseFamily {
  TORVANE_FAMILY_OF_LAYER(Expr, B);
  static Syntax::Expr<Ix, B> quoteImpl(const Syntax::Provenance& p, Lv size, const Value<B>& value);
  static Syntax::Expr<Ix, B> unnormaliseImpl(Lv size, const Value<B>& value);
  static Syntax::Arg<Ix, B> unnormaliseImpl(Lv size, const VArg<B>& arg);
  static Syntax::Binder<Ix, B> unnormaliseImpl(Lv size, const VBinder<B>& binder);
};

} // namespace Torvane::Compile::Prelude::Unnormalise

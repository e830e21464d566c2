#pragma once
// How messages print expressions, values and declared types: in the
// surface syntax, for the user, with bound variables named after their
// binders, builtins in their standard form and the arguments and binders
// that the type checker inserted removed.
//
// Instantiated for the builtin sets whose terms compile errors carry
// (`Builtin`, `StandardTypingBuiltin`); the typing messages instantiate them
// for their own builtin set through Print.tpp.
#include <cstddef>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Families.hpp"

namespace Torvane::Compile::Error::Message::detail {

using Prelude::Contexts::NamedBoundCtx;
using Expr::DeBruijn::Ix;

template <class B>
struct MessagePrintFamily;

// The expression printed for the user, its indices named by `names`
// (innermost first).
template <class B>
Doc friendlyExpr(const Syntax::Expr<Ix, B>& e, const NamedBoundCtx& names) {
  return MessagePrintFamily<B>::friendlyExprImpl(e, names);
}

// The value quoted back into an expression under `names` (silently; a
// failure is the developer error of "unquoting"), then printed as above.
template <class B>
Doc friendlyValue(const Value<B>& v, const NamedBoundCtx& names) {
  return MessagePrintFamily<B>::friendlyValueImpl(v, names);
}
template <class B>
Doc friendlyValue(const Value<B>& v) {
  return friendlyValue(v, NamedBoundCtx());
}

// The expression in the internal form, indices shown as numbers.
template <class B>
Doc verboseExpr(const Syntax::Expr<Ix, B>& e) {
  return MessagePrintFamily<B>::verboseExprImpl(e);
}

// An expression or value named inside a sentence, between single quotes.
// It stays on one line however long it is: a message breaks lines only
// where its wording does, never inside a quoted term. (A type shown on
// lines of its own is printed with `friendlyExpr` and may wrap.)
template <class B>
Doc quotedExpr(const Syntax::Expr<Ix, B>& e, const NamedBoundCtx& names) {
  return squotes(flatten(friendlyExpr(e, names)));
}
template <class B>
Doc quotedValue(const Value<B>& v, const NamedBoundCtx& names = NamedBoundCtx()) {
  return squotes(flatten(friendlyValue(v, names)));
}

// The value quoted back into an expression with `depth` bound variables,
// silently (empty provenance, nothing logged).
template <class B>
Syntax::Expr<Ix, B> quoteSilently(std::size_t depth, const Value<B>& v) {
  return MessagePrintFamily<B>::quoteSilentlyImpl(depth, v);
}

// "The type of <kind> 'name':", the declared type indented by 2 on its own
// line, then, when the normal form differs from the type as written,
// "which reduces to:" and the normal form indented by 2 on its own line,
// then "is not supported".
template <class B>
Doc typeNotSupportedText(const Doc& kind, const Identifier& identifier, const GluedExpr<B>& type) {
  return MessagePrintFamily<B>::typeNotSupportedTextImpl(kind, identifier, type);
}

// The family's functions, instantiated together for a builtin set with
// `template struct MessagePrintFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct MessagePrintFamily {
  TORVANE_FAMILY_OF_LAYER(Diagnostics, B);
  static Doc friendlyExprImpl(const Syntax::Expr<Ix, B>& e, const NamedBoundCtx& names);
  static Doc friendlyValueImpl(const Value<B>& v, const NamedBoundCtx& names);
  static Doc verboseExprImpl(const Syntax::Expr<Ix, B>& e);
  static Syntax::Expr<Ix, B> quoteSilentlyImpl(std::size_t depth, const Value<B>& v);
  static Doc typeNotSupportedTextImpl(const Doc& kind, const Identifier& identifier, const GluedExpr<B>& type);
};

} // namespace Torvane::Compile::Error::Message::detail

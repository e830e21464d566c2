#pragma once
// Definitions of the message printing helpers (Print.hpp). Include only
// from the .cpp that instantiates them for a builtin set
// (TORVANE_INSTANTIATE_ERROR_MESSAGE_PRINT).
#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/Error/Message/Print.hpp"
#include "Torvane/Compile/Prelude/Unnormalise.hpp"
#include "Torvane/Compile/Print.hpp"

namespace Torvane::Compile::Error::Message::detail {

template <class B>
Doc MessagePrintFamily<B>::friendlyExprImpl(const Syntax::Expr<Ix, B>& e, const NamedBoundCtx& names) {
  return Print::prettyFriendly(Prelude::WithContext(e, names));
}

template <class B>
Syntax::Expr<Ix, B> MessagePrintFamily<B>::quoteSilentlyImpl(std::size_t depth, const Value<B>& v) {
  return runCompileMonadSilently("unquoting", [&](Torvane::Prelude::Logger&) {
    return Prelude::Unnormalise::unnormalise(Expr::DeBruijn::Lv(static_cast<std::int64_t>(depth)), v);
  });
}

template <class B>
Doc MessagePrintFamily<B>::friendlyValueImpl(const Value<B>& v, const NamedBoundCtx& names) {
  return friendlyExpr(quoteSilently(names.size(), v), names);
}

template <class B>
Doc MessagePrintFamily<B>::verboseExprImpl(const Syntax::Expr<Ix, B>& e) {
  return Print::prettyVerbose(e);
}

template <class B>
Doc MessagePrintFamily<B>::typeNotSupportedTextImpl(const Doc& kind, const Identifier& identifier, const GluedExpr<B>& type) {
  using namespace Torvane::Prelude;
  const NamedBoundCtx none;
  Doc doc = Doc("The type of") + " " + kind + " " + quotedIdentifierName(identifier) + ":" + line() +
            indent(2, friendlyExpr(type.unnormalised, none)) + line();
  const Syntax::Expr<Ix, B> normalForm = quoteSilently(0, type.normalised);
  if (!(normalForm == type.unnormalised))
    doc = doc + "which reduces to:" + line() + indent(2, friendlyExpr(normalForm, none)) + line();
  return doc + "is not supported";
}

} // namespace Torvane::Compile::Error::Message::detail

#define TORVANE_INSTANTIATE_ERROR_MESSAGE_PRINT(BUILTIN)                                  \
  template struct Torvane::Compile::Error::Message::detail::MessagePrintFamily<BUILTIN>;

#pragma once
// `Contextualised`: an object together with the context it lives in (for
// printing, the bound context that names its indices), and `typeOf`, the
// type of a binder or a declaration. Part of the module Torvane.Compile.Prelude.
#include <string>
#include <utility>

#include "Torvane/Prelude/Show.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Prelude {

// Constructor `WithContext`: the object (`objectIn`) and its context
// (`contextOf`). No equality, ordering or serialised form.
template <class T, class C>
struct Contextualised {
  T objectIn;
  C contextOf;
};

template <class T, class C>
Contextualised<std::decay_t<T>, std::decay_t<C>> WithContext(T&& object, C&& context) {
  return {std::forward<T>(object), std::forward<C>(context)};
}

// "WithContext {objectIn = <object>, contextOf = <context>}", given the text
// forms of the two fields; enclosed in parentheses at precedence 11 and
// above (as a constructor argument).
template <class T, class C, class ShowObject, class ShowContext>
std::string showContextualised(const Contextualised<T, C>& c, int prec, ShowObject&& showObject,
                               ShowContext&& showContext) {
  Torvane::Prelude::Shown shown = Torvane::Prelude::showRecord(
      "WithContext", {{"objectIn", Torvane::Prelude::Shown(showObject(c.objectIn), false)},
                      {"contextOf", Torvane::Prelude::Shown(showContext(c.contextOf), false)}});
  return prec >= 11 ? shown.inArgument() : shown.str();
}

// `HasType`: the type of a binder, or the type field of a declaration (never
// a function's body). Generic over the expression type, so plain and glued
// binders and declarations alike.
template <class E>
const E& typeOf(const Syntax::GenericBinder<E>& b) noexcept {
  return b.type;
}
template <class E>
const E& typeOf(const Syntax::GenericDecl<E>& d) {
  return Syntax::typeOf(d);
}

} // namespace Torvane::Compile::Prelude

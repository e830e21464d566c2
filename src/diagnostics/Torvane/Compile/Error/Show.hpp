#pragma once
// The pieces of the errors' debug text forms (`showCompileError`), shared by
// the phases that define `showErrorFields` for their payloads.
//
// Each field is turned into a `Shown` (its text and whether it needs
// parentheses as an argument). Provenances show as nothing, so the space
// before them stays and two spaces stand before the next field.
#include <cstdint>
#include <string>
#include <vector>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Prelude/Show.hpp"

namespace Torvane::Compile::Error::Show {

using Torvane::Prelude::Shown;

// A form that the owner prints at a precedence: taken at argument
// precedence, it is already parenthesised where needed.
inline Shown atArgument(std::string text) { return Shown(std::move(text), false); }

inline Shown shownProvenance(const Provenance&) { return Shown("", false); }
inline Shown shownName(const std::string& text) { return Torvane::Prelude::showString(text); }
inline Shown shownDoc(const Doc& doc) { return Shown(Torvane::Prelude::layoutAsText(doc), false); }

inline Shown shownModule(Syntax::Module m) {
  return Torvane::Prelude::showCon(m == Syntax::Module::User ? "User" : "StdLib");
}
inline Shown shownIdentifier(const Identifier& i) {
  return Torvane::Prelude::showCon("Identifier", {shownModule(i.module), Torvane::Prelude::showString(i.name)});
}
inline Shown shownMetaID(Syntax::MetaID m) { return Torvane::Prelude::showCon("MetaID", {Torvane::Prelude::showInt(m.id)}); }
inline Shown shownDecl(const DeclProvenance& d) {
  return Torvane::Prelude::showTuple({shownIdentifier(d.identifier), shownProvenance(d.provenance)});
}

inline Shown shownInts(const std::vector<std::int64_t>& xs) {
  return Torvane::Prelude::showListOf(xs, [](std::int64_t x) { return Torvane::Prelude::showInt(x); });
}

inline Shown shownIO(InputOrOutput io) { return Torvane::Prelude::showCon(Torvane::Prelude::showInputOrOutput(io)); }

template <class B>
Shown shownGlued(const GluedExpr<B>& g) {
  return atArgument(Expr::Normalised::showGluedExpr(g, 11));
}
template <class B>
Shown shownValue(const Value<B>& v) {
  return atArgument(Expr::Normalised::showValue(v, 11));
}
template <class B>
Shown shownVBinder(const VBinder<B>& b) {
  return atArgument(Expr::Normalised::showVBinder(b, 11));
}

// An inner error, shown as an argument of "Left".
Shown shownInner(const CompileErrorPtr& inner);

} // namespace Torvane::Compile::Error::Show

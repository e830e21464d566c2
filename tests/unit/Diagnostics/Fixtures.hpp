/*
 * Builds the positions, identifiers and types that go into compile errors under test, and turns a
 * finished error into text. The type helpers form two matching families: names ending in E give
 * expressions and names ending in V give values, so a test can supply both forms of one type. Both
 * families go through builtinOf, which puts a builtin into the set B chosen by the caller. Larger
 * types are made by wrapping smaller ones as explicit or irrelevant arguments. The helpers share
 * no state and may be called in any order.
 */
#pragma once
// Small fixtures shared by the diagnostics tests: provenances, declaration
// provenances, a few types as expressions and values, and rendering. The
// errors of every phase are in view, as the tests print all of them.
#include <string>

#include "Torvane/Backend/Agda/Errors.hpp"
#include "Torvane/Backend/LossFunction/Errors.hpp"
#include "Torvane/Backend/Queries/Error/Errors.hpp"
#include "Torvane/Backend/Queries/Errors.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/ExpandResources/Errors.hpp"
#include "Torvane/Compile/Scope/Errors.hpp"
#include "Torvane/Compile/Type/Errors.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/Errors.hpp"
#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Prelude/Doc.hpp"

namespace Torvane::Test::Diagnostics {

using namespace Torvane::Compile::Error;
using Torvane::Expr::DeBruijn::Ix;
using Torvane::Expr::DeBruijn::Lv;
using Torvane::Syntax::Builtin;
using Torvane::Syntax::BuiltinType;
using Torvane::Syntax::Identifier;
using Torvane::Syntax::Module;
using Torvane::Syntax::Provenance;

// Line `line`, columns `from` to `to` of the user's file.
inline Provenance at(std::int32_t line, std::int32_t from, std::int32_t to) {
  return Syntax::mkProvenance({line, from}, {line, to});
}

inline Identifier userIdent(const std::string& name) { return Identifier{Module::User, name}; }

inline DeclProvenance declAt(const std::string& name, std::int32_t line) {
  return DeclProvenance{userIdent(name), at(line, 1, static_cast<std::int32_t>(name.size()))};
}

// The full text the user reads for an error.
inline std::string render(const CompileError& error) {
  return Prelude::layoutAsText(Message::prettyCompileError(error));
}

// ---- Types over a builtin set ------------------------------------------------------

template <class B>
B builtinOf(Builtin b);
// The general template has no body, so each builtin set needs a specialisation like this one;
// using another set fails at link time. A full specialisation is not inline by itself, and without
// the keyword two test files including this header would define it twice.
template <>
inline Builtin builtinOf<Builtin>(Builtin b) {
  return b;
}
// Wraps the plain builtin, so the same helpers can build types for errors that carry the type
// checker's own builtin set.
template <>
inline StandardTypingBuiltin builtinOf<StandardTypingBuiltin>(Builtin b) {
  return StandardTypingBuiltin{std::move(b)};
}

template <class B>
using IxExpr = Syntax::Expr<Ix, B>;

// B appears in none of the parameters, so callers have to name it, as in
// tyE<Builtin>(BuiltinType::Nat).
template <class B>
IxExpr<B> tyE(BuiltinType t, Provenance p = {}) {
  return IxExpr<B>::Builtin(p, builtinOf<B>(t));
}
// The number is a builtin constructor, not a type, but goes through the same conversion into B.
template <class B>
IxExpr<B> natLitE(std::int64_t n, Provenance p = {}) {
  return IxExpr<B>::Builtin(p, builtinOf<B>(Syntax::BuiltinConstructor::LNat(n)));
}
template <class B>
Syntax::Arg<Ix, B> explicitE(IxExpr<B> e) {
  return Syntax::GenericArg<IxExpr<B>>{Provenance{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant,
                                        std::move(e)};
}
// Differs from explicitE in relevance only; the argument is still written explicitly.
template <class B>
Syntax::Arg<Ix, B> irrelevantE(IxExpr<B> e) {
  return Syntax::GenericArg<IxExpr<B>>{Provenance{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Irrelevant,
                                        std::move(e)};
}
// `Vector elem size` as an expression (the size is irrelevant).
template <class B>
IxExpr<B> vectorE(IxExpr<B> elem, IxExpr<B> size, Provenance p = {}) {
  // The element comes first and the size second. The provenance is given to both the application
  // and its head, while the arguments get an empty one.
  return IxExpr<B>::App(p, tyE<B>(BuiltinType::Vector, p), {explicitE<B>(std::move(elem)), irrelevantE<B>(std::move(size))});
}
// `List elem` as an expression.
template <class B>
IxExpr<B> listE(IxExpr<B> elem, Provenance p = {}) {
  return IxExpr<B>::App(p, tyE<B>(BuiltinType::List, p), {explicitE<B>(std::move(elem))});
}
// `a -> b` as an expression.
template <class B>
IxExpr<B> arrowE(IxExpr<B> a, IxExpr<B> b, Provenance p = {}) {
  // The binder shows only its type, so the arrow has no variable name. It still counts as a
  // binder: bound indices in b must already allow for it, because b is moved in unchanged.
  Syntax::Binder<Ix, B> binder{p, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyType(), false},
                               Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(a)};
  return IxExpr<B>::Pi(p, std::move(binder), std::move(b));
}
// A free variable of the user's module.
template <class B>
IxExpr<B> freeE(const std::string& name, Provenance p = {}) {
  return IxExpr<B>::FreeVar(p, userIdent(name));
}

template <class B>
Syntax::GenericArg<Value<B>> explicitV(Value<B> v) {
  return Syntax::GenericArg<Value<B>>{Provenance{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(v)};
}
template <class B>
Syntax::GenericArg<Value<B>> irrelevantV(Value<B> v) {
  return Syntax::GenericArg<Value<B>>{Provenance{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Irrelevant,
                                      std::move(v)};
}
// A builtin value without arguments, which the debug text prints with an empty list after it.
template <class B>
Value<B> tyV(BuiltinType t) {
  return Value<B>::VBuiltin(builtinOf<B>(t));
}
template <class B>
Value<B> natLitV(std::int64_t n) {
  return Value<B>::VBuiltin(builtinOf<B>(Syntax::BuiltinConstructor::LNat(n)));
}
template <class B>
Value<B> vectorV(Value<B> elem, Value<B> size) {
  // A value keeps its arguments directly on the builtin, where vectorE needs an application node
  // around it. The order and relevance of the arguments must match vectorE for both forms to
  // describe the same type.
  return Value<B>::VBuiltin(builtinOf<B>(BuiltinType::Vector), {explicitV<B>(std::move(elem)), irrelevantV<B>(std::move(size))});
}
template <class B>
Value<B> listV(Value<B> elem) {
  return Value<B>::VBuiltin(builtinOf<B>(BuiltinType::List), {explicitV<B>(std::move(elem))});
}
template <class B>
Value<B> freeV(const std::string& name) {
  return Value<B>::VFreeVar(userIdent(name));
}
template <class B>
Value<B> arrowV(Value<B> a, Value<B> b) {
  // The same unnamed, explicit and relevant binder as in arrowE, but with an empty provenance,
  // since the value helpers take no position.
  Syntax::GenericBinder<Value<B>> binder{Provenance{}, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyType(), false},
                                         Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(a)};
  return Value<B>::VPi(std::move(binder), std::move(b));
}

} // namespace Torvane::Test::Diagnostics

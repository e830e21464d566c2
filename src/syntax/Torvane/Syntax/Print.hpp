#pragma once
// Printers of the core syntax over names and the standard builtins, and the
// display documents of the small syntax types.
//
// `printExternal` writes the surface language (the user's syntax) with the
// fewest parentheses that re-parse: operators and literals are shown in the
// form they are written, literal coercions print as their literal, quantifier
// and standard-library sugar print as written (`forall x . e`,
// `forall x in xs . e`, `foreach i . e`), `Universe 0` as `Type`, holes as
// `?name` (the anonymous hole `_` as `_`), metas as `?N`. Implicit and
// instance arguments and binders carry their brackets, irrelevant binders
// `@0`. An application whose builtin operator has implicit or instance
// arguments prints in prefix form (`(+) {A} x y`), which has no surface form.
//
// `printInternal` is fully explicit, for logs: every application in prefix
// form, every argument with its visibility brackets and `@0`, every binder
// with its type, builtins by their internal names (with their domains).
//
// Both walk the expression with an explicit work stack and build documents
// whose layout is iterative, so 100,000-element applications and
// 100,000-deep nests print without deep recursion.
#include <string>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Syntax {

using Prelude::Doc;

using NamedExpr = Expr<Name, Builtin>;
using NamedArg = Arg<Name, Builtin>;
using NamedBinder = Binder<Name, Builtin>;
using NamedDecl = Decl<Name, Builtin>;
using NamedProg = Prog<Name, Builtin>;

Doc printExternal(const NamedExpr& e);
Doc printExternal(const NamedArg& a);
Doc printExternal(const NamedBinder& b);
// Annotations (one per line), the signature, and the definition with the
// leading lambdas of the body as the definition's arguments.
Doc printExternal(const NamedDecl& d);

Doc printInternal(const NamedExpr& e);
Doc printInternal(const NamedArg& a);
Doc printInternal(const NamedBinder& b);
Doc printInternal(const NamedDecl& d);

// "Line 4, Columns 12-20", "Line 4, Column 12" (one character),
// "Line 4, Column 12 - Line 6, Column 3", with " in the standard library"
// after a provenance from the standard library; the empty provenance is
// "an unknown location".
Doc prettyProvenance(const Provenance& p);

// Display documents of the small syntax types.
Doc prettyIdentifier(const Identifier& i);      // the name
Doc prettyVisibility(Visibility v);             // "explicit", "implicit", "instance"
// "network", "dataset", "parameter", "postulate" (an inferable parameter is
// a parameter).
Doc prettyDefAbstractSort(const DefAbstractSort& s);
// The prefix that turns a declaration sort or annotation name into its
// annotation form: "@" ("@" + "network" is the annotation "@network").
Doc annotationMarker();
Doc prettyAnnotation(Annotation a);             // "property", "noinline"
Doc prettyBuiltinDoc(const Builtin& b);         // prettyBuiltin as a document
Doc prettyQuantifierDoc(Quantifier q);
Doc prettyEqualityOpDoc(EqualityOp op);
Doc prettyOrderOpDoc(OrderOp op);

// Raises an internal error whose message is the laid-out document.
[[noreturn]] void developerError(const Doc& message);

} // namespace Torvane::Syntax

#pragma once
// Binary form of the syntax types (stored in interface files), on the
// foundation's Encoder/Decoder (big-endian integers, counted texts).
//
// An expression is written bottom-up: every node after its sub-expressions,
// as a tag byte and its own fields (provenance first). Reading keeps a stack
// of finished expressions, and each node takes its sub-expressions from the
// top of it, so neither writing nor reading recurses. Malformed input (a bad
// tag, a node asking for more sub-expressions than were read, an empty
// application, leftover expressions, a reference to a node not yet read,
// truncated data) throws Prelude::DecodeError; no count read from the input
// allocates more than the input could hold.
//
// Sharing. An inner node (an application, function type, lambda or let)
// reached more than once within what is written together (one
// declaration's expressions, or one expression written alone) is written
// once, its tag with the high bit set (`rememberedTag`); the reader
// numbers such nodes from 0 in the order they end. Each later occurrence is
// the tag `referenceTag` and that number, a 64-bit integer, and reads back
// as the same node. So a checked program whose element types share the
// levels below them (a nested literal) is written, and read back, in the
// size of its graph rather than of its tree, with the same sharing. What is
// written depends only on the graph of the expressions, not on what else
// holds their nodes. Without an inner node reached twice the form is the
// one without sharing, byte for byte; a reader that knows only that form
// refuses the first remembered tag (its tags are the node kinds and the end
// marker) instead of reading something else. A leaf is written at each of
// its places: it costs little more than a reference, and looking each up
// would cost more.
#include "Torvane/Prelude/Binary.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Syntax {

// The tags of the binary form besides the node kinds (`ExprKind`).
inline constexpr std::uint8_t exprEndTag = 0xFF;
inline constexpr std::uint8_t referenceTag = 0xFE;
// A node written once for its occurrences that follow: its kind's tag with
// the high bit set.
inline constexpr std::uint8_t rememberedBit = 0x80;
constexpr std::uint8_t rememberedTag(ExprKind k) { return rememberedBit | static_cast<std::uint8_t>(k); }

template <class T>
using PutFn = void (*)(Prelude::Encoder&, const T&);
template <class T>
using GetFn = T (*)(Prelude::Decoder&);

template <class Var, class B>
struct BinaryFamily;

template <class Var, class B>
void putExpr(Prelude::Encoder& out, const Expr<Var, B>& e, PutFn<Var> putVar, PutFn<B> putBuiltin) {
  return BinaryFamily<Var, B>::putExprImpl(out, e, std::move(putVar), std::move(putBuiltin));
}
template <class Var, class B>
Expr<Var, B> getExpr(Prelude::Decoder& in, GetFn<Var> getVar, GetFn<B> getBuiltin) {
  return BinaryFamily<Var, B>::getExprImpl(in, std::move(getVar), std::move(getBuiltin));
}

// A declaration: tag (0 `DefAbstract`, 1 `DefFunction`), provenance,
// identifier, sort or annotations, then its expressions (type, then body),
// which share one numbering of remembered nodes.
template <class Var, class B>
void putDecl(Prelude::Encoder& out, const Decl<Var, B>& d, PutFn<Var> putVar, PutFn<B> putBuiltin) {
  return BinaryFamily<Var, B>::putDeclImpl(out, d, std::move(putVar), std::move(putBuiltin));
}
template <class Var, class B>
Decl<Var, B> getDecl(Prelude::Decoder& in, GetFn<Var> getVar, GetFn<B> getBuiltin) {
  return BinaryFamily<Var, B>::getDeclImpl(in, std::move(getVar), std::move(getBuiltin));
}
// A program: the number of declarations, then each.
template <class Var, class B>
void putProg(Prelude::Encoder& out, const Prog<Var, B>& p, PutFn<Var> putVar, PutFn<B> putBuiltin) {
  return BinaryFamily<Var, B>::putProgImpl(out, p, std::move(putVar), std::move(putBuiltin));
}
template <class Var, class B>
Prog<Var, B> getProg(Prelude::Decoder& in, GetFn<Var> getVar, GetFn<B> getBuiltin) {
  return BinaryFamily<Var, B>::getProgImpl(in, std::move(getVar), std::move(getBuiltin));
}

// The family's functions, instantiated together for a builtin set with
// `template struct BinaryFamily<Var, B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class Var, class B>
struct BinaryFamily {
  TORVANE_FAMILY_OF_LAYER(Syntax, B);
  static void putExprImpl(Prelude::Encoder& out, const Expr<Var, B>& e, PutFn<Var> putVar, PutFn<B> putBuiltin);
  static Expr<Var, B> getExprImpl(Prelude::Decoder& in, GetFn<Var> getVar, GetFn<B> getBuiltin);
  static void putDeclImpl(Prelude::Encoder& out, const Decl<Var, B>& d, PutFn<Var> putVar, PutFn<B> putBuiltin);
  static Decl<Var, B> getDeclImpl(Prelude::Decoder& in, GetFn<Var> getVar, GetFn<B> getBuiltin);
  static void putProgImpl(Prelude::Encoder& out, const Prog<Var, B>& p, PutFn<Var> putVar, PutFn<B> putBuiltin);
  static Prog<Var, B> getProgImpl(Prelude::Decoder& in, GetFn<Var> getVar, GetFn<B> getBuiltin);
};

// The small types.
void putName(Prelude::Encoder& out, const Name& n);
Name getName(Prelude::Decoder& in);
void putModule(Prelude::Encoder& out, Module m);
Module getModule(Prelude::Decoder& in);
void putIdentifier(Prelude::Encoder& out, const Identifier& i);
Identifier getIdentifier(Prelude::Decoder& in);
void putProvenance(Prelude::Encoder& out, const Provenance& p);
Provenance getProvenance(Prelude::Decoder& in);
void putVisibility(Prelude::Encoder& out, Visibility v);
Visibility getVisibility(Prelude::Decoder& in);
void putRelevance(Prelude::Encoder& out, Relevance r);
Relevance getRelevance(Prelude::Decoder& in);
void putBinderDisplayForm(Prelude::Encoder& out, const BinderDisplayForm& d);
BinderDisplayForm getBinderDisplayForm(Prelude::Decoder& in);
void putDefAbstractSort(Prelude::Encoder& out, const DefAbstractSort& s);
DefAbstractSort getDefAbstractSort(Prelude::Decoder& in);
void putAnnotation(Prelude::Encoder& out, Annotation a);
Annotation getAnnotation(Prelude::Decoder& in);

// The standard builtins: the family tag, the member's tag, then its
// payload (a Boolean, a 64-bit integer, a rational, or operator tags).
void putBuiltin(Prelude::Encoder& out, const Builtin& b);
Builtin getBuiltin(Prelude::Decoder& in);

// Named syntax over the standard builtins.
void putNamedExpr(Prelude::Encoder& out, const Expr<Name, Builtin>& e);
Expr<Name, Builtin> getNamedExpr(Prelude::Decoder& in);
Decl<Name, Builtin> getNamedDecl(Prelude::Decoder& in);
void putNamedProg(Prelude::Encoder& out, const Prog<Name, Builtin>& p);
Prog<Name, Builtin> getNamedProg(Prelude::Decoder& in);

} // namespace Torvane::Syntax

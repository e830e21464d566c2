/*
 * Turns the small parts of the syntax tree into bytes and back. Each put function writes its
 * fields in a fixed order and the matching get function reads them in that same order; the fields
 * carry no labels, so a change to one side needs the same change to the other. Types with several
 * forms start with a tag byte that decides what follows. The codecs build on one another, and
 * those for names and builtins are handed to the generic tree templates to store whole expressions
 * and programs.
 */
#include "Torvane/Syntax/ASTBinary.hpp"

#include <limits>

#include "Torvane/Syntax/ASTBinary.tpp"

namespace Torvane::Syntax {

using Prelude::Decoder;
using Prelude::Encoder;

void putName(Encoder& out, const Name& n) { out.putText(n); }
Name getName(Decoder& in) { return in.getText(); }

namespace {
// A module's byte, alone or at the end of a source position's record.
std::uint8_t moduleTag(Module m) { return static_cast<std::uint8_t>(m); }
} // namespace
void putModule(Encoder& out, Module m) { out.putU8(moduleTag(m)); }
// The argument of getTag matches the number of enum values, here two, so adding a value means
// raising it.
Module getModule(Decoder& in) { return static_cast<Module>(in.getTag(2)); }

void putIdentifier(Encoder& out, const Identifier& i) {
  putModule(out, i.module);
  putName(out, i.name);
}
Identifier getIdentifier(Decoder& in) {
  // The module is read in its own statement because its byte comes before the name.
  Module m = getModule(in);
  return Identifier{m, getName(in)};
}

void putProvenance(Encoder& out, const Provenance& p) {
  // One call writes the whole record: four 64-bit numbers, then the module byte. getProvenance
  // reads it back piece by piece, so the argument order here is the stored order.
  out.putI64x4U8(p.range.start.posLine, p.range.start.posColumn, p.range.end.posLine, p.range.end.posColumn,
                 moduleTag(p.module));
}
namespace {

// Positions are stored in 64 bits; a line or column beyond what a source
// can have is a damaged file.
std::int32_t getPositionNumber(Decoder& in) {
  const std::int64_t n = in.getI64();
  // The check must come before the cast, which would otherwise change the value silently:
  // 2147483647 passes, 2147483648 throws.
  if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
    throw Prelude::DecodeError("source position out of range");
  return static_cast<std::int32_t>(n);
}

} // namespace

Provenance getProvenance(Decoder& in) {
  Provenance p;
  p.range.start.posLine = getPositionNumber(in);
  p.range.start.posColumn = getPositionNumber(in);
  p.range.end.posLine = getPositionNumber(in);
  p.range.end.posColumn = getPositionNumber(in);
  p.module = getModule(in);
  return p;
}

void putVisibility(Encoder& out, Visibility v) {
  out.putU8(static_cast<std::uint8_t>(v.kind()));
  // An explicit visibility is the tag alone; the other two kinds add one boolean.
  if (!v.isExplicit()) out.putBool(v.inserted());
}
Visibility getVisibility(Decoder& in) {
  // The case numbers are the numeric values of Visibility::Kind as written by putVisibility, so
  // reordering that enum changes the meaning of stored data.
  switch (in.getTag(3)) {
  case 0: return Visibility::Explicit();
  case 1: return Visibility::Implicit(in.getBool());
  default: return Visibility::Instance(in.getBool());
  }
}

void putRelevance(Encoder& out, Relevance r) { out.putU8(static_cast<std::uint8_t>(r)); }
Relevance getRelevance(Decoder& in) { return static_cast<Relevance>(in.getTag(2)); }

void putBinderDisplayForm(Encoder& out, const BinderDisplayForm& d) {
  out.putU8(static_cast<std::uint8_t>(d.namingForm.kind()));
  // OnlyType has no name to store, so its flag directly follows the tag. The reader skips the name
  // in the same case.
  if (d.namingForm.kind() != BinderNamingForm::Kind::OnlyType) putName(out, d.namingForm.nameOrEmpty());
  out.putBool(d.flag);
}
BinderDisplayForm getBinderDisplayForm(Decoder& in) {
  BinderDisplayForm d;
  switch (in.getTag(3)) {
  case 0: d.namingForm = BinderNamingForm::NameAndType(getName(in)); break;
  case 1: d.namingForm = BinderNamingForm::OnlyName(getName(in)); break;
  default: d.namingForm = BinderNamingForm::OnlyType(); break;
  }
  d.flag = in.getBool();
  return d;
}

void putDefAbstractSort(Encoder& out, const DefAbstractSort& s) {
  out.putU8(static_cast<std::uint8_t>(s.kind()));
  // Only a parameter has a second byte. Its tag is 2, so the reader takes the sort in that case
  // and nothing more in the others.
  if (s.kind() == DefAbstractSort::Kind::ParameterDef) out.putU8(static_cast<std::uint8_t>(s.parameterSort()));
}
DefAbstractSort getDefAbstractSort(Decoder& in) {
  switch (in.getTag(4)) {
  case 0: return DefAbstractSort::NetworkDef();
  case 1: return DefAbstractSort::DatasetDef();
  case 2: return DefAbstractSort::ParameterDef(static_cast<ParameterSort>(in.getTag(2)));
  default: return DefAbstractSort::PostulateDef();
  }
}

void putAnnotation(Encoder& out, Annotation a) { out.putU8(static_cast<std::uint8_t>(a)); }
Annotation getAnnotation(Decoder& in) { return static_cast<Annotation>(in.getTag(2)); }

void putBuiltin(Encoder& out, const Builtin& b) {
  out.putU8(static_cast<std::uint8_t>(b.family()));
  // The family picks the accessor as well as the payload. The results are dereferenced without a
  // null check, which relies on each accessor being used only under its own family.
  switch (b.family()) {
  case Builtin::Family::BuiltinConstructor: {
    const BuiltinConstructor& c = *b.asConstructor();
    using K = BuiltinConstructor::Kind;
    out.putU8(static_cast<std::uint8_t>(c.kind()));
    switch (c.kind()) {
    case K::LBool: out.putBool(c.boolValue()); break;
    // These four kinds share one 64-bit payload; for LVec it is the length.
    case K::LIndex:
    case K::LNat:
    case K::LInt:
    case K::LVec: out.putI64(c.intValue()); break;
    case K::LRat: out.putRational(c.ratValue()); break;
    // Nil, Cons and LUnit are complete with their kind byte.
    default: break;
    }
    break;
  }
  case Builtin::Family::BuiltinFunction: {
    const BuiltinFunction& f = *b.asFunction();
    out.putU8(static_cast<std::uint8_t>(f.kind()));
    // Both field bytes are written whatever the kind, which lets the reader take three bytes
    // before it interprets any of them.
    out.putU8(f.field0());
    out.putU8(f.field1());
    break;
  }
  case Builtin::Family::BuiltinType: out.putU8(static_cast<std::uint8_t>(*b.asType())); break;
  case Builtin::Family::TypeClass:
    out.putU8(static_cast<std::uint8_t>(b.asTypeClass()->kind()));
    out.putU8(b.asTypeClass()->field0());
    break;
  case Builtin::Family::TypeClassOp:
    out.putU8(static_cast<std::uint8_t>(b.asTypeClassOp()->kind()));
    out.putU8(b.asTypeClassOp()->field0());
    break;
  case Builtin::Family::NatInDomainConstraint: break;
  }
}

Builtin getBuiltin(Decoder& in) {
  switch (in.getTag(6)) {
  case 0: {
    using K = BuiltinConstructor::Kind;
    switch (static_cast<K>(in.getTag(9))) {
    case K::Nil: return BuiltinConstructor::Nil();
    case K::Cons: return BuiltinConstructor::Cons();
    case K::LUnit: return BuiltinConstructor::LUnit();
    case K::LBool: return BuiltinConstructor::LBool(in.getBool());
    case K::LIndex: return BuiltinConstructor::LIndex(in.getI64());
    case K::LNat: return BuiltinConstructor::LNat(in.getI64());
    case K::LInt: return BuiltinConstructor::LInt(in.getI64());
    case K::LRat: return BuiltinConstructor::LRat(in.getRational());
    case K::LVec: {
      std::int64_t n = in.getI64();
      // A length of 0 is accepted; -1 is refused before a constructor is built from it.
      if (n < 0) in.fail("vector literal with a negative length");
      return BuiltinConstructor::LVec(n);
    }
    }
    break;
  }
  case 1: {
    // Declarators in one declaration are initialised from left to right, so the bytes arrive as
    // kind, first field, second field. Moving these reads into the argument list of fromRaw would
    // lose that guarantee.
    std::uint8_t kind = in.getU8(), a = in.getU8(), c = in.getU8();
    BuiltinFunction f;
    // Validity depends on the three bytes together, so fromRaw judges them and fills f, instead of
    // a plain cast from the kind.
    if (!BuiltinFunction::fromRaw(kind, a, c, f)) in.fail("invalid builtin function");
    return f;
  }
  case 2: return static_cast<BuiltinType>(in.getTag(8));
  case 3: {
    std::uint8_t kind = in.getU8(), a = in.getU8();
    TypeClass tc;
    if (!TypeClass::fromRaw(kind, a, tc)) in.fail("invalid type class");
    return tc;
  }
  case 4: {
    std::uint8_t kind = in.getU8(), a = in.getU8();
    TypeClassOp op;
    if (!TypeClassOp::fromRaw(kind, a, op)) in.fail("invalid type-class operation");
    return op;
  }
  default: break;
  }
  // Family tag 5 ends here through the default case, with no payload to read.
  return Builtin::NatInDomainConstraint();
}

// The wrappers from here on fix the name and builtin codecs for the generic templates. Data
// written with this pair has to be read with the matching get pair.
void putNamedExpr(Encoder& out, const Expr<Name, Builtin>& e) { putExpr(out, e, &putName, &putBuiltin); }
Expr<Name, Builtin> getNamedExpr(Decoder& in) { return getExpr(in, &getName, &getBuiltin); }
Decl<Name, Builtin> getNamedDecl(Decoder& in) { return getDecl(in, &getName, &getBuiltin); }
void putNamedProg(Encoder& out, const Prog<Name, Builtin>& p) { putProg(out, p, &putName, &putBuiltin); }
Prog<Name, Builtin> getNamedProg(Decoder& in) { return getProg(in, &getName, &getBuiltin); }

} // namespace Torvane::Syntax

// This stands outside the namespace, so both types are spelled with their full names.
TORVANE_INSTANTIATE_SYNTAX_BINARY(Torvane::Syntax::Name, Torvane::Syntax::Builtin)

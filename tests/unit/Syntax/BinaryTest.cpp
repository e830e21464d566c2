// Binary form of the syntax types: round trips (provenance included) and
// clean rejection of malformed input.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ASTBuilders.hpp"
#include "Torvane/Syntax/ASTBinary.hpp"
#include "Torvane/Syntax/ASTShow.hpp"

namespace {

using namespace Torvane::Syntax;
using namespace Torvane::Syntax::TestBuilders;
using Torvane::Prelude::DecodeError;
using Torvane::Prelude::Decoder;
using Torvane::Prelude::Encoder;

// Sends expressions, declarations and whole programs through the encoder and back, then checks the
// terms and in places the bytes. encode and decode wrap the expression codec, while the
// declaration tests drive Encoder and Decoder directly; everything() supplies variety and
// doubling() supplies shared nodes. Hand-built input follows the writer's layout: sub-expressions
// come before the node that uses them, a node opens with a tag byte and its provenance, and one
// end marker closes the expression. prov(1, 1) spans {1, 1} to {2, 3}, so start and end differ and
// a swap would show.
Provenance prov(std::int32_t l, std::int32_t c, Module m = Module::User) { return mkProvenance({l, c}, {l + 1, c + 2}, m); }

// An expression using every constructor, visibility, relevance, display form
// and builtin family, with distinct provenances.
E everything() {
  Provenance p1 = prov(1, 1), p2 = prov(2, 5, Module::StdLib), p3 = prov(7, 3);
  // The 64-bit literals sit at the ends of their range, and the numerator of the rational is too
  // large for 64 bits, so it survives only if it is written at arbitrary precision.
  std::vector<Builtin> builtins = {
      BuiltinConstructor::Nil(), BuiltinConstructor::Cons(), BuiltinConstructor::LUnit(),
      BuiltinConstructor::LBool(true), BuiltinConstructor::LIndex(3), BuiltinConstructor::LNat(INT64_MAX),
      BuiltinConstructor::LInt(INT64_MIN), BuiltinConstructor::LRat(mpq_class("-123456789012345678901234567890/7")),
      BuiltinConstructor::LVec(2), BuiltinFunction::Quantifier(Quantifier::Exists), BuiltinFunction::Optimise(true),
      BuiltinFunction::Equals(EqualityDomain::EqRat, EqualityOp::Neq),
      BuiltinFunction::Order(OrderDomain::OrderIndex, OrderOp::Gt), BuiltinFunction::FromNat(FromNatDomain::FromNatToRat),
      BuiltinFunction::Fold(FoldDomain::FoldVector), BuiltinFunction::Ann(), BuiltinType::Vector,
      TypeClass::HasOrd(OrderOp::Lt), TypeClass::HasQuantifierIn(Quantifier::Forall), TypeClass::HasVecLits(),
      TypeClassOp::EqualsTC(EqualityOp::Neq), TypeClassOp::QuantifierTC(Quantifier::Forall), TypeClassOp::FoldTC(),
      Builtin::NatInDomainConstraint()};
  std::vector<A> args;
  for (std::size_t k = 0; k < builtins.size(); ++k) {
    // Visibility repeats every three arguments and relevance every two, so six arguments pair each
    // visibility with both relevances. k = 1 gives Implicit(false) and Irrelevant, k = 4 gives
    // Implicit(true) and Relevant.
    Visibility v = k % 3 == 0 ? Visibility::Explicit() : k % 3 == 1 ? Visibility::Implicit(k % 2 == 0) : Visibility::Instance(true);
    args.push_back(mkArg(prov(10, static_cast<std::int32_t>(k)), v, k % 2 ? Relevance::Irrelevant : Relevance::Relevant,
                         E::Builtin(prov(11, static_cast<std::int32_t>(k)), builtins[k])));
  }
  E body = E::App(p1, E::FreeVar(p2, Identifier{Module::StdLib, "fold"}), args);
  Bd b1 = mkBinder(p2, {BinderNamingForm::NameAndType("x"), true}, Visibility::Implicit(true), Relevance::Irrelevant,
                   E::Universe(p3, UniverseLevel{2}));
  Bd b2 = mkBinder(p3, {BinderNamingForm::OnlyType(), false}, Visibility::Instance(), Relevance::Relevant, E::Meta(p1, MetaID{-4}));
  // The name takes more bytes than it has characters, so a length counted in characters would cut
  // it short.
  Bd b3 = mkBinder(p1, {BinderNamingForm::OnlyName("ünïcode"), true}, Visibility::Explicit(), Relevance::Relevant,
                   E::Hole(p2, "?h\n"));
  return E::Lam(p1, b1, E::Pi(p2, b2, E::Let(p3, body, b3, E::BoundVar(p1, "x"))));
}

std::string encode(const E& e) {
  Encoder out;
  putNamedExpr(out, e);
  return out.take();
}

E decode(const std::string& bytes) {
  Decoder in(bytes);
  E e = getNamedExpr(in);
  // Bytes left after the end marker count as failure, so a reader that stops too early cannot pass
  // a round trip.
  if (!in.atEnd()) in.fail("trailing bytes");
  return e;
}

TEST(BinaryExpr, RoundTripKeepsEveryField) {
  E e = everything();
  E back = decode(encode(e));
  EXPECT_TRUE(equalWithProvenance(e, back)) << showNamedExpr(back);
}

TEST(BinaryExpr, DeepAndWideTermsRoundTrip) {
  E deep = var("x");
  // Even steps wrap the term in an application and odd steps in a lambda, giving 100000 nested
  // levels. A reader or writer that recursed once per level would risk exhausting the stack.
  for (int i = 0; i < 100000; ++i) deep = i % 2 ? lam("x", deep) : app(var("f"), {deep, natLit(i)});
  EXPECT_TRUE(equalWithProvenance(deep, decode(encode(deep))));
  std::vector<E> elems;
  for (int i = 0; i < 100000; ++i) elems.push_back(natLit(i));
  E wide = vecLit(elems);
  EXPECT_EQ(wide, decode(encode(wide)));
}

TEST(BinaryDecl, ProgramsRoundTrip) {
  Provenance p = prov(3, 4);
  Decl<Name, Builtin> net = DefAbstract<E>{p, {Module::User, "net"}, DefAbstractSort::NetworkDef(), everything()};
  Decl<Name, Builtin> param =
      DefAbstract<E>{prov(5, 1), {Module::User, "n"}, DefAbstractSort::ParameterDef(ParameterSort::Inferable), type0()};
  Decl<Name, Builtin> fun = DefFunction<E>{prov(9, 9, Module::StdLib), {Module::StdLib, "p"},
                                           {Annotation::AnnNoInline, Annotation::AnnProperty}, type0(), everything()};
  Prog<Name, Builtin> prog = Main<E>({net, param, fun});
  Encoder out;
  putNamedProg(out, prog);
  Decoder in(out.bytes());
  Prog<Name, Builtin> back = getNamedProg(in);
  EXPECT_TRUE(in.atEnd());
  EXPECT_EQ(back, prog);
  // Must stop the test on a mismatch, since the checks below index into decls.
  ASSERT_EQ(back.decls.size(), 3u);
  // Provenance is compared on its own here and in the body below, so the result does not depend on
  // whether == looks at it.
  EXPECT_EQ(provenanceOf(back.decls[2]), provenanceOf(fun));
  EXPECT_EQ(std::get<DefAbstract<E>>(back.decls[1]).sort, DefAbstractSort::ParameterDef(ParameterSort::Inferable));
  EXPECT_TRUE(equalWithProvenance(*bodyOf(back.decls[2]), everything()));
}

// An application held at several places is written once and read back as
// one node: `doubling(k)` is a graph of k applications whose tree has 2^k
// leaves.
E doubling(int k) {
  E e = var("x");
  const E f = var("f");
  // Both arguments are the same handle, so each round adds one application node while the tree
  // doubles: k = 3 gives three applications and eight leaves "x".
  for (int i = 0; i < k; ++i) e = app(f, {e, e});
  return e;
}

TEST(BinaryExpr, SharedNodesAreWrittenOnceAndReadBackShared) {
  const std::string small = encode(doubling(12));
  // Twelve levels unfold to 4096 leaves, few enough to compare as a tree. Sixty levels would
  // unfold to 2^60, so that term is checked by walking down one argument per level instead.
  EXPECT_EQ(decode(small), doubling(12));
  // Each level adds the same bytes: an application and its references.
  const std::string large = encode(doubling(60));
  // 60 - 12 = 48 extra levels, each costing what the step from 12 to 13 costs. This holds because
  // a reference has a fixed size, a tag byte and an eight-byte index, however large the index
  // grows.
  EXPECT_EQ(large.size() - small.size(), 48 * (encode(doubling(13)).size() - small.size()));
  E back = decode(large);
  // 59 steps down from 60 levels stop at the innermost application, whose arguments are leaves and
  // so are not expected to be one node.
  for (int i = 0; i < 59; ++i) {
    const auto* a = back.asApp();
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->args[0].expr.sameNode(a->args[1].expr));
    back = a->args[0].expr;
  }
  // The innermost application's arguments are leaves, written each time.
  EXPECT_EQ(back, app(var("f"), {var("x"), var("x")}));
}

// Without an inner node met twice the form is the one without sharing:
// every node its plain tag, whatever else holds the nodes, and a leaf met
// twice written twice. A repeated node's first occurrence differs only in
// its tag, which a reader of the plain form refuses.
TEST(BinaryExpr, TheFormChangesOnlyWhereAnInnerNodeRepeats) {
  const E leaf = var("y");
  const E node = app(var("g"), {leaf});
  const E held = node;  // held twice, met once
  EXPECT_TRUE(held.isShared());
  // node has two holders but is reached once, and leaf is reached three times, once inside node.
  // The bytes must equal those of a term built from fresh nodes, so the writer has to go by what
  // it meets during the walk and not by the holder count.
  const std::string once = encode(app(var("f"), {node, leaf, leaf}));
  EXPECT_EQ(once, encode(app(var("f"), {app(var("g"), {var("y")}), var("y"), var("y")})));
  const std::string twice = encode(app(var("f"), {node, node}));
  const std::string copies = encode(app(var("f"), {app(var("g"), {var("y")}), app(var("g"), {var("y")})}));
  // The walk runs to the end of twice, so copies must be at least as long. The first difference is
  // expected at the tag of the inner application, because its children are leaves and are written
  // alike in both.
  const auto [at, _] = std::mismatch(twice.begin(), twice.end(), copies.begin());
  ASSERT_NE(at, twice.end());
  const auto i = static_cast<std::size_t>(at - twice.begin());
  EXPECT_EQ(static_cast<std::uint8_t>(copies[i]), static_cast<std::uint8_t>(ExprKind::App));
  EXPECT_EQ(static_cast<std::uint8_t>(twice[i]), rememberedTag(ExprKind::App));
  // Lying above the Lam tag and apart from the end marker, the remembered tag cannot be mistaken
  // for a plain node or for the end of the expression.
  EXPECT_GT(static_cast<std::uint8_t>(twice[i]), static_cast<std::uint8_t>(ExprKind::Lam));
  EXPECT_NE(static_cast<std::uint8_t>(twice[i]), exprEndTag);
  EXPECT_LT(twice.size(), copies.size());
  EXPECT_EQ(decode(twice), decode(copies));
}

// The expressions of a declaration share one numbering: a node of the type
// that the body holds again is referred to, and read back as that node.
TEST(BinaryDecl, TheBodyRefersToNodesOfTheType) {
  const E shared = app(var("g"), {type0()});
  Decl<Name, Builtin> d = DefFunction<E>{prov(1, 1), {Module::User, "f"}, {}, shared, lam("x", shared)};
  Encoder out;
  putDecl<Name, Builtin>(out, d, &putName, &putBuiltin);
  Decoder in(out.bytes());
  Decl<Name, Builtin> back = getNamedDecl(in);
  EXPECT_TRUE(in.atEnd());
  EXPECT_EQ(back, d);
  const auto& f = std::get<DefFunction<E>>(back);
  // Holds only if the table of remembered nodes lives on from the type to the body; a fresh table
  // per expression would give two equal but separate nodes.
  EXPECT_TRUE(f.body.asLam()->body.sameNode(f.type));
  Encoder again;
  putDecl<Name, Builtin>(again, back, &putName, &putBuiltin);
  // Writing the decoded declaration again gives the same bytes only if the sharing came back too,
  // since a duplicated node would be spelled out a second time.
  EXPECT_EQ(again.bytes(), out.bytes());
}

TEST(BinaryExpr, EveryTruncationIsADecodeError) {
  std::string bytes = encode(everything());
  // n stays below the full size, so the longest prefix lacks just the end marker and must still be
  // refused. The second loop does the same for input that contains references.
  for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_THROW(decode(bytes.substr(0, n)), DecodeError) << n;
  const std::string shared = encode(doubling(3));
  for (std::size_t n = 0; n < shared.size(); ++n) EXPECT_THROW(decode(shared.substr(0, n)), DecodeError) << n;
}

TEST(BinaryExpr, MalformedInputIsRejected) {
  Encoder leafOut;
  putNamedExpr(leafOut, var("x"));
  const std::string leaf = leafOut.take();  // BoundVar node, end marker
  const std::string marker = "\xFF";
  // The default provenance as bytes: four positions of eight bytes each, then the module. Cases
  // below cut it at 32 to replace the module, or drop the first 8 bytes to replace a position.
  auto provBytes = [] {
    Encoder o;
    putProvenance(o, Provenance{});
    return o.take();
  };
  auto u64 = [](std::uint64_t n) {
    Encoder o;
    o.putU64(n);
    return o.take();
  };
  const std::string leafNode = leaf.substr(0, leaf.size() - 1);
  // An application node of one explicit argument.
  const std::string applyToOne = std::string("\x01", 1) + provBytes() + u64(1) + provBytes() + std::string("\x00\x00", 2);
  // Marks a node as one that later references may name by setting a bit in its first byte, the
  // tag. The node must therefore start at index 0 of the string.
  auto remembered = [](std::string node) {
    node[0] = static_cast<char>(static_cast<std::uint8_t>(node[0]) | rememberedBit);
    return node;
  };
  struct Bad {
    const char* what;
    std::string bytes;
  };
  // Cases that end in the marker have to be refused for something other than a missing end.
  // std::string(literal, n) keeps zero bytes, at which a bare literal would stop. Reference
  // indices count remembered nodes from 0, so with one such node index 1 is already out of range.
  // The type-class operation case pairs kind 0x0C, QuantifierTC, with payload 2, though a
  // quantifier has only two values. A huge argument count must be refused before space is reserved
  // for it, or another exception would escape.
  const std::vector<Bad> cases = {
      {"empty input", ""},
      {"only the end marker", marker},
      {"unknown expression tag", std::string("\x0A", 1) + provBytes() + marker},
      {"two expressions", leafNode + leafNode + marker},
      {"application without arguments", leafNode + std::string("\x01", 1) + provBytes() + u64(0) + marker},
      {"application asking for more sub-expressions than read",
       leafNode + std::string("\x01", 1) + provBytes() + u64(1) + provBytes() + std::string("\x00\x00", 2) + marker},
      {"application with a huge argument count", leafNode + std::string("\x01", 1) + provBytes() + u64(UINT64_MAX / 2) + marker},
      {"lambda without its body", leafNode + std::string("\x09", 1) + provBytes() + provBytes() +
                                      std::string("\x02\x00\x00\x00", 4) + marker},
      {"bad module tag", std::string("\x04", 1) + provBytes().substr(0, 32) + "\x05" + u64(1) + "x" + marker},
      {"bad visibility tag", leafNode + leafNode + std::string("\x01", 1) + provBytes() + u64(1) + provBytes() +
                                 std::string("\x07\x00", 2) + marker},
      {"bad inserted flag", leafNode + leafNode + std::string("\x01", 1) + provBytes() + u64(1) + provBytes() +
                                std::string("\x01\x02\x00", 3) + marker},
      {"bad builtin family", std::string("\x03", 1) + provBytes() + "\x06" + marker},
      {"bad constructor", std::string("\x03", 1) + provBytes() + "\x00\x09" + marker},
      {"bad function domain", std::string("\x03", 1) + provBytes() + std::string("\x01\x09\x03\x00", 4) + marker},
      {"payload on a plain function", std::string("\x03", 1) + provBytes() + std::string("\x01\x00\x01\x00", 4) + marker},
      {"bad order operator", std::string("\x03", 1) + provBytes() + std::string("\x01\x12\x00\x04", 4) + marker},
      {"bad type class", std::string("\x03", 1) + provBytes() + std::string("\x03\x0E\x00", 3) + marker},
      {"bad type-class operation payload", std::string("\x03", 1) + provBytes() + std::string("\x04\x0C\x02", 3) + marker},
      {"negative vector length", std::string("\x03", 1) + provBytes() + std::string("\x00\x08", 2) + u64(UINT64_MAX) + marker},
      {"zero denominator", std::string("\x03", 1) + provBytes() + std::string("\x00\x07\x01", 3) + u64(1) + "\x01" +
                               std::string("\x00", 1) + marker},
      {"bad Boolean", std::string("\x03", 1) + provBytes() + std::string("\x00\x03\x02", 3) + marker},
      {"text longer than the input", std::string("\x06", 1) + provBytes() + u64(1000) + "ab" + marker},
      {"invalid UTF-8 name", std::string("\x06", 1) + provBytes() + u64(1) + "\xC3" + marker},
      {"reference before any node is remembered", leafNode + "\xFE" + u64(0) + applyToOne + marker},
      {"reference past the remembered nodes", remembered(leafNode) + "\xFE" + u64(1) + applyToOne + marker},
      {"truncated reference", remembered(leafNode) + "\xFE" + u64(0).substr(0, 3)},
      {"remembered tag of no node kind", std::string("\x8A", 1) + provBytes() + marker},
      {"position beyond 32 bits", std::string("\x06", 1) + u64(std::uint64_t{1} << 40) + provBytes().substr(8) + u64(1) +
                                      "x" + marker},
  };
  // An exception of any other type fails the check as well, so errors from allocation or from
  // number parsing must not leak out of the reader.
  for (const auto& k : cases) EXPECT_THROW(decode(k.bytes), DecodeError) << k.what;

  const std::string badTag("\x02", 1);
  Decoder badDecl(badTag);
  EXPECT_THROW(getNamedDecl(badDecl), DecodeError);
  // The bytes run through the provenance and the name "n", which leaves 0x02 0x05 to be read as
  // the sort.
  std::string sortBytes = std::string("\x00", 1) + provBytes() + std::string("\x00", 1) + u64(1) + "n" + "\x02\x05";
  Decoder badSort(sortBytes);
  EXPECT_THROW(getNamedDecl(badSort), DecodeError);
  // The input ends right after the count, so the reader must report the missing declarations and
  // not try to allocate for them.
  const std::string hugeCount = u64(UINT64_MAX / 4);
  Decoder hugeProg(hugeCount);
  EXPECT_THROW(getNamedProg(hugeProg), DecodeError);
}

TEST(BinaryExpr, CorruptedBytesNeverCrash) {
  for (const std::string& bytes : {encode(everything()), encode(app(doubling(4), {everything(), doubling(3)}))}) {
    // A fixed seed repeats the same corruptions on every run, so a failing round can be
    // reproduced.
    std::mt19937 rng(12345);
    int rejected = 0;
    for (int round = 0; round < 2000; ++round) {
      std::string corrupt = bytes;
      int flips = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < flips; ++k) corrupt[rng() % corrupt.size()] = static_cast<char>(rng() & 0xFF);
      try {
        // A corrupted string may still decode, for instance when a flip only changes a position or
        // writes the old value back, so success is accepted and the result dropped. Other
        // exceptions are not caught and fail the test.
        decode(corrupt);
      } catch (const DecodeError&) {
        ++rejected;
      }
    }
    // Guards against a loop that proves nothing because no corruption was ever noticed.
    EXPECT_GT(rejected, 0);
  }
}

} // namespace

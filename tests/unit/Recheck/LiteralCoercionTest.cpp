// Literal-coercion removal: coercions become literals of their final type,
// uses of the copies of the standard library's vector conversions become
// the converted literal, and the copies are dropped.
#include "Fixtures.hpp"
#include "Torvane/Compile/Monomorphisation.hpp"
#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Compile/Type/Irrelevance.hpp"
#include "Torvane/Compile/Type/Subsystem.hpp"

namespace RecheckTest {
namespace {

using Compile::Monomorphisation::removeLiteralCoercions;
using Syntax::BuiltinConstructor;
using Syntax::BuiltinFunction;
using Syntax::FromNatDomain;
using Syntax::FromRatDomain;

// The checked program (after the standard library's declarations when
// asked) prepared as the re-check does up to this pass, then the pass.
IxProg prepare(const std::string& spec, bool withLibrary) {
  IxProg prog = checkSpec(spec);
  if (withLibrary) prog = Compile::Prelude::mergeImports({Workspace::get().library()}, prog);
  Prelude::SilentBackend backend;
  Prelude::Logger logger(backend, Prelude::NoDetail);
  const IxProg resolved = Compile::Type::Subsystem::resolveInstanceArguments<Builtin>(logger, prog);
  const IxProg relevant = Compile::Type::Irrelevance::removeIrrelevantCode<Builtin>(resolved);
  const IxProg mono{Compile::Monomorphisation::monomorphise<Builtin>(
      logger, [](const IxDecl& d) { return Syntax::isPropertyDecl(d); }, "-", relevant.decls)};
  return removeLiteralCoercions<Builtin>("-", mono);
}

TEST(LiteralCoercions, NumericLiteralsTakeTheirFinalType) {
  EXPECT_EQ(verbose(prepare("@property\n"
                            "p : Bool\n"
                            "p = let x = (2 : Index 3) in let y = (3 : Int) in let z = (1.5 : Rat) in\n"
                            "    let w = (4 : Rat) in let v = (5 : Nat) in x == x and y == y and z == w and v == v\n",
                            false)),
            "@property\n"
            "p : Bool\n"
            "p =\n"
            "  let x : Index =\n"
            "    ann Index 2\n"
            "    in let y : Int =\n"
            "      ann Int 3\n"
            "      in let z : Rat =\n"
            "        ann Rat 1.5\n"
            "        in let w : Rat =\n"
            "          ann Rat 4.0\n"
            "          in let v : Nat =\n"
            "            ann Nat 5\n"
            "            in and\n"
            "              (eqIndex {3} {3} 𝓲4 𝓲4)\n"
            "              (and (eqInt 𝓲3 𝓲3) (and (eqRat 𝓲2 𝓲1) (eqNat 𝓲0 𝓲0)))");
}

// The copies of "vectorToList" and "vectorToVector" that monomorphisation
// made are gone; their uses are the literals themselves.
TEST(LiteralCoercions, VectorLiteralsBecomeListsOrStayVectors) {
  const IxProg out = prepare("@property\n"
                             "p : Bool\n"
                             "p = let xs = ([1.0, 2.0] : List Rat) in let ys = ([3.0] : Vector Rat 1) in True\n",
                             true);
  EXPECT_EQ(verbose(out),
            "@property\n"
            "p : Bool\n"
            "p =\n"
            "  let xs : List Rat =\n"
            "    ann (List Rat) (cons {Rat} 1.0 (cons {Rat} 2.0 (nil {Rat})))\n"
            "    in let ys : Vector Rat = ann (Vector Rat) (LVec1 {Rat} 3.0) in True");
}

IxExpr fromNat(FromNatDomain d) { return builtin(Builtin(BuiltinFunction::FromNat(d))); }
IxExpr fromRat() { return builtin(Builtin(BuiltinFunction::FromRat(FromRatDomain::FromRatToRat))); }
IxExpr ratLit(std::int64_t n) { return builtin(Builtin(BuiltinConstructor::LRat(mpq_class(n)))); }

IxExpr rewrite(const IxExpr& e) {
  const IxProg out = removeLiteralCoercions<Builtin>("-", IxProg{{fun("d", natType(), e)}});
  return *Syntax::bodyOf(out.decls.at(0));
}

// A coercion applied to its implicit arguments and the literal 3 becomes
// the literal of its target type, with the literal's provenance.
TEST(LiteralCoercions, CoercionsBecomeLiteralsWithTheLiteralsProvenance) {
  struct Case {
    FromNatDomain domain;
    BuiltinConstructor expected;
  };
  for (const Case& c : {Case{FromNatDomain::FromNatToIndex, BuiltinConstructor::LIndex(3)},
                        Case{FromNatDomain::FromNatToInt, BuiltinConstructor::LInt(3)},
                        Case{FromNatDomain::FromNatToRat, BuiltinConstructor::LRat(mpq_class(3))}}) {
    const IxExpr out = rewrite(app(fromNat(c.domain), {im(natLit(4)), ex(natLit(3, prov(5))), inst(boolType())}, prov(9)));
    EXPECT_EQ(out, builtin(Builtin(c.expected)));
    EXPECT_EQ(out.provenance(), prov(5));
  }
  // To Nat, and from a rational: the argument itself, whatever it is.
  EXPECT_EQ(rewrite(app(fromNat(FromNatDomain::FromNatToNat), {im(natLit(4)), ex(fv("n"))})), fv("n"));
  EXPECT_EQ(rewrite(app(fromRat(), {ex(ratLit(2))})), ratLit(2));
}

TEST(LiteralCoercions, MalformedCoercionsAreDeveloperErrors) {
  const std::vector<std::pair<IxExpr, std::string>> cases = {
      {app(fromNat(FromNatDomain::FromNatToInt), {im(natLit(4))}), "'fromNatToInt' @ [{4}]"},
      {app(fromNat(FromNatDomain::FromNatToInt), {ex(natLit(1)), ex(natLit(2))}), "'fromNatToInt' @ [1, 2]"},
      {app(fromNat(FromNatDomain::FromNatToInt), {ex(fv("n"))}), "'fromNatToInt' @ [n]"},
      {fromRat(), "'fromRatToRat' @ []"},
      {app(fromRat(), {ex(ratLit(1)), ex(ratLit(2))}), "'fromRatToRat' @ [1.0, 2.0]"},
  };
  for (const auto& [e, what] : cases) {
    const std::string text = compileErrorText([&] { rewrite(e); });
    EXPECT_EQ(text.substr(0, text.find('\n')), "Found partially applied " + what + " in") << text;
  }
  // The declaration follows, as written, in the internal form and raw.
  EXPECT_EQ(compileErrorText([&] { rewrite(fromRat()); }),
            "Found partially applied 'fromRatToRat' @ [] in\n"
            "  d : Nat\n"
            "  d = fromRatToRat\n"
            "\n"
            "  d : Nat\n"
            "  d = fromRatToRat\n"
            "\n"
            "  Just (Builtin (BuiltinFunction (FromRat FromRatToRat)))");
}

// Conversions are the standard library's declarations whose base name (the
// text before the first doubled separator) is one of the two conversions;
// a user's declaration of any name is kept, and so are its uses.
TEST(LiteralCoercions, OnlyTheStandardLibrarysConversionsAreDropped) {
  using Syntax::Module;
  struct Case {
    const char* name;
    Module module;
    bool kept;
  };
  for (const Case& c : {Case{"vectorToList", Module::StdLib, false}, Case{"vectorToList--Rat", Module::StdLib, false},
                        Case{"vectorToVector--Nat--2", Module::StdLib, false},
                        Case{"vectorToListX", Module::StdLib, true}, Case{"vectorToList-Rat", Module::StdLib, true},
                        Case{"vectorToList--Rat", Module::User, true}, Case{"vectorToList", Module::User, true}}) {
    const IxDecl d = fun(c.name, natType(), natLit(0), true, c.module);
    const IxProg out = removeLiteralCoercions<Builtin>("-", IxProg{{d}});
    EXPECT_EQ(out.decls.size(), c.kept ? 1u : 0u) << c.name;
  }
  const IxExpr userUse = app(fv("vectorToList", Module::User), {ex(fv("xs"))});
  EXPECT_EQ(rewrite(userUse), userUse);
}

// A conversion the user applies to a vector that is no literal, or passes on
// unapplied, stays a call, and the declaration it calls stays; a program
// whose only uses convert (a vectorToVector is the vector itself) loses
// the declaration.
TEST(LiteralCoercions, ConversionsOfNoLiteralStayCallsWithTheirDeclaration) {
  using Syntax::Module;
  const IxDecl toList = fun("vectorToList--Rat", natType(), natLit(0), false, Module::StdLib);
  const IxDecl toVector = fun("vectorToVector--Rat", natType(), natLit(0), false, Module::StdLib);
  for (const IxExpr& use : {app(fv("vectorToList--Rat", Module::StdLib), {ex(fv("xs"))}),
                            app(fv("map"), {ex(fv("vectorToList--Rat", Module::StdLib)), ex(fv("xss"))}),
                            app(fv("map"), {ex(fv("vectorToVector--Rat", Module::StdLib)), ex(fv("xss"))})}) {
    const IxProg out = removeLiteralCoercions<Builtin>("-", IxProg{{toList, toVector, fun("d", natType(), use)}});
    ASSERT_EQ(out.decls.size(), 2u) << verbose(out);
    EXPECT_EQ(*Syntax::bodyOf(out.decls.at(1)), use);
  }
  const IxExpr identityUse = app(fv("vectorToVector--Rat", Module::StdLib), {ex(fv("xs"))});
  const IxProg out = removeLiteralCoercions<Builtin>("-", IxProg{{toList, toVector, fun("d", natType(), identityUse)}});
  ASSERT_EQ(out.decls.size(), 1u);
  EXPECT_EQ(*Syntax::bodyOf(out.decls.at(0)), fv("xs"));
}

TEST(LiteralCoercions, ProgramsWithoutLiteralsComeBackUnchanged) {
  const IxProg prog = checkSpec("negate : Bool -> Bool\nnegate x = not x\n");
  EXPECT_EQ(removeLiteralCoercions<Builtin>("-", prog), prog);
}

} // namespace
} // namespace RecheckTest

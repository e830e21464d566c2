// The JSON builtins: their JSON and debug forms, their conversion from the
// standard builtins (with the 64-bit range check of rationals) and back.
#include <gtest/gtest.h>

#include <limits>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../FrontEnd/Fixtures.hpp"
#include "Torvane/Backend/JSON.hpp"

namespace {

using namespace FrontEndTest;
using namespace Torvane::Backend::JSON;
using Syntax::BuiltinConstructor;
using Syntax::BuiltinFunction;
using K = JBuiltinKind;

// The limits are named because the smallest value cannot be written directly: 9223372036854775808
// does not fit a signed 64-bit literal, even with a minus sign in front.
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

// The developer-error text raised by f.
std::string devErrorText(const std::function<void()>& f) {
  // An error of another kind yields a marker text instead of a null dereference, so the caller's
  // comparison fails with something readable.
  auto error = expectCompileError(f);
  const auto* dev = error.get_if<Compile::Error::DevError>();
  if (!dev) return "<not a developer error>";
  return Prelude::layoutAsText(dev->message);
}

// The seven members that carry fields.
bool withPayloadKind(K k) {
  // The loops over the kinds use this to skip members that JBuiltin::plain cannot stand for. A new
  // member with fields has to be added here, or those loops will treat it as a plain one.
  return k == K::Bool || k == K::Index || k == K::Nat || k == K::Int || k == K::Rat || k == K::Vector ||
         k == K::Optimise;
}

// The names matter only to Optimise, which stores them; the other conversions in these tests leave
// the list empty.
JBuiltin convert(const Builtin& b, const NamesEnv& names = {}) { return toJBuiltin(names, b); }

mpq_class rational(const std::string& text) {
  mpq_class r(text);
  // GMP does not reduce a fraction read from text, and its comparisons expect canonical operands,
  // so 2/4 has to become 1/2 before it is used.
  r.canonicalize();
  return r;
}

TEST(JBuiltinJSON, EveryMemberHasItsTagAndContents) {
  // The members with payload, at their extremes where they hold integers.
  const std::vector<std::pair<JBuiltin, std::string>> withPayload{
      {JBuiltin::Bool(false), R"({"tag":"Bool","contents":false})"},
      {JBuiltin::Bool(true), R"({"tag":"Bool","contents":true})"},
      {JBuiltin::Index(0), R"({"tag":"Index","contents":0})"},
      {JBuiltin::Nat(int64Max), R"({"tag":"Nat","contents":9223372036854775807})"},
      {JBuiltin::Int(-5), R"({"tag":"Int","contents":-5})"},
      {JBuiltin::Int(int64Min), R"({"tag":"Int","contents":-9223372036854775808})"},
      {JBuiltin::Int(int64Max), R"({"tag":"Int","contents":9223372036854775807})"},
      {JBuiltin::Rat(1, 2), R"({"tag":"Rat","contents":[1,2]})"},
      {JBuiltin::Rat(-3, 4), R"({"tag":"Rat","contents":[-3,4]})"},
      {JBuiltin::Rat(2, 1), R"({"tag":"Rat","contents":[2,1]})"},
      {JBuiltin::Rat(0, 1), R"({"tag":"Rat","contents":[0,1]})"},
      {JBuiltin::Rat(int64Min, int64Max), R"({"tag":"Rat","contents":[-9223372036854775808,9223372036854775807]})"},
      {JBuiltin::Vector(3), R"({"tag":"Vector","contents":3})"},
      {JBuiltin::Optimise(true, {}), R"({"tag":"Optimise","contents":[true,[]]})"},
      {JBuiltin::Optimise(false, {"y", "x"}), R"({"tag":"Optimise","contents":[false,["y","x"]]})"},
  };
  // The comparison is on exact text, so it also fixes the key order, with "tag" before "contents",
  // and the absence of spaces. The debug form is printed on failure to show which entry broke.
  for (const auto& [b, text] : withPayload) EXPECT_EQ(toEncoding(b), text) << showJBuiltin(b);

  // The plain members: an object with "tag" alone, in declaration order.
  const std::vector<std::string> plainNames{
      "NilList", "ConsList", "Unit", "Not", "And", "Or", "Implies", "Forall", "Exists", "If", "NegInt", "NegRat",
      "AddNat", "AddInt", "AddRat", "SubInt", "SubRat", "MulNat", "MulInt", "MulRat", "DivRat", "PowRat", "MinRat",
      "MaxRat", "EqIndex", "EqNat", "EqInt", "EqRat", "NeIndex", "NeNat", "NeInt", "NeRat", "LeIndex", "LeNat",
      "LeInt", "LeRat", "LtIndex", "LtNat", "LtInt", "LtRat", "GeIndex", "GeNat", "GeInt", "GeRat", "GtIndex",
      "GtNat", "GtInt", "GtRat", "AtVector", "FoldList", "FoldVector", "MapList", "MapVector", "ZipWithVector",
      "Indices", "UnitType", "BoolType", "IndexType", "NatType", "IntType", "RatType", "ListType", "VectorType"};
  std::vector<std::string> seen;
  // The kinds are taken to be numbered from 0 without gaps, with jBuiltinKindCount as the
  // exclusive end; that is what makes the cast valid.
  for (int k = 0; k < jBuiltinKindCount; ++k) {
    const auto kind = static_cast<K>(k);
    if (withPayloadKind(kind)) continue;
    seen.push_back(std::string(jBuiltinName(kind)));
    // The expected tag is built from jBuiltinName, so the name function and the encoder are held
    // to the same spelling.
    EXPECT_EQ(toEncoding(JBuiltin::plain(kind)), R"({"tag":")" + seen.back() + R"("})");
  }
  // Comparing the whole list catches a member that was added, removed, renamed or moved, which the
  // check inside the loop would not notice because it takes its names from the code under test.
  EXPECT_EQ(seen, plainNames);
}

TEST(JBuiltinJSON, ListsAndThePrettyLayout) {
  EXPECT_EQ(toEncodingList({}), "[]");
  EXPECT_EQ(toEncodingList({JBuiltin::plain(K::NilList), JBuiltin::Nat(2)}),
            R"([{"tag":"NilList"},{"tag":"Nat","contents":2}])");
  // The pretty layout indents by two spaces, puts each array element on its own line and ends
  // without a newline.
  EXPECT_EQ(Prelude::encodePrettyJson(toJSON(JBuiltin::Rat(1, 2)), Prelude::prettyJSONConfig),
            "{\n  \"tag\": \"Rat\",\n  \"contents\": [\n    1,\n    2\n  ]\n}");
}

TEST(JBuiltinShow, DebugTextAndEquality) {
  // A negative field is bracketed even at the top level, while zero and positive ones are not.
  EXPECT_EQ(showJBuiltin(JBuiltin::Int(-5)), "Int (-5)");
  EXPECT_EQ(showJBuiltin(JBuiltin::Vector(0)), "Vector 0");
  EXPECT_EQ(showJBuiltin(JBuiltin::Bool(true)), "Bool True");
  EXPECT_EQ(showJBuiltin(JBuiltin::Rat(1, 3)), "Rat 1 3");
  // With 11 as the second argument a builtin that has fields is bracketed, as it would be when it
  // is itself an argument. One without fields, such as AddNat below, stays bare.
  EXPECT_EQ(showJBuiltin(JBuiltin::Rat(1, 3), 11), "(Rat 1 3)");
  EXPECT_EQ(showJBuiltin(JBuiltin::plain(K::AddNat), 11), "AddNat");
  // Names are quoted and escaped, and the list has no space after its commas.
  EXPECT_EQ(showJBuiltin(JBuiltin::Optimise(false, {"x", "a\"b"})), R"(Optimise False ["x","a\"b"])");
  EXPECT_EQ(showJBuiltinList({JBuiltin::plain(K::Not), JBuiltin::Nat(1)}), "[Not,Nat 1]");

  EXPECT_EQ(JBuiltin::Rat(1, 3), JBuiltin::Rat(1, 3));
  EXPECT_NE(JBuiltin::Rat(1, 3), JBuiltin::Rat(3, 1));
  // The names are compared as a list, so a repeated name counts: one x differs from two.
  EXPECT_NE(JBuiltin::Optimise(true, {"x"}), JBuiltin::Optimise(true, {"x", "x"}));
  EXPECT_EQ(JBuiltin::Optimise(true, {"x"}).hash(), JBuiltin::Optimise(true, {"x"}).hash());
  // Both hold the payload 1, so the kind has to enter the hash. Unequal values may collide in
  // general; this asks only that this pair does not.
  EXPECT_NE(JBuiltin::Nat(1).hash(), JBuiltin::Int(1).hash());
}

TEST(ToJBuiltin, RationalsOfAnySizeAreExact) {
  // The sign sits on the numerator and whole numbers get the denominator 1, so -7 is (-7, 1) and 0
  // is (0, 1). The cases step over the 64-bit edge on both sides: -9223372036854775808 still fits
  // and the next number down does not, and the same is done for a denominator. Values beyond the
  // edge are built from mpz_class, as no integer literal can hold them.
  const std::vector<std::pair<std::string, JBuiltin>> cases{
      {"1/3", JBuiltin::Rat(1, 3)},
      {"-7", JBuiltin::Rat(-7, 1)},
      {"0", JBuiltin::Rat(0, 1)},
      {"-9223372036854775808", JBuiltin::Rat(int64Min, 1)},
      {"9223372036854775807/9223372036854775806", JBuiltin::Rat(int64Max, int64Max - 1)},
      {"-9223372036854775809", JBuiltin::Rat(mpz_class("-9223372036854775809"), 1)},
      {"1/9223372036854775808", JBuiltin::Rat(1, mpz_class("9223372036854775808"))},
      {"-100000000000000000001/100000000000000000000",
       JBuiltin::Rat(mpz_class("-100000000000000000001"), mpz_class("100000000000000000000"))},
  };
  for (const auto& [text, expected] : cases) {
    // There are two entry points, a bare rational and an LRat literal, and they must agree on each
    // case.
    EXPECT_EQ(toJBuiltin(NamesEnv{}, rational(text)), expected) << text;
    // The same through the literal of the standard builtins.
    EXPECT_EQ(convert(Builtin(BuiltinConstructor::LRat(rational(text)))), expected) << text;
  }
  // JSON numbers have no size limit: the digits are written exactly.
  const std::string big(72, '9');
  // The numerator ends in 9 and is therefore odd, so it shares no factor with 4 and canonicalising
  // leaves the digits as written. An even numerator would be reduced and the expected text would
  // no longer match.
  EXPECT_EQ(toEncoding(toJBuiltin(NamesEnv{}, rational("-" + big + "/4"))),
            R"({"tag":"Rat","contents":[-)" + big + R"(,4]})");
}

TEST(ToJBuiltin, StandardBuiltins) {
  using Syntax::EqualityDomain;
  using Syntax::EqualityOp;
  using Syntax::OrderDomain;
  using Syntax::OrderOp;
  // A standard comparison is a domain plus an operator, while the JSON side has one kind for each
  // pair: EqIndex with Neq becomes NeIndex, and OrderRat with Ge becomes GeRat. The domain's own
  // name does not decide the result, so both parts have to be looked at.
  const std::vector<std::pair<Builtin, JBuiltin>> cases{
      {BuiltinConstructor::Nil(), JBuiltin::plain(K::NilList)},
      {BuiltinConstructor::Cons(), JBuiltin::plain(K::ConsList)},
      {BuiltinConstructor::LUnit(), JBuiltin::plain(K::Unit)},
      {BuiltinConstructor::LBool(false), JBuiltin::Bool(false)},
      {BuiltinConstructor::LIndex(4), JBuiltin::Index(4)},
      {BuiltinConstructor::LNat(int64Max), JBuiltin::Nat(int64Max)},
      {BuiltinConstructor::LInt(int64Min), JBuiltin::Int(int64Min)},
      {BuiltinConstructor::LInt(int64Max), JBuiltin::Int(int64Max)},
      {BuiltinConstructor::LRat(rational("-1/2")), JBuiltin::Rat(-1, 2)},
      {BuiltinConstructor::LVec(2), JBuiltin::Vector(2)},
      {BuiltinFunction::Quantifier(Syntax::Quantifier::Exists), JBuiltin::plain(K::Exists)},
      {BuiltinFunction::Neg(Syntax::NegDomain::NegRat), JBuiltin::plain(K::NegRat)},
      {BuiltinFunction::Sub(Syntax::SubDomain::SubInt), JBuiltin::plain(K::SubInt)},
      {BuiltinFunction::Mul(Syntax::MulDomain::MulRat), JBuiltin::plain(K::MulRat)},
      {BuiltinFunction::Equals(EqualityDomain::EqIndex, EqualityOp::Neq), JBuiltin::plain(K::NeIndex)},
      {BuiltinFunction::Equals(EqualityDomain::EqRat, EqualityOp::Eq), JBuiltin::plain(K::EqRat)},
      {BuiltinFunction::Order(OrderDomain::OrderRat, OrderOp::Ge), JBuiltin::plain(K::GeRat)},
      {BuiltinFunction::Order(OrderDomain::OrderNat, OrderOp::Lt), JBuiltin::plain(K::LtNat)},
      {BuiltinFunction::Order(OrderDomain::OrderIndex, OrderOp::Gt), JBuiltin::plain(K::GtIndex)},
      {BuiltinFunction::Fold(Syntax::FoldDomain::FoldVector), JBuiltin::plain(K::FoldVector)},
      {BuiltinFunction::At(), JBuiltin::plain(K::AtVector)},
      {Syntax::BuiltinType::Vector, JBuiltin::plain(K::VectorType)},
      {Syntax::BuiltinType::Unit, JBuiltin::plain(K::UnitType)},
  };
  for (const auto& [b, expected] : cases) EXPECT_EQ(convert(b), expected) << Syntax::showBuiltin(b);

  // `Optimise` takes the names environment as it is at the builtin.
  EXPECT_EQ(convert(BuiltinFunction::Optimise(true)), JBuiltin::Optimise(true, {}));
  // The list is copied in the order given, not sorted. The conversion of programs passes the
  // innermost binder first, so y before x is what a lambda over x and then y produces.
  EXPECT_EQ(convert(BuiltinFunction::Optimise(false), {"y", "x"}), JBuiltin::Optimise(false, {"y", "x"}));
  // A JSON builtin converts to itself.
  EXPECT_EQ(toJBuiltin(NamesEnv{}, JBuiltin::Rat(1, 3)), JBuiltin::Rat(1, 3));
}

TEST(ToJBuiltin, BuiltinsThatMustBeGoneAreRefused) {
  const std::string typeClasses = "Type-classes should have been resolved before calling the JSON backend";
  // The type-class entries and NatInDomainConstraint share one message; FromNat, FromRat and Ann
  // each have their own, naming the earlier step that should have removed them.
  const std::vector<std::pair<Builtin, std::string>> refused{
      {Syntax::TypeClass::HasAdd(), typeClasses},
      {Syntax::TypeClassOp::FromNatTC(), typeClasses},
      {Syntax::TypeClassOp::OrderTC(Syntax::OrderOp::Le), typeClasses},
      {Builtin::NatInDomainConstraint(), typeClasses},
      {BuiltinFunction::FromNat(Syntax::FromNatDomain::FromNatToInt), "`FromNat` should have been removed after type-checking."},
      {BuiltinFunction::FromRat(Syntax::FromRatDomain::FromRatToRat), "`FromRat` should have been removed after type-checking."},
      {BuiltinFunction::Ann(), "Type-annotations should have been removed earlier"},
  };
  // The result of convert is ignored because the call has to raise before it returns one. The
  // whole message is compared, so a change of wording must be made here too.
  for (const auto& [b, message] : refused) EXPECT_EQ(devErrorText([&] { convert(b); }), message) << Syntax::showBuiltin(b);
}

TEST(JBuiltinPrinting, ConvertsBackToTheStandardBuiltins) {
  using E = Syntax::Expr<Ix, Builtin>;
  // The result is an expression rather than a builtin because Optimise comes back as an
  // application; the other kinds checked here come back as a single builtin node.
  auto back = [](const JBuiltin& b) {
    return Expr::BuiltinInterface::BuiltinInterface<JBuiltin>::convertBuiltin<Ix>(Provenance{}, b);
  };
  // For an expression that is not a builtin this falls back to a default Builtin instead of
  // dereferencing null.
  auto builtinOf = [](const E& e) { return e.asBuiltin() ? e.asBuiltin()->builtin : Builtin(); };
  // One kind is split again into domain and operator, the reverse of what toJBuiltin does: NeRat,
  // for instance, gives EqRat with Neq.
  EXPECT_EQ(builtinOf(back(JBuiltin::plain(K::EqIndex))),
            Builtin(BuiltinFunction::Equals(Syntax::EqualityDomain::EqIndex, Syntax::EqualityOp::Eq)));
  EXPECT_EQ(builtinOf(back(JBuiltin::plain(K::NeRat))),
            Builtin(BuiltinFunction::Equals(Syntax::EqualityDomain::EqRat, Syntax::EqualityOp::Neq)));
  EXPECT_EQ(builtinOf(back(JBuiltin::plain(K::GtIndex))),
            Builtin(BuiltinFunction::Order(Syntax::OrderDomain::OrderIndex, Syntax::OrderOp::Gt)));
  EXPECT_EQ(builtinOf(back(JBuiltin::Rat(-1, 2))), Builtin(BuiltinConstructor::LRat(rational("-1/2"))));
  // JBuiltin::Rat can be built unreduced, but the standard literal is canonical: 2/4 comes back as
  // 1/2. An unreduced pair therefore does not survive a round trip unchanged.
  EXPECT_EQ(builtinOf(back(JBuiltin::Rat(2, 4))), Builtin(BuiltinConstructor::LRat(rational("1/2"))));
  EXPECT_FALSE(Expr::BuiltinInterface::isCoercion(JBuiltin::Rat(1, 2)));

  // One-to-one: every plain member comes back from the standard builtin it
  // prints as.
  for (int k = 0; k < jBuiltinKindCount; ++k) {
    // The kinds with fields are left out because plain covers only those without. Optimise could
    // not pass through builtinOf in any case, since it comes back as an application.
    const auto kind = static_cast<K>(k);
    if (withPayloadKind(kind)) continue;
    const JBuiltin b = JBuiltin::plain(kind);
    // Starting from the JSON side shows that no two plain kinds share a standard builtin: if GeNat
    // and GtNat were both printed as the same one, at least one of them would come back as the
    // other.
    EXPECT_EQ(convert(builtinOf(back(b))), b) << jBuiltinName(kind);
    EXPECT_FALSE(Expr::BuiltinInterface::isCoercion(b));
  }

  // `Optimise` applied to a free variable named by its names list.
  for (const auto& [names, shown] : std::vector<std::pair<NamesEnv, std::string>>{{{}, ""}, {{"x", "y"}, "[x, y]"}}) {
    // An empty list of names is shown as the empty text, not as "[]"; otherwise the names stand in
    // brackets, separated by a comma and a space, giving "[x, y]".
    const E e = back(JBuiltin::Optimise(false, names));
    const auto* app = e.asApp();
    // The ASSERT checks leave the test at once, so the pointers used afterwards are not null. They
    // point into e, which has to stay alive for the rest of the loop body.
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(builtinOf(app->fun), Builtin(BuiltinFunction::Optimise(false)));
    ASSERT_EQ(app->args.size(), 1u);
    EXPECT_TRUE(app->args[0].visibility.isExplicit());
    ASSERT_NE(app->args[0].expr.asFreeVar(), nullptr);
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma inside Identifier{...} would otherwise split the macro's arguments.
    EXPECT_EQ(app->args[0].expr.asFreeVar()->identifier, (Identifier{Module::User, shown}));
  }
}

TEST(JSONForms, ProvenancePositionAndDomains) {
  const Provenance user = Syntax::mkProvenance({3, 7}, {3, 12}, Module::User);
  const Provenance stdlib = Syntax::mkProvenance({3, 7}, {3, 12}, Module::StdLib);
  // The four numbers are start line, start column, end line and end column, so 3:7 to 3:12 gives
  // [3,7,3,12].
  EXPECT_EQ(compactJSON(provenanceToJSON(user)), R"({"tag":"Provenance","contents":[3,7,3,12]})");
  // The two provenances differ only in their module, which is not written, so their JSON is the
  // same.
  EXPECT_EQ(compactJSON(provenanceToJSON(stdlib)), compactJSON(provenanceToJSON(user)));
  // Negative numbers are written as they stand, neither clamped nor refused.
  EXPECT_EQ(compactJSON(provenanceToJSON(Syntax::mkProvenance({-1, 0}, {0, -2}))),
            R"({"tag":"Provenance","contents":[-1,0,0,-2]})");
  EXPECT_EQ(compactJSON(provenanceToJSON(Syntax::emptyProvenance())), R"({"tag":"Provenance","contents":[0,0,0,0]})");
  EXPECT_EQ(compactJSON(positionToJSON({3, 7})), R"({"tag":"Position","posLine":3,"posColumn":7})");
  EXPECT_EQ(compactJSON(universeLevelToJSON({0})), R"({"tag":"UniverseLevel","contents":0})");

  // A domain is a bare string, without a tag object, and names only the type: NegInt, SubInt and
  // OrderInt all become "Int". Which operation it belongs to cannot be read back from the string.
  EXPECT_EQ(compactJSON(domainToJSON(Syntax::FoldDomain::FoldList)), R"("List")");
  EXPECT_EQ(compactJSON(domainToJSON(Syntax::NegDomain::NegInt)), R"("Int")");
  EXPECT_EQ(compactJSON(domainToJSON(Syntax::AddDomain::AddRat)), R"("Rat")");
  EXPECT_EQ(compactJSON(domainToJSON(Syntax::SubDomain::SubInt)), R"("Int")");
  EXPECT_EQ(compactJSON(domainToJSON(Syntax::MulDomain::MulNat)), R"("Nat")");
  EXPECT_EQ(compactJSON(domainToJSON(Syntax::EqualityDomain::EqIndex)), R"("Index")");
  EXPECT_EQ(compactJSON(domainToJSON(Syntax::OrderDomain::OrderIndex)), R"("Index")");
  EXPECT_EQ(compactJSON(domainToJSON(Syntax::OrderDomain::OrderInt)), R"("Int")");
  const std::vector<Syntax::DivDomain> divs{Syntax::DivDomain::DivRat, Syntax::DivDomain::DivRat};
  // DivRat is the exception and becomes an empty array instead of "Rat", so two of them give
  // [[],[]]. The lambda is there because domainToJSON accepts many domain types, and its bare name
  // would not tell listToJSON which one is meant; provenanceToJSON below can be passed by name.
  EXPECT_EQ(compactJSON(listToJSON(divs, [](auto d) { return domainToJSON(d); })), "[[],[]]");
  EXPECT_EQ(compactJSON(listToJSON(std::vector<Provenance>{}, provenanceToJSON)), "[]");
}

} // namespace

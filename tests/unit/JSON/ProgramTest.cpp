// The pass "conversion to JSON" on programs built by hand: the relevant-only
// form (explicit arguments, saturated and partial applications, implicit
// lambdas removed), the names of variables and builtins' environments, the
// document layout and the developer errors.
#include <gtest/gtest.h>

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
using V = Syntax::Visibility;

std::string toJSONText(const IxProg& p) {
  return Prelude::runSilentLogger([&](Prelude::Logger& logger) { return Prelude::layoutAsText(compileProgToJSON(logger, p)); });
}
// The document in compact form, for comparing structure.
std::string compact(const IxProg& p) { return compactJSON(Prelude::parseJson(toJSONText(p))); }

std::string devErrorText(const std::function<void()>& f) {
  auto error = expectCompileError(f);
  const auto* dev = error.get_if<Compile::Error::DevError>();
  if (!dev) return "<not a developer error>";
  return Prelude::layoutAsText(dev->message);
}

IxExpr builtin(Builtin b, Provenance p = {}) { return IxExpr::Builtin(p, std::move(b)); }
IxExpr nat() { return builtinType(BuiltinType::Nat); }
IxExpr natLit(std::int64_t n) { return builtin(BuiltinConstructor::LNat(n)); }
IxExpr addNat() { return builtin(BuiltinFunction::Add(Syntax::AddDomain::AddNat)); }
IxExpr natToNat() { return pi(std::nullopt, nat(), nat()); }
IxDecl network(std::string name, IxExpr type) {
  return Syntax::DefAbstract<IxExpr>{Provenance{}, Identifier{Module::User, std::move(name)},
                                     Syntax::DefAbstractSort::NetworkDef(), std::move(type)};
}

const std::string P0 = R"({"tag":"Provenance","contents":[0,0,0,0]})";
std::string B(const std::string& tag) { return R"({"tag":"Builtin","contents":[)" + P0 + R"(,{"tag":")" + tag + R"("}]})"; }
std::string BNat(std::int64_t n) {
  return R"({"tag":"Builtin","contents":[)" + P0 + R"(,{"tag":"Nat","contents":)" + std::to_string(n) + "}]}";
}
std::string FV(const std::string& n) { return R"({"tag":"FreeVar","contents":[)" + P0 + R"(,")" + n + R"("]})"; }
std::string BV(const std::string& n) { return R"({"tag":"BoundVar","contents":[)" + P0 + R"(,")" + n + R"("]})"; }
std::string mainOf(const std::string& decls) { return R"({"tag":"Main","contents":[)" + decls + "]}"; }
std::string fn(const std::string& name, const std::string& type, const std::string& body) {
  return R"({"tag":"DefFunction","contents":[)" + P0 + R"(,")" + name + R"(",)" + type + "," + body + "]}";
}

TEST(ConvertToJSON, EmptyProgramIsFourLines) {
  EXPECT_EQ(toJSONText(IxProg{}), "{\n  \"tag\": \"Main\",\n  \"contents\": []\n}");
}

// The postulate n : Nat and inc : Nat -> Nat, inc = \x -> x + n, with a
// provenance of its own on every node (line k for node k).
TEST(ConvertToJSON, PostulateAndIncrement) {
  auto P = [](std::int32_t k) { return Syntax::mkProvenance({k, 1}, {k, 2}); };
  auto natAt = [&](std::int64_t k) { return builtin(Syntax::BuiltinType::Nat, P(k)); };
  auto bind = [&](std::int64_t k, std::optional<Name> name, IxExpr type) {
    IxBinder b = binder(std::move(name), std::move(type));
    b.provenance = P(k);
    return b;
  };
  auto incWith = [&](std::vector<IxArg> args) {
    const IxExpr body = IxExpr::App(P(11), builtin(BuiltinFunction::Add(Syntax::AddDomain::AddNat), P(12)), std::move(args));
    return IxProg{{Syntax::DefAbstract<IxExpr>{P(1), Identifier{Module::User, "n"}, Syntax::DefAbstractSort::PostulateDef(), natAt(2)},
                   Syntax::DefFunction<IxExpr>{P(3), Identifier{Module::User, "inc"}, {},
                                               IxExpr::Pi(P(4), bind(5, std::nullopt, natAt(6)), natAt(7)),
                                               IxExpr::Lam(P(8), bind(9, "x", natAt(10)), body)}}};
  };
  const IxExpr x = IxExpr::BoundVar(P(13), Ix(0));
  const IxExpr n = IxExpr::FreeVar(P(14), Identifier{Module::StdLib, "n"});
  const std::string text = toJSONText(incWith({arg(x), arg(n)}));

  auto prov = [](int k) { return R"({"tag":"Provenance","contents":[)" + std::to_string(k) + ",1," + std::to_string(k) + ",2]}"; };
  auto natType = [&](int k) { return R"({"tag":"Builtin","contents":[)" + prov(k) + R"(,{"tag":"NatType"}]})"; };
  auto doc = [&](const std::string& r) {
    return mainOf(R"({"tag":"DefPostulate","contents":[)" + prov(1) + R"(,"n",)" + natType(2) + "]}," +
                  R"({"tag":"DefFunction","contents":[)" + prov(3) + R"(,"inc",{"tag":"Pi","contents":[)" + prov(4) +
                  R"(,{"tag":"Binder","contents":[)" + prov(5) + ",null," + natType(6) + "]}," + natType(7) + "]}," +
                  R"({"tag":"Lam","contents":[)" + prov(8) + R"(,[{"tag":"Binder","contents":[)" + prov(9) + R"(,"x",)" +
                  natType(10) + "]}]," + r + "]}]}");
  };
  const std::string addNat = R"({"tag":"Builtin","contents":[)" + prov(12) + R"(,{"tag":"AddNat"}]})";
  const std::string xJ = R"({"tag":"BoundVar","contents":[)" + prov(13) + R"(,"x"]})";
  const std::string nJ = R"({"tag":"FreeVar","contents":[)" + prov(14) + R"(,"n"]})";
  EXPECT_EQ(compactJSON(Prelude::parseJson(text)),
            doc(R"({"tag":"App","contents":[)" + prov(11) + "," + addNat + ",[" + xJ + "," + nJ + "]]}"));
  const std::string firstLines =
      "{\n  \"tag\": \"Main\",\n  \"contents\": [\n    {\n      \"tag\": \"DefPostulate\",\n      \"contents\": [\n        {\n";
  EXPECT_EQ(text.substr(0, firstLines.size()), firstLines);
  EXPECT_EQ(text.back(), '}');

  // With x alone the addition is partial, of arity 2.
  EXPECT_EQ(compact(incWith({arg(x)})),
            doc(R"({"tag":"PartialApp","contents":[)" + prov(11) + ",2," + addNat + ",[" + xJ + "]]}"));
}

TEST(ConvertToJSON, ApplicationsBySaturation) {
  // f : {A : Type} -> A -> A -> A has arity 3 (every binder of a declared
  // function counts); the builtin addition has arity 2 (explicit binders).
  const IxExpr fType = pi("A", type0(), pi(std::nullopt, var(0), pi(std::nullopt, var(1), var(2))), V::Implicit(false));
  auto withUse = [&](IxExpr body) {
    return IxProg{{postulate("f", fType), postulate("h", pi(std::nullopt, nat(), natToNat())), function("u", nat(), std::move(body))}};
  };
  const std::string decls = R"({"tag":"DefPostulate","contents":[)" + P0 + R"(,"f",{"tag":"Pi","contents":[)" + P0 +
                            R"(,{"tag":"Binder","contents":[)" + P0 + R"(,"A",{"tag":"Universe","contents":[)" + P0 +
                            R"(,0]}]},{"tag":"Pi","contents":[)" + P0 + R"(,{"tag":"Binder","contents":[)" + P0 +
                            R"(,null,)" + BV("A") + R"(]},{"tag":"Pi","contents":[)" + P0 + R"(,{"tag":"Binder","contents":[)" +
                            P0 + R"(,null,)" + BV("A") + R"(]},)" + BV("A") + "]}]}]}]}," +
                            R"({"tag":"DefPostulate","contents":[)" + P0 + R"(,"h",{"tag":"Pi","contents":[)" + P0 +
                            R"(,{"tag":"Binder","contents":[)" + P0 + ",null," + B("NatType") + R"(]},{"tag":"Pi","contents":[)" +
                            P0 + R"(,{"tag":"Binder","contents":[)" + P0 + ",null," + B("NatType") + "]}," + B("NatType") + "]}]}]},";
  auto use = [&](const std::string& body) { return mainOf(decls + fn("u", B("NatType"), body)); };
  auto partial = [](int arity, const std::string& f, const std::string& args) {
    return R"({"tag":"PartialApp","contents":[)" + P0 + "," + std::to_string(arity) + "," + f + ",[" + args + "]]}";
  };
  auto full = [](const std::string& f, const std::string& args) {
    return R"({"tag":"App","contents":[)" + P0 + "," + f + ",[" + args + "]]}";
  };

  // Implicit arguments are dropped; two explicit ones of three is partial.
  EXPECT_EQ(compact(withUse(app(freeVar("f"), {arg(nat(), V::Implicit(true)), arg(natLit(1)), arg(natLit(2))}))),
            use(partial(3, FV("f"), BNat(1) + "," + BNat(2))));
  // Only implicit arguments: the function alone.
  EXPECT_EQ(compact(withUse(app(freeVar("f"), {arg(nat(), V::Implicit(true))}))), use(FV("f")));
  // Nested: the inner application is partial, the outer one saturates what
  // is left of the arity.
  EXPECT_EQ(compact(withUse(app(app(freeVar("h"), {arg(natLit(1))}), {arg(natLit(2))}))),
            use(full(partial(2, FV("h"), BNat(1)), BNat(2))));
  // A type annotation is the annotated expression.
  EXPECT_EQ(compact(withUse(app(builtin(BuiltinFunction::Ann()), {arg(nat()), arg(natLit(5))}))), use(BNat(5)));
  // The builtin's arity counts explicit binders only.
  EXPECT_EQ(compact(withUse(app(addNat(), {arg(natLit(1))}))), use(partial(2, B("AddNat"), BNat(1))));

  // A bound variable counts the binders of its normalised type; a lambda in
  // function position counts its binder and then its body's arity.
  const IxExpr threeArgs = pi(std::nullopt, nat(), pi(std::nullopt, nat(), natToNat()));
  const std::string boundUse = compact(IxProg{{function("b", pi("g", threeArgs, nat()), lam("g", threeArgs, app(var(0), {arg(natLit(1))})))}});
  EXPECT_NE(boundUse.find(partial(3, BV("g"), BNat(1))), std::string::npos) << boundUse;
  const std::string lamUse = compact(withUse(app(lam("z", nat(), addNat()), {arg(natLit(1))})));
  EXPECT_NE(lamUse.find(R"({"tag":"PartialApp","contents":[)" + P0 + ",3,"), std::string::npos) << lamUse;

  // More explicit arguments than the arity (a result that is a function):
  // the saturated application applied to the rest, whether the arguments
  // come in one application or the saturated one is applied again.
  const std::string overApplied = full(full(FV("h"), BNat(1) + "," + BNat(2)), BNat(3));
  EXPECT_EQ(compact(withUse(app(freeVar("h"), {arg(natLit(1)), arg(natLit(2)), arg(natLit(3))}))), use(overApplied));
  EXPECT_EQ(compact(withUse(app(app(freeVar("h"), {arg(natLit(1)), arg(natLit(2))}), {arg(natLit(3))}))),
            use(overApplied));
}

TEST(ConvertToJSON, LambdasBindersAndNames) {
  // \{a} x {b} y -> addNat x y, with a and b removed.
  const IxExpr body = app(addNat(), {arg(var(2)), arg(var(0))});
  const IxExpr chain = lam("a", type0(), lam("x", nat(), lam("b", type0(), lam("y", nat(), body), V::Instance(false))), V::Implicit(false));
  const IxExpr usesUnit = lam("a", type0(), lam("x", nat(), app(freeVar("k"), {arg(var(1)), arg(var(0))})), V::Implicit(false));
  const IxProg p{{postulate("k", pi(std::nullopt, type0(), natToNat())),
                  function("g", natToNat(), chain), function("v", natToNat(), usesUnit)}};
  const std::string text = compact(p);
  const std::string binderX = R"({"tag":"Binder","contents":[)" + P0 + R"(,"x",)" + B("NatType") + "]}";
  const std::string binderY = R"({"tag":"Binder","contents":[)" + P0 + R"(,"y",)" + B("NatType") + "]}";
  EXPECT_NE(text.find(R"({"tag":"Lam","contents":[)" + P0 + ",[" + binderX + "," + binderY + R"(],{"tag":"App","contents":[)" +
                      P0 + "," + B("AddNat") + ",[" + BV("x") + "," + BV("y") + "]]}]}"),
            std::string::npos)
      << text;
  // The removed variable becomes the unit literal with the empty provenance.
  EXPECT_NE(text.find(R"({"tag":"App","contents":[)" + P0 + "," + FV("k") + ",[" + B("Unit") + "," + BV("x") + "]]}"),
            std::string::npos)
      << text;

  // A chain of implicit lambdas only is a `Lam` without binders.
  const std::string onlyImplicit = compact(IxProg{{function("c", pi("A", type0(), nat(), V::Implicit(false)),
                                                           lam("A", type0(), natLit(7), V::Implicit(false)))}});
  EXPECT_NE(onlyImplicit.find(R"({"tag":"Lam","contents":[)" + P0 + ",[]," + BNat(7) + "]}"), std::string::npos)
      << onlyImplicit;

  // A function type keeps its implicit binder; an unnamed binder's variable
  // is written "_"; a let keeps its binder.
  const IxExpr piImplicit = pi("A", type0(), pi(std::nullopt, var(0), var(1)), V::Implicit(false));
  const IxExpr letBody = IxExpr::Let(Provenance{}, natLit(1), binder(std::nullopt, nat()), var(0));
  const std::string second = compact(IxProg{{postulate("q", piImplicit), function("w", nat(), letBody)}});
  EXPECT_NE(second.find(R"(,"A",{"tag":"Universe")"), std::string::npos) << second;
  EXPECT_NE(second.find(R"({"tag":"Let","contents":[)" + P0 + "," + BNat(1) + R"(,{"tag":"Binder","contents":[)" + P0 +
                        ",null," + B("NatType") + "]}," + BV("_") + "]}"),
            std::string::npos)
      << second;
}

TEST(ConvertToJSON, OptimiseSeesTheBindersInScope) {
  const IxExpr opt = builtin(BuiltinFunction::Optimise(true));
  const IxExpr ratTy = builtinType(BuiltinType::Rat);
  auto optimiseOf = [&](const IxExpr& body) {
    const std::string text = compact(IxProg{{postulate("t", ratTy), function("o", ratTy, body)}});
    const auto at = text.find(R"({"tag":"Optimise","contents":[true,)");
    return at == std::string::npos ? text : text.substr(at + 35, text.find("]}", at) - at - 35 + 1);
  };
  EXPECT_EQ(optimiseOf(opt), "[]]");
  EXPECT_EQ(optimiseOf(lam("x", ratTy, lam("y", ratTy, opt))), R"(["y","x"]])");
  EXPECT_EQ(optimiseOf(lam(std::nullopt, ratTy, opt)), R"(["<missing-name>"]])");
}

TEST(ConvertToJSON, DeveloperErrors) {
  EXPECT_EQ(devErrorText([] { toJSONText(IxProg{{postulate("a", nat()), network("f", natToNat())}}); }),
            "All 'network' declarations should have been removed before 'conversion to JSON'");
  EXPECT_EQ(devErrorText([] { toJSONText(IxProg{{function("h", nat(), IxExpr::Hole(Provenance{}, "_x"))}}); }),
            "encountered unexpected expression 'Hole' during conversion to JSON. We should have resolved this during type-checking.");
  EXPECT_EQ(devErrorText([] { toJSONText(IxProg{{function("m", nat(), IxExpr::Meta(Provenance{}, Syntax::MetaID{3}))}}); }),
            "encountered unexpected expression 'Meta' during conversion to JSON. We should have resolved this during type-checking.");
  const std::string universe = devErrorText([] { toJSONText(IxProg{{function("u", nat(), app(type0(), {arg(natLit(1))}))}}); });
  EXPECT_EQ(universe.rfind("encountered unexpected expression '", 0), 0u) << universe;
  EXPECT_NE(universe.find("' during conversion to JSON. This is ill-typed."), std::string::npos) << universe;
}

TEST(ConvertToJSON, LogsItsPassesAndFunctionTypes) {
  const IxProg p{{postulate("h", pi(std::nullopt, nat(), natToNat())), function("u", nat(), app(freeVar("h"), {arg(natLit(1)), arg(natLit(2))}))}};
  auto records = logTexts(Prelude::LoggingLevel::MaxDetail, [&](Prelude::Logger& logger) { compileProgToJSON(logger, p); });
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front(), "Starting conversion to JSON");
  auto has = [&](const std::string& r) { return std::find(records.begin(), records.end(), r) != records.end(); };
  EXPECT_TRUE(has(" Starting conversion to JSON of 'u'"));
  // The normal form of h's type, when h is the function of an application.
  EXPECT_TRUE(has("  Nat -> Nat -> Nat"));
  auto min = logTexts(Prelude::LoggingLevel::MinDetail, [&](Prelude::Logger& logger) { compileProgToJSON(logger, p); });
  EXPECT_EQ(records.size(), min.size() + 1) << "one record of h's type at MaxDetail";
}

} // namespace

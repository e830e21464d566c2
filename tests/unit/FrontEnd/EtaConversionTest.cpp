// Arities and eta-expansion of checked programs.
#include <gtest/gtest.h>

#include "Fixtures.hpp"
#include "Torvane/Compile/Arity.hpp"
#include "Torvane/Compile/EtaConversion.hpp"
#include "Torvane/Expr/Normalised.hpp"

namespace {

using namespace FrontEndTest;
using Compile::EtaConversion::etaExpandProg;
using Value = Expr::Normalised::Value<Builtin>;
using V = Syntax::Visibility;

// Checks that eta-expansion gives a function body as many lambdas as its type has pis, by
// comparing de Bruijn terms with expected ones built by hand. Most expansion tests append
// declarations to basics() through withBasics(), with the function under test last, run expand()
// and read the result through lastBody(). That order matters, because lastBody() looks only at the
// final declaration. The arity test works on single types and terms and needs no program.
IxProg expand(const IxProg& p) {
  return Prelude::runSilentLogger([&](Prelude::Logger& logger) { return etaExpandProg(logger, p); });
}

// The last declaration must have a body, and the program must outlive the returned reference.
const IxExpr& lastBody(const IxProg& p) { return *Syntax::bodyOf(p.decls.back()); }

// The binder of an inserted lambda: shown by name only, flag set.
IxBinder lamBinder(const Name& name, IxExpr type, V v = V::Explicit()) {
  return IxBinder{Provenance{}, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(name), true}, v,
                  Syntax::Relevance::Relevant, std::move(type)};
}
// Expected terms use this for lambdas the expansion adds and the fixtures' lam() for those already
// in the body, as the two build different display forms.
IxExpr lamOf(const Name& name, IxExpr type, IxExpr body, V v = V::Explicit()) {
  return IxExpr::Lam(Provenance{}, lamBinder(name, std::move(type), v), std::move(body));
}

// Postulated types A, B, C and a postulated function f : A -> B -> C.
std::vector<IxDecl> basics() {
  // The types come before f and a, whose own types mention them.
  return {postulate("A", type0()), postulate("B", type0()), postulate("C", type0()),
          postulate("f", pi(std::nullopt, freeVar("A"), pi(std::nullopt, freeVar("B"), freeVar("C")))),
          postulate("a", freeVar("A"))};
}
IxProg withBasics(std::vector<IxDecl> more) {
  // New declarations go after the basics, so they can refer to them and the last one given stays
  // last.
  IxProg p{basics()};
  for (auto& d : more) p.decls.push_back(std::move(d));
  return p;
}

TEST(Arity, CountsBindersUpToTheFirstOtherNode) {
  // The single pi is implicit and still counts here, unlike in the explicit arity below.
  EXPECT_EQ(Compile::Arity::arityFromVType(Value::VPi(Expr::Normalised::VBinder<Builtin>{Provenance{}, {}, V::Implicit(),
                                                                                           Syntax::Relevance::Relevant,
                                                                                           Value::VUniverse({0})},
                                                      Value::VUniverse({0}))),
            1);
  EXPECT_EQ(Compile::Arity::arityFromVType(Value::VUniverse({0})), 0);
  // The implicit n is skipped and only x counts, giving 1; the instance binder on the next line is
  // skipped in the same way.
  EXPECT_EQ(Compile::Arity::explicitArityFromType(pi("n", type0(), pi("x", var(0), var(1)), V::Implicit())), 1);
  EXPECT_EQ(Compile::Arity::explicitArityFromType(pi("i", type0(), pi("x", type0(), type0()), V::Instance())), 1);
  // A let in front ends the count at once, so the lambda inside it is not seen.
  EXPECT_EQ(Compile::Arity::lamArity(IxExpr::Let(Provenance{}, type0(), binder("x", type0()), lam("y", type0(), var(0)))), 0);
  // Lambdas count whatever their visibility, so the implicit inner one makes it 2.
  EXPECT_EQ(Compile::Arity::lamArity(lam("x", type0(), lam("y", type0(), var(0), V::Implicit()))), 2);
}

TEST(EtaConversion, TheWorkedExample) {
  IxProg p = withBasics({function("g", pi("x", freeVar("A"), pi("y", freeVar("B"), freeVar("C"))), freeVar("f"))});
  IxProg out = expand(p);
  // The new lambdas take the names x and y from the pis. Inside both, x is one binder further out,
  // so it is var(1) and y is var(0).
  EXPECT_EQ(lastBody(out), lamOf("x", freeVar("A"), lamOf("y", freeVar("B"), app(freeVar("f"), {arg(var(1)), arg(var(0))}))));
  // The type stays as written; the other declarations are unchanged.
  EXPECT_EQ(Syntax::typeOf(out.decls.back()), Syntax::typeOf(p.decls.back()));
  EXPECT_EQ(std::vector<IxDecl>(out.decls.begin(), out.decls.end() - 1), basics());
}

TEST(EtaConversion, ExpandedDeclarationsAreUnchanged) {
  // g already has one lambda for its one pi, and the type of h has no pi, so neither needs a
  // change.
  IxProg p = withBasics({function("g", pi("x", freeVar("A"), freeVar("A")), lam("x", freeVar("A"), var(0))),
                         function("h", freeVar("A"), freeVar("a"))});
  EXPECT_EQ(expand(p), p);
}

TEST(EtaConversion, AnApplicationIsExtendedInPlace) {
  // h takes four arguments and the body supplies two, which leaves two for the two pis of g.
  IxProg p = withBasics({postulate("h", pi(std::nullopt, freeVar("A"),
                                           pi(std::nullopt, freeVar("A"), pi(std::nullopt, freeVar("A"), pi(std::nullopt, freeVar("A"), freeVar("A")))))),
                         function("g", pi(std::nullopt, freeVar("A"), pi(std::nullopt, freeVar("A"), freeVar("A"))),
                                  app(freeVar("h"), {arg(freeVar("a")), arg(freeVar("a"))}))});
  // The new arguments join the existing list instead of wrapping it in a second application. The
  // pis have no names, so the lambdas are called _x0 and _x1.
  EXPECT_EQ(lastBody(expand(p)),
            lamOf("_x0", freeVar("A"),
                  lamOf("_x1", freeVar("A"), app(freeVar("h"), {arg(freeVar("a")), arg(freeVar("a")), arg(var(1)), arg(var(0))}))));
}

TEST(EtaConversion, ImplicitBindersGiveImplicitLambdasAndArguments) {
  IxProg p = withBasics({postulate("k", pi("x", freeVar("A"), freeVar("A"), V::Implicit())),
                         function("g", pi("x", freeVar("A"), freeVar("A"), V::Implicit()), freeVar("k"))});
  // The pi's visibility must reach both the lambda and the argument passed to k.
  EXPECT_EQ(lastBody(expand(p)), lamOf("x", freeVar("A"), app(freeVar("k"), {arg(var(0), V::Implicit())}), V::Implicit()));
}

TEST(EtaConversion, TypesAreNormalisedWithEarlierDeclarations) {
  // The type of g is just the name T, which shows no pi until T is unfolded to A -> B. T is
  // therefore declared before g.
  IxProg p = withBasics({function("T", type0(), pi(std::nullopt, freeVar("A"), freeVar("B"))),
                         postulate("k", pi(std::nullopt, freeVar("A"), freeVar("B"))), function("g", freeVar("T"), freeVar("k"))});
  EXPECT_EQ(lastBody(expand(p)), lamOf("_x0", freeVar("A"), app(freeVar("k"), {arg(var(0))})));
}

TEST(EtaConversion, InsertedBindersAfterAnExistingLambdaAreQuotedInFullScope) {
  // g : (x : A) -> P x -> A with body \x -> k x: the inserted binder's type
  // refers to x, which the existing lambda binds.
  IxProg p = withBasics({postulate("P", pi(std::nullopt, freeVar("A"), type0())),
                         postulate("k", pi("x", freeVar("A"), pi(std::nullopt, app(freeVar("P"), {arg(var(0))}), freeVar("A")))),
                         function("g", pi("x", freeVar("A"), pi(std::nullopt, app(freeVar("P"), {arg(var(0))}), freeVar("A"))),
                                  lam("x", freeVar("A"), app(freeVar("k"), {arg(var(0))})))});
  // Under x, the inserted binder has type P applied to var(0). One lambda deeper, the old argument
  // x shifts from var(0) to var(1) and the new one takes var(0). The name is _x1 although only one
  // lambda is inserted, since it belongs to the second pi.
  const IxExpr expected =
      lam("x", freeVar("A"),
          lamOf("_x1", app(freeVar("P"), {arg(var(0))}), app(freeVar("k"), {arg(var(1)), arg(var(0))})));
  EXPECT_EQ(lastBody(expand(p)), expected);
}

TEST(EtaConversion, MoreLambdasThanPisIsADeveloperError) {
  // The type A has no pi to match the single lambda in the body.
  IxProg p = withBasics({function("g", freeVar("A"), lam("x", freeVar("A"), var(0)))});
  auto error = expectCompileError([&] { expand(p); });
  const auto* dev = error.get_if<Compile::Error::DevError>();
  ASSERT_NE(dev, nullptr);
  const std::string text = Prelude::layoutAsText(dev->message);
  // Finding the text with rfind at position 0 is a prefix test. Only the labels are compared, not
  // the printed terms after them.
  EXPECT_EQ(text.rfind("More lambdas found than pis during eta-expansion of 'g':\n  type: ", 0), 0u) << text;
  EXPECT_NE(text.find("\n  body: "), std::string::npos) << text;
  EXPECT_NE(text.find("\n  problematic-type: "), std::string::npos) << text;
  EXPECT_NE(text.find("\n  problematic-body "), std::string::npos) << text;
}

} // namespace

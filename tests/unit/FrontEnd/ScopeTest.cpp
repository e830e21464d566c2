// Scope checking: resolution of names to indices and identifiers,
// generalisation of unbound names in function types, and the scope errors
// with their positions.
#include <gtest/gtest.h>

#include <algorithm>

#include "Fixtures.hpp"
#include "Torvane/Compile/Scope.hpp"
#include "Torvane/Compile/Scope/Errors.hpp"

namespace {

using namespace FrontEndTest;
using Compile::Error::DeclarationBoundShadowing;
using Compile::Error::DeclarationDeclarationShadowing;
using Compile::Error::UnboundName;
using Compile::Scope::scopeCheck;
using Compile::Scope::scopeCheckClosedExpr;
using Syntax::ExprKind;

// Parses the text and scope checks it without logging. A scope error leaves as an exception, which
// checkFails relies on.
IxProg check(std::string_view text, const std::vector<IxProg>& imports = {}) {
  return Prelude::runSilentLogger([&](Prelude::Logger& logger) { return scopeCheck(logger, imports, parseSpec(text)); });
}

const IxExpr& typeOfDecl(const IxProg& p, std::size_t k) { return Syntax::typeOf(p.decls.at(k)); }
// Only for declarations that have a body: bodyOf gives a null pointer for the others, and it is
// dereferenced here unchecked.
const IxExpr& bodyOfDecl(const IxProg& p, std::size_t k) { return *Syntax::bodyOf(p.decls.at(k)); }

// The names of the leading function-type binders, outermost first.
std::vector<std::string> binderNames(const IxExpr& type) {
  std::vector<std::string> names;
  // Stops at the first part that is not a function type, so the result type adds nothing. Binders
  // without a name give an empty string: the generalised type of id : A -> A yields "A" and "".
  for (const IxExpr* t = &type; const auto* p = t->asPi(); t = &p->body)
    names.push_back(p->binder.displayForm.namingForm.nameOrEmpty());
  return names;
}

// Runs a check that has to fail and returns its error, so that a test can pick out the expected
// kind with get_if and print the whole error when it is another kind.
Compile::Error::CompileError checkFails(std::string_view text, const std::vector<IxProg>& imports = {}) {
  return expectCompileError([&] { check(text, imports); });
}

TEST(Scope, EmptyProgramLogsOnlyThePassBracket) {
  std::vector<std::string> records = logTexts(Prelude::MaxDetail, [](Prelude::Logger& logger) {
    EXPECT_TRUE(scopeCheck(logger, std::vector<IxProg>{}, NamedProg{}).decls.empty());
  });
  // Even at the highest detail, a program without declarations logs nothing between the opening
  // and the closing record.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], "Starting scope checking");
  EXPECT_EQ(records[1].rfind("Finished scope checking", 0), 0u);
}

TEST(Scope, GeneralisesAnUnboundTypeVariableOfAFunction) {
  std::vector<std::string> records;
  IxProg p;
  records = logTexts(Prelude::MaxDetail, [&](Prelude::Logger& logger) {
    p = scopeCheck(logger, std::vector<IxProg>{}, parseSpec("id : A -> A\nid x = x\n"));
  });
  const auto* outer = typeOfDecl(p, 0).asPi();
  ASSERT_NE(outer, nullptr);
  const IxBinder& b = outer->binder;
  EXPECT_EQ(b.displayForm, (Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName("A"), true}));
  EXPECT_EQ(b.visibility, Syntax::Visibility::Implicit(true));
  EXPECT_EQ(b.relevance, Syntax::Relevance::Relevant);
  ASSERT_NE(b.type.asHole(), nullptr);
  EXPECT_EQ(b.type.asHole()->name, std::string(Syntax::holeNamePrefix) + "typeOf[A]");
  // The binder and its hole carry the provenance of the last occurrence.
  EXPECT_EQ(b.provenance, prov(1, 11, 11));
  // In id : A -> A the two uses of A are at columns 6 and 11, and the later one is taken.
  EXPECT_EQ(b.type.provenance(), prov(1, 11, 11));
  // A -> A: the domain is index 0, the codomain (under the arrow) index 1.
  const auto* arrow = outer->body.asPi();
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->binder.type, var(0));
  EXPECT_EQ(arrow->body, var(1));
  // The generalised A is a binder of the type only. The body still has a single lambda, for x, so
  // x is index 0 directly under it.
  EXPECT_EQ(bodyOfDecl(p, 0).asLam()->body, var(0));
  // A occurs twice but is generalised, and logged, once.
  EXPECT_EQ(std::count_if(records.begin(), records.end(),
                          [](const std::string& r) { return r.find("Generalising over unbound variable 'A'") != std::string::npos; }),
            1);
}

TEST(Scope, GeneralisedBindersFollowTheLastOccurrences) {
  std::vector<std::string> records;
  IxProg p;
  records = logTexts(Prelude::MaxDetail, [&](Prelude::Logger& logger) {
    p = scopeCheck(logger, std::vector<IxProg>{},
                   parseSpec("f : forallT {@0 n} . {{HasAdd A B C}} -> Vector A n -> Vector B n -> Vector C n\n"
                             "f = ?body\n"));
  });
  // The three generalised names come first, outside the n that the type binds itself. The empty
  // names after n are the instance argument and the two vector arguments; the result Vector C n is
  // no binder.
  EXPECT_EQ(binderNames(typeOfDecl(p, 0)), (std::vector<std::string>{"A", "B", "C", "n", "", "", ""}));
  std::vector<std::string> generalised;
  // Cuts off whatever a record has before the message, so only the message and the order are
  // compared.
  for (const auto& r : records)
    if (auto at = r.find("Generalising"); at != std::string::npos) generalised.push_back(r.substr(at));
  // The log runs opposite to the binders: C is generalised first and each later name is wrapped
  // around the type so far, which leaves A outermost.
  EXPECT_EQ(generalised, (std::vector<std::string>{"Generalising over unbound variable 'C'",
                                                   "Generalising over unbound variable 'B'",
                                                   "Generalising over unbound variable 'A'"}));
}

TEST(Scope, AFunctionTypeMentioningItsOwnNameIsGeneralised) {
  // A declaration's name is not in scope in its own type, so this f is an unbound name like any
  // other. The binder it becomes may carry the name of the declaration being checked without
  // counting as a clash.
  IxProg p = check("f : f -> Nat\nf x = 1\n");
  EXPECT_EQ(binderNames(typeOfDecl(p, 0)).front(), "f");
}

// One faulty program with the name and position its error must give. The shadowing test below uses
// the same type, with column 0 for a position whose column is not checked.
struct UnboundCase {
  const char* what;
  const char* text;
  const char* name;
  Provenance provenance;
};

TEST(Scope, UnboundNamesAreReportedAtTheirFirstOccurrence) {
  // Generalisation applies to the types of functions alone: for networks, datasets, parameters and
  // postulates an unbound name in the type is an error. For net : A -> A it is reported at column
  // 7, the first A, whereas a generalised binder takes its position from the last one.
  const UnboundCase cases[] = {
      {"network type", "@network\nnet : A -> A\n", "A", prov(2, 7, 7)},
      {"dataset type", "@dataset\nd : List A\n", "A", prov(2, 10, 10)},
      {"parameter type", "@parameter\np : T\n", "T", prov(2, 5, 5)},
      {"postulate type", "@postulate\nq : T\n", "T", prov(2, 5, 5)},
      {"function body", "f : Nat\nf = y\n", "y", prov(2, 5, 5)},
      {"own name in body", "f : Nat\nf = f\n", "f", prov(2, 5, 5)},
      {"later declaration", "f : Nat\nf = g\ng : Nat\ng = 1\n", "g", prov(2, 5, 5)},
      {"let bound sees no own variable", "f : Nat\nf = let z = z in 1\n", "z", prov(2, 13, 13)},
      {"binder type sees no own variable", "f : Nat -> Nat\nf = \\(x : x) -> 1\n", "x", prov(2, 11, 11)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto error = checkFails(c.text);
    const auto* e = error.get_if<UnboundName>();
    ASSERT_NE(e, nullptr) << errorText(error);
    EXPECT_EQ(e->name, c.name);
    EXPECT_EQ(e->provenance, c.provenance);
  }
}

TEST(Scope, UnboundNameMessageNamesThePosition) {
  // The name starts at column 5 and has five letters, so it ends at column 9. A name of one letter
  // is reported with a single column instead of a range.
  EXPECT_EQ(errorText(checkFails("f : Nat\nf = total\n")), "Error at Line 2, Columns 5-9: The name 'total' is not in scope");
}

// A name the specification declares after all, the declaration's own name
// in its body or a declaration further down, is reported as such.
TEST(Scope, UnboundNamesDeclaredAfterAllSaySo) {
  auto own = checkFails("f : Nat -> Nat\nf n = f n\n");
  ASSERT_NE(own.get_if<UnboundName>(), nullptr) << errorText(own);
  EXPECT_TRUE(own.get_if<UnboundName>()->ownDefinition);
  EXPECT_EQ(errorText(own), "Error at Line 2, Column 7: The name 'f' is not in scope in its own definition: a "
                            "declaration cannot refer to itself\nFix: write the repetition with 'fold', 'map' or "
                            "'foreach' in place of a recursive call to 'f'");
  auto later = checkFails("@network\nnet : Vector Rat n -> Vector Rat 1\n\n@parameter\nn : Nat\n");
  ASSERT_NE(later.get_if<UnboundName>(), nullptr) << errorText(later);
  EXPECT_EQ(later.get_if<UnboundName>()->declaredBelow, std::optional<Provenance>(prov(5, 1, 1)));
  EXPECT_EQ(errorText(later), "Error at Line 2, Column 18: The name 'n' is not in scope: it is declared below, at "
                              "Line 5, Column 1\nFix: move the declaration of 'n' above its first use");
}

// A misspelt name gets the nearest variable, declaration or builtin as a
// suggestion, when one is near enough; short names get none.
TEST(Scope, MisspeltNamesGetTheNearestKnownName) {
  struct Case {
    const char* text;
    std::optional<std::string> suggestion;
  };
  // The two cases with both epsilon and epsilom in scope fix the order of preference. For epsilnn,
  // epsilon is one letter off and epsilom two, so the declaration wins over the variable. For
  // epsilo both are one letter off, and the variable wins the tie.
  const Case cases[] = {
      {"f : Vector Nat 2 -> Nat\nf xs = fodl (\\x a -> x + a) 0 xs\n", "fold"},     // a builtin, transposed
      {"epsilon : Nat\nepsilon = 1\nf : Nat\nf = epsilno\n", "epsilon"},         // a declaration
      {"f : Nat -> Nat\nf delta = delat\n", "delta"},                               // a variable
      {"epsilon : Nat\nepsilon = 1\nf : Nat -> Nat\nf epsilom = epsilnn\n", "epsilon"},  // the nearest
      {"epsilon : Nat\nepsilon = 1\nf : Nat -> Nat\nf epsilom = epsilo\n", "epsilom"},   // variables first
      {"f : Nat\nf = Tru\n", "True"},                                               // a keyword's value
      {"f : Nat -> Nat\nf x = y\n", std::nullopt},                                  // too short to guess
      {"f : Nat\nf = banana\n", std::nullopt},                                      // nothing near
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto error = checkFails(c.text);
    const auto* e = error.get_if<UnboundName>();
    ASSERT_NE(e, nullptr) << errorText(error);
    EXPECT_EQ(e->suggestion, c.suggestion);
  }
  EXPECT_EQ(errorText(checkFails("f : Nat -> Nat\nf delta = delat\n")),
            "Error at Line 2, Columns 11-15: The name 'delat' is not in scope\nFix: did you mean 'delta'?");
}

TEST(Scope, DeclarationsMayNotShadowImportedOrEarlierOnes) {
  // The clash is by name and crosses modules: the import holds bigAnd of the standard library and
  // the text declares a bigAnd of the user module. The error's existing identifier tells which of
  // the two was there first.
  IxProg stdlib{{Syntax::DefAbstract<IxExpr>{Provenance{}, Identifier{Module::StdLib, "bigAnd"},
                                             Syntax::DefAbstractSort::PostulateDef(), builtinType(BuiltinType::Bool)}}};
  auto imported = checkFails("bigAnd : Bool\nbigAnd = True\n", {stdlib});
  const auto* e = imported.get_if<DeclarationDeclarationShadowing>();
  ASSERT_NE(e, nullptr) << errorText(imported);
  EXPECT_EQ(e->name, "bigAnd");
  EXPECT_EQ(e->existing, (Identifier{Module::StdLib, "bigAnd"}));

  auto twice = checkFails("x : Nat\nx = 1\n\nx : Nat\nx = 2\n");
  e = twice.get_if<DeclarationDeclarationShadowing>();
  ASSERT_NE(e, nullptr) << errorText(twice);
  EXPECT_EQ(e->existing, (Identifier{Module::User, "x"}));
  // The error points at the second declaration, which starts on the fourth line of the text, while
  // the existing identifier refers to the first.
  EXPECT_EQ(e->provenance.range.start.posLine, 4);
  EXPECT_EQ(errorText(twice).rfind("Error at Line 4", 0), 0u) << errorText(twice);
  EXPECT_NE(errorText(twice).find("multiple declarations found with the name 'x'"), std::string::npos);
}

TEST(Scope, ErrorsInsideADeclarationComeBeforeItsNameClash) {
  // The second x has two faults: its name is taken and its body uses an unknown z. The unknown
  // name is the one reported, so the type and body are checked before the name is compared with
  // earlier declarations.
  auto error = checkFails("x : Nat\nx = 1\nx : Nat\nx = z\n");
  ASSERT_NE(error.get_if<UnboundName>(), nullptr) << errorText(error);
}

TEST(Scope, BindersMayNotShadowDeclarations) {
  const char* prelude = "g : Nat\ng = 1\n";
  const UnboundCase cases[] = {
      {"lambda", "f : Nat -> Nat\nf = \\g -> 1\n", "g", prov(4, 6, 6)},
      {"definition argument", "f : Nat -> Nat\nf g = 1\n", "g", prov(4, 3, 3)},
      {"function type", "f : (g : Nat) -> Nat\nf x = 1\n", "g", prov(3, 0, 0)},
      {"let", "f : Nat\nf = let g = 2 in 1\n", "g", prov(4, 9, 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto error = checkFails(std::string(prelude) + c.text);
    const auto* e = error.get_if<DeclarationBoundShadowing>();
    ASSERT_NE(e, nullptr) << errorText(error);
    EXPECT_EQ(e->name, c.name);
    EXPECT_EQ(e->provenance.range.start.posLine, c.provenance.range.start.posLine);
    // Columns start at 1, so a 0 in the table can only mean that the column is left open, as in
    // the function type case. The line is checked for every case.
    if (c.provenance.range.start.posColumn != 0) {
      EXPECT_EQ(e->provenance.range.start.posColumn, c.provenance.range.start.posColumn);
    }
  }
}

TEST(Scope, TheInnermostBinderOfANameWins) {
  // A binder may reuse the name of another binder, unlike that of a declaration. The inner x is
  // index 0; the argument x would be index 1.
  IxProg p = check("f : Nat -> Nat -> Nat\nf x = \\x -> x\n");
  const IxExpr& body = bodyOfDecl(p, 0);
  EXPECT_EQ(body.asLam()->body.asLam()->body, var(0));
}

TEST(Scope, BindersWithoutNamesTakeAPosition) {
  // The arrow in the body binds no name but still counts as a binder, so x moves from index 0
  // outside it to index 1 on its right.
  IxProg p = check("f : Nat -> Type\nf x = Nat -> x\n");
  const auto* arrow = bodyOfDecl(p, 0).asLam()->body.asPi();
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->body, var(1));
}

TEST(Scope, ALetIsNotRecursiveButBindsInItsBody) {
  IxProg p = check("f : Nat -> Nat -> Nat\nf y x = let x = x in y\n");
  const auto* let = bodyOfDecl(p, 0).asLam()->body.asLam()->body.asLet();
  ASSERT_NE(let, nullptr);
  EXPECT_EQ(let->bound, var(0));  // the lambda's x
  // Counting outwards from the let's body: the let's x is 0, the lambda's x is 1 and y is 2.
  EXPECT_EQ(let->body, var(2));   // y, under x and the let
}

TEST(Scope, DeclarationsBecomeFreeVariablesAndOthersPassThrough) {
  IxProg p = check("g : Nat\ng = 1\nf : Vector Nat 2 -> Bool\nf xs = forall x in xs . x == g\n");
  std::vector<Identifier> frees;
  // Walks the body with an explicit stack of pointers into p, which outlives the loop. Only
  // functions, arguments and lambda bodies are followed; binder types are not searched.
  std::vector<const IxExpr*> stack{&bodyOfDecl(p, 1)};
  while (!stack.empty()) {
    // The reference is to the expression and not to the stack's slot, so it stays valid after the
    // pop and the pushes below.
    const IxExpr& e = *stack.back();
    stack.pop_back();
    if (auto f = e.asFreeVar()) frees.push_back(f->identifier);
    if (auto a = e.asApp()) {
      stack.push_back(&a->fun);
      for (const auto& x : a->args) stack.push_back(&x.expr);
    }
    if (auto l = e.asLam()) stack.push_back(&l->body);
  }
  EXPECT_NE(std::find(frees.begin(), frees.end(), Identifier{Module::User, "g"}), frees.end());
  // No imports were given, yet the name that "forall x in xs" stands for is accepted: it already
  // carries its standard library identifier and is not looked up in the scope.
  EXPECT_NE(std::find(frees.begin(), frees.end(), Identifier{Module::StdLib, "forallIn"}), frees.end());
}

TEST(Scope, ClosedExpressionsHaveNothingInScope) {
  // The lambda's own x resolves, so y is the only name left to report.
  NamedExpr e = Syntax::elabExpr(Syntax::readExpr("\\x -> x y"));
  auto error = expectCompileError([&] { scopeCheckClosedExpr(e); });
  const auto* u = error.get_if<UnboundName>();
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->name, "y");
  NamedExpr hole = Syntax::elabExpr(Syntax::readExpr("\\x -> ?h x"));
  IxExpr scoped = scopeCheckClosedExpr(hole);
  // A hole is not a name to be resolved, so it needs nothing in scope and stays in place as the
  // function applied to x.
  EXPECT_EQ(scoped.asLam()->body.asApp()->fun.kind(), ExprKind::Hole);
}

TEST(Scope, EachDeclarationIsLoggedInTheUsersForm) {
  std::vector<std::string> records = logTexts(Prelude::MidDetail, [](Prelude::Logger& logger) {
    scopeCheck(logger, std::vector<IxProg>{}, parseSpec("two : Nat\ntwo = 2\n"));
  });
  std::string all;
  // Joins the records, because the test fixes which texts appear and not how they are divided
  // among records.
  for (const auto& r : records) all += r + "\n";
  EXPECT_NE(all.find("Starting scoping 'two'"), std::string::npos) << all;
  EXPECT_NE(all.find("Result:"), std::string::npos) << all;
  EXPECT_NE(all.find("two = 2"), std::string::npos) << all;
}

TEST(Scope, DeepTermsNeedNoDeepStack) {
  const int depth = 100000;
  const NamedExpr::Binder x{Provenance{}, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName("x"), true},
                            Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, NamedExpr::Hole(Provenance{}, "_")};
  NamedExpr e = NamedExpr::BoundVar(Provenance{}, "x");
  // Each step wraps the term in one more lambda, and all 100000 bind the same name x. Code that
  // recursed once per lambda would risk running out of stack.
  for (int k = 0; k < depth; ++k) e = NamedExpr::Lam(Provenance{}, x, e);
  IxExpr scoped = scopeCheckClosedExpr(e);
  const IxExpr* inner = &scoped;
  int lambdas = 0;
  // The result is walked in a loop for the same reason.
  while (const auto* l = inner->asLam()) {
    inner = &l->body;
    ++lambdas;
  }
  EXPECT_EQ(lambdas, depth);
  // Of all the binders named x the innermost must win, which gives index 0; the outermost would be
  // 99999.
  EXPECT_EQ(*inner, var(0));
}

} // namespace

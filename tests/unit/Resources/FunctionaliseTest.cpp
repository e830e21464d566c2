// Resource functionalisation on checked specifications: the worked example
// of a parameter, a network using it and two functions calling it, and the
// edge cases around it.
#include "Fixtures.hpp"

#include "Torvane/Compile/FunctionaliseResources.hpp"

namespace Torvane::Test::Resources {
namespace {

using Compile::FunctionaliseResources::functionaliseResources;
using Syntax::Builtin;
using Torvane::Expr::DeBruijn::Ix;
using E = Syntax::Expr<Ix, Builtin>;
using FunctionaliseTest = ResourceTest;

const Syntax::Decl<Ix, Builtin>* findDecl(const CheckedProg& prog, const std::string& name) {
  for (const auto& d : prog.decls)
    if (Syntax::identifierOf(d) == Syntax::Identifier{Syntax::Module::User, name}) return &d;
  return nullptr;
}
const Syntax::DefFunction<E>& function(const CheckedProg& prog, const std::string& name) {
  const auto* d = findDecl(prog, name);
  if (!d) throw std::runtime_error("no declaration " + name);
  return std::get<Syntax::DefFunction<E>>(*d);
}
std::int64_t ixOf(const E& e) {
  if (!e.asBoundVar()) throw std::runtime_error("not a bound variable");
  return e.asBoundVar()->var.unIx();
}
// The names of the leading binders of a type (Pi) or body (Lam).
std::vector<std::string> leadingBinders(E e, std::size_t count) {
  std::vector<std::string> out;
  for (std::size_t k = 0; k < count; ++k) {
    const Syntax::Binder<Ix, Builtin>* b = nullptr;
    if (auto pi = e.asPi()) {
      b = &pi->binder;
      e = pi->body;
    } else if (auto lam = e.asLam()) {
      b = &lam->binder;
      e = lam->body;
    } else {
      break;
    }
    out.push_back(b->displayForm.namingForm.name().value_or("?"));
  }
  return out;
}
E under(E e, std::size_t binders) {
  for (std::size_t k = 0; k < binders; ++k) e = e.asPi() ? e.asPi()->body : e.asLam()->body;
  return e;
}

const char* workedExample =
    "@parameter\nw : Nat\n\n@network\nf : Vector Rat w -> Vector Rat 1\n\n"
    "g : Vector Rat w -> Vector Rat 1\ng v = f v\n\n"
    "h : Vector Rat w -> Vector Rat 1\nh u = g u\n\n"
    "@parameter\nq : Rat\n\nc : Rat\nc = q\n\nd : Rat\nd = c\n\n"
    "@postulate\np : Vector Rat w\n\n"
    "k : Nat\nk = 1\n\nm : Nat\nm = k\n";

TEST_F(FunctionaliseTest, WorkedExample) {
  const CheckedProg in = load(workedExample);
  const CheckedProg out = functionaliseResources(logger_, in);
  EXPECT_EQ(findDecl(out, "w"), nullptr);
  EXPECT_EQ(findDecl(out, "f"), nullptr);

  // g uses f, which needs w: both, w first (declaration order).
  const auto& g = function(out, "g");
  EXPECT_EQ(leadingBinders(g.type, 2), (std::vector<std::string>{"w", "f"}));
  EXPECT_EQ(leadingBinders(g.body, 3), (std::vector<std::string>{"w", "f", "v"}));
  EXPECT_EQ(g.type.asPi()->binder.displayForm.namingForm.kind(), Syntax::BinderNamingForm::Kind::NameAndType);
  EXPECT_EQ(g.body.asLam()->binder.displayForm.namingForm.kind(), Syntax::BinderNamingForm::Kind::OnlyName);
  EXPECT_TRUE(g.type.asPi()->binder.displayForm.flag);
  // f's binder has f's stored type: a function type over w.
  EXPECT_EQ(leadingBinders(g.type.asPi()->body.asPi()->binder.type, 1), (std::vector<std::string>{"w"}));
  // Inside the lambda over v: f is index 1 and receives w (index 2) before v.
  const E gCall = under(g.body, 3);
  ASSERT_TRUE(gCall.asApp());
  EXPECT_EQ(ixOf(gCall.asApp()->fun), 1);
  ASSERT_EQ(gCall.asApp()->args.size(), 2U);
  EXPECT_EQ(ixOf(gCall.asApp()->args[0].expr), 2);
  EXPECT_EQ(ixOf(gCall.asApp()->args[1].expr), 0);

  // h calls g: it passes w and f on.
  const auto& h = function(out, "h");
  EXPECT_EQ(leadingBinders(h.body, 3), (std::vector<std::string>{"w", "f", "u"}));
  const E hCall = under(h.body, 3);
  ASSERT_TRUE(hCall.asApp() && hCall.asApp()->fun.asFreeVar());
  ASSERT_EQ(hCall.asApp()->args.size(), 3U);
  EXPECT_EQ(ixOf(hCall.asApp()->args[0].expr), 2);
  EXPECT_EQ(ixOf(hCall.asApp()->args[1].expr), 1);
  EXPECT_EQ(ixOf(hCall.asApp()->args[2].expr), 0);

  // d uses q only through c: the bare reference to c becomes c applied to
  // q's variable.
  const auto& d = function(out, "d");
  EXPECT_EQ(leadingBinders(d.body, 1), (std::vector<std::string>{"q"}));
  const E dBody = under(d.body, 1);
  ASSERT_TRUE(dBody.asApp() && dBody.asApp()->fun.asFreeVar());
  EXPECT_EQ(dBody.asApp()->fun.asFreeVar()->identifier.name, "c");
  ASSERT_EQ(dBody.asApp()->args.size(), 1U);
  EXPECT_EQ(ixOf(dBody.asApp()->args[0].expr), 0);

  // The postulate stays, with a binder for w.
  const auto& p = std::get<Syntax::DefAbstract<E>>(*findDecl(out, "p"));
  EXPECT_EQ(leadingBinders(p.type, 1), (std::vector<std::string>{"w"}));

  // Functions that need no resource are untouched, and so are references
  // to them.
  EXPECT_TRUE(function(out, "k") == function(in, "k"));
  EXPECT_TRUE(function(out, "m") == function(in, "m"));
  EXPECT_TRUE(logged("Prepending resources [w, f]"));
  EXPECT_TRUE(logged("Starting resource functionalisation"));
}

TEST_F(FunctionaliseTest, ProgramWithoutResourcesIsUnchanged) {
  const CheckedProg in = load("k : Nat\nk = 1\n\nm : Nat -> Nat\nm x = x + k\n");
  const CheckedProg out = functionaliseResources(logger_, in);
  EXPECT_TRUE(out == in);
  std::size_t functions = 0;
  for (const auto& d : in.decls) functions += std::holds_alternative<Syntax::DefFunction<E>>(d) ? 1 : 0;
  std::size_t lines = 0;
  for (const auto& t : logTexts()) lines += t.find("Prepending resources []") != std::string::npos ? 1 : 0;
  EXPECT_EQ(lines, functions);
}

TEST_F(FunctionaliseTest, ReferenceToALaterDeclarationIsADeveloperError) {
  const Syntax::Identifier later{Syntax::Module::User, "later"};
  const E nat = E::Builtin({}, Builtin(Syntax::BuiltinType::Nat));
  CheckedProg prog;
  prog.decls.push_back(Syntax::DefFunction<E>{{}, {Syntax::Module::User, "early"}, {}, nat, E::FreeVar({}, later)});
  prog.decls.push_back(Syntax::DefFunction<E>{{}, later, {}, nat, nat});
  const Failure f = failureOf([&] { functionaliseResources(logger_, prog); });
  EXPECT_EQ(f.constructor, "DevError");
  EXPECT_NE(f.message.find("Internal scoping error during resource functionalisation: declaration 'later' not found in "
                           "scope..."),
            std::string::npos)
      << f.message;
}

} // namespace
} // namespace Torvane::Test::Resources

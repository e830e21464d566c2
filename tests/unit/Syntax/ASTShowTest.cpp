// Debug text forms of the syntax types.
#include <gtest/gtest.h>

#include "ASTBuilders.hpp"
#include "Torvane/Syntax/ASTShow.hpp"

namespace {

using namespace Torvane::Syntax;
using namespace Torvane::Syntax::TestBuilders;

// The text follows the conventions of Haskell's derived show: a constructor with arguments is put
// in parentheses when it is itself an argument, and one without arguments is not.
TEST(ASTShow, Expressions) {
  struct Case {
    E expr;
    std::string shown;
  };
  // Negative numbers get parentheses, as in MetaID (-2), and quotes inside names are escaped. The
  // flag after a binder's form is the display flag, while the one after Implicit or Instance tells
  // whether the argument was inserted. Explicit has no such flag and stands bare.
  const std::vector<Case> cases = {
      {type0(), "Universe (UniverseLevel 0)"},
      {var("x"), "BoundVar \"x\""},
      {free("f", Module::StdLib), "FreeVar (Identifier StdLib \"f\")"},
      {hole("h\"1"), "Hole \"h\\\"1\""},
      {meta(-2), "Meta (MetaID (-2))"},
      {bi(BuiltinConstructor::LNat(3)), "Builtin (BuiltinConstructor (LNat 3))"},
      {app(var("f"), {ex(var("x")), im(var("y"), true), irr(inst(var("z")))}),
       "App (BoundVar \"f\") [Arg Explicit Relevant (BoundVar \"x\"),Arg (Implicit True) Relevant (BoundVar \"y\"),"
       "Arg (Instance False) Irrelevant (BoundVar \"z\")]"},
      {lam(named("x", hole()), var("x")), "Lam (Binder (OnlyName \"x\",True) Explicit Relevant (Hole \"_\")) (BoundVar \"x\")"},
      {arrow(ty(BuiltinType::Nat), type0()),
       "Pi (Binder (OnlyType,False) Explicit Relevant (Builtin (BuiltinType Nat))) (Universe (UniverseLevel 0))"},
      {let(var("a"), typed("x", type0(), Visibility::Implicit()), var("x")),
       "Let (BoundVar \"a\") (Binder (NameAndType \"x\",True) (Implicit False) Relevant (Universe (UniverseLevel 0))) "
       "(BoundVar \"x\")"},
  };
  for (const auto& k : cases) EXPECT_EQ(showNamedExpr(k.expr), k.shown);
  // 11 is the precedence of an argument position, which puts parentheses around the whole term.
  // Without it the outermost term has none.
  EXPECT_EQ(showNamedExpr(var("x"), 11), "(BoundVar \"x\")");
  EXPECT_EQ(showNamedArg(ex(var("x")), 11), "(Arg Explicit Relevant (BoundVar \"x\"))");
  // At precedence 0 the binder stays without outer parentheses, although its visibility, having an
  // argument, still gets them.
  EXPECT_EQ(showNamedBinder(unnamed(var("A"), Visibility::Instance(true)), 0),
            "Binder (OnlyType,False) (Instance True) Relevant (BoundVar \"A\")");
  // Text beyond ASCII is escaped.
  EXPECT_EQ(showNamedExpr(var("é")), "BoundVar \"\\233\"");
}

TEST(ASTShow, DeclarationsAndPrograms) {
  Provenance p;
  // An abstract declaration has a sort and a type but no body; the function below has annotations
  // and a body in addition.
  Decl<Name, Builtin> param =
      DefAbstract<E>{p, {Module::User, "n"}, DefAbstractSort::ParameterDef(ParameterSort::Inferable), ty(BuiltinType::Nat)};
  Decl<Name, Builtin> fun = DefFunction<E>{p, {Module::User, "p"}, {Annotation::AnnProperty}, ty(BuiltinType::Bool),
                                           tbool(true)};
  EXPECT_EQ(showNamedDecl(param),
            "DefAbstract (Identifier User \"n\") (ParameterDef Inferable) (Builtin (BuiltinType Nat))");
  EXPECT_EQ(showNamedDecl(fun), "DefFunction (Identifier User \"p\") [AnnProperty] (Builtin (BuiltinType Bool)) "
                                "(Builtin (BuiltinConstructor (LBool True)))");
  EXPECT_EQ(showNamedProg(Main<E>({})), "Main []");
  // Compares the opening alone, 19 characters including the final space. That is enough to see the
  // outer parenthesis and the start of the list.
  EXPECT_EQ(showNamedProg(Main<E>({param, param}), 11).substr(0, 19), "(Main [DefAbstract ");
  // NetworkDef takes no arguments, so even at precedence 11 it is written without parentheses.
  EXPECT_EQ(showDefAbstractSort(DefAbstractSort::NetworkDef(), 11), "NetworkDef");
  EXPECT_EQ(showPosition(Position{3, 7}), "Position {posLine = 3, posColumn = 7}");
  // A provenance is shown as empty text even when it holds real positions.
  EXPECT_EQ(showProvenance(mkProvenance({1, 1}, {1, 4})), "");
}

// With 100,000 nested lambdas, a writer that called itself for each level would risk running out
// of stack.
TEST(ASTShow, DeepTermsAreWrittenIteratively) {
  E deep = var("x");
  // Wraps the term built so far once more in each round. The inner term is shared between the old
  // and the new expression, so the loop does not copy the nest.
  for (int i = 0; i < 100000; ++i) deep = lam("x", deep);
  std::string text = showNamedExpr(deep);
  // The outermost lambda has no parentheses of its own. The last character closes those around its
  // body.
  EXPECT_EQ(text.substr(0, 5), "Lam (");
  EXPECT_EQ(text.back(), ')');
}

} // namespace

// Everything the checker's tests need, instantiated for the test typing
// system's builtin set.
#include "CheckTestBuiltin.hpp"

#include "Torvane/Compile/Descope.tpp"
#include "Torvane/Compile/Error/TypingError.tpp"
#include "Torvane/Compile/Normalise/Builtin.tpp"
#include "Torvane/Compile/Normalise/NBE.tpp"
#include "Torvane/Compile/Prelude/Traversals.tpp"
#include "Torvane/Compile/Prelude/Unnormalise.tpp"
#include "Torvane/Compile/Print.tpp"
#include "Torvane/Compile/Type.tpp"
#include "Torvane/Compile/Type/Bidirectional.tpp"
#include "Torvane/Compile/Type/Force.tpp"
#include "Torvane/Compile/Type/Generalise.tpp"
#include "Torvane/Compile/Type/Monad/Instantiate.tpp"
#include "Torvane/Expr/DeBruijn.tpp"
#include "Torvane/Expr/Hashing.tpp"
#include "Torvane/Expr/Normalised.tpp"
#include "Torvane/Syntax/AST.tpp"

using CheckTest::TestBuiltin;

namespace Torvane::Expr::BuiltinInterface {

Expr<Ix, TestBuiltin> BuiltinInterface<TestBuiltin>::typeBuiltin(const Provenance& p, const TestBuiltin& b) {
  using E = Expr<Ix, TestBuiltin>;
  auto type = [&](BuiltinType t) { return E::Builtin(p, TestBuiltin{Builtin(t)}); };
  auto universe = [&] { return E::Universe(p, Syntax::UniverseLevel{0}); };
  if (auto t = Std::getBuiltinType(b.builtin)) {
    if (*t == BuiltinType::Bool || *t == BuiltinType::Nat || *t == BuiltinType::Unit) return universe();
  }
  if (auto c = Std::getBuiltinConstructor(b.builtin)) {
    switch (c->kind()) {
    case BuiltinConstructor::Kind::LBool: return type(BuiltinType::Bool);
    case BuiltinConstructor::Kind::LNat: return type(BuiltinType::Nat);
    case BuiltinConstructor::Kind::LUnit: return type(BuiltinType::Unit);
    case BuiltinConstructor::Kind::LVec: {
      const std::int64_t n = c->intValue();
      E t = type(BuiltinType::Bool);
      for (std::int64_t i = 0; i < n; ++i) {
        Syntax::Binder<Ix, TestBuiltin> x{p, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyType(), false},
                                          Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant,
                                          E::BoundVar(p, Ix(n - 1 - i))};
        t = E::Pi(p, x, t);
      }
      Syntax::Binder<Ix, TestBuiltin> a{p, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName("A"), true},
                                        Syntax::Visibility::Implicit(), Syntax::Relevance::Relevant, universe()};
      return E::Pi(p, a, t);
    }
    default: break;
    }
  }
  Syntax::developerError(std::string("no type for this builtin in the checker's test typing system"));
}

} // namespace Torvane::Expr::BuiltinInterface

namespace Torvane::Compile::Type::Monad::Class {

void TypeSystem<TestBuiltin>::solveInstance(TypeChecker<TestBuiltin>& tc, const InstanceCandidates<TestBuiltin>& table,
                                            const ContextualisedInstanceConstraint<TestBuiltin>& c) {
  const auto* head = c.objectIn.instanceGoal.asBuiltin();
  if (!head) Syntax::developerError(std::string("test instance goal without a builtin head"));
  auto it = table.find(head->builtin);
  if (it == table.end() || it->second.empty()) Syntax::developerError(std::string("test instance goal without candidates"));
  solveMeta(tc, c.objectIn.instanceSolutionMeta, it->second.front().candidateSolution, c.contextOf.boundContext);
}

} // namespace Torvane::Compile::Type::Monad::Class

TORVANE_INSTANTIATE_SYNTAX_AST(Torvane::Expr::DeBruijn::Ix, TestBuiltin)
TORVANE_INSTANTIATE_SYNTAX_AST(Torvane::Syntax::Name, TestBuiltin)
TORVANE_INSTANTIATE_EXPR_NORMALISED(TestBuiltin)
TORVANE_INSTANTIATE_EXPR_DEBRUIJN(TestBuiltin)
TORVANE_INSTANTIATE_EXPR_HASHING(TestBuiltin)
TORVANE_INSTANTIATE_COMPILE_PRINT(TestBuiltin)
TORVANE_INSTANTIATE_COMPILE_TRAVERSALS(TestBuiltin)
TORVANE_INSTANTIATE_COMPILE_BUILTIN_CONVERSION(Torvane::Expr::DeBruijn::Ix, Torvane::Syntax::Builtin, TestBuiltin)
TORVANE_INSTANTIATE_NORMALISE_NBE(TestBuiltin)
TORVANE_INSTANTIATE_NORMALISE_BUILTIN(TestBuiltin)
TORVANE_INSTANTIATE_TYPING_ERROR(TestBuiltin)
TORVANE_INSTANTIATE_TYPE_CHECKER_STATE(TestBuiltin)
TORVANE_INSTANTIATE_TYPE_CHECK(TestBuiltin)

// The types of the test typing system's builtins and its instance solver.
// Its layers are instantiated in Instances/, one file per layer (three for the
// expr layer, three for the typecheck layer).
#include "CheckTestBuiltin.hpp"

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

// The "Forced:" records of the instance and index solvers, read back from a
// recording logger while the standard typing system solves one constraint
// with its own instance table.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Normalise/Quote.hpp"
#include "Torvane/Compile/Type/Monad/Class.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/InstanceBuiltins.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace {

namespace Std = Torvane::Compile::Type::Subsystem::Standard;
namespace Class = Torvane::Compile::Type::Monad::Class;
namespace TypeCore = Torvane::Compile::Type::Core;
using B = Std::Core::StandardTypingBuiltin;
using Torvane::Expr::DeBruijn::Ix;
using Torvane::Expr::DeBruijn::Lv;
using Torvane::Syntax::BuiltinConstructor;
using Torvane::Syntax::BuiltinType;
using Torvane::Syntax::Identifier;
using Torvane::Syntax::MetaID;
using Torvane::Syntax::Provenance;
using Torvane::Syntax::Relevance;
using Torvane::Syntax::TypeClass;
using Torvane::Syntax::Visibility;
using E = Torvane::Syntax::Expr<Ix, B>;
using V = Torvane::Expr::Normalised::Value<B>;
using VArg = Torvane::Expr::Normalised::VArg<B>;
using Ctx = TypeCore::TypingBoundCtx<B>;
using Constraint = Class::ContextualisedInstanceConstraint<B>;

VArg arg(Visibility v, Relevance r, V x) { return VArg{Provenance{}, v, r, std::move(x)}; }
VArg explicitArg(V x) { return arg(Visibility::Explicit(), Relevance::Relevant, std::move(x)); }
V ty(BuiltinType t) { return V::VBuiltin(Std::Core::StandardBuiltin(t)); }
V natLit(std::int64_t n) { return V::VBuiltin(Std::Core::StandardBuiltin(BuiltinConstructor::LNat(n))); }
V index(V size) {
  return V::VBuiltin(Std::Core::StandardBuiltin(BuiltinType::Index), {arg(Visibility::Explicit(), Relevance::Irrelevant, std::move(size))});
}
V classGoal(TypeClass tc, std::vector<V> args) {
  std::vector<VArg> spine;
  for (V& a : args) spine.push_back(explicitArg(std::move(a)));
  return V::VBuiltin(Std::Core::StandardBuiltin(tc), std::move(spine));
}
V inDomain(V value, V domain) {
  return V::VBuiltin(Std::Core::StandardBuiltin(Torvane::Syntax::Builtin::NatInDomainConstraint()),
                     {explicitArg(std::move(value)), explicitArg(std::move(domain))});
}
E natType() { return E::Builtin(Provenance{}, Std::Core::StandardBuiltin(BuiltinType::Nat)); }

Torvane::Syntax::Binder<Ix, B> natBinder(const std::string& name) {
  return Torvane::Syntax::Binder<Ix, B>{Provenance{},
                                        Torvane::Syntax::BinderDisplayForm{Torvane::Syntax::BinderNamingForm::OnlyName(name), true},
                                        Visibility::Explicit(), Relevance::Relevant, natType()};
}

// The user's postulate `size : {m : Nat} -> Nat`: abstract, so a use of it
// stays a free variable with its implicit argument.
TypeCore::TypingDeclCtx<B> declarations() {
  Torvane::Syntax::Binder<Ix, B> m{Provenance{}, Torvane::Syntax::BinderDisplayForm{Torvane::Syntax::BinderNamingForm::OnlyName("m"), true},
                                   Visibility::Implicit(), Relevance::Relevant, natType()};
  E type = E::Pi(Provenance{}, m, natType());
  Torvane::Expr::Normalised::VBinder<B> vm{Provenance{}, m.displayForm, m.visibility, m.relevance, ty(BuiltinType::Nat)};
  TypeCore::TypingDeclCtx<B> decls;
  decls.insert_or_assign(Identifier{Torvane::Syntax::Module::User, "size"},
                         Torvane::Compile::Prelude::Contexts::TypingDeclCtxEntry<B>{
                             {}, Torvane::Expr::Normalised::GluedExpr<B>{type, V::VPi(vm, ty(BuiltinType::Nat))}, std::nullopt});
  return decls;
}

struct SolverLogTest : ::testing::Test {
  Torvane::Prelude::DelayedBackend backend;
  Torvane::Prelude::Logger logger{backend, Torvane::Prelude::LoggingLevel::MaxDetail};
  Class::TypeChecker<B> tc{logger, declarations(), Std::InstanceBuiltins::standardBuiltinInstances()};

  // An instance constraint on `goal` in `ctx`: its solution meta first (typed
  // by the goal, in the same context), then its number.
  Constraint constraint(const V& goal, const Ctx& ctx = {}) {
    const Lv depth(static_cast<std::int64_t>(ctx.size()));
    MetaID solution = Class::freshMeta(tc, Provenance{}, Torvane::Compile::Normalise::Quote::quote<B>(Provenance{}, depth, goal), ctx).first;
    TypeCore::InstanceConstraintOrigin<B> origin{E::FreeVar(Provenance{}, Identifier{Torvane::Syntax::Module::User, "size"}), {},
                                                 natType(), natType()};
    TypeCore::ConstraintContext<B> context{Class::generateFreshConstraintID(tc), Provenance{}, Provenance{}, std::nullopt, ctx};
    return Constraint{TypeCore::InstanceConstraint<B>{origin, solution, Relevance::Relevant, goal}, context};
  }

  // Hands the constraint to the standard typing system, as the solving
  // loop does; a compile error is given back instead of raised.
  std::optional<Torvane::Compile::Error::CompileError> solve(const Constraint& c) {
    try {
      Class::solveInstance<B>(tc, tc.getInstanceCandidates(), c);
    } catch (const Torvane::Compile::Error::CompileErrorException& e) {
      return e.error();
    }
    return std::nullopt;
  }

  bool solved(MetaID m) { return Class::getMetaSubstitution(tc).lookup(m) != nullptr; }

  // The "Forced:" records written so far, whole.
  std::vector<std::string> forced() const {
    std::vector<std::string> out;
    for (const auto& m : backend.records())
      if (m.textOf.find("Forced:") != std::string::npos) out.push_back(m.textOf);
    return out;
  }
};

using Lines = std::vector<std::string>;

TEST_F(SolverLogTest, InstanceGoalIsPrintedWithoutTheInsertedArguments) {
  // HasOrd Lt (Index (size {?0})) (Index 3), the argument of `size` inserted
  // by the checker: the record shows the goal as the user wrote it.
  MetaID m = Class::freshMeta(tc, Provenance{}, natType(), Ctx{}).first;
  V sized = V::VFreeVar(Identifier{Torvane::Syntax::Module::User, "size"},
                        {arg(Visibility::Implicit(true), Relevance::Relevant, V::VMeta(m, {}))});
  Constraint k = constraint(classGoal(TypeClass::HasOrd(Torvane::Syntax::OrderOp::Lt), {index(sized), index(natLit(3))}));
  EXPECT_FALSE(solve(k));
  EXPECT_TRUE(solved(k.objectIn.instanceSolutionMeta));
  EXPECT_EQ(forced(), (Lines{"Forced: #0.  ?1 <= HasLt (Index size) (Index 3)"}));
}

TEST_F(SolverLogTest, IndexConstraintRecordIsWrittenBeforeTheOutcome) {
  Constraint holds = constraint(inDomain(natLit(3), index(natLit(4))));
  EXPECT_FALSE(solve(holds));
  EXPECT_TRUE(solved(holds.objectIn.instanceSolutionMeta));
  // A value beyond its bound fails, after its record.
  Constraint tooBig = constraint(inDomain(natLit(4), index(natLit(4))));
  EXPECT_TRUE(solve(tooBig));
  EXPECT_EQ(forced(), (Lines{"Forced: #0.  ?0 <= NatInDomainConstraint 3 (Index 4)",
                             "Forced: #1.  ?1 <= NatInDomainConstraint 4 (Index 4)"}));
}

TEST_F(SolverLogTest, GoalsUnderBinderShowTheirNames) {
  // Under m and n (n innermost): each variable is printed with its own name.
  Ctx ctx = Ctx{}.push(natBinder("m")).push(natBinder("n"));
  V m = V::VBoundVar(Lv(0)), n = V::VBoundVar(Lv(1));
  Constraint ord = constraint(classGoal(TypeClass::HasOrd(Torvane::Syntax::OrderOp::Le), {index(n), index(m)}), ctx);
  EXPECT_FALSE(solve(ord));
  EXPECT_TRUE(solved(ord.objectIn.instanceSolutionMeta));
  // The index solver names them the same way; a variable size is unknown.
  Constraint unknown = constraint(inDomain(natLit(2), index(n)), ctx);
  EXPECT_TRUE(solve(unknown));
  EXPECT_EQ(forced(), (Lines{"Forced: #0.  ?0 <= HasLeq (Index n) (Index m)",
                             "Forced: #6.  ?3 <= NatInDomainConstraint 2 (Index n)"}));
}

} // namespace

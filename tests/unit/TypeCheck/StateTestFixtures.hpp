/*
 * Gives each checker-state test a `TypeChecker` of its own, seeded with a few postulated
 * functions, and supplies the hooks that checker calls, which hand types and declarations back
 * unchanged. Tests build terms with `meta` and `vmeta`, drive the state through `fresh` and
 * `solve`, and read internal errors as text through `devErrorOf`. The static `dependentMetas`
 * outlives a single test, so `SetUp` has to reset it.
 */
#pragma once
// Fixtures for the checker-state tests: a typing system over the standard
// builtins (`TypeSystem<Builtin>`: no instances, no defaults, whether metas
// depend on their context switchable per test) and a checker with a silent
// logger. Only the checker-state tests specialise `TypeSystem<Builtin>`.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../Normalise/NormaliseFixtures.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Type/Monad.hpp"

// An explicit specialisation must be declared before anything instantiates the template for this
// type, so it stands ahead of the aliases and the fixture.
template <>
struct Torvane::Compile::Type::Monad::Class::TypeSystem<Torvane::Syntax::Builtin> {
  using B = Torvane::Syntax::Builtin;
  using E = Torvane::Syntax::Expr<Torvane::Expr::DeBruijn::Ix, B>;
  using G = Torvane::Expr::Normalised::GluedExpr<B>;
  static inline bool dependentMetas = true;

  static E convertFromStandardBuiltins(TypeChecker<B>&, const Provenance& p, const Provenance& pb, const B& b,
                                       std::vector<Torvane::Syntax::Arg<Torvane::Expr::DeBruijn::Ix, B>> args) {
    return Torvane::Syntax::normAppList(p, E::Builtin(pb, b), std::move(args));
  }
  static bool useDependentMetas() { return dependentMetas; }
  static G restrictNetworkType(TypeChecker<B>&, const DeclProvenance&, const G& t) { return t; }
  static G restrictDatasetType(TypeChecker<B>&, const DeclProvenance&, const G& t) { return t; }
  static G restrictParameterType(TypeChecker<B>&, Torvane::Syntax::ParameterSort, const DeclProvenance&, const G& t) {
    return t;
  }
  static void restrictPropertyType(TypeChecker<B>&, const DeclProvenance&, const G&) {}
  static Torvane::Syntax::Decl<Torvane::Expr::DeBruijn::Ix, B> addAuxiliaryInputOutputConstraints(
      TypeChecker<B>&, Torvane::Syntax::Decl<Torvane::Expr::DeBruijn::Ix, B> d) {
    return d;
  }
  static bool generateDefaultConstraint(TypeChecker<B>&,
                                        const std::optional<Torvane::Syntax::Decl<Torvane::Expr::DeBruijn::Ix, B>>&) {
    return false;
  }
  // Does nothing, so an instance constraint's solution meta stays unsolved unless the test solves
  // it.
  static void solveInstance(TypeChecker<B>&, const InstanceCandidates<B>&, const ContextualisedInstanceConstraint<B>&) {}
};

namespace StateTest {

using namespace NormaliseFixtures;
using namespace Torvane::Compile::Type::Monad;
using Torvane::Compile::Error::CompileErrorException;
using Torvane::Compile::Type::Meta::Set::MetaSet;
using TC = TypeChecker<B>;
using Ctx = Torvane::Compile::Type::Core::TypingBoundCtx<B>;
using G = Torvane::Expr::Normalised::GluedExpr<B>;
using VEnv = Torvane::Expr::Normalised::Env<B>;

static_assert(HasTypeSystem<B>);

inline E meta(std::int64_t m) { return E::Meta({}, MetaID{m}); }
inline V vmeta(std::int64_t m, Sp spine = {}) { return V::VMeta(MetaID{m}, std::move(spine)); }

// The text of the DevError raised by f; empty when none is raised.
template <class F>
std::string devErrorOf(F&& f) {
  try {
    f();
  } catch (const CompileErrorException& e) {
    if (const auto* d = e.error().get_if<Torvane::Compile::Error::DevError>())
      return Torvane::Prelude::layoutAsText(d->message);
    // A non-empty marker, so a test that expects no error still fails on a compile error of
    // another kind.
    return "<other compile error>";
  }
  return "";
}

class StateTest : public ::testing::Test {
protected:
  void SetUp() override { TypeSystem<B>::dependentMetas = true; }

  // Members are initialised in declaration order: the logger takes the backend and the checker
  // takes the logger, so these three must keep this order.
  Torvane::Prelude::SilentBackend backend;
  Torvane::Prelude::Logger logger{backend, Torvane::Prelude::MaxDetail};
  TC tc{logger, postulates(), {}};

  // Abstract declarations f, g, C and T of type Nat -> Nat, so that
  // expressions mentioning them evaluate.
  static TypingDeclCtx<B> postulates() {
    TypingDeclCtx<B> decls;
    for (const char* n : {"f", "g", "C", "T"}) {
      E type = pi(tNat(), tNat());
      // Written by hand rather than evaluated from `type`; the glued pair below holds both, so a
      // change to one needs the same change to the other.
      V value = V::VPi(VB{{}, named("x"), Visibility::Explicit(), Relevance::Relevant, vbi(BuiltinType::Nat)},
                       vbi(BuiltinType::Nat));
      decls.insert_or_assign(Identifier{Module::User, n}, Torvane::Compile::Prelude::Contexts::TypingDeclCtxEntry<B>{{}, G{type, value}, std::nullopt});
    }
    return decls;
  }

  MetaID fresh(const Ctx& ctx = {}, E type = tNat()) { return freshMeta(tc, prov(1), type, ctx).first; }
  // The empty context is passed even for a meta made in a larger one, because the solution is
  // abstracted over the meta's own context: after `fresh` with x innermost and then y, `solve(0,
  // bv(1))` has the closed form \y -> \x -> y.
  void solve(std::int64_t m, const E& solution) { solveMeta(tc, MetaID{m}, solution, Ctx{}); }
};

} // namespace StateTest

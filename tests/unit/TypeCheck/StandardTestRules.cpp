// The standard defaults and the restrictions on annotated declarations.
#include <gtest/gtest.h>

#include "Torvane/Compile/Type/Subsystem/Standard/AnnotationRestrictions.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/Errors.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/InstanceDefaults.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"

namespace {

namespace Std = Torvane::Compile::Type::Subsystem::Standard;
namespace R = Std::AnnotationRestrictions;
namespace D = Std::InstanceDefaults;
namespace Error = Torvane::Compile::Error;
using B = Std::Core::StandardTypingBuiltin;
using Torvane::Expr::Normalised::GluedExpr;
using Torvane::Expr::Normalised::Spine;
using Torvane::Expr::Normalised::Value;
using Torvane::Expr::Normalised::VArg;
using Torvane::Syntax::BuiltinConstructor;
using Torvane::Syntax::BuiltinType;
using Torvane::Syntax::MetaID;
using Torvane::Syntax::Provenance;
using Torvane::Syntax::Relevance;
using Torvane::Syntax::TypeClass;
using Torvane::Syntax::Visibility;
using V = Value<B>;

// Blank provenance goes on the argument, so a test controls visibility and relevance alone. The
// two wrappers below are both explicit and differ just in relevance: ei marks the sizes of Index
// and Vector, er marks element types and the other spine entries.
VArg<B> arg(Visibility v, Relevance r, V x) { return VArg<B>{Provenance{}, v, r, std::move(x)}; }
VArg<B> er(V x) { return arg(Visibility::Explicit(), Relevance::Relevant, std::move(x)); }
VArg<B> ei(V x) { return arg(Visibility::Explicit(), Relevance::Irrelevant, std::move(x)); }

V ty(BuiltinType t) { return V::VBuiltin(Std::Core::StandardBuiltin(t)); }
// Each call builds a fresh literal with no spine. The tests compare such values with EXPECT_EQ, so
// they depend on structural equality, not on identity.
V nat(std::int64_t n) { return V::VBuiltin(Std::Core::StandardBuiltin(BuiltinConstructor::LNat(n))); }
V index(V n) { return V::VBuiltin(Std::Core::StandardBuiltin(BuiltinType::Index), {ei(std::move(n))}); }
V vector(V a, V n) { return V::VBuiltin(Std::Core::StandardBuiltin(BuiltinType::Vector), {er(std::move(a)), ei(std::move(n))}); }
V list(V a) { return V::VBuiltin(Std::Core::StandardBuiltin(BuiltinType::List), {er(std::move(a))}); }
// Unlike vector and list, this head is a free variable from the standard library and not a
// builtin, so a check has to recognise it by its identifier. The second argument is the type List
// Nat, not a concrete list of sizes.
V tensor(V a) {
  return V::VFreeVar(Torvane::Syntax::Identifier{Torvane::Syntax::Module::StdLib, "Tensor"}, {er(std::move(a)), er(list(ty(BuiltinType::Nat)))});
}
V meta(std::int64_t m) { return V::VMeta(MetaID{m}); }
// The binder carries a type but no name, and cod is a finished value, so this builds plain
// non-dependent functions. Nesting a call in cod gives a function of several arguments.
V fun(Visibility v, V dom, V cod) {
  Torvane::Expr::Normalised::VBinder<B> binder{Provenance{}, {Torvane::Syntax::BinderNamingForm::OnlyType(), false}, v,
                                               Relevance::Relevant, std::move(dom)};
  return V::VPi(std::move(binder), std::move(cod));
}

// The unnormalised half is the same hole for every type, so when two tests get different results
// the difference comes from the normalised value v.
GluedExpr<B> glued(V v) {
  return GluedExpr<B>{Torvane::Syntax::Expr<Torvane::Expr::DeBruijn::Ix, B>::Hole(Provenance{}, "t"), std::move(v)};
}
const Error::DeclProvenance decl{Torvane::Syntax::Identifier{Torvane::Syntax::Module::User, "x"}, Provenance{}};

// The compile error an action raises (fails the test when it raises none).
template <class F>
Error::CompileError errorOf(F&& f) {
  // Only compile errors are caught here. Any other exception leaves the helper and is reported by
  // the test framework as a failure of its own. The error is returned by value, so callers can
  // keep pointers from get_if for as long as their local copy lives.
  try {
    f();
  } catch (const Error::CompileErrorException& e) {
    return e.error();
  }
  // ADD_FAILURE records the failure without returning, so the function still has to produce a
  // value. The dummy error below may happen to match what a caller looks for, but the test has
  // already been marked as failed by then.
  ADD_FAILURE() << "no compile error";
  return Error::CompileError(Error::ParameterTypeUnsupported{decl, glued(ty(BuiltinType::Unit))});
}

TEST(StandardTestRestrictions, NetworksMapTensorsOfRationals) {
  const V rat = ty(BuiltinType::Rat);
  // The input is three vectors of two rationals each and the output is the library tensor, so one
  // accepted type covers both spellings, including nesting.
  const V ok = fun(Visibility::Explicit(), vector(vector(rat, nat(2)), nat(3)), tensor(rat));
  EXPECT_NO_THROW(R::restrictStandardNetworkType(decl, glued(ok)));

  // Both sides are bare rationals, so either could be blamed; the expected result shows that the
  // input is the one reported. ASSERT_NE comes first because the next line dereferences the
  // pointer.
  auto notOver = errorOf([&] { R::restrictStandardNetworkType(decl, glued(fun(Visibility::Explicit(), rat, rat))); });
  ASSERT_NE(notOver.get_if<Error::NetworkTypeIsNotOverTensors>(), nullptr);
  EXPECT_EQ(notOver.get_if<Error::NetworkTypeIsNotOverTensors>()->io, Torvane::Prelude::InputOrOutput::Input);

  // A list of rationals is refused as a network input, although a list is accepted as the outer
  // container of a dataset further down.
  auto listInput = errorOf([&] { R::restrictStandardNetworkType(decl, glued(fun(Visibility::Explicit(), list(rat), tensor(rat)))); });
  EXPECT_NE(listInput.get_if<Error::NetworkTypeIsNotOverTensors>(), nullptr);

  // The type reads tensor -> (tensor -> tensor). After the first argument, what remains is itself
  // a function, so the error is expected to blame the output.
  const V twoArgs = fun(Visibility::Explicit(), tensor(rat), fun(Visibility::Explicit(), tensor(rat), tensor(rat)));
  auto output = errorOf([&] { R::restrictStandardNetworkType(decl, glued(twoArgs)); });
  ASSERT_NE(output.get_if<Error::NetworkTypeIsNotOverTensors>(), nullptr);
  EXPECT_EQ(output.get_if<Error::NetworkTypeIsNotOverTensors>()->io, Torvane::Prelude::InputOrOutput::Output);

  // Here the container is acceptable and the element is not, which must give a different error
  // that names Nat as the culprit.
  auto element = errorOf([&] {
    R::restrictStandardNetworkType(decl, glued(fun(Visibility::Explicit(), tensor(ty(BuiltinType::Nat)), tensor(rat))));
  });
  ASSERT_NE(element.get_if<Error::NetworkTypeHasUnsupportedElementType>(), nullptr);
  EXPECT_EQ(element.get_if<Error::NetworkTypeHasUnsupportedElementType>()->elementType, ty(BuiltinType::Nat));

  auto implicit = errorOf([&] { R::restrictStandardNetworkType(decl, glued(fun(Visibility::Implicit(), tensor(rat), tensor(rat)))); });
  EXPECT_NE(implicit.get_if<Error::NetworkTypeHasNonExplicitArguments>(), nullptr);
  auto notFunction = errorOf([&] { R::restrictStandardNetworkType(decl, glued(tensor(rat))); });
  EXPECT_NE(notFunction.get_if<Error::NetworkTypeIsNotAFunction>(), nullptr);
}

TEST(StandardTestRestrictions, DatasetsParametersAndProperties) {
  // Containers of different kinds may nest: a list of vectors of length 2 whose elements are
  // indices below 4.
  EXPECT_NO_THROW(R::restrictStandardDatasetType(decl, glued(list(vector(index(nat(4)), nat(2))))));
  // With no container around it, Nat is refused for its container and not for its element, even
  // though it is a plain number type. The Unit case below has a valid container and so reaches the
  // element error.
  EXPECT_NE(errorOf([&] { R::restrictStandardDatasetType(decl, glued(ty(BuiltinType::Nat))); })
                .get_if<Error::DatasetTypeUnsupportedContainer>(),
            nullptr);
  auto unit = errorOf([&] { R::restrictStandardDatasetType(decl, glued(vector(ty(BuiltinType::Unit), nat(2)))); });
  ASSERT_NE(unit.get_if<Error::DatasetTypeUnsupportedElement>(), nullptr);
  EXPECT_EQ(unit.get_if<Error::DatasetTypeUnsupportedElement>()->elementType, ty(BuiltinType::Unit));

  using Torvane::Syntax::ParameterSort;
  // The size of the index is still an unsolved meta, and the type must be accepted anyway.
  EXPECT_NO_THROW(R::restrictStandardParameterType(ParameterSort::NonInferable, decl, glued(index(meta(0)))));
  EXPECT_NE(errorOf([&] { R::restrictStandardParameterType(ParameterSort::NonInferable, decl, glued(vector(ty(BuiltinType::Rat), nat(2)))); })
                .get_if<Error::ParameterTypeUnsupported>(),
            nullptr);
  EXPECT_NO_THROW(R::restrictStandardParameterType(ParameterSort::Inferable, decl, glued(ty(BuiltinType::Nat))));
  // Inferable parameters are narrower than the others: Nat passes just above, while even an Index
  // type with a known size is refused, as are the other numeric types.
  for (const V& t : {index(nat(3)), ty(BuiltinType::Int), ty(BuiltinType::Rat)})
    EXPECT_NE(errorOf([&] { R::restrictStandardParameterType(ParameterSort::Inferable, decl, glued(t)); })
                  .get_if<Error::InferableParameterTypeUnsupported>(),
              nullptr);

  const V boolean = ty(BuiltinType::Bool);
  EXPECT_NO_THROW(R::restrictStandardPropertyType(decl, glued(vector(vector(boolean, nat(2)), nat(3)))));
  // Nested vectors of Bool pass, but a tensor or list of Bool does not, so the containers allowed
  // for networks and datasets do not carry over to properties. An unsolved meta standing for the
  // whole type is refused too.
  for (const V& t : {tensor(boolean), list(boolean), ty(BuiltinType::Nat), meta(1)})
    EXPECT_NE(errorOf([&] { R::restrictStandardPropertyType(decl, glued(t)); }).get_if<Error::PropertyTypeUnsupported>(), nullptr);
}

// ---- Defaults ---------------------------------------------------------------------------

using Torvane::Compile::Type::Core::ConstraintContext;
using Torvane::Compile::Type::Core::InstanceConstraint;

InstanceConstraint<B> goal(const Torvane::Syntax::Builtin& head, Spine<B> spine) {
  InstanceConstraint<B> k;
  // The number 99 stays clear of the metas 0 to 3 that the tests put in spines, so a candidate
  // that named this meta by mistake would not compare equal to the expected one.
  k.instanceSolutionMeta = MetaID{99};
  k.instanceGoal = V::VBuiltin(Std::Core::StandardBuiltin(head), std::move(spine));
  return k;
}

std::vector<D::Candidate<B>> candidates(const Torvane::Syntax::Builtin& head, Spine<B> spine) {
  return D::getCandidates(ConstraintContext<B>{}, goal(head, std::move(spine)));
}

TEST(StandardTestDefaults, WhatEachClassSuggests) {
  auto lit = candidates(TypeClass::HasNatLits(), {er(meta(0))});
  ASSERT_EQ(lit.size(), 1u);
  EXPECT_EQ(lit[0].candidateSolution, ty(BuiltinType::Nat));
  EXPECT_EQ(lit[0].candidateMetaExpr, meta(0));
  EXPECT_EQ(candidates(TypeClass::HasRatLits(), {er(meta(0))})[0].candidateSolution, ty(BuiltinType::Rat));

  // Addition yields no default even with all three arguments unsolved, in contrast to subtraction
  // and multiplication below.
  EXPECT_TRUE(candidates(TypeClass::HasAdd(), {er(meta(0)), er(meta(1)), er(meta(2))}).empty());
  auto sub = candidates(TypeClass::HasSub(), {er(meta(0)), er(meta(1)), er(meta(2))});
  ASSERT_EQ(sub.size(), 2u);  // the two operands, as a negation's one
  // Candidates follow the order of the spine: the first is for meta 0 and the second for meta 1.
  // The result, meta 2, gets none.
  EXPECT_EQ(sub[1].candidateMetaExpr, meta(1));
  EXPECT_EQ(sub[0].candidateSolution, ty(BuiltinType::Int));
  auto mul = candidates(TypeClass::HasMul(), {er(meta(0)), er(meta(1)), er(meta(2))});
  ASSERT_EQ(mul.size(), 2u);
  EXPECT_EQ(mul[1].candidateMetaExpr, meta(1));
  // The second operand is already Rat, so of the two operands just meta 0 is left to default and
  // the count drops from two to one.
  EXPECT_EQ(candidates(TypeClass::HasDiv(), {er(meta(0)), er(ty(BuiltinType::Rat)), er(meta(2))}).size(), 1u);
  EXPECT_EQ(candidates(TypeClass::HasNeg(), {er(meta(0)), er(meta(1))})[0].candidateSolution, ty(BuiltinType::Int));

  auto vec = candidates(TypeClass::HasVecLits(), {er(meta(0)), er(meta(1))});
  ASSERT_EQ(vec.size(), 1u);
  EXPECT_EQ(vec[0].candidateMetaExpr, meta(1));
  // The suggestion is the bare List constructor with no element type applied, and it is meant for
  // the second argument of the class, not the first.
  EXPECT_EQ(vec[0].candidateSolution, ty(BuiltinType::List));
  // One argument too many for this class gives an empty result instead of an error.
  EXPECT_TRUE(candidates(TypeClass::HasNatLits(), {er(meta(0)), er(meta(1))}).empty());
}

TEST(StandardTestDefaults, IndexLiteralSuggestsOneMoreThanItself) {
  using Torvane::Syntax::Builtin;
  // An index must be smaller than its size, so the literal 4 needs a size of at least 5. The
  // candidate targets the size meta inside the Index type, not the type as a whole.
  auto size = candidates(Builtin::NatInDomainConstraint(), {er(nat(4)), er(index(meta(3)))});
  ASSERT_EQ(size.size(), 1u);
  EXPECT_EQ(size[0].candidateMetaExpr, meta(3));
  EXPECT_EQ(size[0].candidateSolution, nat(5));
  // Nothing is suggested when the size is already the literal 7, nor, in the next check, when the
  // domain is not an Index type.
  EXPECT_TRUE(candidates(Builtin::NatInDomainConstraint(), {er(nat(4)), er(index(nat(7)))}).empty());
  EXPECT_TRUE(candidates(Builtin::NatInDomainConstraint(), {er(nat(4)), er(ty(BuiltinType::Nat))}).empty());
  // With an unsolved value there is no number to add one to, yet a candidate is still expected.
  // The check asks only that its solution has a builtin at the head.
  auto symbolic = candidates(Builtin::NatInDomainConstraint(), {er(meta(2)), er(index(meta(3)))});
  ASSERT_EQ(symbolic.size(), 1u);
  EXPECT_NE(symbolic[0].candidateSolution.asBuiltin(), nullptr);
}

TEST(StandardTestDefaults, CandidatesCompareWithinAFamily) {
  auto of = [](const TypeClass& tc) {
    // The meta, the context and the solution are the same in each candidate, so any ordering found
    // below comes from the type class.
    return D::Candidate<B>{Std::Core::StandardBuiltin(tc), meta(0), {}, ty(BuiltinType::Nat)};
  };
  EXPECT_EQ(D::compareCandidate(of(TypeClass::HasNatLits()), of(TypeClass::HasDiv())), std::partial_ordering::less);
  EXPECT_EQ(D::compareCandidate(of(TypeClass::HasMul()), of(TypeClass::HasNatLits())), std::partial_ordering::greater);
  EXPECT_EQ(D::compareCandidate(of(TypeClass::HasMap()), of(TypeClass::HasVecLits())), std::partial_ordering::less);
  // Classes from different families have no order at all, which shows as an empty result and not
  // as equivalence.
  EXPECT_FALSE(D::compareCandidate(of(TypeClass::HasNatLits()), of(TypeClass::HasMap())).has_value());
  // Nat is not a type class and has no family. Two missing families must not count as the same
  // one, even when both come from the same builtin.
  EXPECT_FALSE(D::sameFamily(D::familyOf(Std::Core::StandardBuiltin(BuiltinType::Nat)), D::familyOf(Std::Core::StandardBuiltin(BuiltinType::Nat))));
}

} // namespace

// The messages of typing failures, built directly over the standard
// builtins with small contexts, constraints and candidates.
#include <gtest/gtest.h>

#include "Fixtures.hpp"
#include "Torvane/Compile/Type/TypingError.hpp"

namespace Torvane::Test::Diagnostics {
namespace {

namespace Core = Compile::Type::Core;
using B = Builtin;
using E = IxExpr<B>;
using Compile::Prelude::WithContext;
using Compile::Prelude::Contexts::NamedBoundCtx;
using Syntax::TypeClass;
using Syntax::TypeClassOp;

// Makes an explicit, relevant binder with no position, so a position in an expected text must come
// from elsewhere.
Syntax::Binder<Ix, B> namedBinder(const std::string& name, E type) {
  return {Provenance{}, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(name), false},
          Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(type)};
}
E pi(Syntax::Binder<Ix, B> b, E body) { return E::Pi({}, std::move(b), std::move(body)); }
// A de Bruijn index: 0 is the innermost binder in scope and each enclosing binder adds one.
E var(std::int64_t i) { return E::BoundVar({}, Ix(i)); }
E nat() { return tyE<B>(BuiltinType::Nat); }
E rat() { return tyE<B>(BuiltinType::Rat); }
E universe() { return E::Universe({}, Syntax::UniverseLevel{0}); }
E addOp() { return E::Builtin({}, Builtin(TypeClassOp::AddTC())); }
// Builds the class constraint on two operand types and a result type, in that order. The same
// shape serves as the wanted constraint, as a candidate and, with variables, inside addType().
E hasAdd(E a, E b, E c) {
  return E::App({}, E::Builtin({}, Builtin(TypeClass::HasAdd())), {explicitE<B>(a), explicitE<B>(b), explicitE<B>(c)});
}

// A constraint context at line 6 with the binder `x : Nat` in scope.
Core::ConstraintContext<B> context() {
  // The two positions differ so that the tests can tell them apart: the expected texts cite
  // columns 4 to 9, the second one, where the constraint was created. The one binder makes var(0)
  // print as 'x'.
  return {1, at(6, 1, 1), at(6, 4, 9), std::nullopt, Core::TypingBoundCtx<B>{namedBinder("x", nat())}};
}

// The type of (+): {a b c : Type} -> {{HasAdd a b c}} -> a -> b -> c.
E addType() {
  // The three type parameters differ in name alone.
  auto hidden = [](const std::string& n) {
    return Syntax::Binder<Ix, B>{Provenance{}, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(n), false},
                                 Syntax::Visibility::Implicit(), Syntax::Relevance::Relevant, universe()};
  };
  // This type stands under a, b and c, so counting from the innermost gives c = 0, b = 1 and a =
  // 2.
  Syntax::Binder<Ix, B> instance{Provenance{}, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyType(), false},
                                 Syntax::Visibility::Instance(), Syntax::Relevance::Relevant, hasAdd(var(2), var(1), var(0))};
  // The repeated var(3) names three different variables, because the instance binder and each
  // arrow add a level. Below the instance binder a is 3; past the first arrow b is 3; past the
  // second c is 3. Adding or removing a binder here shifts all of these indices.
  return pi(hidden("a"), pi(hidden("b"), pi(hidden("c"), pi(instance, arrowE<B>(var(3), arrowE<B>(var(3), var(3)))))));
}

Core::InstanceConstraintOrigin<B> addOrigin() {
  // The operator applied to x and x. The last argument fixes all three type parameters to Nat,
  // which is how the generic type above comes to be shown as `Nat -> Nat -> Nat`.
  return {addOp(), {explicitE<B>(var(0)), explicitE<B>(var(0))}, addType(), hasAdd(nat(), nat(), nat())};
}

// Takes the typing error through mkTypingError first, so the tests render it as a CompileError
// like any other.
std::string renderTyping(Core::TypingError<B> e) { return render(mkTypingError<B>(std::move(e))); }

TEST(TypingMessages, MissingExplicitArgument) {
  // The argument is a bare index, so it can be printed as 'x' only through the context of names
  // passed with the error.
  Syntax::Arg<Ix, B> found{at(3, 7, 8), Syntax::Visibility::Implicit(), Syntax::Relevance::Relevant, var(0)};
  EXPECT_EQ(renderTyping(Core::MissingExplicitArgument<B>{NamedBoundCtx{std::optional<Syntax::Name>("x")},
                                                          namedBinder("y", nat()), found}),
            "Error at Line 3, Columns 7-8: expected an explicit argument of type Nat but instead found implicit "
            "argument 'x'\nFix: try inserting an argument of type Nat");
}

TEST(TypingMessages, FunctionTypeMismatch) {
  const E f = freeE<B>("f", at(3, 1, 1));
  std::vector<Syntax::Arg<Ix, B>> args{
      {Provenance{}, Syntax::Visibility::Implicit(), Syntax::Relevance::Relevant, nat()}, explicitE<B>(natLitE<B>(1))};
  EXPECT_EQ(renderTyping(Core::FunctionTypeMismatch<B>{NamedBoundCtx{}, f, args, nat(), args}),
            // The implicit argument's binder is shown by its name alone, and
            // the quoted type stays on one line however long the line is.
            "Error at Line 3, Column 1: expected 'f' to have something of type 'forallT {_} . ?arg1 -> ?res' but "
            "inferred type 'Nat'");
}

// The mismatching pair is the same throughout and the origin changes, so the checks show how the
// origin selects the first sentence while the "In particular" part stays fixed.
TEST(TypingMessages, FailedUnificationConstraints) {
  const Value<B> natV = tyV<B>(BuiltinType::Nat), boolV = tyV<B>(BuiltinType::Bool);
  // Starts from an empty error on each call, so a message never sees a constraint from an earlier
  // check.
  auto failed = [&](Core::UnificationConstraintOrigin<B> origin) {
    Core::FailedUnificationConstraints<B> e;
    e.constraints.push_back(WithContext(Core::UnificationConstraint<B>{std::move(origin), natV, boolV}, context()));
    return renderTyping(e);
  };
  EXPECT_EQ(failed(Core::CheckingExprType<B>{var(0), nat(), tyE<B>(BuiltinType::Bool)}),
            "Error at Line 6, Columns 4-9: expected 'x' to be of type 'Nat' but was found to be of type 'Bool'. In "
            "particular 'Nat' is not equal to 'Bool'.\nFix: check your types");
  // A binder without a name is quoted as an empty name.
  EXPECT_EQ(failed(Core::CheckingBinderType<B>{std::nullopt, nat(), tyE<B>(BuiltinType::Bool)}),
            "Error at Line 6, Columns 4-9: expected the variable '' to be of type 'Nat' but was found to be of type "
            "'Bool'. In particular 'Nat' is not equal to 'Bool'.\nFix: check your types");
  // A literal coercion is shown as the user's term it was inserted around.
  const E fromNat = E::Builtin({}, Builtin(TypeClassOp::FromNatTC()));
  // The operator type and the class argument only fill their fields here: neither appears in the
  // expected text.
  EXPECT_EQ(failed(Core::InstanceConstraintOrigin<B>{fromNat, {explicitE<B>(natLitE<B>(5))}, addType(), nat()}),
            "Error at Line 6, Columns 4-9: unable to find a consistent type for the overloaded expression '5'. In "
            "particular 'Nat' is not equal to 'Bool'.\nFix: check your types");
  // This origin has no wording for users, so rendering it must throw and not print something
  // misleading.
  EXPECT_THROW(failed(Core::CheckingAuxiliary{}), Prelude::DeveloperError);
}

TEST(TypingMessages, FailedInstanceConstraint) {
  Core::FailedInstanceConstraint<B> e{context(), addOrigin(), {}, {}};
  // Applied to addType(), this candidate turns a, b and c into Rat and prints `Rat -> Rat -> Rat`.
  e.candidates.push_back(WithContext(Core::InstanceCandidate<B>{hasAdd(rat(), rat(), rat()), nat()}, Core::TypingBoundCtx<B>{}));
  // A plain type is no application of the class, so there is nothing to substitute and the fixed
  // placeholder text is expected.
  e.candidates.push_back(WithContext(Core::InstanceCandidate<B>{nat(), nat()}, Core::TypingBoundCtx<B>{}));
  EXPECT_EQ(renderTyping(e),
            "Error at Line 6, Columns 4-9: unable to work out a valid type for the overloaded expression '(+)'.\n"
            "Type checking has deduced that it is of type:\n  Nat -> Nat -> Nat\nbut '(+)' has only the following valid "
            "types:\n  Rat -> Rat -> Rat\n  UNSUPPORTED PRINTING");
  // With no candidates the heading remains, followed by the two spaces of indentation of an empty
  // list.
  e.candidates.clear();
  EXPECT_EQ(renderTyping(e),
            "Error at Line 6, Columns 4-9: unable to work out a valid type for the overloaded expression '(+)'.\n"
            "Type checking has deduced that it is of type:\n  Nat -> Nat -> Nat\nbut '(+)' has only the following valid "
            "types:\n  ");
  // An operation type without an instance binder of the class is shown as
  // it is.
  e.origin.checkedInstanceOpType = nat();
  EXPECT_EQ(renderTyping(e),
            "Error at Line 6, Columns 4-9: unable to work out a valid type for the overloaded expression '(+)'.\n"
            "Type checking has deduced that it is of type:\n  Nat\nbut '(+)' has only the following valid "
            "types:\n  ");
}

// Holds constraints that are neither proved nor refuted, so the wording speaks of missing
// information and not of a mismatch.
TEST(TypingMessages, UnsolvedConstraints) {
  Core::UnsolvedConstraints<B> e;
  // One side is an unsolved meta-variable, which is why the equality with Nat cannot be decided
  // yet.
  e.constraints.push_back(WithContext(
      Core::Constraint<B>{Core::UnificationConstraint<B>{Core::CheckingExprType<B>{var(0), nat(), rat()},
                                                         tyV<B>(BuiltinType::Nat), Value<B>::VMeta(Syntax::MetaID{1})}},
      context()));
  EXPECT_EQ(renderTyping(e),
            "Error at Line 6, Columns 4-9: expected 'x' to be of type 'Nat' but was unable to prove it.\n"
            "Fix: try adding more type annotations");
  // Inserted at the front on purpose, to show that order matters.
  e.constraints.insert(e.constraints.begin(),
                       WithContext(Core::Constraint<B>{Core::InstanceConstraint<B>{addOrigin(), Syntax::MetaID{2},
                                                                                   Syntax::Relevance::Relevant,
                                                                                   tyV<B>(BuiltinType::Nat)}},
                                   context()));
  // Only the first constraint is reported: the text about 'x' from the check above is gone
  // although its constraint is still in the list.
  EXPECT_EQ(renderTyping(e),
            "Error at Line 6, Columns 4-9: insufficient information to find a valid type for the overloaded "
            "expression '(+)'.\nFix: try adding more type annotations");
}

TEST(TypingMessages, IndexConstraints) {
  // The valid values for size 3 are 0 to 2, so 5 is out of range.
  EXPECT_EQ(renderTyping(Core::FailedIndexConstraintTooBig<B>{context(), 5, 3}),
            "Error at Line 6, Columns 4-9: the value '5' is too big to be used as an index of size '3'.");
  // A value names a bound variable by level, counted from the outermost binder, not by index. With
  // a single binder in the context, level 0 and index 0 are both 'x'.
  EXPECT_EQ(renderTyping(Core::FailedIndexConstraintUnknown<B>{context(), Value<B>::VBoundVar(Lv(0)), natLitV<B>(4)}),
            "Error at Line 6, Columns 4-9: unable to determine if 'x' is a valid index of size '4'.");
}

TEST(TypingMessages, DebugTextShowsOnlyTheFailure) {
  // Goes through showCompileError and not render. Empty positions print as nothing after the
  // equals sign, and the labels give the order of the fields that context() fills by position.
  EXPECT_EQ(showCompileError(mkTypingError<B>(Core::FailedIndexConstraintTooBig<B>{{2, {}, {}, std::nullopt, {}}, 5, 3})),
            "TypingError (FailedIndexConstraintTooBig (ConstraintContext {constraintID = 2, originalProvenance = , "
            "creationProvenance = , blockedBy = BlockingStatus Nothing, boundContext = []}) 5 3)");
}

} // namespace
} // namespace Torvane::Test::Diagnostics

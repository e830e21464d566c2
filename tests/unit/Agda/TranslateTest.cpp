// The translation of builtins whose forms no source text produces before
// the backend (integer literals, negative rationals, shapes an earlier pass
// removes) and the failures of the translation.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "Torvane/Backend/Agda/Compile.hpp"
#include "Torvane/Backend/Agda/Dependency.hpp"
#include "Torvane/Backend/Agda/Errors.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace {

using namespace Torvane;
using Backend::Agda::Code::BoolLevel;
using Backend::Agda::Code::Env;
using Backend::Agda::Compile::NamedArg;
using Backend::Agda::Compile::NamedExpr;
using Backend::Agda::Compile::Translator;
using Syntax::Builtin;
using Syntax::BuiltinConstructor;
using Syntax::BuiltinFunction;
using Syntax::BuiltinType;
using Syntax::Provenance;
using Syntax::Relevance;
using Syntax::Visibility;

// Builds expressions with named variables by hand, runs a Translator over them and compares the
// Agda text or the error that comes out. Text goes through translate, which uses a silent logger
// and a fresh environment per call; errors go through failure, which turns the exception into a
// value, and devMessage, which reduces it to its text. The last test leaves the translator aside
// and checks the patterns that recognise tensor and index types.
NamedExpr builtin(Builtin b) { return NamedExpr::Builtin(Provenance{}, std::move(b)); }
NamedExpr var(const char* name) { return NamedExpr::BoundVar(Provenance{}, name); }
// Relevance defaults to Relevant, so only the type pattern tests have to name it, where an
// irrelevant argument is what makes a match.
NamedArg arg(Visibility v, NamedExpr e, Relevance r = Relevance::Relevant) {
  return NamedArg{Provenance{}, v, r, std::move(e)};
}
NamedArg expl(NamedExpr e) { return arg(Visibility::Explicit(), std::move(e)); }
NamedExpr app(NamedExpr f, std::vector<NamedArg> args) { return NamedExpr::App(Provenance{}, std::move(f), std::move(args)); }

// The level decides how a Bool is written: as a type by default, as a value at BoolLevel.
std::string translate(const NamedExpr& e, BoolLevel level = BoolLevel::TypeLevel) {
  return Prelude::runSilentLogger([&](Prelude::Logger& logger) {
    return Prelude::layoutAsText(Translator(logger, Env{{}, level}).compileExpr(e));
  });
}

// The compile error the translation raises.
Compile::Error::CompileError failure(const NamedExpr& e) {
  try {
    // The text is dropped; only the exception matters. Any other kind of exception passes through
    // and fails the calling test.
    translate(e);
  } catch (const Compile::Error::CompileErrorException& ex) {
    return ex.error();
  }
  ADD_FAILURE() << "no compile error";
  return Compile::Error::CompileError(Compile::Error::DevError{Prelude::Doc("none")});
}

std::string devMessage(const NamedExpr& e) {
  const auto error = failure(e);
  // The pointer refers into the local error, which therefore has to be kept in a variable until
  // the message is laid out.
  const auto* dev = error.get_if<Compile::Error::DevError>();
  if (!dev) return "not a developer error";
  return Prelude::layoutAsText(dev->message);
}

TEST(AgdaTranslate, IntegerAndRationalLiterals) {
  struct Case {
    BuiltinConstructor literal;
    const char* expected;
  };
  // The smallest 64-bit integer has magnitude 9223372036854775808, one more than the type can hold
  // as a positive number, so plain negation would overflow. A negative rational puts its sign in
  // the numerator, which is then bracketed before the division.
  const Case cases[] = {
      {BuiltinConstructor::LInt(0), "ℤ.+ 0"},
      {BuiltinConstructor::LInt(-7), "ℤ.- ℤ.+ 7"},
      {BuiltinConstructor::LInt(std::numeric_limits<std::int64_t>::min()), "ℤ.- ℤ.+ 9223372036854775808"},
      {BuiltinConstructor::LRat(mpq_class(1, 2)), "ℤ.+ 1 ℚ./ 2"},
      {BuiltinConstructor::LRat(mpq_class(-1, 3)), "(ℤ.- ℤ.+ 1) ℚ./ 3"},
      {BuiltinConstructor::LIndex(3), "# 3"},
      {BuiltinConstructor::LNat(12), "12"},
  };
  for (const auto& c : cases) EXPECT_EQ(translate(builtin(c.literal)), c.expected);
  EXPECT_EQ(translate(builtin(BuiltinConstructor::LBool(true))), "⊤");
  EXPECT_EQ(translate(builtin(BuiltinConstructor::LBool(true)), BoolLevel::BoolLevel), "true");
}

TEST(AgdaTranslate, ArgumentSelectionAndShapes) {
  // A user-written implicit argument is kept in braces; an inserted one
  // leaves no text.
  EXPECT_EQ(translate(app(builtin(BuiltinType::List), {arg(Visibility::Implicit(false), var("A"))})), "List {A}");
  // The inserted A vanishes and the written B stays, so selection goes by how an argument came
  // about, not by its position.
  EXPECT_EQ(translate(app(builtin(BuiltinType::List), {arg(Visibility::Implicit(true), var("A")), expl(var("B"))})),
            "List B");
  // Cons given its element type explicitly: the three-argument section.
  EXPECT_EQ(translate(app(builtin(BuiltinConstructor::Cons()), {expl(var("A")), expl(var("x")), expl(var("xs"))})),
            "_∷_ A x xs");
  const NamedArg elemType = arg(Visibility::Implicit(true), builtin(BuiltinType::Nat));
  // A vector literal is unfolded into conses ending in the empty vector. The element type is
  // inserted and leaves no trace in the text.
  EXPECT_EQ(translate(app(builtin(BuiltinConstructor::LVec(1)), {elemType, expl(var("x"))})), "x ∷ᵥ []ᵥ");
  EXPECT_EQ(translate(app(builtin(BuiltinConstructor::LVec(0)), {elemType})), "[]ᵥ");
  // An annotation (type first, then the expression) reads as Agda's «A ∋ x».
  EXPECT_EQ(translate(app(builtin(BuiltinFunction::Ann()), {expl(builtin(BuiltinType::Rat)), expl(var("x"))})),
            "ℚ ∋ x");
  // `At` counts every argument, inserted ones included.
  EXPECT_EQ(translate(app(builtin(BuiltinFunction::At()), {elemType, arg(Visibility::Implicit(true), var("n")),
                                                           expl(var("xs")), expl(var("i"))})),
            "xs i");
}

TEST(AgdaTranslate, UnsupportedBuiltinsAndShapes) {
  EXPECT_EQ(devMessage(builtin(BuiltinFunction::PowRat())), "compilation of builtin '^' to Agda unsupported");
  // Comparing rfind with 0 asks for a prefix: the wording is fixed, the printed name of the
  // builtin is left open.
  EXPECT_EQ(devMessage(builtin(Builtin::NatInDomainConstraint())).rfind("compilation of builtin '", 0), 0u);
  EXPECT_EQ(devMessage(app(builtin(BuiltinFunction::If()), {expl(var("c")), expl(var("a")), expl(var("b"))})),
            "compilation of builtin 'if' with args [c, a, b] to Agda unsupported");
  // Without its element type argument even the empty vector is refused; with it, the same literal
  // gives []ᵥ.
  EXPECT_EQ(devMessage(builtin(BuiltinConstructor::LVec(0))),
            "compilation of builtin 'LVec0' with args [] to Agda unsupported");
  EXPECT_EQ(devMessage(NamedExpr::Hole(Provenance{}, "h")),
            "encountered unexpected expression 'Hole' during compilation to Agda. We should have resolved this "
            "during type-checking.");
}

TEST(AgdaTranslate, EqualityNeedsAConcreteType) {
  // Equality takes five arguments: the type twice, an instance, then the two operands. Only the
  // type varies between the cases below, since it alone decides whether the translation succeeds.
  const auto equals = [](NamedExpr type) {
    return app(builtin(Syntax::TypeClassOp::EqualsTC(Syntax::EqualityOp::Eq)),
               {arg(Visibility::Implicit(true), type), arg(Visibility::Implicit(true), type),
                arg(Visibility::Instance(true), var("inst")), expl(var("x")), expl(var("y"))});
  };
  EXPECT_EQ(translate(equals(builtin(BuiltinType::Rat))), "x ≡ y");
  // A type variable leads to an error of its own that carries the variable's name, not to a
  // developer error.
  const auto polymorphic = failure(equals(var("A")));
  const auto* unsupported = polymorphic.get_if<Compile::Error::UnsupportedPolymorphicEquality>();
  ASSERT_NE(unsupported, nullptr);
  EXPECT_EQ(unsupported->typeVariable, "A");
  const NamedExpr function = NamedExpr::Pi(
      Provenance{},
      Syntax::mkBinder(Provenance{}, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyType(), false},
                       Visibility::Explicit(), Relevance::Relevant, builtin(BuiltinType::Nat)),
      builtin(BuiltinType::Nat));
  // A function type is neither a variable nor in the supported list. Only the beginning is
  // compared, because the printed type follows it.
  EXPECT_EQ(devMessage(equals(function)).rfind("Unexpected type found. Was expecting one of [Bool, Index, Nat, Int, "
                                               "Rat, List, Vector, Tensor] but found ",
                                               0),
            0u);
}

TEST(AgdaDependency, TypePatterns) {
  using Backend::Agda::Dependency::IndexType;
  using Backend::Agda::Dependency::TensorType;
  const NamedExpr tensor = NamedExpr::FreeVar(Provenance{}, Syntax::Identifier{Syntax::Module::StdLib, "Tensor"});
  // The dimensions have to be irrelevant for a match: the same application with a relevant
  // argument is rejected below, as is one with an extra argument.
  const NamedArg dims = arg(Visibility::Explicit(), var("ds"), Relevance::Irrelevant);
  EXPECT_TRUE(TensorType::match(app(tensor, {expl(var("A")), dims})));
  EXPECT_FALSE(TensorType::match(app(tensor, {expl(var("A")), expl(var("ds"))})));
  EXPECT_FALSE(TensorType::match(app(tensor, {expl(var("A")), dims, expl(var("x"))})));
  // The name alone is not enough; a user's own Tensor is a different identifier.
  const NamedExpr userTensor = NamedExpr::FreeVar(Provenance{}, Syntax::Identifier{Syntax::Module::User, "Tensor"});
  EXPECT_FALSE(TensorType::match(app(userTensor, {expl(var("A")), dims})));
  EXPECT_TRUE(IndexType::match(app(builtin(BuiltinType::Index), {dims})));
  EXPECT_FALSE(IndexType::match(app(builtin(BuiltinType::Index), {expl(var("n"))})));
}

} // namespace

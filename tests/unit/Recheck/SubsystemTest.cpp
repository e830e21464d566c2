// Re-checking under another typing system: resolution of instance
// arguments, removal of implicit arguments, and the whole re-check (here
// under the standard typing system itself, the one system that exists
// beside the diagnostic ones), with its failure handler.
#include "Fixtures.hpp"
#include "Torvane/Compile/Type/Subsystem.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/InstanceBuiltins.hpp"

namespace RecheckTest {
namespace {

namespace Subsystem = Compile::Type::Subsystem;
using StdB = Compile::Type::Subsystem::Standard::StandardTypingBuiltin;
using Syntax::AddDomain;
using Syntax::BuiltinFunction;
using Syntax::TypeClassOp;
using V = Syntax::Visibility;

// The bare operation without arguments. The tests apply it to build well-formed operations, and
// also use it as it stands as a malformed one, because it carries no instance.
IxExpr addOp() { return builtin(Builtin(TypeClassOp::AddTC())); }
IxExpr addNat() { return builtin(Builtin(BuiltinFunction::Add(AddDomain::AddNat))); }
// \x y -> addNat x y
IxExpr addImplementation() {
  // Variables are de Bruijn indices counted from the innermost binder, so inside both lambdas
  // bv(1) is x and bv(0) is y. Swapping them would still give a well-formed term, but one that
  // adds y and x the other way round.
  return lam("x", V::Explicit(), natType(), lam("y", V::Explicit(), natType(), app(addNat(), {ex(bv(1)), ex(bv(0))})));
}

// The pass works on whole programs, so the expression is wrapped as the body of a single function
// d and read back from the result. The declared type Nat is only there to fill the declaration,
// and some cases have bodies that are functions.
IxExpr resolve(const IxExpr& e) {
  Prelude::SilentBackend backend;
  Prelude::Logger logger(backend, Prelude::NoDetail);
  const IxProg out = Subsystem::resolveInstanceArguments<Builtin>(logger, IxProg{{fun("d", natType(), e)}});
  return *Syntax::bodyOf(out.decls.at(0));
}

// The expected results show the rule for an operation: the implicit arguments go, the instance
// takes the operation's place, and the arguments after it are applied to it. A lambda instance is
// reduced on the spot instead of being left applied to its arguments.
TEST(ResolveInstanceArguments, TypeClassOperationsBecomeTheirInstance) {
  const IxExpr a = fv("a");
  const IxExpr b = fv("b");
  // Three type arguments stand before the instance. None of them may appear in the result of a
  // resolved operation, while the Cons case keeps its own.
  const std::vector<IxArg> implicits{im(natType()), im(natType()), im(natType())};
  // Copies the shared prefix first, so one case's arguments cannot leak into the next.
  auto withImplicits = [&](std::vector<IxArg> rest) {
    std::vector<IxArg> args = implicits;
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
  };
  struct Case {
    const char* name;
    IxExpr input;
    IxExpr expected;
  };
  // Traced for remainingLambdaStays: a replaces x, which is bv(1) in the body, and y has no
  // argument yet. The result is a lambda over y with body addNat a bv(0), where bv(0) still means
  // y.
  const Case cases[] = {
      {"lambdaTakesBothArguments", app(addOp(), withImplicits({inst(addImplementation()), ex(a), ex(b)})),
       app(addNat(), {ex(a), ex(b)})},
      {"remainingLambdaStays", app(addOp(), withImplicits({inst(addImplementation()), ex(a)})),
       lam("y", V::Explicit(), natType(), app(addNat(), {ex(a), ex(bv(0))}))},
      {"builtinInstanceApplied", app(addOp(), withImplicits({inst(addNat()), ex(a), ex(b)})),
       app(addNat(), {ex(a), ex(b)})},
      {"applicationInstanceExtended", app(addOp(), withImplicits({inst(app(fv("g"), {ex(natLit(1))})), ex(a)})),
       app(fv("g"), {ex(natLit(1)), ex(a)})},
      // The first inserted instance argument counts; one the user wrote
      // does not.
      {"firstInsertedInstance", app(addOp(), {inst(fv("written"), false), inst(addNat()), ex(a), ex(b)}),
       app(addNat(), {ex(a), ex(b)})},
      // Other builtins keep all their arguments.
      {"otherBuiltinsKeepImplicits", app(builtin(Builtin(Syntax::BuiltinConstructor::Cons())), {im(natType()), ex(a), ex(b)}),
       app(builtin(Builtin(Syntax::BuiltinConstructor::Cons())), {im(natType()), ex(a), ex(b)})},
      // Nested operations are resolved inside out.
      {"nested", app(addOp(), withImplicits({inst(addNat()), ex(app(addOp(), withImplicits({inst(addNat()), ex(a), ex(b)}))), ex(b)})),
       app(addNat(), {ex(app(addNat(), {ex(a), ex(b)})), ex(b)})},
  };
  // Both sides are compared in printed form, so a failure shows readable terms, and whatever
  // verboseLine leaves out is not compared.
  for (const Case& c : cases) EXPECT_EQ(verboseLine(resolve(c.input)), verboseLine(c.expected)) << c.name;
}

// Two ways to lack an inserted instance: no arguments at all, and an instance argument whose false
// flag marks it as written by the user. The second must fail even though a usable addNat is
// present.
TEST(ResolveInstanceArguments, OperationWithoutInsertedInstanceIsADeveloperError) {
  for (const IxExpr& e : {addOp(), app(addOp(), {im(natType()), inst(addNat(), false), ex(fv("a"))})}) {
    try {
      resolve(e);
      // Reached only when resolve returns normally. An exception of another type is not caught
      // here and fails the test by itself.
      ADD_FAILURE() << "accepted " << verboseLine(e);
    } catch (const Compile::Error::CompileErrorException& failure) {
      // get_if gives null when the error is of another kind, so the assertion has to come before
      // the message is read.
      const auto* dev = failure.error().get_if<Compile::Error::DevError>();
      ASSERT_NE(dev, nullptr);
      EXPECT_EQ(Prelude::layoutAsText(dev->message), "Malformed type class operation: TypeClassOp AddTC");
    }
  }
}

TEST(RemoveImplicitArguments, ArgumentsAndTypeLambdasGo) {
  const IxExpr f = fv("f");
  struct Case {
    const char* name;
    IxExpr input;
    IxExpr expected;
  };
  // A lambda goes only if it is not explicit and binds a type: n is implicit but a Nat, so it
  // stays, and the explicit A stays too. In typeLambdaRemoved the body is f bv(0) bv(1); bv(0) is
  // A and becomes the hole, and bv(1) is x and becomes bv(0), since one binder fewer lies between.
  // Function types keep their implicit binders, so only terms change.
  const Case cases[] = {
      {"onlyExplicitArgumentsStay", app(f, {im(natType()), ex(fv("a")), inst(fv("i")), ex(fv("b"))}),
       app(f, {ex(fv("a")), ex(fv("b"))})},
      {"noExplicitArgumentLeavesTheFunction", app(f, {im(natType()), inst(fv("i"))}), f},
      // A lambda over a type goes; its variable becomes the hole, the
      // variables bound outside it move down by one.
      {"typeLambdaRemoved",
       lam("x", V::Explicit(), natType(), lam("A", V::Implicit(), type0(), app(f, {ex(bv(0)), ex(bv(1))}))),
       lam("x", V::Explicit(), natType(), app(f, {ex(IxExpr::Hole({}, "_")), ex(bv(0))}))},
      {"instanceTypeLambdaRemoved", lam("A", V::Instance(), type0(), bv(0)), IxExpr::Hole({}, "_")},
      {"valueLambdaKept", lam("n", V::Implicit(), natType(), bv(0)), lam("n", V::Implicit(), natType(), bv(0))},
      {"explicitTypeLambdaKept", lam("A", V::Explicit(), type0(), bv(0)), lam("A", V::Explicit(), type0(), bv(0))},
      {"functionTypesKeepTheirBinders", pi("A", V::Implicit(), type0(), pi("x", V::Explicit(), bv(0), bv(1))),
       pi("A", V::Implicit(), type0(), pi("x", V::Explicit(), bv(0), bv(1)))},
  };
  for (const Case& c : cases)
    EXPECT_EQ(verboseLine(Subsystem::removeImplicitArguments<Builtin>(c.input)), verboseLine(c.expected)) << c.name;
}

// An application whose function becomes an application is one node with
// the outer provenance.
TEST(RemoveImplicitArguments, NestedApplicationsAreFlattened) {
  // Removal turns the inner node into f a and the outer one into (f a) b, which must come out as f
  // a b. The two nodes carry different provenances, so the test can tell which one survives.
  const IxExpr inner = app(fv("f"), {im(natType()), ex(fv("a"))}, prov(1));
  const IxExpr out = Subsystem::removeImplicitArguments<Builtin>(app(inner, {inst(fv("i")), ex(fv("b"))}, prov(2)));
  ASSERT_NE(out.asApp(), nullptr);
  EXPECT_EQ(out, app(fv("f"), {ex(fv("a")), ex(fv("b"))}));
  // Checked on its own, because the expected application above is built without giving a
  // provenance.
  EXPECT_EQ(out.provenance(), prov(2));
}

struct Recheck {
  // Constructor names in the order the handler was called; empty when the handler did not run.
  std::vector<std::string> failures;
  Syntax::Prog<Ix, StdB> result;
};

// The re-check of the specification under the standard typing system with
// the given instance table; the handler records each failure it gets and
// gives the empty program.
Recheck recheck(Prelude::Logger& logger, const IxProg& prog, const Compile::Type::Monad::Class::InstanceCandidates<StdB>& instances) {
  // Declared before the handler, which captures it by reference and writes into it while the check
  // runs.
  Recheck r;
  const Subsystem::FailureHandler<StdB> onFailure = [&](const Compile::Error::CompileError& e) {
    r.failures.push_back(std::string(Compile::Error::constructorName(e)));
    return Syntax::Prog<Ix, StdB>{};
  };
  r.result = Subsystem::typeCheckWithSubsystem<StdB>(logger, instances, onFailure, prog);
  return r;
}

// id is used at Bool and at Nat, so monomorphisation has two copies to make. Nothing reachable
// from the property p mentions unused, so the removal of irrelevant code has something to drop.
const char* polymorphicSpec =
    "id : forallT {A : Type} . A -> A\n"
    "id x = x\n\n"
    "unused : Nat\n"
    "unused = 3\n\n"
    "@property\n"
    "p : Bool\n"
    "p = id True and id (2 : Nat) + 1 == 3\n";

TEST(TypeCheckWithSubsystem, PreparedProgramIsCheckedAgain) {
  Prelude::SilentBackend backend;
  Prelude::Logger logger(backend, Prelude::NoDetail);
  const Recheck r =
      recheck(logger, checkSpec(polymorphicSpec), Compile::Type::Subsystem::Standard::InstanceBuiltins::standardBuiltinInstances());
  EXPECT_TRUE(r.failures.empty());
  // The type argument of id is gone and its uses name the copy for their type. The Nat copy is
  // printed before the Bool copy, although p uses id at Bool first.
  EXPECT_EQ(friendly(r.result),
            "id--Nat : Nat -> Nat\n"
            "id--Nat x = x\n\n"
            "id--Bool : Bool -> Bool\n"
            "id--Bool x = x\n\n"
            "@property\n"
            "p : Bool\n"
            "p = id--Bool True and id--Nat (2 : Nat) + 1 == 3");
}

TEST(TypeCheckWithSubsystem, FailuresOfTheCheckGoToTheHandler) {
  Prelude::SilentBackend backend;
  Prelude::Logger logger(backend, Prelude::NoDetail);
  // A property whose body is a number: prepared unchanged, rejected by the
  // check.
  const Recheck r = recheck(logger, IxProg{{fun("p", boolType(), natLit(1), true)}},
                            Compile::Type::Subsystem::Standard::InstanceBuiltins::standardBuiltinInstances());
  EXPECT_EQ(r.failures, (std::vector<std::string>{"TypingError"}));
  // The empty program the handler returned has become the result of the whole call.
  EXPECT_TRUE(r.result.decls.empty());
}

TEST(TypeCheckWithSubsystem, FailuresOfThePreparationPropagate) {
  Prelude::SilentBackend backend;
  Prelude::Logger logger(backend, Prelude::NoDetail);
  // The operation has no instance, so the first preparation pass already fails and the empty
  // instance table passed below is not what causes the error.
  const IxProg malformed{{fun("p", boolType(), addOp(), true)}};
  std::vector<std::string> failures;
  // rfind with position 0 matches only at the start of the text, so this is a prefix test and the
  // rest of the message is left open.
  EXPECT_EQ(compileErrorText([&] { failures = recheck(logger, malformed, {}).failures; }).rfind("Malformed type class operation:", 0),
            0u);
  EXPECT_TRUE(failures.empty());
  // Monomorphisation's developer error is not a compile error at all.
  const IxProg tooManyTypeArgs{{fun("c", natType(), natLit(0)), fun("p", natType(), app(fv("c"), {im(boolType(), false)}), true)}};
  // c is a plain Nat without a type parameter, yet p applies it to a type argument. The error is
  // expected to leave the call as a DeveloperError, past the handler.
  EXPECT_THROW(recheck(logger, tooManyTypeArgs, {}), Prelude::DeveloperError);
}

TEST(TypeCheckWithSubsystem, PassesAreLoggedInOrder) {
  // Logged at the highest detail, so that the start and finish messages and the intermediate
  // results are all among the texts.
  const auto texts = logTexts(Prelude::MaxDetail, [&](Prelude::Logger& logger) {
    recheck(logger, checkSpec(polymorphicSpec), Compile::Type::Subsystem::Standard::InstanceBuiltins::standardBuiltinInstances());
  });
  std::vector<std::string> passes;
  bool resultInsideRemoval = false;
  bool inRemoval = false;
  for (const auto& t : texts) {
    // "Starting " has nine characters, so "Starting type checking" is stored as "type checking".
    // Texts with a line break are skipped, because a pass heading is a single line.
    if (t.rfind("Starting ", 0) == 0 && t.find('\n') == std::string::npos) passes.push_back(t.substr(9));
    if (t == "Starting removal of implicit arguments") inRemoval = true;
    // The flag is cleared before the result test below, so a result logged after the pass has
    // finished does not count as being inside it.
    if (t.rfind("Finished removal of implicit arguments", 0) == 0) inRemoval = false;
    if (inRemoval && t.rfind(" Result:", 0) == 0) resultInsideRemoval = true;
  }
  EXPECT_EQ(passes, (std::vector<std::string>{"resolution of instance arguments", "removal of irrelevant code", "monomorphisation",
                                              "removal of implicit arguments", "type checking"}));
  EXPECT_TRUE(resultInsideRemoval);
}

} // namespace
} // namespace RecheckTest

// Query-set structure: not elimination, the functions an expression uses,
// and the compilation of small properties into boolean structures.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "QueryFixtures.hpp"
#include "Torvane/Backend/Queries/Errors.hpp"
#include "Torvane/Backend/Queries/QuerySetStructure.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Prelude/Contextualised.hpp"
#include "Torvane/Compile/Print.hpp"

namespace {

using namespace QueryFixtures;
using namespace Torvane::Backend::Queries::QuerySetStructure;
using Torvane::Libraries::StandardLibrary::StdLibFunction;
namespace LE = Torvane::Backend::Queries::LinearExpr;
namespace Err = Torvane::Compile::Error;

// Shared values are never released: a value must not be released after the
// per-thread release state of Rc is gone at exit.
const V& x = *new V(vbv(0));
const V& y = *new V(vbv(1));
const V& z = *new V(vbv(2));

// ---- Not elimination ---------------------------------------------------------

V equalsVectorV(const Identifier& ident, V elementEq) {
  // Argument order of the library's vector equality: two element types and the size, implicit,
  // then the relation on elements and the two sides. The Table test below shows that fewer
  // arguments are not recognised.
  return V::VFreeVar(ident, {vim(tRatV()), vim(tRatV()), vim(natV(2)), vex(elementEq), vex(x), vex(y)});
}

// The input is the operand of the `not`, not the negation itself, and expected is the negated form
// with the `not` pushed inwards. No value means that the negation cannot be pushed.
TEST(NotElimination, Table) {
  struct Case {
    const char* name;
    V input;
    std::optional<V> expected;
  };
  const V eqB = vbi(BF::Equals(EqualityDomain::EqRat, EqualityOp::Eq));
  const V neqB = vbi(BF::Equals(EqualityDomain::EqRat, EqualityOp::Neq));
  const Identifier eqVec = stdIdent(StdLibFunction::StdEqualsVector);
  const Identifier neqVec = stdIdent(StdLibFunction::StdNotEqualsVector);
  // An implication has no negated form here, so placing it inside `and` and `if` shows that one
  // part that fails makes the whole result fail and that no half-negated value comes back.
  const V implication = impliesV(order(OrderOp::Le, x, y), order(OrderOp::Le, y, z));
  const std::vector<Case> cases{
      {"true", boolV(true), boolV(false)},
      {"true applied", vbi(BC::LBool(true), {vex(x)}), std::nullopt},
      {"double negation", notV(x), x},
      {"<=", order(OrderOp::Le, x, y), order(OrderOp::Gt, x, y)},
      {"<", order(OrderOp::Lt, x, y), order(OrderOp::Ge, x, y)},
      {">=", order(OrderOp::Ge, x, y), order(OrderOp::Lt, x, y)},
      {">", order(OrderOp::Gt, x, y), order(OrderOp::Le, x, y)},
      {"==", equals(EqualityOp::Eq, x, y), equals(EqualityOp::Neq, x, y)},
      {"!=", equals(EqualityOp::Neq, x, y), equals(EqualityOp::Eq, x, y)},
      {"and", andV(order(OrderOp::Le, x, y), order(OrderOp::Le, y, z)),
       orV(order(OrderOp::Gt, x, y), order(OrderOp::Gt, y, z))},
      {"or", orV(order(OrderOp::Le, x, y), equals(EqualityOp::Eq, y, z)),
       andV(order(OrderOp::Gt, x, y), equals(EqualityOp::Neq, y, z))},
      {"and with an implication", andV(order(OrderOp::Le, x, y), implication), std::nullopt},
      {"if", ifV(z, order(OrderOp::Le, x, y), boolV(true)), ifV(z, order(OrderOp::Gt, x, y), boolV(false))},
      {"if with a branch that cannot be negated", ifV(z, implication, boolV(true)), std::nullopt},
      {"equalsVector", equalsVectorV(eqVec, eqB), equalsVectorV(neqVec, neqB)},
      {"notEqualsVector", equalsVectorV(neqVec, neqB), equalsVectorV(eqVec, eqB)},
      {"equalsVector with three arguments", V::VFreeVar(eqVec, {vex(x), vex(y), vex(z)}), std::nullopt},
      {"a user's own equalsVector", equalsVectorV(Identifier{Module::User, "equalsVector"}, eqB), std::nullopt},
      {"implication", implication, std::nullopt},
      {"bound variable", x, std::nullopt},
      {"network application", V::VFreeVar(Identifier{Module::User, "f"}, {vex(x)}), std::nullopt},
      {"addition", addV(x, y), std::nullopt},
  };
  // Comparing the optionals covers both outcomes at once: a missing result where one is expected,
  // and a result where there should be none.
  for (const Case& c : cases) EXPECT_EQ(eliminateNot(c.input), c.expected) << c.name;
}

TEST(NotElimination, QuantifiersNegateTheirBody) {
  const E body = orderE(OrderOp::Ge, bv(0), ratE("0"));
  // The environment is not empty, so losing or replacing it while the quantifier is rebuilt would
  // show in the comparison.
  const Env env = Env().extend(std::string("k"), ratV("1"));
  // The negation is wrapped around the unevaluated body and is not pushed further at this point: x
  // >= 0 becomes not (x >= 0), still under the lambda.
  const E negatedBody = app(bi(BF::Not()), {body});
  EXPECT_EQ(eliminateNot(forallV("x", tRatV(), body, env)), existsV("x", tRatV(), negatedBody, env));
  EXPECT_EQ(eliminateNot(existsV("x", tRatV(), body, env)), forallV("x", tRatV(), negatedBody, env));

  using Torvane::Libraries::StandardLibrary::fromFiniteQuantifier;
  // Builds a library finite quantifier over Index 3. It is a free variable applied to a size and a
  // lambda, so it takes a different path from the builtin quantifiers above.
  auto finite = [&](Quantifier q, const E& b) {
    return V::VFreeVar(fromFiniteQuantifier(q),
                       {vex(natV(3)), vex(V::VLam(vbinder("i", vbi(BuiltinType::Index, {vex(natV(3))})), env, b))});
  };
  std::optional<V> r = eliminateNot(finite(Quantifier::Forall, body));
  EXPECT_EQ(r, finite(Quantifier::Exists, negatedBody));
  // Identity and not mere equality: the negated lambda keeps the environment of the original
  // without copying it.
  EXPECT_TRUE(r->asFreeVar()->spine[1].expr.asLam()->env.sameNode(env));
  EXPECT_EQ(eliminateNot(finite(Quantifier::Exists, body)), finite(Quantifier::Forall, negatedBody));
}

// ---- Functions used ------------------------------------------------------------

TEST(UsedFunctions, ExpressionsAndValues) {
  const Identifier f{Module::User, "f"}, g{Module::User, "g"}, h{Module::User, "h"};
  const BF add = BF::Add(AddDomain::AddRat);
  // The entry of f says that its definition uses addition and g. A use of f is expected to yield
  // these along with f itself.
  DeclarationTable table{{f, UsedFunctions{{add}, {g}}}};
  // A context of one variable, recorded as using `not`. A result containing `not` therefore shows
  // that a bound variable was looked up as this entry.
  const UsedFunctionsCtx ctx = UsedFunctionsCtx{UsedFunctions{{BF::Not()}, {}}};
  auto used = [](std::unordered_set<BF> bs, std::set<Identifier> is) { return UsedFunctions{bs, is}; };

  struct Case {
    const char* name;
    E expr;
    UsedFunctions expected;
  };
  // Indices are relative to the binders passed. Under a lambda or a let, bv(0) is the new variable
  // and contributes nothing, and bv(1) is the context's entry 0. The let case also collects h from
  // the bound expression. Function types and holes contribute nothing, even with h in them.
  const std::vector<Case> cases{
      {"missing declaration", fv("h"), used({}, {h})},
      {"declaration in the table", fv("f"), used({add}, {f, g})},
      {"constructor and type", app(bi(BuiltinType::Vector), {ratE("1")}), used({}, {})},
      {"bound variable in context", bv(0), used({BF::Not()}, {})},
      {"bound variable outside the context", bv(5), used({}, {})},
      {"inside a lambda, 0 is the new variable", lam(tNat(), bv(0)), used({}, {})},
      {"inside a lambda, 1 is the outer 0", lam(tNat(), bv(1)), used({BF::Not()}, {})},
      {"let", E::Let({}, fv("h"), binder(tNat()), bv(1)), used({BF::Not()}, {h})},
      {"implicit argument", appA(bi(add), {im(fv("h")), ex(ratE("1"))}), used({add}, {h})},
      {"function type", pi(fv("h"), fv("h")), used({}, {})},
      {"hole", E::Hole({}, "h"), used({}, {})},
  };
  for (const Case& c : cases) EXPECT_EQ(getUsedFunctions(table, ctx, c.expr), c.expected) << c.name;

  // Values: a level is turned into an index of the context.
  EXPECT_EQ(getUsedFunctionsOfValue(table, ctx, vbv(0, {vim(V::VFreeVar(f))})), used({BF::Not(), add}, {f, g}));
  // The arguments of a meta-variable are not searched, so f and what it uses are absent.
  EXPECT_EQ(getUsedFunctionsOfValue(table, ctx, V::VMeta(MetaID{1}, {vex(V::VFreeVar(f))})), used({}, {}));
  // The body's bv(0) is the lambda's own variable and bv(1) is the newest environment entry, which
  // holds h. The function is found through the environment, although the body does not name it.
  EXPECT_EQ(getUsedFunctionsOfValue(table, {}, V::VLam(vbinder("x", tRatV()), Env().extend({}, V::VFreeVar(h)), bv(1))),
            used({}, {h}));

  // The names are put in the user module and come out as n1, n2, ahead of the identifier from the
  // second argument.
  EXPECT_EQ(namesToUserIdentifiers({"n2", "n1"}, {f}), (std::vector<Identifier>{{Module::User, "n1"}, {Module::User, "n2"}, f}));
}

// ---- Compilation ------------------------------------------------------------

class CompileTest : public ::testing::Test {
protected:
  // Declarations the evaluator can unfold. It starts empty, so a test that needs the finite
  // quantifiers must declare them before calling run.
  Torvane::Compile::Prelude::Contexts::GluedDeclCtx<B> decls;
  std::set<Name> networks{"f"};
  std::vector<std::string> logs;

  // Compiles v as property p and replaces logs with the messages of this run. Serious errors come
  // back in the variant, while other failures are thrown. After a throw logs still holds the
  // messages of the run before, so logged must not be used then.
  std::variant<SeriousPropertyError, CompilationResult> run(const V& v) {
    auto [result, records] = Torvane::Prelude::runDelayedLogger(Torvane::Prelude::MaxDetail, [&](Torvane::Prelude::Logger& logger) {
      ContextT ctx(logger, Torvane::Compile::Normalise::NBE::contextEvaluator<B>(), decls);
      return compileQueryStructure(ctx, Err::DeclProvenance{Identifier{Module::User, "p"}, {}}, networks, v);
    });
    logs.clear();
    for (const auto& m : records) logs.push_back(m.textOf);
    return result;
  }
  // Records a failure when there is an error in place of a result, and then std::get throws, which
  // ends the test before a missing result is used. serious does the same the other way round.
  CompilationResult ok(const V& v) {
    auto r = run(v);
    EXPECT_TRUE(std::holds_alternative<CompilationResult>(r));
    return std::get<CompilationResult>(r);
  }
  SeriousPropertyError serious(const V& v) {
    auto r = run(v);
    EXPECT_TRUE(std::holds_alternative<SeriousPropertyError>(r));
    return std::get<SeriousPropertyError>(r);
  }
  // Matches a part of a message, in the log of the latest run that returned.
  bool logged(const std::string& text) const {
    for (const auto& l : logs)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

// Needs a non-trivial structure that is a single query of this kind. The reference is into s, so a
// temporary structure may be read only within the same full expression.
const V& nonVectorValue(const QueryStructure& s) {
  return std::get<LE::NonVectorEqualityAssertion>(s.payload().atom()).value;
}

// Atoms at the top level mention no bound variable: network applications.
const V& fx = *new V(V::VFreeVar(Identifier{Module::User, "f"}, {vex(ratV("1"))}));
const V& fy = *new V(V::VFreeVar(Identifier{Module::User, "f"}, {vex(ratV("2"))}));
const V& fz = *new V(V::VFreeVar(Identifier{Module::User, "f"}, {vex(ratV("3"))}));

TEST_F(CompileTest, LiteralsAndAtoms) {
  // These names hide the bound variables x, y and z declared above. Nothing is quantified here, so
  // a property mentioning a bound variable would refer to a level that does not exist.
  const V& x = fx;
  const V& y = fy;
  const V& z = fz;
  QueryStructure t = ok(boolV(true)).structure;
  EXPECT_TRUE(t.isTrivial() && t.trivialValue());

  CompilationResult le = ok(order(OrderOp::Le, x, y));
  // A comparison is kept as the atom it is, whereas the equality below is taken apart into its two
  // sides. The log message tells the two paths apart.
  EXPECT_EQ(nonVectorValue(le.structure), order(OrderOp::Le, x, y));
  EXPECT_FALSE(logged("Identified (in)equality:"));

  CompilationResult eq = ok(equals(EqualityOp::Eq, x, y));
  const auto& ve = std::get<LE::VectorEqualityAssertion>(eq.structure.payload().atom()).equality;
  EXPECT_EQ(ve.assertionLHS, x);
  EXPECT_EQ(ve.assertionRHS, y);
  EXPECT_TRUE(ve.assertionDims.empty());
  // The relation is called with the sides swapped, so it must use its arguments: one that had
  // captured x and y would give back the original order.
  EXPECT_EQ(ve.assertionOriginalRel(vex(y), vex(x)), equals(EqualityOp::Eq, y, x));
  EXPECT_TRUE(logged("Identified (in)equality:"));

  // Disequality is refused with a returned error, not an exception, as it is the user's property
  // that has to change.
  EXPECT_TRUE(std::holds_alternative<UnsupportedInequalityOp>(serious(equals(EqualityOp::Neq, x, y))));

  // not (x <= y) compiles as x > y; if c then p else q is unfolded.
  EXPECT_EQ(nonVectorValue(ok(notV(order(OrderOp::Le, x, y))).structure), order(OrderOp::Gt, x, y));
  // With c as x <= y and p as y <= z, the conditional becomes (c and p) or (not c and False). The
  // literal makes the second half drop out, which leaves a conjunction and no disjunction.
  CompilationResult cond = ok(ifV(order(OrderOp::Le, x, y), order(OrderOp::Le, y, z), boolV(false)));
  EXPECT_EQ(cond.structure.payload().kind(), Torvane::Expr::Boolean::BooleanExprKind::Conjunct);
}

TEST_F(CompileTest, VectorEqualities) {
  const V& x = fx;
  const V& y = fy;
  const V& z = fz;
  const Identifier eqVec = stdIdent(StdLibFunction::StdEqualsVector);
  // Vectors of 3 rationals as elements, so with size 2 the equality compares 2 by 3 tensors.
  const V elemType = vecTypeV(tRatV(), natV(3));
  auto vecEq = [&](V elem, V size) {
    return V::VFreeVar(eqVec, {vim(elem), vim(elem), vim(size), vex(vbi(BF::Equals(EqualityDomain::EqRat, EqualityOp::Eq))),
                               vex(x), vex(y)});
  };
  V good = vecEq(elemType, natV(2));
  // A well-formed equality is kept whole as one atom, library function included, and is not broken
  // into its elements.
  EXPECT_EQ(nonVectorValue(ok(good).structure), good);
  // Three ways to be malformed: a size that is not a literal, elements that are integers and not
  // rationals, and a spine without the relation on elements. They raise an exception and are not
  // returned as a property error.
  for (const V& bad : {vecEq(elemType, z), vecEq(vecTypeV(tIntV(), natV(3)), natV(2)),
                       V::VFreeVar(eqVec, {vim(elemType), vim(elemType), vim(natV(2)), vex(x), vex(y)})})
    EXPECT_THROW(run(bad), Torvane::Compile::Error::CompileErrorException);
}

TEST_F(CompileTest, TemporaryFailuresAreDeveloperErrors) {
  const V& x = fx;
  const V& y = fy;
  const V& z = fz;
  struct Case {
    V input;
    std::string prefix;
  };
  // Temporary failures are those for which the compiler may still try something else, such as
  // splitting a variable into elements. With no quantifier around these inputs nothing is left to
  // try, so they surface as developer errors.
  const std::vector<Case> cases{
      {vbi(BF::Equals(EqualityDomain::EqRat, EqualityOp::Eq), {vex(x), vex(y), vex(z)}), "NonBooleanQueryStructure[ "},
      {vbi(BF::Order(OrderDomain::OrderRat, OrderOp::Le), {vex(x)}), "NonBooleanQueryStructure[ "},
      {vbi(BC::LBool(true), {vex(x)}), "NonBooleanQueryStructure[ "},
      {impliesV(x, y), "NonBooleanQueryStructure[ "},
      {notV(impliesV(x, y)), "CannotEliminateNot[ "},
      {order(OrderOp::Le, x, ifV(y, z, existsV("k", tRatV(), boolE(true)), tRatV())), "CannotEliminateIfs[ "},
      // != is refused only once conditionals were looked for.
      {equals(EqualityOp::Neq, x, ifV(y, z, existsV("k", tRatV(), boolE(true)), tRatV())), "CannotEliminateIfs[ "},
  };
  for (const Case& c : cases) {
    try {
      run(c.input);
      // Reached only when run did not throw. Without it a case that compiles would pass unnoticed.
      ADD_FAILURE() << c.prefix;
    } catch (const Err::CompileErrorException& e) {
      const auto* dev = e.error().get_if<Err::DevError>();
      // Another kind of compile error would make this pointer null, and the next line dereferences
      // it.
      ASSERT_NE(dev, nullptr);
      // rfind with position 0 can match only at the start, so this tests for a prefix. The printed
      // value after the prefix is left unchecked.
      EXPECT_EQ(Torvane::Prelude::layoutAsText(dev->message).rfind("Something went wrong in query compilation: " + c.prefix, 0), 0u)
          << Torvane::Prelude::layoutAsText(dev->message);
    }
  }
}

TEST_F(CompileTest, IfLiftedAtoms) {
  // exists x . x + (if x <= 1 then 1 else 2) <= 3 is lifted, re-normalised
  // and compiled with the flag set.
  E cond = appA(bi(BF::If()), {im(bi(BuiltinType::Rat)), ex(orderE(OrderOp::Le, bv(0), ratE("1"))), ex(ratE("1")),
                                ex(ratE("2"))});
  // The conditional sits inside the sum, so the comparison is not linear until the conditional has
  // been lifted out of it.
  E body = orderE(OrderOp::Le, fn(BF::Add(AddDomain::AddRat), {bv(0), cond}), ratE("3"));
  CompilationResult r = ok(existsV("x", tRatV(), body));
  EXPECT_TRUE(logged("If-lifted to:"));
  EXPECT_TRUE(logged("Normalised to:"));
  auto atoms = Torvane::Expr::Boolean::flatten(r.structure.payload());
  // Lifting gives (x <= 1 and x + 1 <= 3) or (x > 1 and x + 2 <= 3). Flattened from left to right,
  // atom 1 is x + 1 <= 3 and atom 2 is the negated condition x > 1.
  ASSERT_EQ(atoms.size(), 4u);
  EXPECT_EQ(std::get<LE::NonVectorEqualityAssertion>(atoms[1]).value,
            order(OrderOp::Le, addV(vbv(0), ratV("1")), ratV("3")));
  EXPECT_EQ(std::get<LE::NonVectorEqualityAssertion>(atoms[2]).value, order(OrderOp::Gt, vbv(0), ratV("1")));
}

TEST_F(CompileTest, ExistentialWithoutSplit) {
  CompilationResult r = ok(existsV("x", tRatV(), orderE(OrderOp::Ge, bv(0), ratE("0"))));
  ASSERT_EQ(r.variables.size(), 1u);
  EXPECT_EQ(r.variables[0], (UserVariable{"x", {}, "x"}));
  // A rational has no dimensions to reduce, so no step is recorded for turning a solution back
  // into the user's variable.
  EXPECT_TRUE(r.steps.empty());
  // Under the quantifier, bv(0) of the body has become the bound variable at level 0.
  EXPECT_EQ(nonVectorValue(r.structure), order(OrderOp::Ge, vbv(0), ratV("0")));
  EXPECT_TRUE(logged("Starting compilation of quantified variable 'x'"));
  EXPECT_TRUE(logged("Trying without reducing dimensions of variable 'x'"));
  EXPECT_TRUE(logged("Succeeded without reducing dimensions of variable 'x'"));
  EXPECT_FALSE(logged("Failed to compile"));
}

TEST_F(CompileTest, ExistentialSplitIntoElements) {
  // exists x : Vector Rat 2 . fold (\e acc -> e >= 0 and acc) true x
  E step = lam(bi(BuiltinType::Rat), lam(tBool(), andE(orderE(OrderOp::Ge, bv(1), ratE("0")), bv(0)), "acc"), "e");
  // While x is a plain variable the fold cannot be computed, so the first attempt fails with a
  // temporary error. Once x is replaced by a vector of its two elements, the fold unfolds to x_0
  // >= 0 and (x_1 >= 0 and True).
  E body = fn(BF::Fold(FoldDomain::FoldVector), {step, boolE(true), bv(0)});
  CompilationResult r = ok(existsV("x", vecTypeV(tRatV(), natV(2)), body));
  EXPECT_TRUE(logged("Failed to compile without reducing dimensions of variable 'x'"));
  EXPECT_TRUE(logged("  Reason: NonBooleanQueryStructure["));
  EXPECT_TRUE(logged("Compiling while reducing dimensions of 'x'"));
  // The two elements take the place of x in the variable list, each remembering the name x.
  ASSERT_EQ(r.variables.size(), 2u);
  EXPECT_EQ(r.variables[0].unreducedUserVarName, "x");
  // Innermost first: the element at level 1 is x's second element.
  EXPECT_EQ(r.variables[0].userVarName, "x_1");
  EXPECT_EQ(r.variables[1].userVarName, "x_0");
  ASSERT_EQ(r.steps.size(), 1u);
  const auto& reduce = std::get<Torvane::Verify::Core::Reduce>(r.steps[0]);
  // The step keeps the variable as the user wrote it, with its dimension 2, which the list of
  // reduced variables no longer shows.
  EXPECT_EQ(std::get<UserVariable>(reduce.variable), (UserVariable{"x", {2}, "x"}));
  // Two atoms, one per element: the initial True of the fold has dropped out.
  EXPECT_EQ(Torvane::Expr::Boolean::length(r.structure.payload()), 2u);
}

TEST_F(CompileTest, QuantifierFailures) {
  // A universal quantifier is refused before work on its variable begins, hence no starting
  // message in the log.
  EXPECT_TRUE(std::holds_alternative<AlternatingQuantifiers>(serious(forallV("x", tRatV(), boolE(true)))));
  EXPECT_FALSE(logged("Starting compilation of quantified"));

  // Compiles a quantifier over t and gives the type that the error names. The body is just True,
  // so the failure can come only from the type.
  auto type = [&](const V& t) {
    return std::get<UnsupportedQuantifierType>(serious(existsV("x", t, boolE(true)))).type;
  };
  // For integer elements the error names the element type, for a size that is not a literal the
  // whole vector type, and for a type that is no vector the type itself.
  EXPECT_EQ(type(vecTypeV(tIntV(), natV(3))), tIntV());
  const V variableSize = vecTypeV(tRatV(), z);
  EXPECT_EQ(type(variableSize), variableSize);
  EXPECT_EQ(type(tBoolV()), tBoolV());

  CompilationResult nested =
      ok(existsV("x", vecTypeV(vecTypeV(tRatV(), natV(2)), natV(3)), orderE(OrderOp::Ge, bv(0), ratE("0"))));
  // The dimensions read from the outside in: 3 vectors of 2 rationals give 3, 2.
  EXPECT_EQ(nested.variables[0].userVarDimensions, (std::vector<std::int64_t>{3, 2}));
}

TEST_F(CompileTest, DuplicateQuantifierNames) {
  const E inner = orderE(OrderOp::Ge, bv(0), ratE("0"));
  const V nested = existsV("x", tRatV(), app(bi(BF::Quantifier(Quantifier::Exists)),
                                                {lam(bi(BuiltinType::Rat), inner, "x")}));
  // The two quantifiers do not enclose one another, and the name still counts as a duplicate:
  // names must be unique in the whole property, not just along one scope.
  const V sideBySide = andV(existsV("x", tRatV(), inner), existsV("x", tRatV(), inner));
  for (const V& v : {nested, sideBySide}) {
    try {
      run(v);
      ADD_FAILURE() << "no error";
    } catch (const Err::CompileErrorException& e) {
      const auto* dup = e.error().get_if<Err::DuplicateQuantifierNames>();
      ASSERT_NE(dup, nullptr);
      EXPECT_EQ(dup->name, "x");
      // The error carries the property's name from the provenance that run passes in.
      EXPECT_EQ(dup->property.identifier.name, "p");
    }
  }
  // Distinct names: the left operand's variables come first.
  CompilationResult r = ok(andV(existsV("x", tRatV(), inner), existsV("y", tRatV(), inner)));
  // x on the left gets level 0 and y level 1. The list is innermost first, so y is at index 0.
  ASSERT_EQ(r.variables.size(), 2u);
  EXPECT_EQ(r.variables[0].userVarName, "y"); // reversed at the end
  EXPECT_EQ(r.variables[1].userVarName, "x");
}

// The library's finite quantifiers, here two-element stand-ins:
// forallIndex = \n f -> f 0 and f 1, existsIndex = \n f -> f 0 or f 1.
Identifier declareFiniteQuantifierStandIns(Torvane::Compile::Prelude::Contexts::GluedDeclCtx<B>& decls) {
  using Torvane::Libraries::StandardLibrary::fromFiniteQuantifier;
  // The size is marked irrelevant, matching how Index types are built elsewhere in these tests.
  const E idxType = appA(bi(BuiltinType::Index), {A{{}, Visibility::Explicit(), Relevance::Irrelevant, natE(2)}});
  for (Quantifier q : {Quantifier::Forall, Quantifier::Exists}) {
    const Identifier ident = fromFiniteQuantifier(q);
    // Inside the inner lambda bv(0) is f, so these are f applied to index 0 and to index 1.
    const E f0 = app(bv(0), {idxE(0)}), f1 = app(bv(0), {idxE(1)});
    const E fBody = q == Quantifier::Forall ? andE(f0, f1) : app(bi(BF::Or()), {f0, f1});
    // The outer lambda takes the size and ignores it, as the body has exactly two instances.
    // Properties that use these declarations must therefore quantify over Index 2.
    const V unfolded = V::VLam(vbinder("n", vbi(BuiltinType::Nat)), {}, lam(pi(idxType, tBool(), "_"), fBody, "f"));
    // The type recorded for the declaration is a bare universe, not the quantifier's real type.
    // These tests are concerned with the body below, which the compiler unfolds.
    const auto glued = Torvane::Expr::Normalised::Glued<B>(type0(), V::VUniverse({0}));
    decls.emplace(ident, DefFunction<Torvane::Expr::Normalised::GluedExpr<B>>{
                             {}, ident, {}, glued, Torvane::Expr::Normalised::Glued<B>(type0(), unfolded)});
  }
  return fromFiniteQuantifier(Quantifier::Forall);
}

// A finite quantifier is unfolded into its instances whether or not its body
// applies a network, so that network elimination later sees every
// application: none stays hidden inside a folded quantifier.
TEST_F(CompileTest, FiniteQuantifiersAreUnfolded) {
  const Identifier forallIndex = declareFiniteQuantifierStandIns(decls);
  // The same type Index 2 is needed in two forms, as a value for the lambda built directly and as
  // an expression for the one inside a quantifier body.
  const V indexType = vbi(BuiltinType::Index, {VA{{}, Visibility::Explicit(), Relevance::Irrelevant, natV(2)}});
  const E idxType = appA(bi(BuiltinType::Index), {A{{}, Visibility::Explicit(), Relevance::Irrelevant, natE(2)}});

  // forallIndex 2 (\i -> f i >= 0), f a network.
  const Identifier fId{Module::User, "f"};
  // f is declared abstract, without a body, so its applications stay as they are during
  // evaluation.
  decls.emplace(fId, DefAbstract<Torvane::Expr::Normalised::GluedExpr<B>>{
                         {}, fId, DefAbstractSort::NetworkDef(),
                         Torvane::Expr::Normalised::Glued<B>(type0(), V::VUniverse({0}))});
  const E networkBody = orderE(OrderOp::Ge, app(fv("f"), {bv(0)}), ratE("0"));
  const V overNetwork = V::VFreeVar(forallIndex, {vex(natV(2)), vex(V::VLam(vbinder("i", indexType), {}, networkBody))});
  // Only the keys of a network context are read.
  const std::map<std::string, int> networkContext{{"f", 0}};
  // Goes past run in order to pass a map in place of the set of names, without keeping a log.
  auto viaContext = Torvane::Prelude::runSilentLogger([&](Torvane::Prelude::Logger& logger) {
    ContextT ctx(logger, Torvane::Compile::Normalise::NBE::contextEvaluator<B>(), decls);
    return compileQueryStructure(ctx, Err::DeclProvenance{Identifier{Module::User, "p"}, {}}, networkContext,
                                 overNetwork);
  });
  const auto& s1 = std::get<CompilationResult>(viaContext).structure.payload();
  ASSERT_EQ(s1.kind(), Torvane::Expr::Boolean::BooleanExprKind::Conjunct);
  // The two instances are f applied to index 0 and to index 1, joined in that order by the `and`
  // of the declaration.
  const V f0 = V::VFreeVar(Identifier{Module::User, "f"}, {vex(vbi(BC::LIndex(0)))});
  const V f1 = V::VFreeVar(Identifier{Module::User, "f"}, {vex(vbi(BC::LIndex(1)))});
  EXPECT_EQ(std::get<LE::NonVectorEqualityAssertion>(s1.left().atom()).value, order(OrderOp::Ge, f0, ratV("0")));
  EXPECT_EQ(std::get<LE::NonVectorEqualityAssertion>(s1.right().atom()).value, order(OrderOp::Ge, f1, ratV("0")));

  // Negated, it is a disjunction of the negated instances.
  CompilationResult negated = ok(notV(overNetwork));
  // Negation first turns forallIndex into existsIndex with a negated body, so both declarations
  // are needed, and unfolding the latter gives the `or`.
  ASSERT_EQ(negated.structure.payload().kind(), Torvane::Expr::Boolean::BooleanExprKind::Disjunct);

  // exists x . forallIndex 2 (\i -> x >= 0): no network, unfolded the same way.
  const E body = app(E::FreeVar({}, forallIndex), {natE(2), lam(idxType, orderE(OrderOp::Ge, bv(1), ratE("0")), "i")});
  CompilationResult r = ok(existsV("x", tRatV(), body));
  const auto& s = r.structure.payload();
  ASSERT_EQ(s.kind(), Torvane::Expr::Boolean::BooleanExprKind::Conjunct);
  EXPECT_EQ(std::get<LE::NonVectorEqualityAssertion>(s.left().atom()).value, order(OrderOp::Ge, vbv(0), ratV("0")));
  EXPECT_EQ(r.variables.size(), 1u);
  // An atom about x alone could have stayed behind a folded quantifier; the absence of this
  // message shows that it did not.
  EXPECT_FALSE(logged("Keeping folded:"));
}

// The instances of an unfolded finite quantifier compile as the library's
// `and` (`or`) of them does: a literal instance drops out or decides, and
// literal instances alone give a trivial structure.
TEST_F(CompileTest, LiteralInstancesOfFiniteQuantifiers) {
  using Torvane::Libraries::StandardLibrary::fromFiniteQuantifier;
  // The returned identifier is not needed, because property looks up the one for its own
  // quantifier.
  declareFiniteQuantifierStandIns(decls);
  const E idxType = appA(bi(BuiltinType::Index), {A{{}, Visibility::Explicit(), Relevance::Irrelevant, natE(2)}});
  // exists x . q 2 (\i -> if i == 0 then first else second)
  const auto property = [&](Quantifier q, E first, E second) {
    // Each instance puts a literal index here, so the conditional is decided by evaluation: index
    // 0 gives first and index 1 gives second. One body can thus yield two different instances.
    const E isZero = fn(BF::Equals(EqualityDomain::EqIndex, EqualityOp::Eq), {bv(0), idxE(0)});
    const E body = fn(BF::If(), {isZero, std::move(first), std::move(second)});
    return existsV("x", tRatV(), app(E::FreeVar({}, fromFiniteQuantifier(q)), {natE(2), lam(idxType, body, "i")}));
  };
  // bv(0) is the index i, so bv(1) is x of the enclosing quantifier.
  const E atomE = orderE(OrderOp::Ge, bv(1), ratE("0"));
  const std::optional<bool> atomS; // the one atom x >= 0
  struct Case {
    Quantifier q;
    E first, second;
    std::optional<bool> trivial;
  };
  // With forall, True drops out and leaves the atom, and False decides the result. With exists the
  // roles are swapped: True decides and False drops out. Where both instances are literals the
  // structure is trivial.
  const std::vector<Case> cases{
      {Quantifier::Forall, boolE(true), atomE, atomS},  {Quantifier::Forall, atomE, boolE(true), atomS},
      {Quantifier::Forall, boolE(false), atomE, false}, {Quantifier::Forall, boolE(true), boolE(false), false},
      {Quantifier::Forall, boolE(true), boolE(true), true}, {Quantifier::Exists, boolE(true), atomE, true},
      {Quantifier::Exists, boolE(false), atomE, atomS}, {Quantifier::Exists, atomE, boolE(false), atomS},
      {Quantifier::Exists, boolE(false), boolE(false), false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const QueryStructure s = ok(property(cases[i].q, cases[i].first, cases[i].second)).structure;
    if (cases[i].trivial) {
      EXPECT_TRUE(s.isTrivial() && s.trivialValue() == *cases[i].trivial) << "case " << i;
    } else {
      // The payload may be read only from a non-trivial structure, so the test stops here
      // otherwise.
      ASSERT_FALSE(s.isTrivial()) << "case " << i;
      ASSERT_TRUE(s.payload().isQuery()) << "case " << i;
      EXPECT_EQ(nonVectorValue(s), order(OrderOp::Ge, vbv(0), ratV("0"))) << "case " << i;
    }
  }
}

// The single properties of one declaration share the finite quantifiers
// that do not mention their own data: compiled for the first, taken as they
// are for the next (the same nodes), and compiled again once a property
// neither made nor used them, or when an equal one is written elsewhere. A
// log shows every step, so while one is kept nothing is taken.
TEST_F(CompileTest, FiniteQuantifiersAreKeptBetweenProperties) {
  const Identifier forallIndex = declareFiniteQuantifierStandIns(decls);
  const E idxType = appA(bi(BuiltinType::Index), {A{{}, Visibility::Explicit(), Relevance::Irrelevant, natE(2)}});
  // Each call builds a new quantifier expression, so two calls with equal atoms give equal
  // expressions that are different nodes. The test relies on this difference.
  const auto each = [&](E atom) { return app(E::FreeVar({}, forallIndex), {natE(2), lam(idxType, std::move(atom), "i")}); };
  // exists x . forallIndex 2 (\i -> x >= 0) and forallIndex 2 (\i -> x <= c), the first
  // quantifier the same expression in every property (as the body of one
  // declaration is), unless `elsewhere` writes it again.
  const E lower = each(orderE(OrderOp::Ge, bv(1), ratE("0")));
  // c varies the second quantifier from property to property, while the first stays the very same
  // expression, which is what makes it eligible for reuse.
  const auto property = [&](const char* c, bool elsewhere = false) {
    const E first = elsewhere ? each(orderE(OrderOp::Ge, bv(1), ratE("0"))) : lower;
    return existsV("x", tRatV(), andE(first, each(orderE(OrderOp::Le, bv(1), ratE(c)))));
  };
  // Lives across the compilations below, since it carries compiled quantifiers from one property
  // to the next.
  CompiledQuantifiers compiled;
  auto compile = [&](const V& v, Torvane::Prelude::LoggingLevel level) {
    auto [result, records] = Torvane::Prelude::runDelayedLogger(level, [&](Torvane::Prelude::Logger& logger) {
      ContextT ctx(logger, Torvane::Compile::Normalise::NBE::contextEvaluator<B>(), decls);
      return compileQueryStructure(ctx, Err::DeclProvenance{Identifier{Module::User, "p"}, {}}, networks, NetworkOutputShapes{}, v,
                                   &compiled);
    });
    // Marks the end of a property, when entries that it neither made nor used are dropped. It
    // comes after the compilation, once it is known which entries were used.
    compiled.endProperty();
    return std::get<CompilationResult>(result).structure.payload();
  };
  // The first atom of each half.
  const auto shared = [](const auto& s) { return std::get<LE::NonVectorEqualityAssertion>(s.left().left().atom()).value; };
  // The structure is the conjunction of the two unfolded quantifiers, so left().left() and
  // right().left() are their instances for index 0. The value is returned by copy, so it outlives
  // a temporary structure.
  const auto own = [](const auto& s) { return std::get<LE::NonVectorEqualityAssertion>(s.right().left().atom()).value; };
  // No log is kept at this level, which is the condition for taking a compiled quantifier from an
  // earlier property.
  const auto silent = Torvane::Prelude::LoggingLevel::NoDetail;
  // The structure's connectives and atoms, as text.
  const std::function<std::string(const Torvane::Expr::Boolean::BooleanExpr<LE::UnreducedAssertion>&)> text =
      [&](const auto& s) -> std::string {
    if (s.isQuery()) return Torvane::Expr::Normalised::showValue<B>(std::get<LE::NonVectorEqualityAssertion>(s.atom()).value);
    const char* op = s.kind() == Torvane::Expr::Boolean::BooleanExprKind::Conjunct ? " and " : " or ";
    return "(" + text(s.left()) + op + text(s.right()) + ")";
  };

  const auto first = compile(property("1"), silent);
  const auto second = compile(property("2"), silent);
  // ok compiles without the kept quantifiers, so this compares the reused result with one made
  // from scratch.
  EXPECT_EQ(text(second), text(ok(property("2")).structure.payload()));
  // Only node identity can show reuse here, as a fresh compilation would give an equal atom too.
  EXPECT_TRUE(shared(second).sameNode(shared(first)));
  // The second quantifier compares with 1 in the first property and with 2 in the second, so it
  // must not be taken over.
  EXPECT_FALSE(own(second).sameNode(own(first)));
  EXPECT_EQ(own(second), order(OrderOp::Le, vbv(0), ratV("2")));
  // Equal, but written elsewhere (its provenances may differ): compiled anew.
  const auto written = compile(property("2", true), silent);
  EXPECT_EQ(text(written), text(second));
  EXPECT_FALSE(shared(written).sameNode(shared(first)));

  // Logged: compiled anew, and nothing kept from it.
  const auto logged = compile(property("2"), Torvane::Prelude::MaxDetail);
  EXPECT_EQ(text(logged), text(second));
  EXPECT_FALSE(shared(logged).sameNode(shared(first)));
  // That property used none of the entries: they are gone.
  EXPECT_FALSE(shared(compile(property("3"), silent)).sameNode(shared(first)));
}

// The negation of a conjunction over a long dataset: a 20,000-long chain is
// negated and compiled without exhausting the stack.
TEST_F(CompileTest, LongChainsCompile) {
  V chain = order(OrderOp::Le, fx, ratV("0"));
  // Each round adds a conjunct in front, so the chain is nested to the right: 20,000 rounds and
  // the starting atom make 20,001 atoms, and a recursion on the right side would be 20,000 calls
  // deep.
  for (int i = 0; i < 20000; ++i) chain = andV(order(OrderOp::Le, fx, ratV("0")), chain);
  CompilationResult r = ok(notV(chain));
  EXPECT_EQ(Torvane::Expr::Boolean::length(r.structure.payload()), 20001u);
  EXPECT_EQ(r.structure.payload().kind(), Torvane::Expr::Boolean::BooleanExprKind::Disjunct);
  // The left side of the outermost disjunction is the first conjunct negated, <= having become >.
  // It is wrapped as a structure so that nonVectorValue can read it.
  EXPECT_EQ(nonVectorValue(QueryStructure::NonTrivial(r.structure.payload().left())), order(OrderOp::Gt, fx, ratV("0")));
}

// ---- Expanding network outputs ------------------------------------------------

// The value in the user's form on one line, level 0 named "x".
std::string friendly(const V& v) {
  using namespace Torvane::Compile::Prelude;
  // The width of 1000 keeps the layout from breaking lines, so results can be compared with
  // one-line strings.
  return Torvane::Prelude::layoutAsText(
      Torvane::Compile::Print::prettyFriendly(WithContext(v, Contexts::NamedBoundCtx::fromInnermostFirst({"x"}))), 1000);
}

TEST(NetworkOutputExpansion, Table) {
  // f gives a vector of 2, g a 2 by 3 tensor and s a single rational. h has 2048 * 1024 =
  // 2,097,152 output elements, enough to go over the limit checked at the end.
  const NetworkOutputShapes shapes{{"f", {2}}, {"g", {2, 3}}, {"s", {}}, {"h", {1 << 11, 1 << 10}}};
  const Err::DeclProvenance p{Identifier{Module::User, "p"}, {}};
  auto net = [](const char* name, V arg) { return V::VFreeVar(Identifier{Module::User, name}, {vex(std::move(arg))}); };
  auto at = [](V xs, std::int64_t i) { return vbi(BF::At(), {vim(tRatV()), vim(natV(2)), vex(xs), vex(vbi(BC::LIndex(i)))}); };
  // Here fx hides the earlier constant of that name and applies f to the bound variable x, which
  // friendly prints by name.
  const V fx = net("f", x), gx = net("g", x);
  const V closure = V::VLam(vbinder("y", tRatV()), {}, orderE(OrderOp::Ge, bv(0), ratE("0")));
  auto mapV = [&](V xs) { return vbi(BF::MapVector(), {vex(closure), vex(std::move(xs))}); };
  struct Case {
    const char* name;
    V input;
    std::optional<std::string> expected;  // none: nothing to expand
  };
  // An output is expanded where it is used as a vector, and a row of g into that row's 3 elements.
  // An output already indexed down to a rational needs nothing, and neither does one nested in a
  // network's input. A name without a shape or a network without its argument is left alone.
  const std::vector<Case> cases{
      {"a vector output", mapV(fx), "map (\\y -> y >= 0.0) [f x ! 0, f x ! 1]"},
      {"a tensor output", mapV(gx),
       "map (\\y -> y >= 0.0) [[g x ! 0 ! 0, g x ! 0 ! 1, g x ! 0 ! 2], [g x ! 1 ! 0, g x ! 1 ! 1, g x ! 1 ! 2]]"},
      {"a row of a tensor output", mapV(at(gx, 1)), "map (\\y -> y >= 0.0) [g x ! 1 ! 0, g x ! 1 ! 1, g x ! 1 ! 2]"},
      {"elements stay", order(OrderOp::Ge, addV(at(fx, 0), at(at(gx, 1), 2)), ratV("0")), std::nullopt},
      {"a rational output stays", order(OrderOp::Ge, net("s", x), ratV("0")), std::nullopt},
      {"the input is not entered", order(OrderOp::Ge, net("s", fx), ratV("0")), std::nullopt},
      {"not a network", mapV(net("k", x)), std::nullopt},
      {"a partial application", mapV(V::VFreeVar(Identifier{Module::User, "f"})), std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<V> r = expandNetworkOutputs(shapes, p, c.input);
    EXPECT_EQ(r.has_value(), c.expected.has_value()) << c.name;
    // The text is compared only when both are present; a mismatch in presence has already been
    // reported by the line above.
    if (r && c.expected) {
      EXPECT_EQ(friendly(*r), *c.expected) << c.name;
    }
  }
  // Without shapes f is not known as a network, so the input that expanded in the first case now
  // yields nothing.
  EXPECT_EQ(expandNetworkOutputs({}, p, mapV(fx)), std::nullopt);

  // A shared node is expanded once, into one shared literal.
  std::optional<V> twice = expandNetworkOutputs(shapes, p, vbi(BF::ZipWithVector(), {vex(closure), vex(fx), vex(fx)}));
  ASSERT_TRUE(twice);
  const auto& spine = *twice->spine();
  // Argument 0 is the closure, and 1 and 2 were the same node f x. Their expansions are again one
  // node, so sharing in the input is not multiplied in the output.
  EXPECT_TRUE(spine[1].expr.sameNode(spine[2].expr));

  // Two million elements are more than compilation unfolds.
  try {
    expandNetworkOutputs(shapes, p, mapV(net("h", x)));
    ADD_FAILURE() << "expanded";
  } catch (const Torvane::Compile::Error::CompileErrorException& e) {
    // The refusal is an exception of its own kind that names the network, not an empty result,
    // which would mean that there was nothing to expand.
    const auto* refused = e.error().get_if<Torvane::Compile::Error::NetworkOutputTooLargeToUnfold>();
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->network, "h");
  }

  // A 100,000-deep conjunction is walked without deep recursion.
  V chain = mapV(fx);
  // The output to expand is at the innermost end, so a result is obtained only if the walk gets
  // through all 100,000 levels.
  for (int i = 0; i < 100000; ++i) chain = andV(order(OrderOp::Le, x, ratV("0")), chain);
  EXPECT_TRUE(expandNetworkOutputs(shapes, p, chain).has_value());
}

TEST(TemporaryPropertyErrorForms, PrintedAndShown) {
  const TemporaryPropertyError e = NonBooleanQueryStructure{impliesV(vbv(0), boolV(true))};
  // The printed form is checked at both ends, the constructor's name with its bracket and the
  // closing bracket, and leaves the layout of the value between them open.
  EXPECT_EQ(Torvane::Prelude::layoutAsText(prettyTemporaryPropertyError(e)).rfind("NonBooleanQueryStructure[ ", 0), 0u);
  EXPECT_EQ(Torvane::Prelude::layoutAsText(prettyTemporaryPropertyError(e)).back(), ']');
  // The shown form spells out the constructors, with the empty spine of the literal as an empty
  // list.
  EXPECT_EQ(showTemporaryPropertyError(CannotEliminateNot{boolV(true)}).str(),
            "CannotEliminateNot (VBuiltin (BuiltinConstructor (LBool True)) [])");
}

} // namespace

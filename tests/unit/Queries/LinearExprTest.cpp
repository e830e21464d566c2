// Sparse linear expressions: arithmetic, trivial assertions, rows for the
// query writers, printed, text and JSON forms.
#include <gtest/gtest.h>

#include <deque>

#include "Torvane/Backend/Queries/LinearExpr.hpp"

using namespace Torvane::Backend::Queries::LinearExpr;
using Torvane::Backend::Queries::Variable::Constant;
using Torvane::Backend::Queries::Variable::MixedVariable;
using Torvane::Backend::Queries::Variable::NetworkVariable;
using Torvane::Backend::Queries::Variable::UserVariable;
using Torvane::Prelude::InputOrOutput;
using Torvane::Prelude::layoutAsText;

namespace {

MixedVariable var(const std::string& n) { return UserVariable{n, {}, n}; }
const MixedVariable x = var("x"), y = var("y"), z = var("z");

// Σ c·v + k over scalar user variables.
MixedExpr expr(std::vector<std::pair<MixedVariable, mpq_class>> terms, mpq_class k = 0) {
  MixedExpr e{{}, {}, Constant{k}};
  // A variable listed twice keeps its later coefficient; the two are not summed.
  for (auto& [v, c] : terms) e.coefficients.insert_or_assign(v, c);
  return e;
}

TEST(LinearExpr, Arithmetic) {
  MixedExpr a = expr({{x, 1}, {y, 1}}, 2), b = expr({{x, 1}}, 5);
  // A dimension that a lacks, so the equality below shows whose dimensions the sum keeps.
  b.dimensions = {7};
  // (x + y + 2) - (x + 5): the x coefficients cancel to 0 and y - 3 remains.
  MixedExpr r = addExprs(mpq_class(1), a, mpq_class(-1), b);
  EXPECT_EQ(r, expr({{y, 1}}, -3)); // x removed, dimensions of the first
  MixedExpr zeroed = scaleExpr(mpq_class(0), expr({{x, 3}}, 1));
  EXPECT_EQ(zeroed.coefficients.size(), 1u); // kept with coefficient 0
  // Addition drops the zero entry that scaling kept, even though the other operand has no x.
  EXPECT_EQ(addExprs(mpq_class(1), zeroed, mpq_class(1), expr({}, 0)).coefficients.size(), 0u);
  EXPECT_EQ(lookupCoefficient(a, z), 0);
  // 2x + 4y - 6 = 0 solved for x: the other terms are divided by -2, which gives x = -2y + 3.
  EXPECT_EQ(rearrangeExprToSolveFor(x, expr({{x, 2}, {y, 4}}, -6)), expr({{y, -2}}, 3));
  // The first expression, taken as 2x + y = 0, gives x = -y/2. Put into 3x + z + 1, that makes
  // -3/2 y + z + 1.
  EXPECT_EQ(eliminateVar(x, expr({{x, 2}, {y, 1}}), expr({{x, 3}, {z, 1}}, 1)),
            expr({{y, mpq_class(-3, 2)}, {z, 1}}, 1));
  MixedExpr noX = expr({{z, 1}}, 1);
  EXPECT_EQ(eliminateVar(x, expr({{x, 2}}), noX), noX);
  EXPECT_EQ(substitute(MixedAssertion{Relation::LessThan, expr({{x, 1}})}, x, expr({{x, 1}, {y, -1}})).assertionRel,
            Relation::LessThan);
  // a > b is turned into b < a, so the operands come back swapped and l + rr reads "ba".
  auto [l, rel, rr] = ordToRelation(std::string("a"), Torvane::Syntax::OrderOp::Gt, std::string("b"));
  EXPECT_EQ(l + rr, "ba");
  EXPECT_EQ(rel, Relation::LessThan);
  EXPECT_EQ(constructReducedAssertion(expr({{y, 1}}), Relation::LessThan, expr({{x, 1}})).assertionExpr,
            expr({{y, 1}, {x, -1}}));
  EXPECT_THROW(rearrangeExprToSolveFor(z, a), Torvane::Prelude::DeveloperError);
}

TEST(LinearExpr, Evaluate) {
  MixedExpr e{{2}, {{x, 2}, {y, -1}}, {1, 1}};
  std::map<MixedVariable, Constant> assignment{{x, {1, 2}}, {y, {3, 4}}};
  // Element by element: 2*1 - 3 + 1 = 0 and 2*2 - 4 + 1 = 1.
  EXPECT_EQ(std::get<Constant>(evaluateExpr(e, assignment)), (Constant{0, 1}));
  // A variable without a value is returned in place of a constant. Here both y and z lack one, and
  // y is the one reported.
  EXPECT_EQ(std::get<MixedVariable>(evaluateExpr(expr({{y, 1}, {z, 1}}), {})), y);
  EXPECT_EQ(std::get<Constant>(evaluateExpr(expr({}, 4), {})), (Constant{4}));
}

TEST(LinearExpr, FilterTrivialAssertions) {
  auto trivial = [](Relation r, Constant k) { return MixedAssertion{r, MixedExpr{{2}, {}, std::move(k)}}; };
  MixedAssertion keep1{Relation::Equal, expr({{x, 1}})}, keep2{Relation::LessThan, expr({{y, 1}})};
  EXPECT_EQ(filterTrivialAssertions<MixedVariable>({})->size(), 0u);
  EXPECT_FALSE(filterTrivialAssertions<MixedVariable>({trivial(Relation::LessThan, {-1, 0})}));
  EXPECT_FALSE(filterTrivialAssertions<MixedVariable>({trivial(Relation::Equal, {0, 1})}));
  auto kept = filterTrivialAssertions<MixedVariable>({keep1, trivial(Relation::LessThan, {-1, -2}),
                                                      trivial(Relation::LessThanOrEqualTo, {-1, 0}),
                                                      trivial(Relation::Equal, {0, 0}), keep2});
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, (std::vector<MixedAssertion>{keep1, keep2}));
  // Scaling by 0 leaves an entry for x, so this assertion is not treated as variable-free and is
  // kept. What counts is whether entries exist, not their coefficients.
  MixedAssertion zeroEntry{Relation::LessThan, scaleExpr(mpq_class(0), expr({{x, 3}}, 1))};
  EXPECT_EQ(filterTrivialAssertions<MixedVariable>({zeroEntry})->size(), 1u);
}

TEST(LinearExpr, SparseRows) {
  NetworkVariable in0{"f", 0, {}, InputOrOutput::Input, 0}, in1{"f", 0, {}, InputOrOutput::Input, 1};
  NetworkVariable whole{"f", 0, {}, InputOrOutput::Input, std::nullopt}, out0{"a", 0, {}, InputOrOutput::Output, 0};
  NetworkVariableNames names{{in0, "x0"}, {in1, "x1"}, {whole, "xw"}, {out0, "y0"}};
  // The row as numbers: the terms and the right-hand side, read through the
  // row's sign.
  struct Read {
    std::vector<std::pair<mpq_class, std::string>> terms;
    SparseRelation relation;
    mpq_class constant;
  };
  std::deque<Assertion<NetworkVariable>> kept; // the rows' assertions, never moved
  auto row = [&](Relation r, std::vector<std::pair<NetworkVariable, mpq_class>> ts, mpq_class k) {
    Assertion<NetworkVariable> a{r, {{}, {}, {k}}};
    for (auto& [v, c] : ts) a.assertionExpr.coefficients[v] = c;
    kept.push_back(std::move(a));
    // The row's names and numbers are read by dereferencing, so it is converted from the stored
    // assertion, not from the local one that was moved from.
    const SparseRow sparse = convertToSparseFormat(names, kept.back());
    // The constant moves to the right-hand side, which flips its sign. A negated row flips it once
    // more, so the constant is then read unchanged.
    Read out{{}, sparse.relation, sparse.negated ? *sparse.constant : mpq_class(-*sparse.constant)};
    for (const SparseTerm& t : sparse.terms)
      out.terms.emplace_back(sparse.negated ? mpq_class(-*t.coefficient) : *t.coefficient, *t.name);
    return out;
  };
  // -x0 - 2 x1 + 3 <= 0 has no positive coefficient, so the row is negated and its relation
  // turned: x0 + 2 x1 >= 3.
  Read r1 = row(Relation::LessThanOrEqualTo, {{in0, -1}, {in1, -2}}, 3);
  EXPECT_EQ(r1.terms, (std::vector<std::pair<mpq_class, std::string>>{{1, "x0"}, {2, "x1"}}));
  EXPECT_EQ(r1.relation, Torvane::Syntax::OrderOp::Ge);
  EXPECT_EQ(r1.constant, 3);
  Read r2 = row(Relation::LessThan, {{in0, 1}, {in1, -2}}, 3);
  EXPECT_EQ(r2.terms[1], (std::pair<mpq_class, std::string>{-2, "x1"}));
  EXPECT_EQ(r2.relation, Torvane::Syntax::OrderOp::Lt);
  EXPECT_EQ(r2.constant, -3);
  Read r3 = row(Relation::Equal, {{in0, -1}, {in1, 0}}, 0);
  EXPECT_EQ(r3.terms[0].first, -1); // a zero coefficient keeps the signs
  // An equality is carried as an empty relation.
  EXPECT_FALSE(r3.relation);
  // The terms follow neither the order given here nor the network names: inputs come before
  // outputs although "a" sorts before "f", and the whole input, which has no index, comes before
  // element 1.
  Read r4 = row(Relation::Equal, {{out0, 1}, {in1, 1}, {whole, 1}}, 0);
  EXPECT_EQ(r4.terms[0].second, "xw");
  EXPECT_EQ(r4.terms[2].second, "y0");
  // A row without terms is refused, and below so is a variable with no entry in names.
  EXPECT_THROW(row(Relation::Equal, {}, 1), Torvane::Prelude::DeveloperError);
  NetworkVariable unnamed{"g", 0, {}, InputOrOutput::Input, 0};
  EXPECT_THROW(row(Relation::Equal, {{unnamed, 1}}, 1), Torvane::Prelude::DeveloperError);
}

TEST(LinearExpr, PrintedForms) {
  auto p = [](const MixedExpr& e) { return layoutAsText(prettySparseLinearExpr(e)); };
  EXPECT_EQ(p(expr({{x, 1}, {y, mpq_class(-5, 2)}})), "x - 2.5y");
  EXPECT_EQ(p(expr({{x, -1}, {y, 3}})), "-x + 3.0y");
  EXPECT_EQ(p(expr({{x, mpq_class(1, 3)}})), "0.3333333333333333x");
  // 0.05 and 10000000 switch to exponent form, while 250 and the 1/3 above stay in plain decimals.
  EXPECT_EQ(p(expr({{x, mpq_class(1, 20)}, {y, 10000000}, {z, 250}})), "5.0e-2x + 1.0e7y + 250.0z");
  EXPECT_EQ(p(expr({})), "0.0");
  // A negative constant keeps its sign behind the plus, unlike a negative coefficient, which
  // becomes a subtraction.
  EXPECT_EQ(p(expr({{x, 2}}, -1)), "2.0x + -1.0");
  EXPECT_EQ(p(scaleExpr(mpq_class(0), expr({{x, 1}}))), "-0.0x");
  EXPECT_EQ(layoutAsText(prettyAssertion(MixedAssertion{Relation::LessThanOrEqualTo, expr({{x, 1}, {y, -1}})})),
            "x - y <= 0.0");
  EXPECT_EQ(layoutAsText(prettyAssertion(MixedAssertion{Relation::Equal, expr({{x, 1}})})), "x == 0.0");
  EXPECT_EQ(layoutAsText(prettyAssertions<MixedVariable>({})), "");
  EXPECT_EQ(showAssertion(MixedAssertion{Relation::Equal, expr({{x, mpq_class(-1, 2)}}, 3)}).str(),
            "Assertion {assertionRel = Equal, assertionExpr = Sparse {dimensions = [], coefficients = fromList "
            "[(UserVar (UserVariable {userVarName = \"x\", userVarDimensions = [], unreducedUserVarName = \"x\"}),(-1) % "
            "2)], constantValue = [3 % 1]}}");
  EXPECT_EQ(showAssertion(MixedAssertion{}).inArgument().front(), '(');
}

TEST(LinearExpr, JsonRoundTripAndFailures) {
  using Torvane::Prelude::parseJson;
  MixedVariable big = UserVariable{"v", {2}, "v"};
  NetworkVariable n{"f", 1, {}, InputOrOutput::Output, 3};
  // The numerator needs more than 64 bits and the fraction has no finite decimal form, so the
  // round trip succeeds only if numbers are stored exactly.
  MixedExpr e{{2}, {{big, mpq_class("123456789012345678901234567/7")}, {MixedVariable(n), -1}}, {mpq_class(-3, 4), 0}};
  std::vector<MixedAssertion> as{{Relation::LessThan, e}, {Relation::Equal, expr({})}};
  auto back = assertionsFromJson<MixedVariable>(parseJson(encodePrettyJson(assertionsToJson(as))));
  EXPECT_EQ(back, as);
  EXPECT_EQ(encodePrettyJson(relationToJson(Relation::LessThanOrEqualTo)), "\"LessThanOrEqualTo\"");
  std::string stored = encodePrettyJson(sparseLinearExprToJson(e), {2, Torvane::Prelude::JsonLayout::KeyOrder::Ascending});
  EXPECT_LT(stored.find("coefficients"), stored.find("constantValue"));

  auto failure = [](const std::string& text) -> std::string {
    try {
      assertionFromJson<MixedVariable>(parseJson(text));
    } catch (const Torvane::Prelude::JsonDecodeError& err) {
      return err.what();
    }
    // No expected fragment occurs in this text, so an input accepted by mistake fails its check.
    return "no failure";
  };
  const std::string exprOk = R"("assertionExpr":{"dimensions":[],"coefficients":[],"constantValue":[]})";
  EXPECT_NE(failure(R"({"assertionRel":"equal",)" + exprOk + "}").find("Relation failed"), std::string::npos);
  // Relation names are matched exactly: the leading space is not trimmed, and the message quotes
  // the string as it was read.
  EXPECT_NE(failure(R"({"assertionRel":" Equal",)" + exprOk + "}").find("\" Equal\""), std::string::npos);
  EXPECT_NE(failure(R"({"assertionRel":3,)" + exprOk + "}").find("expected String"), std::string::npos);
  EXPECT_NE(failure(R"({"assertionRel":"Equal","assertionExpr":{"dimensions":[],"coefficients":[]}})")
                .find("SparseLinearExpr(Sparse) failed, key \"constantValue\""),
            std::string::npos);
  EXPECT_NE(failure(R"({"assertionRel":"Equal","assertionExpr":{"dimensions":[2.5],"coefficients":[],"constantValue":[]}})")
                .find("$.assertionExpr.dimensions[0]"),
            std::string::npos);
  EXPECT_NE(failure(R"({"assertionRel":"Equal","assertionExpr":{"dimensions":[],"coefficients":{},"constantValue":[]}})")
                .find("$.assertionExpr.coefficients"),
            std::string::npos);
  const std::string xJson = R"({"tag":"UserVar","contents":{"userVarName":"x","userVarDimensions":[],"unreducedUserVarName":"x"}})";
  // The pair lacks its coefficient, so the path ends at the pair itself, not at one of its
  // elements.
  EXPECT_NE(failure(R"({"assertionRel":"Equal","assertionExpr":{"dimensions":[],"coefficients":[[)" + xJson +
                    R"(]],"constantValue":[]}})")
                .find("$.assertionExpr.coefficients[0]"),
            std::string::npos);
  // A zero denominator is reported as a decoding error at the pair's second element.
  EXPECT_NE(failure(R"({"assertionRel":"Equal","assertionExpr":{"dimensions":[],"coefficients":[[)" + xJson +
                    R"(,{"numerator":1,"denominator":0}]],"constantValue":[]}})")
                .find("$.assertionExpr.coefficients[0][1]"),
            std::string::npos);
  // The later of two pairs for one variable wins; extra keys are ignored.
  auto twice = assertionFromJson<MixedVariable>(parseJson(
      R"({"extra":1,"assertionRel":"Equal","assertionExpr":{"dimensions":[],"coefficients":[[)" + xJson +
      R"(,{"numerator":1,"denominator":1}],[)" + xJson + R"(,{"numerator":2,"denominator":4}]],"constantValue":[]}})"));
  // The second pair's 2/4 has to be reduced to 1/2 while decoding, since GMP compares rationals
  // correctly only in canonical form.
  EXPECT_EQ(twice.assertionExpr.coefficients.at(x), mpq_class(1, 2));
}

} // namespace

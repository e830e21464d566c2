// The Marabou and VNN-LIB query writers: golden files of the worked example
// with their headers, the cases of the single-term and sign rules, and Z3
// checks that every VNN-LIB text parses and states the compiled constraints.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <z3.h>

#include "Torvane/Backend/Prelude.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Verify/QueryFormat/Marabou.hpp"
#include "Torvane/Verify/QueryFormat/Shared.hpp"
#include "Torvane/Verify/QueryFormat/VNNLib.hpp"

using namespace Torvane::Verify::QueryFormat;
namespace LE = Torvane::Backend::Queries::LinearExpr;
namespace Var = Torvane::Backend::Queries::Variable;
using Torvane::Prelude::InputOrOutput;
using Var::NetworkVariable;

namespace {

// The application number defaults to 0. Passing another one gives a variable that differs from
// input(i) in nothing else, which is how the numbering test gets a second input 0.
NetworkVariable input(std::int64_t i, std::int64_t app = 0) { return {"f", app, {}, InputOrOutput::Input, i}; }
NetworkVariable output(std::int64_t i, std::int64_t app = 0) { return {"f", app, {}, InputOrOutput::Output, i}; }

// coefficients · variables + constant, in the relation, to zero.
LE::Assertion<NetworkVariable> assertion(std::vector<std::pair<NetworkVariable, mpq_class>> terms, mpq_class constant,
                                         LE::Relation rel) {
  LE::Assertion<NetworkVariable> a;
  a.assertionRel = rel;
  // A variable listed twice keeps its last coefficient; the two are not added together.
  for (auto& [v, c] : terms) a.assertionExpr.coefficients.insert_or_assign(v, c);
  // The constant is a list with one element, and Z3::exact reads it back with at(0).
  a.assertionExpr.constantValue = {constant};
  return a;
}

// What one writer call gives back. The flag starts false, so a true value can only come from the
// writer raising it.
struct Written {
  std::string text;
  bool strict = false;
};

Written write(const Core::QueryFormat& format, const LE::CLSTProblem& p) {
  Written w;
  Torvane::Prelude::runSilentLogger([&](Torvane::Prelude::Logger& logger) {
    // The writer reports strictness through its second argument, so the flag lands in the same
    // record as the text. The 0 returned below just gives the callback a result, which nobody
    // reads.
    w.text = format.compileQuery(logger, w.strict, p);
    return 0;
  });
  return w;
}

// The worked example: variables (output 0, input 1, input 0); x0 − 2.5 x1 +
// 0.5 <= 0 and −2 y0 + 3 < 0.
LE::CLSTProblem workedExample() {
  // The order of the list matters, because the expected texts number variables from its end, with
  // separate counters for inputs and outputs. Here input(0) comes last and becomes x0, input(1)
  // becomes x1, and output(0) becomes y0. Reordering the list would change the golden texts.
  return LE::CLSTProblem{{output(0), input(1), input(0)},
                         {assertion({{input(0), 1}, {input(1), mpq_class(-5, 2)}}, mpq_class(1, 2),
                                    LE::Relation::LessThanOrEqualTo),
                          assertion({{output(0), -2}}, 3, LE::Relation::LessThan)}};
}

std::string readGolden(const std::string& name) {
  // Binary mode keeps line endings exactly as stored, since the comparison is byte for byte. A
  // file that cannot be opened yields an empty string, so it shows up as a text mismatch and not
  // as a read error.
  std::ifstream in(std::string(TORVANE_QUERIES_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string withHeader(const Core::QueryFormat& format, const std::string& text) {
  // The header is laid out with the format's own output settings, so the comment token and the
  // blank-line choice follow the writer under test.
  return Torvane::Prelude::layoutAsText(
      Torvane::Backend::Prelude::prependfileHeader(Torvane::Prelude::pretty(text), format.queryOutputFormat));
}

// ---- Z3 ------------------------------------------------------------------------------

class Z3 {
public:
  // A context made with Z3_mk_context keeps its ASTs alive until it is deleted, so the methods
  // hand out plain Z3_ast values without counting references. Those values must not outlive this
  // object or be mixed with another context. Solvers and AST vectors still need explicit reference
  // counts.
  Z3() {
    Z3_config cfg = Z3_mk_config();
    ctx_ = Z3_mk_context(cfg);
    Z3_del_config(cfg);
    // With no handler installed, a failed call only leaves an error code behind, which parse then
    // reads and turns into a test failure with the message and the text.
    Z3_set_error_handler(ctx_, nullptr);
  }
  ~Z3() { Z3_del_context(ctx_); }
  // A copy would share the context pointer, and the second destructor would delete the same
  // context again.
  Z3(const Z3&) = delete;
  Z3& operator=(const Z3&) = delete;

  // The conjunction of the assertions of an SMT-LIB text; fails the test
  // when Z3 reports an error.
  Z3_ast parse(const std::string& text) {
    // No sorts or declarations are handed in, so the text has to declare each variable it uses; an
    // undeclared name is reported as an error.
    Z3_ast_vector v = Z3_parse_smtlib2_string(ctx_, text.c_str(), 0, nullptr, nullptr, 0, nullptr, nullptr);
    Z3_error_code e = Z3_get_error_code(ctx_);
    EXPECT_EQ(e, Z3_OK) << Z3_get_error_msg(ctx_, e) << "\n" << text;
    // The failure is already recorded, so the caller gets a valid formula and the test can carry
    // on to its other checks.
    if (e != Z3_OK) return Z3_mk_true(ctx_);
    // The count is held while the elements are read out. They remain valid after the release below
    // because the context owns them.
    Z3_ast_vector_inc_ref(ctx_, v);
    std::vector<Z3_ast> parts;
    for (unsigned i = 0; i < Z3_ast_vector_size(ctx_, v); ++i) parts.push_back(Z3_ast_vector_get(ctx_, v, i));
    // A text with declarations but no assertions restricts nothing, so it becomes true.
    Z3_ast all = parts.empty() ? Z3_mk_true(ctx_) : Z3_mk_and(ctx_, static_cast<unsigned>(parts.size()), parts.data());
    Z3_ast_vector_dec_ref(ctx_, v);
    return all;
  }

  // The compiled assertion itself over exact rationals: Σ c·v + k rel 0,
  // each variable a real constant of the given name.
  Z3_ast exact(const std::map<NetworkVariable, std::string>& names, const LE::Assertion<NetworkVariable>& a) {
    Z3_sort real = Z3_mk_real_sort(ctx_);
    // The constant goes in first, so the sum has at least one operand even for an assertion
    // without variables.
    std::vector<Z3_ast> terms{number(a.assertionExpr.constantValue.at(0))};
    for (const auto& [v, c] : a.assertionExpr.coefficients) {
      // Z3 identifies a constant by its symbol and sort, so a real X_0 built here is the same X_0
      // that a parsed text declares. That is what makes the two formulas comparable. A variable
      // missing from the map makes at() throw.
      Z3_ast factors[] = {number(c), Z3_mk_const(ctx_, Z3_mk_string_symbol(ctx_, names.at(v).c_str()), real)};
      terms.push_back(Z3_mk_mul(ctx_, 2, factors));
    }
    Z3_ast sum = Z3_mk_add(ctx_, static_cast<unsigned>(terms.size()), terms.data());
    Z3_ast zero = number(0);
    switch (a.assertionRel) {
    case LE::Relation::Equal: return Z3_mk_eq(ctx_, sum, zero);
    case LE::Relation::LessThan: return Z3_mk_lt(ctx_, sum, zero);
    // This relation leaves the switch for the return below it, which also gives the function a
    // result on every path.
    case LE::Relation::LessThanOrEqualTo: break;
    }
    return Z3_mk_le(ctx_, sum, zero);
  }

  // Whether the two formulas have the same satisfying points.
  bool equivalent(Z3_ast a, Z3_ast b) {
    Z3_solver s = Z3_mk_solver(ctx_);
    Z3_solver_inc_ref(ctx_, s);
    // The formulas agree everywhere exactly when no point tells them apart. For x < 1 against x <=
    // 1 the solver finds x = 1, so the answer is satisfiable and the result false. An undecided
    // answer also counts as not equivalent, so it fails a test and cannot pass one.
    Z3_solver_assert(ctx_, s, Z3_mk_not(ctx_, Z3_mk_iff(ctx_, a, b)));
    const bool result = Z3_solver_check(ctx_, s) == Z3_L_FALSE;
    Z3_solver_dec_ref(ctx_, s);
    return result;
  }

  Z3_ast conjunction(std::vector<Z3_ast> parts) {
    return parts.empty() ? Z3_mk_true(ctx_) : Z3_mk_and(ctx_, static_cast<unsigned>(parts.size()), parts.data());
  }

private:
  // The rational goes over as a fraction such as -5/2, never through a double, so the comparison
  // side has no rounding of its own.
  Z3_ast number(const mpq_class& q) { return Z3_mk_numeral(ctx_, q.get_str().c_str(), Z3_mk_real_sort(ctx_)); }
  Z3_context ctx_;
};

std::map<NetworkVariable, std::string> vnnlibNames(const LE::CLSTProblem& p) {
  // Names come back in the order of the variable list and are paired with it by position. The
  // prefixes must match those in the written text, or Z3 would see unrelated constants.
  std::vector<std::string> names = Var::sequentialNetworkVariableNaming("X_", "Y_", p.variables);
  std::map<NetworkVariable, std::string> m;
  for (std::size_t i = 0; i < names.size(); ++i) m.insert_or_assign(p.variables[i], names[i]);
  return m;
}

} // namespace

TEST(QueryWriters, FormatRecords) {
  const Core::QueryFormat& m = Marabou::marabouQueryFormat();
  const Core::QueryFormat& v = VNNLib::vnnlibQueryFormat();
  EXPECT_EQ(m.queryFormatID, Core::QueryFormatID::MarabouQueries);
  EXPECT_EQ(v.queryFormatID, Core::QueryFormatID::VNNLibQueries);
  // Addresses are compared: the lookup has to return the very same record, not an equal copy.
  EXPECT_EQ(&Core::queryFormatOf(Core::QueryFormatID::VNNLibQueries), &v);
  EXPECT_EQ(Torvane::Prelude::layoutAsText(m.queryOutputFormat.commentToken), "//");
  EXPECT_FALSE(m.queryOutputFormat.emptyLines);
  EXPECT_EQ(Torvane::Prelude::layoutAsText(v.queryOutputFormat.commentToken), ";");
  EXPECT_TRUE(v.queryOutputFormat.emptyLines);
}

TEST(QueryWriters, WorkedExampleGoldenFiles) {
  Written m = write(Marabou::marabouQueryFormat(), workedExample());
  // In the first line the constant moves to the right, so +0.5 becomes -0.5. The second has a
  // single term and is divided by its coefficient: -2 y0 < -3 becomes y0 > 1.5, the relation
  // turning because -2 is negative. The bound itself is written non-strict, with the strict form
  // kept in the comment line above it.
  EXPECT_EQ(m.text, "+x0 -2.5x1 <= -0.5\n// strict: y0 > 1.5\ny0 >= 1.5");
  EXPECT_TRUE(m.strict);
  EXPECT_EQ(withHeader(Marabou::marabouQueryFormat(), m.text), readGolden("marabou-worked-example.txt"));

  Written v = write(VNNLib::vnnlibQueryFormat(), workedExample());
  // The same strict inequality leaves the flag down here, since this format writes it as it is;
  // the equivalence test at the end confirms that.
  EXPECT_FALSE(v.strict);
  EXPECT_EQ(withHeader(VNNLib::vnnlibQueryFormat(), v.text), readGolden("vnnlib-worked-example.txt"));
  Z3 z3;
  // The result is not needed. The call checks that the whole file parses, header comments
  // included.
  z3.parse(readGolden("vnnlib-worked-example.txt"));
}

// The queries of a partition written together: each text is the one its
// own problem gives, and the strict-order flag rises only when a query
// that is written holds a strict inequality.
TEST(QueryWriters, SharedAssertionsWriteLikeEachQueryAlone) {
  const LE::CLSTProblem worked = workedExample();
  // The assertions form a pool that queries refer to by index: 0 and 1 come from the worked
  // example, 2 and 3 are added below. Only number 1 is strict.
  LE::SharedCLSTProblems shared{worked.variables, worked.assertions, {}};
  shared.assertions.push_back(assertion({{input(1), 1}}, -3, LE::Relation::Equal));
  shared.assertions.push_back(assertion({{output(0), 1}, {input(0), -1}}, 0, LE::Relation::LessThanOrEqualTo));
  struct Case {
    const char* name;
    std::vector<std::vector<std::size_t>> queries;
    bool strict;
  };
  // The second case leaves out index 1, so the flag must stay down although the pool holds a
  // strict assertion. The third is one query with no lines, not an empty list of queries. The last
  // shows that lines follow the order of the query's indices and that a repeated index is written
  // twice.
  const std::vector<Case> cases = {
      {"shared prefix, own last", {{0, 2}, {0, 3}, {0, 1}}, true},
      {"no strict one written", {{3, 0}, {2}}, false},
      {"no assertions", {{}}, false},
      {"lines out of the pool's order, one twice", {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 1}}, true},
  };
  for (const auto* format : {&Marabou::marabouQueryFormat(), &VNNLib::vnnlibQueryFormat()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Core::showQueryFormatID(format->queryFormatID)) + ": " + c.name);
      shared.queries = c.queries;
      // The flag covers the whole batch, so it starts afresh for each call.
      bool strict = false;
      const std::vector<Core::QueryText> texts = Torvane::Prelude::runSilentLogger([&](Torvane::Prelude::Logger& logger) {
        return format->compileSharedQueries(logger, strict, shared);
      });
      // This has to stop the test on a mismatch, because the loop below indexes the texts by query
      // number.
      ASSERT_EQ(texts.size(), c.queries.size());
      bool alone = false;
      for (std::size_t q = 0; q < c.queries.size(); ++q) {
        // The full variable list is kept even when a query uses few of them, since unused
        // variables take part in the numbering and a shorter list could change the names.
        LE::CLSTProblem own{shared.variables, {}};
        for (std::size_t k : c.queries[q]) own.assertions.push_back(shared.assertions[k]);
        Written w = write(*format, own);
        EXPECT_EQ(texts[q].str(), w.text);
        alone = alone || w.strict;
      }
      EXPECT_EQ(strict, alone);
      // The case's flag says whether a strict assertion is among those written; it is expected to
      // reach the caller for Marabou alone.
      EXPECT_EQ(strict, c.strict && format->queryFormatID == Core::QueryFormatID::MarabouQueries);
    }
  }
}

TEST(MarabouWriter, TermsSignsAndSingleTermNormalisation) {
  struct Case {
    const char* name;
    LE::Assertion<NetworkVariable> a;
    const char* line;
    bool strict;
  };
  const NetworkVariable x0 = input(0);
  const NetworkVariable x1 = input(1);
  // A single term is divided by its coefficient: -2x0 - 4 <= 0 gives x0 >= -2.0, while an equality
  // keeps its relation whatever the sign. Sums are not divided, so 2x0 - 2x1 stays as it is. Unit
  // coefficients appear as a bare sign, and other positive ones carry no plus, as in +x0 0.1x1. In
  // the case with -2/3, -4/9 and 2, multiplying by -9/2 gives 3, 2 and -9, which turns the
  // relation and leaves 9.0 on the right.
  const std::vector<Case> cases = {
      {"4x0 - 2 <= 0", assertion({{x0, 4}}, -2, LE::Relation::LessThanOrEqualTo), "x0 <= 0.5", false},
      {"-2x0 - 4 <= 0", assertion({{x0, -2}}, -4, LE::Relation::LessThanOrEqualTo), "x0 >= -2.0", false},
      {"-4x0 + 2 = 0", assertion({{x0, -4}}, 2, LE::Relation::Equal), "x0 = 0.5", false},
      {"x0 - x1 < 0", assertion({{x0, 1}, {x1, -1}}, 0, LE::Relation::LessThan),
       "// strict: +x0 -x1 < 0.0\n+x0 -x1 <= 0.0", true},
      {"2x0 - 2x1 + 1 <= 0", assertion({{x0, 2}, {x1, -2}}, 1, LE::Relation::LessThanOrEqualTo),
       "2.0x0 -2.0x1 <= -1.0", false},
      {"x0 + x1/10 = 0", assertion({{x0, 1}, {x1, mpq_class(1, 10)}}, 0, LE::Relation::Equal), "+x0 0.1x1 = 0.0",
       false},
      {"3x0 - 1 < 0", assertion({{x0, 3}}, -1, LE::Relation::LessThan),
       "// strict: x0 < 0.3333333333333333\nx0 <= 0.3333333333333333", true},
      {"-x0 + 1 < 0", assertion({{x0, -1}}, 1, LE::Relation::LessThan), "// strict: x0 > 1.0\nx0 >= 1.0", true},
      // A line with a number its text would round is scaled to integers,
      // by the smallest factor: it states the constraint exactly.
      {"4/3 x0 - x1 = 0", assertion({{x0, mpq_class(4, 3)}, {x1, -1}}, 0, LE::Relation::Equal), "4.0x0 -3.0x1 = 0.0",
       false},
      {"x0 + x1 - 1/3 < 0", assertion({{x0, 1}, {x1, 1}}, mpq_class(-1, 3), LE::Relation::LessThan),
       "// strict: 3.0x0 3.0x1 < 1.0\n3.0x0 3.0x1 <= 1.0", true},
      {"-2/3 x0 - 4/9 x1 + 2 <= 0", assertion({{x0, mpq_class(-2, 3)}, {x1, mpq_class(-4, 9)}}, 2, LE::Relation::LessThanOrEqualTo),
       "3.0x0 2.0x1 >= 9.0", false},
      // Scaled numbers beyond 2^53 would be rounded themselves: the line
      // stays as it was.
      {"x0 + x1 / 3^34 = 0", assertion({{x0, 1}, {x1, mpq_class(1, mpz_class("16677181699666569"))}}, 0, LE::Relation::Equal),
       "+x0 0.000000000000000059962169748381x1 = 0.0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Listing x1 before x0 makes the written names agree with the input indices, as numbering runs
    // from the end of the list.
    Written w = write(Marabou::marabouQueryFormat(), LE::CLSTProblem{{x1, x0}, {c.a}});
    EXPECT_EQ(w.text, c.line);
    EXPECT_EQ(w.strict, c.strict);
  }
  // No assertions: the empty text, the flag untouched. Unused variables
  // still take part in the numbering.
  Written none = write(Marabou::marabouQueryFormat(), LE::CLSTProblem{{x0, x1}, {}});
  EXPECT_EQ(none.text, "");
  EXPECT_FALSE(none.strict);
  const NetworkVariable unused = input(0, 1);
  // Counting from the end, the output takes y0, the unused input takes x0, and the input that is
  // used is left with x1.
  Written numbered = write(Marabou::marabouQueryFormat(),
                           LE::CLSTProblem{{x0, unused, output(0)}, {assertion({{x0, 1}, {output(0), 1}}, 0, LE::Relation::Equal)}});
  EXPECT_EQ(numbered.text, "+x1 +y0 = 0.0");
}

// A written query read back: the header and comments skipped, the marked
// line strict, the numbers as written.
TEST(MarabouReader, ReadsWhatTheWriterWrites) {
  const std::string text =
      withHeader(Marabou::marabouQueryFormat(), write(Marabou::marabouQueryFormat(), workedExample()).text);
  const auto lines = Marabou::readMarabouQuery(text);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "+x0 -2.5x1 <= -0.5");
  EXPECT_EQ(lines[0].lineNumber, 6u);
  EXPECT_FALSE(lines[0].strict);
  EXPECT_EQ(lines[0].relation, Marabou::QueryRelation::AtMost);
  ASSERT_EQ(lines[0].terms.size(), 2u);
  EXPECT_EQ(lines[0].terms[1].coefficient, mpq_class(-5, 2));
  EXPECT_FALSE(lines[0].terms[1].output);
  EXPECT_EQ(lines[0].terms[1].index, 1u);
  EXPECT_EQ(lines[0].constant, mpq_class(-1, 2));
  EXPECT_TRUE(lines[1].strict);
  EXPECT_EQ(lines[1].lineNumber, 8u);
  EXPECT_EQ(lines[1].relation, Marabou::QueryRelation::AtLeast);
  ASSERT_EQ(lines[1].terms.size(), 1u);
  EXPECT_TRUE(lines[1].terms[0].output);
  EXPECT_EQ(lines[1].terms[0].coefficient, 1);
  EXPECT_EQ(lines[1].constant, mpq_class(3, 2));

  // Decimals and exponents are read as exact fractions, so both 0.001 and 1e-3 equal 1/1000. A
  // bare sign stands for a coefficient of 1 or -1, and carriage returns and blank lines are
  // skipped.
  const auto more = Marabou::readMarabouQuery("-y12 0.001x3 = 7.0\r\n\n// a comment\nx0 >= 1e-3");
  ASSERT_EQ(more.size(), 2u);
  EXPECT_EQ(more[0].terms[0].coefficient, -1);
  EXPECT_EQ(more[0].terms[0].index, 12u);
  EXPECT_EQ(more[0].terms[1].coefficient, mpq_class(1, 1000));
  EXPECT_EQ(more[1].constant, mpq_class(1, 1000));

  // A bare < is refused because strictness is stated only by the marker comment, and a marker must
  // agree with the line after it: x0 > 1.0 does not go with x0 = 1.0.
  for (const char* bad : {"x0 <=", "x0 < 1.0", "x0 <= one", "z0 <= 1.0", "x <= 1.0", "2..5x0 +y0 <= 1.0",
                          "// strict: x0 > 1.0\nx0 = 1.0", "x0 x1 <= 1.0 2.0"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Marabou::readMarabouQuery(bad), Torvane::Prelude::RunFailure);
  }
  try {
    Marabou::readMarabouQuery("x0 >= 0.0\ny0 <= 1.0 2.0");
    ADD_FAILURE() << "accepted";
  } catch (const Torvane::Prelude::RunFailure& e) {
    EXPECT_NE(e.text().find("line 2 "), std::string::npos) << e.text();
  }
}

// A single term with coefficient 0 cannot be divided by: a developer error
// with a clear text, never a division by zero.
TEST(MarabouWriter, ZeroSingleCoefficientIsADeveloperError) {
  try {
    // The zero coefficient stays in the assertion as a stored term, so the writer does take the
    // single-term path that divides by it.
    write(Marabou::marabouQueryFormat(),
          LE::CLSTProblem{{input(0)}, {assertion({{input(0), 0}}, 1, LE::Relation::LessThanOrEqualTo)}});
    FAIL() << "no error";
  } catch (const Torvane::Prelude::DeveloperError& e) {
    EXPECT_NE(std::string(e.what()).find("has the coefficient 0 when writing a Marabou query"), std::string::npos)
        << e.what();
  }
}

TEST(VNNLibWriter, TermsDeclarationsAndEmptySums) {
  // The sign of the coefficient picks + or - and its magnitude is written after it, so no negative
  // number appears in a term. A coefficient of 1 or -1 drops the product, while 0 keeps it.
  EXPECT_EQ(VNNLib::compileVar("0.0", {mpq_class(5, 2), "X_1"}), "(+ 0.0 (* 2.5 X_1))");
  EXPECT_EQ(VNNLib::compileVar("P", {mpq_class(-5, 2), "X_1"}), "(- P (* 2.5 X_1))");
  EXPECT_EQ(VNNLib::compileVar("P", {mpq_class(2), "X_1"}), "(+ P (* 2.0 X_1))");
  EXPECT_EQ(VNNLib::compileVar("P", {mpq_class(-1), "X_1"}), "(- P X_1)");
  EXPECT_EQ(VNNLib::compileVar("P", {mpq_class(0), "X_1"}), "(+ P (* 0.0 X_1))");
  EXPECT_EQ(VNNLib::compileVariable("X_0"), "(declare-fun X_0 () Real)");
  // No assertions: the declarations and one line feed.
  Written none = write(VNNLib::vnnlibQueryFormat(), LE::CLSTProblem{{output(0), input(0)}, {}});
  // Declarations follow the order of the variable list, so the output comes first here.
  EXPECT_EQ(none.text, "(declare-fun Y_0 () Real)\n(declare-fun X_0 () Real)\n");
  Z3 z3;
  z3.parse(none.text);
}

// An assertion's sum is the one `compileVar` builds term after term from
// the empty sum, for any mix of unit, other, negative and zero coefficients.
TEST(VNNLibWriter, AssertionSumsNestAsTermAfterTerm) {
  const LE::NetworkVariableNames names{{input(0), "X_0"}, {input(1), "X_1"}, {input(2), "X_2"}, {output(0), "Y_0"}};
  const std::vector<std::vector<std::pair<NetworkVariable, mpq_class>>> cases = {
      {{input(0), 1}},
      {{input(0), -1}},
      {{input(0), mpq_class(5, 2)}},
      {{input(0), 1}, {input(1), -1}},
      {{input(0), mpq_class(-3, 4)}, {input(1), 2}, {output(0), -1}},
      {{input(0), 0}, {input(1), 1}, {input(2), mpq_class(-1, 3)}, {output(0), 1}},
  };
  for (const auto& terms : cases) {
    const auto a = assertion(terms, mpq_class(-1, 2), LE::Relation::LessThanOrEqualTo);
    // The last row holds -1/3, which its text would round: it is scaled
    // to whole numbers first.
    const LE::SparseRow converted = LE::convertToSparseFormat(names, a);
    const auto exact = Shared::exactRow(converted);
    // Only the last case may need scaling, and it is recognised by its address. A new case whose
    // numbers are written exactly must go before it, and the loop must keep iterating by
    // reference.
    EXPECT_EQ(exact.has_value(), &terms == &cases.back());
    const LE::SparseRow& row = exact ? exact->row : converted;
    std::string sum = "0.0";
    // The row reads the assertion in place; its numbers are negated where it is.
    const auto value = [&](const mpq_class& q, bool negated) { return negated ? mpq_class(-q) : q; };
    for (const LE::SparseTerm& term : row.terms)
      sum = VNNLib::compileVar(sum, {value(*term.coefficient, row.negated), *term.name});
    // The constant moves to the other side of the relation, so its sign is the opposite of the one
    // used for the terms. With -1/2 and a row that is not negated, the right side reads 0.5.
    EXPECT_EQ(VNNLib::compileAssertion(names, a),
              "(assert (" + VNNLib::compileRel(row.relation) + " " + sum + " " +
                  Torvane::Backend::Queries::Variable::rationalAsFloatText(value(*row.constant, !row.negated)) + "))");
  }
}

TEST(VNNLibWriter, Z3ParsesEveryTextAndFindsTheCompiledConstraints) {
  const NetworkVariable x0 = input(0);
  const NetworkVariable x1 = input(1);
  const NetworkVariable y0 = output(0);
  // This is input 0 of another network. It shares the index of x0, so only distinct written names
  // keep the two apart.
  const NetworkVariable g0 = {"g", 0, {}, InputOrOutput::Input, 0};
  const std::vector<LE::CLSTProblem> problems = {
      workedExample(),
      LE::CLSTProblem{{y0, x1, x0},
                      {assertion({{x0, 1}, {x1, -1}}, 0, LE::Relation::LessThan),
                       assertion({{y0, mpq_class(3, 4)}, {x0, -2}}, mpq_class(-1, 8), LE::Relation::Equal),
                       assertion({{x1, -1}, {y0, -4}}, 6, LE::Relation::LessThanOrEqualTo),
                       assertion({{x0, 0}, {y0, 1}}, 0, LE::Relation::LessThan)}},
      // Two networks sharing the input counter; an unused variable.
      LE::CLSTProblem{{g0, y0, x0, x1},
                      {assertion({{g0, 2}, {x0, mpq_class(-1, 2)}}, mpq_class(1, 4), LE::Relation::LessThanOrEqualTo)}},
      // Numbers no decimal of a double states (4/3, 1/3), also in a single
      // term: the lines are scaled to integers and stay exact.
      LE::CLSTProblem{{y0, x1, x0},
                      {assertion({{x0, mpq_class(4, 3)}, {x1, -1}}, 0, LE::Relation::Equal),
                       assertion({{x0, 1}, {y0, 1}}, mpq_class(-1, 3), LE::Relation::LessThan),
                       assertion({{x1, mpq_class(-4, 3)}}, 1, LE::Relation::LessThanOrEqualTo)}},
  };
  // One context serves all problems. Names such as X_0 recur between them without interfering,
  // because each equivalence check uses its own solver.
  Z3 z3;
  for (std::size_t i = 0; i < problems.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string text = write(VNNLib::vnnlibQueryFormat(), problems[i]).text;
    Z3_ast written = z3.parse(text);
    std::vector<Z3_ast> compiled;
    const auto names = vnnlibNames(problems[i]);
    for (const auto& a : problems[i].assertions) compiled.push_back(z3.exact(names, a));
    // Every number is written exactly, or its line scaled until it is.
    EXPECT_TRUE(z3.equivalent(written, z3.conjunction(compiled))) << text;
  }
}

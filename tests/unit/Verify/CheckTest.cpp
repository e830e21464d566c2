// Checking a verifier's answer against its query file, strict lines
// strict, and the three-valued evaluation of a plan whose queries may have
// only boundary points.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Verify/QueryFormat/Marabou.hpp"
#include "Torvane/Verify/Specification/Check.hpp"
#include "Torvane/Verify/Specification/Run.hpp"
#include "Torvane/Verify/Verifier/Core.hpp"

namespace {

namespace fs = std::filesystem;
using namespace Torvane::Verify::Specification;
namespace Marabou = Torvane::Verify::QueryFormat::Marabou;
using Check::AnswerKind;

std::vector<mpq_class> values(std::initializer_list<const char*> texts) {
  std::vector<mpq_class> out;
  for (const char* t : texts) out.emplace_back(t);
  return out;
}

// One input x0 and one output y0 throughout: values are {x0, y0}.
TEST(CheckAnswer, SolutionsBoundaryPointsAndFaults) {
  struct Case {
    const char* query;
    std::vector<mpq_class> point;
    AnswerKind kind;
    std::size_t line; // of the reported line, 0 for none
  };
  const std::string box = "x0 >= -1.0\nx0 <= 1.0\n";
  const std::vector<Case> cases = {
      {"y0 >= 0.5", values({"0", "1/2"}), AnswerKind::Solution, 0},
      {"// strict: y0 > 0.5\ny0 >= 0.5", values({"0", "1/2"}), AnswerKind::Boundary, 2},
      {"// strict: y0 > 0.5\ny0 >= 0.5", values({"0", "1/1000"}), AnswerKind::Fault, 2},
      {"// strict: y0 > 0.5\ny0 >= 0.5", values({"0", "501/1000"}), AnswerKind::Solution, 0},
      // A verifier printing six places: 0.5000004 shows as 0.5 and 0.4999996
      // as 0.5 too; within the tolerance either way, never a solution.
      {"// strict: y0 > 0.5\ny0 >= 0.5", values({"0", "5000004/10000000"}), AnswerKind::Boundary, 2},
      {"y0 >= 0.5", values({"0", "4999996/10000000"}), AnswerKind::Solution, 0},
      {"// strict: y0 < 0.0\ny0 <= 0.0", values({"-1", "0"}), AnswerKind::Boundary, 2},
      {"// strict: +x0 -y0 < 0.0\n+x0 -y0 <= 0.0", values({"1/3", "1/3"}), AnswerKind::Boundary, 2},
      {"x0 = 0.5\ny0 <= 2.0", values({"1/2", "3"}), AnswerKind::Fault, 2},
      {"x0 = 0.5", values({"1/3", "0"}), AnswerKind::Fault, 1},
      // The first violated line is reported, even after a boundary line.
      {"// strict: y0 > 0.5\ny0 >= 0.5\nx0 <= -2.0", values({"0", "1/2"}), AnswerKind::Fault, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const auto lines = Marabou::readMarabouQuery(box + c.query);
    const Check::AnswerCheck check = Check::checkAnswer(lines, 1, c.point);
    EXPECT_EQ(check.kind, c.kind);
    if (c.line == 0) EXPECT_EQ(check.line, nullptr);
    else {
      ASSERT_NE(check.line, nullptr);
      EXPECT_EQ(check.line->lineNumber, c.line + 2);
    }
  }
  // A name beyond the verifier's values is refused.
  EXPECT_THROW(Check::checkAnswer(Marabou::readMarabouQuery("y1 >= 0.0"), 1, values({"0", "0"})),
               Torvane::Prelude::RunFailure);
}

TEST(CheckAnswer, ToleranceScalesWithTheLine) {
  const auto lines = Marabou::readMarabouQuery("+x0 -2.0y0 <= 4.0");
  // 1e-6 * (|4| + 1 * (1 + 10) + 2 * (1 + 3)).
  EXPECT_EQ(Check::tolerance(lines[0], 1, values({"10", "3"})), mpq_class(23, 1000000));
}

// Strict lines move inside by 100 times their tolerance at the point; other
// lines stay as written.
TEST(CheckAnswer, TightenedQuery) {
  const auto lines =
      Marabou::readMarabouQuery("x0 >= -1.0\n// strict: y0 > 0.5\ny0 >= 0.5\n// strict: +x0 -y0 < 0.0\n+x0 -y0 <= 0.0");
  EXPECT_EQ(Check::tightenedQuery(lines, 1, values({"1/2", "1/2"})),
            "x0 >= -1.0\ny0 >= 0.5002\n+x0 -y0 <= -0.0003");
  // A margin that takes the constant beyond the doubles: no query, rather
  // than a line reading -Infinity.
  const auto far = Marabou::readMarabouQuery("// strict: +1.0e308x0 -y0 < 0.0\n+1.0e308x0 -y0 <= 0.0");
  EXPECT_EQ(Check::tightenedQuery(far, 1, values({"-10000000000", "0"})), std::nullopt);
}

// ---- Three-valued plans --------------------------------------------------------------

// A stand-in verifier: the query file's comment "// answer: X Y" makes it
// answer sat with x0 = X and y0 = Y, otherwise unsat. The tightened query
// carries no comment, so a boundary point stays a boundary point.
Torvane::Verify::Verifier::Interface::VerifierOutcome scripted(const std::string&,
                                                               const Torvane::Verify::Core::MetaNetwork&,
                                                               const std::string& queryFile) {
  std::ifstream in(queryFile);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("// answer: ", 0) == 0) {
      std::istringstream words(line.substr(11));
      std::string x, y;
      words >> x >> y;
      Torvane::Verify::Core::NetworkVariableAssignment a;
      a.values = {mpq_class(x), mpq_class(y)};
      return Torvane::Verify::Core::QueryResult<Torvane::Verify::Core::NetworkVariableAssignment>::sat(a);
    }
  return Torvane::Verify::Core::QueryResult<Torvane::Verify::Core::NetworkVariableAssignment>::unsat();
}

class ThreeValued : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("torvane-check-test-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A negated query set of one query: verified (no counter-example),
  // refuted (a genuine one) or undecided (a boundary point only).
  Plan::PropertyExpr<Plan::QueryMetaData> set(const std::string& kind) {
    const std::int64_t n = ++queries_;
    std::ofstream(folder_ / Torvane::Verify::Core::calculateQueryFileName({"p", {}}, n))
        << (kind == "refuted" ? "// answer: 0 0\n" : kind == "undecided" ? "// answer: 0 1\n" : "")
        << "// strict: y0 < 1.0\ny0 <= 1.0";
    Plan::QueryMetaData data;
    Torvane::Compile::Resource::NetworkType type;
    type.inputTensor.dimensions = {1};
    type.outputTensor.dimensions = {1};
    data.metaNetwork = {{"f", type, "f.onnx"}};
    // No user variables: the network's variables are simply dropped.
    for (const auto& v : Torvane::Verify::Core::metaNetworkVariables(true, data.metaNetwork))
      data.variableReconstruction.push_back(Torvane::Verify::Core::Introduce{v});
    Plan::QuerySet<Plan::QueryMetaData> s;
    s.negated = true;
    s.queries.push_back({Plan::QueryAddress({"p", {}}, n), data});
    return Plan::PropertyExpr<Plan::QueryMetaData>::query(std::move(s));
  }

  // "verified", "refuted" or "undecided", and the number of plan queries run.
  std::pair<std::string, std::size_t> run(const Plan::PropertyExpr<Plan::QueryMetaData>& expr) {
    const Torvane::Verify::Verifier::Interface::Verifier verifier{
        Torvane::Verify::Verifier::Core::VerifierID::Marabou, Torvane::Verify::QueryFormat::Core::QueryFormatID::MarabouQueries,
        "scripted", scripted};
    const std::string executable = "scripted";
    ProgressBar::ProgressBar bar("  p", 0);
    auto [outcome, count] = Torvane::Prelude::runSilentLogger([&](Torvane::Prelude::Logger& logger) {
      Run::VerificationContext context{logger, verifier, executable, folder_, bar};
      return Run::verifyBooleanExpr(context, expr);
    });
    if (outcome.boundary) return {"undecided", count};
    return {Status::evaluateQuery(outcome.negated, outcome.result.isSAT()) ? "verified" : "refuted", count};
  }

  fs::path folder_;
  std::int64_t queries_ = 0;
};

TEST_F(ThreeValued, ConnectivesAndShortCircuits) {
  using E = Plan::PropertyExpr<Plan::QueryMetaData>;
  struct Case {
    bool conjunct;
    const char* left;
    const char* right;
    const char* result;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {true, "refuted", "undecided", "refuted", 1},    {true, "verified", "undecided", "undecided", 2},
      {true, "undecided", "refuted", "refuted", 2},    {true, "undecided", "verified", "undecided", 2},
      {true, "undecided", "undecided", "undecided", 2}, {false, "verified", "undecided", "verified", 1},
      {false, "refuted", "undecided", "undecided", 2},  {false, "undecided", "verified", "verified", 2},
      {false, "undecided", "refuted", "undecided", 2},  {false, "undecided", "undecided", "undecided", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.conjunct ? "and " : "or ") + c.left + " " + c.right);
    const E expr = c.conjunct ? E::conjunct(set(c.left), set(c.right)) : E::disjunct(set(c.left), set(c.right));
    EXPECT_EQ(run(expr), std::make_pair(std::string(c.result), c.count));
  }
  // Nested on the right spine: undecided and (verified or refuted) stays
  // undecided; undecided and (refuted or refuted) is refuted.
  EXPECT_EQ(run(E::conjunct(set("undecided"), E::disjunct(set("verified"), set("refuted")))),
            std::make_pair(std::string("undecided"), std::size_t{2}));
  EXPECT_EQ(run(E::conjunct(set("undecided"), E::disjunct(set("refuted"), set("refuted")))),
            std::make_pair(std::string("refuted"), std::size_t{3}));
}

// A query set: a boundary answer does not end it, a later genuine one does.
TEST_F(ThreeValued, BoundaryAnswersDoNotEndAQuerySet) {
  using E = Plan::PropertyExpr<Plan::QueryMetaData>;
  auto merged = [&](std::initializer_list<const char*> kinds) {
    Plan::QuerySet<Plan::QueryMetaData> s;
    s.negated = true;
    for (const char* k : kinds) s.queries.push_back(set(k).querySet->queries.front());
    return E::query(std::move(s));
  };
  EXPECT_EQ(run(merged({"undecided", "refuted", "verified"})), std::make_pair(std::string("refuted"), std::size_t{2}));
  EXPECT_EQ(run(merged({"undecided", "verified"})), std::make_pair(std::string("undecided"), std::size_t{2}));
}

} // namespace

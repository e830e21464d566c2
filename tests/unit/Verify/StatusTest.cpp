// Property statuses, their printed forms and the progress bar's text.
#include <gtest/gtest.h>

#include "Torvane/Expr/Boolean.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Verify/Specification/ProgressBar.hpp"
#include "Torvane/Verify/Specification/Status.hpp"

namespace {

using namespace Torvane::Verify::Specification;
using Status::PropertyStatus;
using Core::MultiProperty;
using Core::Specification;
using Torvane::Verify::Core::QueryResult;
using Torvane::Verify::Core::UserVariableAssignment;

const std::string green = "\x1b[92m🗸\x1b[m";
const std::string red = "\x1b[91m✗\x1b[m";

const std::string yellow = "\x1b[93m?\x1b[m";

std::string text(const PropertyStatus& s) { return Torvane::Prelude::layoutAsText(Status::prettyPropertyStatus(s, "p")); }

TEST(Status, EvaluateAndPrint) {
  EXPECT_TRUE(Status::evaluateQuery(false, true));
  EXPECT_TRUE(Status::evaluateQuery(true, false));
  EXPECT_FALSE(Status::evaluateQuery(true, true));
  EXPECT_FALSE(Status::evaluateQuery(false, false));
  using R = QueryResult<UserVariableAssignment>;
  const std::vector<std::pair<PropertyStatus, std::string>> cases = {
      {PropertyStatus::ofTrivial(true), green + " - (trivial)"},
      {PropertyStatus::ofTrivial(false), red + " - (trivial)"},
      {PropertyStatus::ofOutcome(true, R::unsat()), green + " - proved no counterexample exists"},
      {PropertyStatus::ofOutcome(false, R::unsat()), red + " - proved no witness exists"},
      {PropertyStatus::ofOutcome(true, R::sat(UserVariableAssignment{})), red + " - counterexample found"},
      {PropertyStatus::ofOutcome(false, R::sat(UserVariableAssignment{})), green + " - witness found"},
      {PropertyStatus::ofOutcome(true, R::sat()), red + " - no counterexample found"},
      {PropertyStatus::ofOutcome(false, R::sat()), green + " - no witness found"},
  };
  for (const auto& [status, expected] : cases) EXPECT_EQ(text(status), expected);
}

// A point on the boundary of a strict inequality neither proves nor refutes
// the property, whichever way the query was asked.
TEST(Status, Boundary) {
  using R = QueryResult<UserVariableAssignment>;
  for (bool negated : {true, false}) {
    const PropertyStatus s = PropertyStatus::ofBoundary(negated, R::sat(UserVariableAssignment{}));
    EXPECT_FALSE(Status::isVerified(s));
    EXPECT_EQ(text(s), yellow + " - the verifier's point lies on the boundary of a strict inequality that the Marabou "
                                "query format cannot state, so 'p' is neither proved nor refuted");
  }
  using MP = MultiProperty<PropertyStatus>;
  const MP q = MP::multi({MP::single({"q", {0}}, PropertyStatus::ofBoundary(false, R::sat(UserVariableAssignment{}))),
                          MP::single({"q", {1}}, PropertyStatus::ofOutcome(true, R::unsat()))});
  EXPECT_FALSE(Status::isVerified(q));
  EXPECT_EQ(Torvane::Prelude::layoutAsText(Status::prettyMultiPropertyStatus("q", q)),
            "Property 'q': 1/2 verified\n  q!0 " + yellow +
                " - the verifier's point lies on the boundary of a strict inequality that the Marabou query format "
                "cannot state, so 'q!0' is neither proved nor refuted\n  q!1 " + green +
                " - proved no counterexample exists");
}

std::string statusJson(const PropertyStatus& s) {
  return Torvane::Prelude::encodePrettyJson(Status::propertyStatusToJson(s), Torvane::Prelude::prettyJSONConfig);
}

TEST(Status, JsonRoundTrip) {
  using R = QueryResult<UserVariableAssignment>;
  namespace Var = Torvane::Backend::Queries::Variable;
  UserVariableAssignment a;
  a.assignment.push_back({Var::UserVariable{"x", {2}, "x"}, {mpq_class(1, 2), mpq_class(-1, 3)}});
  const std::vector<PropertyStatus> cases = {
      PropertyStatus::ofTrivial(true),         PropertyStatus::ofTrivial(false),
      PropertyStatus::ofOutcome(true, R::unsat()), PropertyStatus::ofOutcome(false, R::sat()),
      PropertyStatus::ofOutcome(true, R::sat(a)),  PropertyStatus::ofBoundary(false, R::sat(a)),
  };
  for (const auto& s : cases) {
    const auto json = Status::propertyStatusToJson(s);
    const PropertyStatus back = Status::propertyStatusFromJson(json);
    EXPECT_EQ(statusJson(back), statusJson(s));
    EXPECT_EQ(back.trivial, s.trivial);
    EXPECT_EQ(back.boundary, s.boundary);
    EXPECT_EQ(Status::isVerified(back), Status::isVerified(s));
  }
  // The payload is the pair [negated, result].
  EXPECT_EQ(statusJson(PropertyStatus::ofOutcome(true, R::unsat())),
            "{\n  \"tag\": \"NonTrivial\",\n  \"contents\": [\n    true,\n    {\n      \"tag\": \"UnSAT\"\n    }\n  ]\n}");
  EXPECT_EQ(statusJson(PropertyStatus::ofTrivial(false)), "{\n  \"tag\": \"Trivial\",\n  \"contents\": false\n}");
}

TEST(Status, JsonMalformed) {
  // Each text with a part of the reader's failure.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"([])", "Object"},
      {R"({"contents":true})", "tag"},
      {R"({"tag":"Maybe","contents":true})", "Maybe"},
      {R"({"tag":"Trivial"})", "contents"},
      {R"({"tag":"Trivial","contents":1})", "expected Bool, but encountered Number"},
      {R"({"tag":"NonTrivial","contents":{}})", "Array"},
      {R"({"tag":"NonTrivial","contents":[true]})", "expected Array of length 2, but encountered Array of length 1"},
      {R"({"tag":"NonTrivial","contents":[true,{"tag":"UnSAT"},"boundary",1]})", "Array of length 4"},
      {R"({"tag":"NonTrivial","contents":["yes",{"tag":"UnSAT"}]})", "expected Bool, but encountered String"},
      {R"({"tag":"NonTrivial","contents":[true,{"tag":"Sat"}]})", "Sat"},
      {R"({"tag":"NonTrivial","contents":[true,{"tag":"SAT"}]})", "contents"},
      {R"({"tag":"NonTrivial","contents":[true,{"tag":"SAT","contents":3}]})", "[1]"},
      {R"({"tag":"NonTrivial","contents":[true,{"tag":"SAT","contents":null},"edge"]})", "boundary"},
      {R"({"tag":"NonTrivial","contents":[true,{"tag":"UnSAT"},"boundary"]})", "SAT result"},
  };
  for (const auto& [text, part] : cases) {
    SCOPED_TRACE(text);
    try {
      Status::propertyStatusFromJson(Torvane::Prelude::parseJson(text));
      ADD_FAILURE() << "accepted";
    } catch (const Torvane::Prelude::JsonLocatedError& e) {
      EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
  }
}

TEST(Status, Summary) {
  using R = QueryResult<UserVariableAssignment>;
  using MP = MultiProperty<PropertyStatus>;
  Specification<PropertyStatus> spec = {
      {"p", MP::single({"p", {}}, PropertyStatus::ofOutcome(true, R::unsat()))},
      {"q", MP::multi({MP::single({"q", {0}}, PropertyStatus::ofOutcome(false, R::sat(UserVariableAssignment{}))),
                       MP::single({"q", {1}}, PropertyStatus::ofOutcome(false, R::unsat()))})}};
  EXPECT_FALSE(Status::isVerified(spec));
  EXPECT_EQ(Torvane::Prelude::layoutAsText(Status::prettySpecificationStatus(spec)),
            "Specification summary: false\n  p " + green + " - proved no counterexample exists\n  Property 'q': 1/2 "
            "verified\n    q!0 " + green + " - witness found\n    q!1 " + red + " - proved no witness exists");
  EXPECT_TRUE(Status::isVerified(Specification<PropertyStatus>{}));
  EXPECT_TRUE(Status::isVerified(MP::multi({})));
}

TEST(Status, AssignmentText) {
  const std::vector<mpq_class> six = {1, 2, 3, 4, 5, mpq_class(1, 2)};
  EXPECT_EQ(Status::assignmentToText({}, {mpq_class(1, 2)}), "0.5");
  EXPECT_EQ(Status::assignmentToText({2}, {1, -2}), "[1.0, -2.0]");
  EXPECT_EQ(Status::assignmentToText({2, 3}, six), "[[1.0, 2.0, 3.0], [4.0, 5.0, 0.5]]");
  EXPECT_EQ(Status::assignmentToText({3}, {mpq_class(1, 3), 0, 0}), "[1 / 3, 0.0, 0.0]");
  // No values, or an inner dimension of 0 (even with a huge outer one): the
  // empty vector at once, never a loop over the dimension.
  EXPECT_EQ(Status::assignmentToText({0}, {}), "[]");
  EXPECT_EQ(Status::assignmentToText({4000000000000, 0}, {}), "[]");
  EXPECT_EQ(Status::assignmentToText({2, 0}, {7}), "[]");
  // A scalar without its value is refused, never read past the end.
  EXPECT_THROW(Status::assignmentToText({}, {}), Torvane::Prelude::RunFailure);
}

TEST(ProgressBarText, Layout) {
  const std::string half = ProgressBar::ProgressBar::render("  p!0", 1, 2);
  EXPECT_EQ(half.size(), 80u);
  EXPECT_EQ(half.substr(0, 7), "  p!0 [");
  EXPECT_NE(half.find("=>."), std::string::npos);
  EXPECT_EQ(half.substr(half.size() - 13), "] 1/2 queries");
  EXPECT_EQ(ProgressBar::ProgressBar::render("  p", 0, 0).find('>'), std::string::npos);
  EXPECT_EQ(ProgressBar::ProgressBar::render("  p", 3, 3).find('.'), std::string::npos);
  // A long name keeps a bar of 10 columns.
  const std::string wide = ProgressBar::ProgressBar::render("  " + std::string(90, 'n'), 0, 1);
  EXPECT_NE(wide.find("[>.........]"), std::string::npos);
}

} // namespace

// The texts of the compile warnings, and how a logged warning reaches the
// log: prefixed "Warning: " and coloured yellow, whatever the level.
#include <gtest/gtest.h>

#include "Fixtures.hpp"
#include "Torvane/Backend/Queries/Warnings.hpp"
#include "Torvane/Compile/Warning.hpp"

namespace Torvane::Test::Diagnostics {
namespace {

using namespace Torvane::Compile::Warning;
namespace Variable = Backend::Queries::Variable;

// Pins the exact wording of the compile warnings and the form in which one reaches the log. Small
// helpers build the variables that a warning names, and text lays a warning out as plain text, so
// a table of cases can compare it with a literal string. A separate test sends a warning through
// logCompileWarning under a delayed logger and inspects the stored record. The two paths differ:
// only the logged form carries the prefix and the colour codes.
Variable::MixedVariable userVar(const std::string& name) { return Variable::UserVariable{name, {}, name}; }
// The test values show how such a variable prints: network "f", application 1 and index 2 give
// f₁[output]!2, with the application as a subscript and the index after the exclamation mark.
Variable::MixedVariable outputVar(const std::string& network, std::int64_t application, std::int64_t index) {
  return Variable::NetworkVariable{network, application, {}, Prelude::InputOrOutput::Output, index};
}

std::string text(const CompileWarning& w) { return Prelude::layoutAsText(prettyCompileWarning(w)); }

struct Case {
  const char* name;
  CompileWarning warning;
  std::string expected;
};

TEST(Warnings, Texts) {
  // Taken from the program rather than written out, so the expected text below follows a change of
  // the tracker address; only the issue number is literal.
  const std::string url = std::string(Message::issueTrackerURL());
  // The rows cover the choices within one warning. Two dataset names break over two lines with
  // zeta aligned under alpha, while a single name stays on one line. One variable takes "variable
  // ... is", and two or none take "variables ... are". The names also print in a different order
  // from the one given: f, y, x comes out as x, y, f.
  const std::vector<Case> cases = {
      {"UnusedResource", UnusedResource{Resource::ExternalResource::Dataset, {"zeta", "alpha"}},
       "the following datasets were provided but not used by the specification: { alpha;\n"
       "                                                                          zeta }"},
      {"UnusedResource short", UnusedResource{Resource::ExternalResource::Network, {"n"}},
       "the following networks were provided but not used by the specification: { n }"},
      {"ResortingtoFMElimination one", ResortingtoFMElimination{"prop", {userVar("x")}},
       "In property 'prop' the quantified variable 'x' is not always directly related to the input or output of a "
       "network. This is frequently indicative of a bug in the specification."},
      {"ResortingtoFMElimination several", ResortingtoFMElimination{"prop", {outputVar("f", 1, 2), userVar("y"), userVar("x")}},
       "In property 'prop' the quantified variables 'x', 'y', 'f₁[output]!2' are not always directly related to the "
       "input or output of a network. This is frequently indicative of a bug in the specification."},
      {"ResortingtoFMElimination none", ResortingtoFMElimination{"prop", {}},
       "In property 'prop' the quantified variables  are not always directly related to the input or output of a "
       "network. This is frequently indicative of a bug in the specification."},
      {"TrivialProperty", TrivialProperty{Verify::Core::PropertyAddress{"prop", {0, 2}}, true},
       "The property 'prop!0!2' was found to be True without needing to call the verifier. This usually indicates a "
       "fault with either the specification or any external datasets used."},
      {"UnsoundStrictOrderConversion", UnsoundStrictOrderConversion{"prop", Verify::QueryFormat::Core::QueryFormatID::MarabouQueries},
       "While compiling property 'prop' at least one of the generated SAT problems generated was found to contain a "
       "strict inequality (i.e. constraints of the form 'x < y'). Unfortunately the Marabou query format only "
       "supports non-strict inequalities (i.e. constraints of the form 'x <= y').\n\nIn order to provide support, "
       "Torvane has automatically converted the strict inequalities to non-strict inequalites. This is not sound, but "
       "errors will be at most the floating point epsilon used by the verifier, which is usually very small (e.g. "
       "1e-9). However, this may lead to unexpected behaviour (e.g. loss of the law of excluded middle).\n\nSee " +
           url + "74 for further details."},
  };
  for (const Case& c : cases) {
    // Every row shares one expectation, so the trace is what tells which warning failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(c.warning), c.expected);
  }
}

TEST(Warnings, LoggedAsYellowWarningsAtEveryLevel) {
  // NoDetail is used so that the test shows the warning being recorded even when no detail is
  // asked for.
  auto run = Prelude::runDelayedLogger(Prelude::NoDetail, [](Prelude::Logger& logger) {
    logCompileWarning(logger, TrivialProperty{Verify::Core::PropertyAddress{"p", {}}, false});
  });
  // An assertion rather than an expectation, because the lines below index the first record and
  // must not run on an empty list.
  ASSERT_EQ(run.records.size(), 1u);
  EXPECT_EQ(run.records[0].severityOf, Prelude::Severity::Warning);
  // The escape sequence 93 turns on bright yellow and the bare m at the end resets it, so the
  // colour does not spill into later output.
  EXPECT_EQ(Prelude::showMessage(run.records[0]),
            "\x1b[93mWarning: The property 'p' was found to be False without needing to call the verifier. This "
            "usually indicates a fault with either the specification or any external datasets used.\x1b[m");
}

} // namespace
} // namespace Torvane::Test::Diagnostics

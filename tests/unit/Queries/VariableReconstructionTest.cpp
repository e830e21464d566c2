// Rebuilding user variables from a verifier's values of the network variables.
#include <gtest/gtest.h>

#include "Torvane/Backend/Queries/VariableReconstruction.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Logging.hpp"

using namespace Torvane::Backend::Queries::VariableReconstruction;
namespace Core = Torvane::Verify::Core;
namespace LE = Torvane::Backend::Queries::LinearExpr;
using Torvane::Prelude::InputOrOutput;
using Torvane::Prelude::MaxDetail;

namespace {

// An empty dimension list makes a scalar, which still takes one verifier value: the entry g with
// {} and {} accounts for 2 of the 5 values in the count test below.
Core::MetaNetworkEntry entry(const std::string& name, std::vector<std::int64_t> in, std::vector<std::int64_t> out) {
  Core::MetaNetworkEntry e;
  e.metaNetworkEntryName = name;
  e.metaNetworkEntryType.inputTensor.dimensions = std::move(in);
  e.metaNetworkEntryType.outputTensor.dimensions = std::move(out);
  e.metaNetworkEntryFilePath = name + ".onnx";
  return e;
}

MixedVariable user(const std::string& name, std::vector<std::int64_t> dims = {}) {
  return UserVariable{name, std::move(dims), name};
}
// An element is a scalar of its own; the third field ties it to the tensor it was split from.
MixedVariable userElement(const std::string& name, const std::string& tensor) { return UserVariable{name, {}, tensor}; }
// Without an index this is a whole tensor; with one it is a single element, given dimensions {}.
// The steps below need both forms, since Reduce names the whole and the Gaussian terms name
// elements.
MixedVariable net(const std::string& name, InputOrOutput io, std::vector<std::int64_t> dims,
                  std::optional<std::int64_t> index = std::nullopt) {
  return NetworkVariable{name, 0, std::move(dims), io, index};
}

// v = Σ c·u + k as a Gaussian solution.
Core::VariableNormalisationStep gaussian(const MixedVariable& v, std::vector<std::pair<MixedVariable, mpq_class>> terms,
                                         mpq_class k = 0) {
  LE::SparseLinearExpr<MixedVariable> e;
  // A variable listed twice keeps its last coefficient; the two are not added.
  for (auto& [u, c] : terms) e.coefficients.insert_or_assign(u, c);
  // The constant has a single entry, so these solutions fit scalars; that is why x is solved as
  // x_0 and x_1.
  e.constantValue = {k};
  return Core::EliminateViaGaussian{v, Core::GaussianVariableSolution{e}};
}

// Only DeveloperError becomes text. Another exception type leaves this helper and fails the test,
// and a call that returns normally yields a text that matches none of the expected messages.
std::string developerError(const std::function<void()>& f) {
  try {
    f();
  } catch (const Torvane::Prelude::DeveloperError& e) {
    return e.what();
  }
  return "no error";
}

} // namespace

// f: Tensor Rat [2] -> Rat; the property speaks of a user tensor x of shape
// [2] equal to f's input, a scalar y = 2·(f's output) + 1, a user tensor z
// of shape [2, 0] and an unbounded scalar w. Steps in the order recorded.
TEST(VariableReconstruction, UndoesTheStepsLastRecordedFirst) {
  const MixedVariable fin = net("f", InputOrOutput::Input, {2});
  const MixedVariable fout = net("f", InputOrOutput::Output, {});
  // Undoing runs from the back: w gets a value, then y, x_1 and x_0 are computed from f's
  // elements. Next the elements of f collapse into fout and fin, z and x are rebuilt, and the two
  // Introduce steps delete fin and fout. The Gaussian steps have to be undone before the collapse,
  // because their terms refer to single elements.
  const std::vector<Core::VariableNormalisationStep> steps = {
      Core::Introduce{fout},
      Core::Introduce{fin},
      Core::Reduce{user("x", {2})},
      Core::Reduce{user("z", {2, 0})},
      Core::Reduce{fin},
      Core::Reduce{fout},
      gaussian(userElement("x_0", "x"), {{net("f", InputOrOutput::Input, {}, 0), 1}}),
      gaussian(userElement("x_1", "x"), {{net("f", InputOrOutput::Input, {}, 1), 1}}),
      gaussian(user("y"), {{net("f", InputOrOutput::Output, {}, 0), 2}}, 1),
      Core::EliminateViaFourierMotzkin{user("w"), {}},
  };
  // Inputs come before outputs: 3 and 5 go to f's input, 7/2 to its output. So x_0 = 3, x_1 = 5
  // and y = 2·7/2 + 1 = 8.
  const Core::NetworkVariableAssignment values{{3, 5, mpq_class(7, 2)}};
  auto [result, records] = Torvane::Prelude::runDelayedLogger(MaxDetail, [&](Torvane::Prelude::Logger& logger) {
    return reconstructUserVars(logger, {entry("f", {2}, {})}, steps, values);
  });
  ASSERT_EQ(result.assignment.size(), 4u);
  // Ascending order of the user variables.
  EXPECT_EQ(result.assignment[0].first.userVarName, "w");
  // The step for w carries no bounds, so nothing restricts it and it gets 0.
  EXPECT_EQ(result.assignment[0].second, (Constant{0}));
  EXPECT_EQ(result.assignment[1].first.userVarName, "x");
  EXPECT_EQ(result.assignment[1].second, (Constant{3, 5}));
  EXPECT_EQ(result.assignment[2].first.userVarName, "y");
  EXPECT_EQ(result.assignment[2].second, (Constant{8}));
  EXPECT_EQ(result.assignment[3].first.userVarName, "z");
  EXPECT_EQ(result.assignment[3].first.userVarDimensions, (std::vector<std::int64_t>{2, 0}));
  // A shape of [2, 0] has 2·0 = 0 elements, so z is rebuilt without looking any up; its value is
  // empty, not missing.
  EXPECT_TRUE(result.assignment[3].second.empty());
  EXPECT_EQ(Torvane::Prelude::layoutAsText(Core::prettyUserVariableAssignment(result)),
            "w: 0.0\nx: [3.0, 5.0]\ny: 8.0\nz: [[], []]");

  std::string log;
  for (const auto& r : records) log += r.textOf + "\n";
  EXPECT_NE(log.find("Network variables: [f₀[input]!0, f₀[input]!1, f₀[output]!0]"), std::string::npos) << log;
  EXPECT_NE(log.find("Reintroducing Fourier-Motzkin solved variable w\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Reintroducing Gaussian solved variable 'y'"), std::string::npos) << log;
  // Elements are listed last first, yet the value above comes out in index order, {3, 5}.
  EXPECT_NE(log.find("Collapsing variables [x_1, x_0] to single variable x"), std::string::npos) << log;
  EXPECT_NE(log.find("Deleting now unused variable 'f₀[input]'"), std::string::npos) << log;
  // fin was introduced after fout, so the backward walk deletes it first.
  EXPECT_LT(log.find("Deleting now unused variable 'f₀[input]'"), log.find("Deleting now unused variable 'f₀[output]'"));
}

TEST(VariableReconstruction, EmptyAndLeftOverNetworkVariables) {
  Torvane::Prelude::runSilentLogger([](Torvane::Prelude::Logger& logger) {
    EXPECT_TRUE(reconstructUserVars(logger, {}, {}, {}).assignment.empty());
    // Three values match the 2 + 1 variables of f, so the count check passes. With no steps to
    // remove them the elements remain, and the first one is named.
    EXPECT_EQ(developerError([&] { reconstructUserVars(logger, {entry("f", {2}, {})}, {}, {{1, 2, 3}}); }),
              "Did not successfully eliminate network variable f₀[input]!0");
    // Deleting a variable without a value changes nothing.
    WorkingAssignment a{{user("x"), {1}}};
    EXPECT_EQ(applyReconstructionStep(logger, a, Core::Introduce{net("f", InputOrOutput::Input, {})}), a);
    // A scalar user variable collapses from its single element, itself.
    EXPECT_EQ(unreduceVariable(logger, user("x"), a), a);
    return 0;
  });
}

TEST(VariableReconstruction, MissingValuesAreDeveloperErrors) {
  Torvane::Prelude::runSilentLogger([](Torvane::Prelude::Logger& logger) {
    // Two elements of a [3] tensor missing: the later one is named.
    WorkingAssignment a{{userElement("x_0", "x"), {1}}};
    // x_1 and x_2 are both absent; the lookup starts at the last element and so meets x_2 first.
    EXPECT_EQ(developerError([&] { unreduceVariable(logger, user("x", {3}), a); }),
              "When reconstructing variable x in counter-example, unable to find variable x_2");
    // Here y = 1·u, and the assignment is empty, so u has no value to substitute.
    EXPECT_EQ(developerError([&] { applyReconstructionStep(logger, {}, gaussian(user("y"), {{user("u"), 1}})); }),
              "Missing variable required in Gaussian elimination 'u'");
    return 0;
  });
}

// Dropping surplus values, or leaving variables without one, would report a
// wrong counter-example; a mismatch is an error naming the networks and both
// counts.
TEST(VariableReconstruction, VerifierValueCountMustMatchTheVariables) {
  const Core::MetaNetwork meta = {entry("g", {}, {}), entry("f", {2}, {1})};
  // g gives 1 + 1 variables and f gives 2 + 1, so exactly 5 values fit.
  EXPECT_EQ(createInitialAssignment(meta, {{1, 2, 3, 4, 5}}).size(), 5u);
  for (std::vector<mpq_class> values : {std::vector<mpq_class>{1, 2, 3, 4}, std::vector<mpq_class>{1, 2, 3, 4, 5, 6}}) {
    try {
      createInitialAssignment(meta, {values});
      ADD_FAILURE() << "no error";
    } catch (const Torvane::Prelude::RunFailure& e) {
      // The networks are named in meta network order, g before f, and not sorted.
      EXPECT_EQ(e.text(), "The verifier reported " + std::to_string(values.size()) +
                                           " values for the query over networks g, f, which has 5 input and output "
                                           "variables");
    }
  }
}

/*
 * Turns a verifier's flat list of numbers into tensor values for the user's variables, all within
 * one map from variable to value. The map starts with one entry per scalar network variable, and
 * each recorded step is then undone on it, adding, merging or removing entries. The map is moved
 * into each step and handed back, so a step sees exactly what the steps undone before it left
 * behind. Whatever remains at the end must be user variables. Mismatched value counts raise a
 * RunFailure, while variables that cannot be found go to developerError.
 */
#include "Torvane/Backend/Queries/VariableReconstruction.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <string>

#include "Torvane/Backend/Queries/FourierMotzkinElimination.hpp"
#include "Torvane/Backend/Queries/LinearExpr.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Backend::Queries::VariableReconstruction {

using Prelude::Doc;
using Prelude::MaxDetail;
using Prelude::MidDetail;
namespace Core = Verify::Core;

namespace {

Doc quoted(const MixedVariable& v) { return Doc("'") + Variable::prettyMixedVariable(v) + "'"; }

} // namespace

WorkingAssignment createInitialAssignment(const Core::MetaNetwork& metaNetwork,
                                          const Core::NetworkVariableAssignment& values) {
  // Counted before the variables are made, so that a damaged plan's
  // dimensions cost nothing beyond the values the verifier printed.
  const std::uint64_t count = Core::metaNetworkVariableCount(metaNetwork);
  // The loop at the end indexes the values by variable position, so it relies on this equality.
  if (count != values.values.size()) {
    // The distinct network names, in meta-network order.
    std::string names;
    // Keeps a network that is applied several times from being named twice: entries f, g, f give
    // "f, g". Its size also picks the singular or plural wording.
    std::set<std::string> seen;
    for (const Core::MetaNetworkEntry& e : metaNetwork)
      if (seen.insert(e.metaNetworkEntryName).second)
        names += (names.empty() ? "" : ", ") + e.metaNetworkEntryName;
    throw Prelude::RunFailure("The verifier reported " + std::to_string(values.values.size()) +
                              " values for the query over " + (seen.size() == 1 ? "network " : "networks ") +
                              (names.empty() ? "(none)" : names) + ", which has " + std::to_string(count) +
                              " input and output variables");
  }
  const std::vector<NetworkVariable> variables = Core::metaNetworkVariables(true, metaNetwork);
  WorkingAssignment assignment;
  // Each variable is a scalar, so its value is a constant with a single element.
  for (std::size_t i = 0; i < variables.size(); ++i)
    assignment.insert_or_assign(MixedVariable(variables[i]), Constant{values.values[i]});
  return assignment;
}

WorkingAssignment unreduceVariable(Prelude::Logger& logger, const MixedVariable& v, WorkingAssignment assignment) {
  const auto notFound = [&](const MixedVariable& missing) {
    Syntax::developerError(Doc("When reconstructing variable") + " " + Variable::prettyMixedVariable(v) + " " +
                           "in counter-example," + " " + "unable to find variable" + " " +
                           Variable::prettyMixedVariable(missing));
  };
  // Each element is a variable of the assignment, so dimensions that say
  // more (a damaged plan's) miss one: the last missing element in row-major
  // order, which the lookup below names, is found among the last `available
  // + 1` without listing the others.
  const std::vector<std::int64_t>& dims = Variable::variableDimensions(v);
  // Read before the map is moved away below; it bounds how many elements of v can possibly be
  // present.
  const std::uint64_t available = assignment.size();
  // A zero dimension would divide by zero below, and a negative one would turn into a huge
  // unsigned number, so both bypass the count. A scalar has no dimensions, passes this test and
  // keeps a count of 1.
  if (std::none_of(dims.begin(), dims.end(), [](std::int64_t d) { return d <= 0; })) {
    std::uint64_t count = 1;
    bool overflows = false;
    for (std::int64_t d : dims) {
      // Tests the product before forming it, since unsigned multiplication would wrap silently.
      // For dimensions 2^32 and 2^32, the second round compares 2^32 with 2^32 - 1 and stops.
      overflows = count > std::numeric_limits<std::uint64_t>::max() / static_cast<std::uint64_t>(d);
      if (overflows) break;
      count *= static_cast<std::uint64_t>(d);
    }
    if (overflows)
      Syntax::developerError(Doc("When reconstructing variable") + " " + Variable::prettyMixedVariable(v) + " " +
                             "in counter-example," + " " + "its dimensions hold more elements than can be counted");
    // With dimensions [2, 3] and 4 entries, count is 6 and the scan starts at position 5. Four
    // entries cannot cover five different elements, so it meets a missing one by position 1 at the
    // latest.
    if (count > available)
      for (std::uint64_t position = count; position-- > 0;) {
        const MixedVariable element = Variable::mixedVariableElement(v, position);
        if (!assignment.contains(element)) notFound(element);
      }
  }
  // Only the element variables are needed here. The level just numbers the bound variables of the
  // tensor value, which is dropped, so 0 will do.
  const std::vector<MixedVariable> elements = Variable::reduceMixedVariable(0, v).first;
  // The elements are listed last first and the lookup reverses what it finds, so the two reversals
  // cancel: for a variable of shape [3], the keys run 2, 1, 0 and the values come back as 0, 1, 2.
  // Looking up in any other order would scramble the tensor.
  auto result = Variable::lookupAndRemoveAll(std::move(assignment), elements);
  if (const auto* missing = std::get_if<MixedVariable>(&result)) notFound(*missing);
  auto& [found, rest] = std::get<1>(result);
  Prelude::logDebug(logger, MaxDetail, [&] {
    return Doc("Collapsing variables") + " " + Variable::prettyMixedVariables(elements) + " " + "to single variable" +
           " " + Variable::prettyMixedVariable(v);
  });
  // The values come back in row-major order.
  Constant value;
  for (const Constant& part : found) value.insert(value.end(), part.begin(), part.end());
  // A variable with a zero dimension has no elements to collect, yet it still gets an entry,
  // holding an empty constant.
  rest.insert_or_assign(v, std::move(value));
  // The name refers to a part of the result variant, so without the explicit move the whole map
  // would be copied.
  return std::move(rest);
}

WorkingAssignment applyReconstructionStep(Prelude::Logger& logger, WorkingAssignment assignment,
                                          const Core::VariableNormalisationStep& step) {
  if (const auto* g = std::get_if<Core::EliminateViaGaussian>(&step)) {
    Prelude::logDebug(logger, MaxDetail, [&] { return Doc("Reintroducing Gaussian solved variable") + " " + quoted(g->variable); });
    // The solution is evaluated over the current map, so every variable it needs must already have
    // been restored. The outcome is either the value or the first obstacle, a variable that was
    // not found.
    auto value = LinearExpr::evaluateExpr(g->solution.solutionEquality(), assignment);
    if (const auto* missing = std::get_if<MixedVariable>(&value))
      Syntax::developerError(Doc("Missing variable required in Gaussian elimination") + " " + quoted(*missing));
    assignment.insert_or_assign(g->variable, std::get<Constant>(std::move(value)));
    return assignment;
  }
  if (const auto* f = std::get_if<Core::EliminateViaFourierMotzkin>(&step)) {
    Prelude::logDebug(logger, MaxDetail, [&] {
      return Doc("Reintroducing Fourier-Motzkin solved variable") + " " + Variable::prettyMixedVariable(f->variable);
    });
    auto value = FourierMotzkinElimination::reconstructFourierMotzkinVariableValue(assignment, f->solution);
    if (const auto* missing = std::get_if<MixedVariable>(&value))
      Syntax::developerError(Doc("Missing variable required in Fourier-Motzkin elimination") + " " + quoted(*missing));
    auto& chosen = std::get<FourierMotzkinElimination::FourierMotzkinValue>(value);
    // A value on a strict boundary only causes a warning; it is still stored and reconstruction
    // goes on.
    if (chosen.onStrictBoundary) Prelude::logWarning(logger, FourierMotzkinElimination::strictBoundaryWarning(f->variable));
    assignment.insert_or_assign(f->variable, std::move(chosen.value));
    return assignment;
  }
  if (const auto* r = std::get_if<Core::Reduce>(&step)) return unreduceVariable(logger, r->variable, std::move(assignment));
  // The three other kinds of step have returned by now. A new kind added to the variant without
  // its own branch would make this std::get throw.
  const auto& introduced = std::get<Core::Introduce>(step);
  Prelude::logDebug(logger, MaxDetail, [&] { return Doc("Deleting now unused variable") + " " + quoted(introduced.variable); });
  // Erasing a variable that has no entry does nothing, so unlike the other steps this one cannot
  // fail on a missing variable.
  assignment.erase(introduced.variable);
  return assignment;
}

// Both outcomes are copies, so the map being walked stays unchanged.
std::variant<NetworkVariable, std::pair<UserVariable, Constant>> checkIsUserVariable(
    const std::pair<const MixedVariable, Constant>& entry) {
  if (const auto* u = std::get_if<UserVariable>(&entry.first)) return std::pair<UserVariable, Constant>(*u, entry.second);
  return std::get<NetworkVariable>(entry.first);
}

Core::UserVariableAssignment reconstructUserVars(Prelude::Logger& logger, const Core::MetaNetwork& metaNetwork,
                                                 const std::vector<Core::VariableNormalisationStep>& steps,
                                                 const Core::NetworkVariableAssignment& values) {
  return Prelude::logCompilerPass(logger, MidDetail, Doc("recreation of user variables"), [&] {
    WorkingAssignment assignment = createInitialAssignment(metaNetwork, values);
    Prelude::logDebug(logger, MaxDetail, [&] {
      std::vector<MixedVariable> keys;
      for (const auto& entry : assignment) keys.push_back(entry.first);
      return Doc("Network variables:") + " " + Variable::prettyMixedVariables(keys);
    });
    // The order matters because undoing a step may need variables that later steps removed. If x
    // was reduced to its elements and x_0 was then eliminated by Gaussian elimination, going
    // backwards restores x_0 first and then collapses x. Going forwards, the collapse would find
    // x_0 missing.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
      assignment = applyReconstructionStep(logger, std::move(assignment), *it);
    Core::UserVariableAssignment result;
    // The map is walked in variable order, which yields the user variables in ascending order and
    // puts any leftover network variable after them. The error therefore names the smallest one
    // left.
    for (const auto& entry : assignment) {
      auto checked = checkIsUserVariable(entry);
      if (const auto* n = std::get_if<NetworkVariable>(&checked))
        Syntax::developerError(Doc("Did not successfully eliminate network variable") + " " +
                               Variable::prettyNetworkVariable(*n));
      result.assignment.push_back(std::get<1>(std::move(checked)));
    }
    return result;
  });
}

} // namespace Torvane::Backend::Queries::VariableReconstruction

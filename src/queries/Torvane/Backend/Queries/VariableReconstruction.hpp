#pragma once
// Rebuilding the values of the user's quantified variables from a verifier's
// values of a query's network variables, by undoing the query's recorded
// normalisation steps from the last to the first.
#include <map>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Backend/Queries/Variable.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Verify/Core.hpp"

namespace Torvane::Backend::Queries::VariableReconstruction {

using Variable::Constant;
using Variable::MixedVariable;
using Variable::NetworkVariable;
using Variable::UserVariable;

// Every known variable with its tensor value (row-major), user variables
// first in the variable order.
using WorkingAssignment = std::map<MixedVariable, Constant>;

// The pass "recreation of user variables" (MidDetail): the initial
// assignment, then every step undone last-recorded first, then the user
// variables in ascending order. A network variable left at the end, or a
// value a step needs and does not find, is a developer error.
Verify::Core::UserVariableAssignment reconstructUserVars(Prelude::Logger& logger, const Verify::Core::MetaNetwork& metaNetwork,
                                                        const std::vector<Verify::Core::VariableNormalisationStep>& steps,
                                                        const Verify::Core::NetworkVariableAssignment& values);

// The meta-network's scalar network variables paired, in order, with the
// verifier's values. A verifier that reports more or fewer values than there
// are variables would otherwise give a wrong counter-example, so that is a
// RunFailure (exit status 1) naming the networks and both counts.
WorkingAssignment createInitialAssignment(const Verify::Core::MetaNetwork& metaNetwork,
                                          const Verify::Core::NetworkVariableAssignment& values);

// Undoes one step: an eliminated variable gets the value of its solution, a
// reduced tensor is collapsed from its elements, an introduced variable is
// removed.
WorkingAssignment applyReconstructionStep(Prelude::Logger& logger, WorkingAssignment assignment,
                                          const Verify::Core::VariableNormalisationStep& step);

// Replaces the element variables of v by v itself holding their values in
// row-major order.
WorkingAssignment unreduceVariable(Prelude::Logger& logger, const MixedVariable& v, WorkingAssignment assignment);

// A user variable's entry, or the network variable that is not one.
std::variant<NetworkVariable, std::pair<UserVariable, Constant>> checkIsUserVariable(
    const std::pair<const MixedVariable, Constant>& entry);

} // namespace Torvane::Backend::Queries::VariableReconstruction

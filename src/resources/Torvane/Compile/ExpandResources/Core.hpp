#pragma once
// The state that resource expansion threads through its walk over the
// declarations, and the context it hands its readers: the resources given
// on the command line, the logger, and two maps that only grow:
//  - the network context: network name -> (file given, its NetworkType);
//  - the inferable-parameter context: parameter -> unsolved (the provenance
//    of its declaration) or solved (the dataset that fixed its value).
// Only datasets fix the value of an inferable parameter; networks and
// parameter types read it.
#include <map>
#include <string>
#include <utility>
#include <variant>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/ExpandResources/Errors.hpp"
#include "Torvane/Compile/Resource.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Resource.hpp"

namespace Torvane::Compile::ExpandResources::Core {

using Error::DeclProvenance;
using Resource::NetworkType;
using Syntax::Identifier;
using Syntax::Provenance;
using Torvane::Resource::ExternalResource;
using Torvane::Resource::Resources;

// A value found for an inferable parameter: the declaration whose resource
// fixed it, that resource's kind and the value. The same record that the
// contradiction error reports.
using InferableParameterSolution = Error::InferableParameterInference;

// Unsolved (the provenance of the parameter's declaration) or solved.
using InferableParameterEntry = std::variant<Provenance, InferableParameterSolution>;
// Ordered by identifier: module, then name.
using InferableParameterContext = std::map<Identifier, InferableParameterEntry>;
// Network name (its identifier's name) -> (file path given, network type).
using NetworkContext = std::map<std::string, std::pair<std::string, NetworkType>>;

struct ExpansionState {
  NetworkContext networkContext;
  InferableParameterContext inferableParameterContext;
};

// What the pass and its readers share during one run: read access to the
// resources, the logger, and the state (starting empty).
class ExpansionContext {
public:
  ExpansionContext(Torvane::Prelude::Logger& logger, const Resources& resources)
      : logger_(&logger), resources_(&resources) {}

  Torvane::Prelude::Logger& logger() const noexcept { return *logger_; }
  const Resources& resources() const noexcept { return *resources_; }
  const ExpansionState& state() const noexcept { return state_; }

  const InferableParameterContext& getInferableParameterContext() const noexcept {
    return state_.inferableParameterContext;
  }
  // Noted, solved or not.
  bool isInferableParameter(const Identifier& x) const { return state_.inferableParameterContext.contains(x); }
  // Sets x's entry to unsolved.
  void noteInferableParameter(const Provenance& p, const Identifier& x) {
    state_.inferableParameterContext.insert_or_assign(x, InferableParameterEntry(std::in_place_index<0>, p));
  }
  // Sets x's entry to solved; checks nothing.
  void addPossibleInferableParameterSolution(const Identifier& x, InferableParameterSolution solution) {
    state_.inferableParameterContext.insert_or_assign(x, InferableParameterEntry(std::move(solution)));
  }
  // Records the network under its name.
  void addNetworkType(const Identifier& x, std::pair<std::string, NetworkType> entry) {
    state_.networkContext.insert_or_assign(x.name, std::move(entry));
  }

  // The state, moved out at the end of the run.
  ExpansionState takeState() { return std::move(state_); }

private:
  Torvane::Prelude::Logger* logger_;
  const Resources* resources_;
  ExpansionState state_;
};

} // namespace Torvane::Compile::ExpandResources::Core

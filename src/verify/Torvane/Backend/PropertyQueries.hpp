#pragma once
// The query sets of one single property, for the verifier-query target
// (Queries.cpp): its outer `not`/`and`/`or`/`if` is walked and every leaf
// becomes a query set. Kept apart from the walk over declarations and the
// files it writes, so that neither unit is slow to compile.
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "Torvane/Backend/Queries.hpp"
#include "Torvane/Backend/Queries/NetworkElimination.hpp"
#include "Torvane/Backend/Queries/QuerySetStructure.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Prelude/MonadContext.hpp"
#include "Torvane/Expr/Boolean.hpp"
#include "Torvane/Verify/QueryFormat/Core.hpp"
#include "Torvane/Verify/Specification/Plan.hpp"

namespace Torvane::Backend::Queries {

namespace Plan = Torvane::Verify::Specification::Plan;
namespace Err = Torvane::Compile::Error;
namespace Bool = Torvane::Expr::Boolean;

using Torvane::Prelude::Logger;
using Torvane::Verify::Core::PropertyAddress;

using Value = Torvane::Expr::Normalised::Value<Syntax::Builtin>;
using ContextT = Torvane::Compile::Prelude::MonadContext::ContextT<Syntax::Builtin>;
using PropertyStructure = Plan::Property<QueryPayload>;

namespace detail {

// The explicit arguments of a spine, in order.
std::vector<Value> explicitArgs(const Torvane::Expr::Normalised::Spine<Syntax::Builtin>& spine);

// The builtin constructor at the head of a value, if it is one.
const Syntax::BuiltinConstructor* builtinConstructorOf(const Value& v);

// What every stage of one single property reads.
struct PropertyState {
  const Torvane::Verify::QueryFormat::Core::QueryFormat& queryFormat;
  const Torvane::Compile::ExpandResources::Core::NetworkContext& networkCtx;
  Err::DeclProvenance declProvenance;
  PropertyAddress propertyAddress;
  // The finite quantifiers compiled for the declaration's single
  // properties so far, if they are kept.
  QuerySetStructure::CompiledQuantifiers* compiledQuantifiers = nullptr;
};

class PropertyCompiler {
public:
  PropertyCompiler(ContextT& ctx, PropertyState state) : ctx_(ctx), state_(std::move(state)) {}

  PropertyStructure topLevel(const Value& value);
  bool strictOrder() const noexcept { return counters_.strictOrder; }

private:
  std::optional<Plan::QuerySet<QueryPayload>> compileSetOfQueries(bool negated, const Value& value, bool& trivialValue);
  Bool::MaybeTrivial<std::vector<std::pair<Plan::QueryAddress, QueryPayload>>> compileMetaNetworkPartition(
      std::size_t n, const NetworkElimination::MetaNetworkPartition& partition,
      const std::vector<Variable::UserVariable>& userVariables, const std::vector<Verify::Core::VariableNormalisationStep>& reductionSteps);
  PropertyStructure leaf(bool negated, const Value& value);

  Logger& logger() const { return ctx_.logger(); }

  ContextT& ctx_;
  PropertyState state_;
  PropertyCounters counters_;
};

} // namespace detail

} // namespace Torvane::Backend::Queries

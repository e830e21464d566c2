#pragma once
// The verification run: decides every single property of a compiled
// verification folder with a verifier, evaluating each plan from left to
// right with short-circuits, and prints and stores each outcome.
#include <cstddef>
#include <filesystem>
#include <string>

#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Verify/Specification/Plan.hpp"
#include "Torvane/Verify/Specification/ProgressBar.hpp"
#include "Torvane/Verify/Specification/Status.hpp"
#include "Torvane/Verify/Verifier/Interface.hpp"

namespace Torvane::Verify::Specification::Run {

namespace fs = std::filesystem;
using Torvane::Verify::Verifier::Interface::Verifier;

// Prints "Verifying properties:", checks the resources the folder was
// compiled from and its recorded plans and query files, then verifies every
// single property of the cache index in order. Every satisfying assignment
// is checked against its query file before it counts as a counter-example
// or witness (`Check.hpp`): a point on the boundary of a strict inequality
// is asked for again once with the strict inequalities tightened by a
// margin, and without a genuine point the property's status is a boundary
// status; a point that violates its query is reported as a fault of the
// verifier, naming the query file, and ends the run with exit code 1. A
// changed or missing resource or compiled file verifies nothing more and
// raises "Resource error:" and its explanation as a `RunFailure` reported on
// standard output (exit code 1). The other failures raise their messages
// as `RunFailure`s reported on standard error (exit code 1). A result
// without counter-example or witness removes the single property's earlier
// assignments folder.
void verifySpecification(Torvane::Prelude::Logger& logger, const fs::path& folder, const Verifier& verifier,
                         const std::string& executable);

// What every verifier call of one single property sees.
struct VerificationContext {
  Torvane::Prelude::Logger& logger;
  const Verifier& verifier;
  const std::string& executable;
  const fs::path& folder;
  ProgressBar::ProgressBar& progressBar;
};

// The outcome of a query set: its `negated` flag and its result over the
// user variables. `boundary`: no query of the set had a genuine solution,
// but one had a point that satisfies it only with its strict inequalities
// stated non-strict (the result is the `SAT` with that point); the set is
// then neither verified nor refuted.
struct Outcome {
  bool negated = false;
  Torvane::Verify::Core::QueryResult<Torvane::Verify::Core::UserVariableAssignment> result;
  bool boundary = false;
};

// The outcome that decided the structure and the number of verifier calls
// made (the queries of the plan that were run). An outcome is verified,
// refuted, or undecided (a boundary outcome); a conjunction and a
// disjunction combine them as in three-valued logic: a conjunction is
// refuted by either operand and a disjunction verified by either, so an
// undecided left operand does not stop the right one from being run.
std::pair<Outcome, std::size_t> verifyBooleanExpr(VerificationContext& context,
                                                  const Plan::PropertyExpr<Plan::QueryMetaData>& expr);

} // namespace Torvane::Verify::Specification::Run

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
// single property of the cache index in order. A changed or missing
// resource or compiled file prints "Resource error:" and its explanation on
// standard output, verifies nothing more and ends the run with exit code 1
// (ExitRequest). The other failures print their messages on standard error
// and end the run with exit code 1. A result without counter-example or
// witness removes the single property's earlier assignments folder.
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
// user variables.
struct Outcome {
  bool negated = false;
  Torvane::Verify::Core::QueryResult<Torvane::Verify::Core::UserVariableAssignment> result;
};

// The outcome that decided the structure and the number of verifier calls
// made.
std::pair<Outcome, std::size_t> verifyBooleanExpr(VerificationContext& context,
                                                  const Plan::PropertyExpr<Plan::QueryMetaData>& expr);

} // namespace Torvane::Verify::Specification::Run

#include "Torvane/Verify/Specification/Run.hpp"

#include <iostream>

#include "Torvane/Backend/Queries/VariableReconstruction.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Resource.hpp"
#include "Torvane/Verify/Specification/IO.hpp"

namespace Torvane::Verify::Specification::Run {

using Torvane::Prelude::Doc;
using Torvane::Verify::Core::QueryResult;
using Torvane::Verify::Core::UserVariableAssignment;

namespace {

using Expr = Plan::PropertyExpr<Plan::QueryMetaData>;

bool isVerifiedOutcome(const Outcome& o) { return Status::evaluateQuery(o.negated, o.result.isSAT()); }

QueryResult<UserVariableAssignment> verifyQuery(VerificationContext& context, std::size_t& count,
                                                const Plan::QueryAddress& address, const Plan::QueryMetaData& data) {
  ++count;
  const fs::path path =
      context.folder / Torvane::Verify::Core::calculateQueryFileName(address.first, address.second);
  const auto outcome = context.verifier.invokeVerifier(context.executable, data.metaNetwork, path.string());
  if (const auto* error = std::get_if<std::string>(&outcome)) {
    std::cout.flush();
    std::cerr << "\nError: " << *error << std::endl;
    throw Torvane::Prelude::ExitRequest(1);
  }
  context.progressBar.advance();
  const auto& result = std::get<1>(outcome);
  return result.map([&](const Torvane::Verify::Core::NetworkVariableAssignment& values) {
    return Torvane::Backend::Queries::VariableReconstruction::reconstructUserVars(context.logger, data.metaNetwork,
                                                                                 data.variableReconstruction, values);
  });
}

// The first satisfiable query of the set ends it.
QueryResult<UserVariableAssignment> verifyQuerySet(VerificationContext& context, std::size_t& count,
                                                   const Plan::QuerySet<Plan::QueryMetaData>& set) {
  for (const auto& [address, data] : set.queries) {
    auto result = verifyQuery(context, count, address, data);
    if (result.isSAT()) return result;
  }
  return QueryResult<UserVariableAssignment>::unsat();
}

std::string addressPrefix(const Torvane::Verify::Core::PropertyAddress& address) {
  return "  " + IO::printedPropertyAddress(address);
}

// Prints the resource error on standard output and ends the run: nothing
// more is verified.
[[noreturn]] void resourceError(const Torvane::Resource::ResourceIntegrityError& error) {
  std::cout << Torvane::Prelude::layoutAsText(Doc("Resource error:") + " " +
                                              Torvane::Resource::prettyResourceIntegrityError(error))
            << std::endl;
  throw Torvane::Prelude::ExitRequest(1);
}

// The plan's bytes, and the names of the query files it runs, must be those
// the compilation recorded (when it recorded them): a file changed since the
// run's check is never used.
void checkRecorded(const fs::path& folder, const Core::CompiledFileHashes* hashes,
                   const Torvane::Verify::Core::PropertyAddress& address, std::int64_t planHash,
                   const Plan::PropertyVerificationPlan& plan) {
  if (!hashes) return;
  std::vector<Torvane::Resource::ResourceIntegrityInfo> altered;
  const std::string planName = IO::propertyPlanFileName(folder, address).filename().string();
  const auto recorded = hashes->find(planName);
  if (recorded == hashes->end() || recorded->second != planHash)
    altered.push_back(IO::compiledFileRecord(folder, planName, planHash));
  Plan::forQueryInProperty(plan.queryMetaData, [&](const auto& entry) {
    const std::string name = IO::queryFileName(entry.first.first, entry.first.second);
    if (!hashes->contains(name)) altered.push_back(IO::compiledFileRecord(folder, name, 0));
  });
  if (!altered.empty()) resourceError(Torvane::Resource::AlteredResources{std::move(altered)});
}

void verifySingleProperty(Torvane::Prelude::Logger& logger, const fs::path& folder, const Verifier& verifier,
                          const std::string& executable, const Core::CompiledFileHashes* hashes,
                          const Torvane::Verify::Core::PropertyAddress& address) {
  std::int64_t planHash = 0;
  const Plan::PropertyVerificationPlan plan =
      IO::readPropertyVerificationPlanWith(folder, address, Plan::propertyVerificationPlanFromJson, &planHash);
  checkRecorded(folder, hashes, address, planHash, plan);
  const std::size_t total = Plan::propertySize(plan.queryMetaData);
  ProgressBar::ProgressBar bar(addressPrefix(address), total);

  Status::PropertyStatus status;
  std::size_t count = 0;
  if (plan.queryMetaData.trivial) {
    status = Status::PropertyStatus::ofTrivial(*plan.queryMetaData.trivial);
  } else {
    VerificationContext context{logger, verifier, executable, folder, bar};
    auto [outcome, n] = verifyBooleanExpr(context, *plan.queryMetaData.tree);
    count = n;
    status = Status::PropertyStatus::ofOutcome(outcome.negated, std::move(outcome.result));
  }
  // Skipped queries: the bar did not complete and did not end its line.
  if (count < total) {
    bar.finish();
    std::cout << '\n';
  }
  std::cout << Torvane::Prelude::layoutAsText(Doc("    result: ") + Status::prettyPropertyStatus(status)) << '\n'
            << std::flush;
  const bool hasAssignment = !status.trivial && status.result.isSAT() && status.result.witness;
  // A counter-example or witness of an earlier run does not stay beside a
  // result that has none; it goes first, so no moment shows it beside the
  // new result.
  if (!hasAssignment) IO::removeAssignmentFiles(folder, address);
  IO::writePropertyResult(folder, address, Status::isVerified(status));

  if (!hasAssignment) return;
  const UserVariableAssignment& assignment = *status.result.witness;
  std::vector<Doc> lines;
  std::vector<IO::AssignmentFile> files;
  for (const auto& [variable, values] : assignment.assignment) {
    lines.push_back(Status::prettyUserVariableAssignmentEntry(variable, values));
    IO::AssignmentFile file{variable.userVarName, variable.userVarDimensions, {}};
    file.values.reserve(values.size());
    for (const mpq_class& q : values) file.values.push_back(Torvane::Backend::Queries::Variable::rationalToDouble(q));
    files.push_back(std::move(file));
  }
  std::cout << Torvane::Prelude::layoutAsText(
                   Torvane::Prelude::indent(6, Torvane::Prelude::concatWith(lines, Torvane::Prelude::hardline())))
            << '\n'
            << std::flush;
  IO::writeAssignmentFiles(folder, address, files);
}

} // namespace

std::pair<Outcome, std::size_t> verifyBooleanExpr(VerificationContext& context, const Expr& expr) {
  // The left operand decides a conjunction when it is not verified and a
  // disjunction when it is; only then is the right one skipped.
  std::size_t count = 0;
  const Expr* current = &expr;
  // Walks down the right spine iteratively; left operands recurse.
  while (true) {
    if (current->kind == Expr::Kind::Query) {
      Outcome o{current->querySet->negated, verifyQuerySet(context, count, *current->querySet)};
      return {std::move(o), count};
    }
    auto [left, n] = verifyBooleanExpr(context, current->operands[0]);
    count += n;
    const bool verified = isVerifiedOutcome(left);
    const bool decided = current->kind == Expr::Kind::Conjunct ? !verified : verified;
    if (decided) return {std::move(left), count};
    current = &current->operands[1];
  }
}

void verifySpecification(Torvane::Prelude::Logger& logger, const fs::path& folder, const Verifier& verifier,
                         const std::string& executable) {
  std::cout << "Verifying properties:\n" << std::flush;
  const Core::SpecificationCacheIndex index =
      IO::readSpecificationCacheIndex(IO::specificationCacheIndexFileName(folder));
  // Nothing is verified against a changed resource, plan or query file: the
  // run must not end as a success.
  if (const auto error = IO::checkIntegrityOfCompilation(folder, index)) resourceError(*error);
  const Core::CompiledFileHashes* hashes = index.compiledFileHashes ? &*index.compiledFileHashes : nullptr;
  for (const auto& [name, property] : index.properties)
    for (const auto& address : Core::multiPropertyAddresses(property))
      verifySingleProperty(logger, folder, verifier, executable, hashes, address);
}

} // namespace Torvane::Verify::Specification::Run

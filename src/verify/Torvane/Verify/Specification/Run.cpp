#include "Torvane/Verify/Specification/Run.hpp"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <optional>

#include <unistd.h>

#include "Torvane/Backend/Queries/VariableReconstruction.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/IO/Interrupt.hpp"
#include "Torvane/Resource.hpp"
#include "Torvane/Verify/QueryFormat/Marabou.hpp"
#include "Torvane/Verify/Specification/Check.hpp"
#include "Torvane/Verify/Specification/IO.hpp"

namespace Torvane::Verify::Specification::Run {

using Torvane::Prelude::Doc;
using Torvane::Verify::Core::QueryResult;
using Torvane::Verify::Core::UserVariableAssignment;

namespace {

using Expr = Plan::PropertyExpr<Plan::QueryMetaData>;
using Torvane::Verify::Core::NetworkVariableAssignment;
namespace Marabou = Torvane::Verify::QueryFormat::Marabou;

bool isVerifiedOutcome(const Outcome& o) { return !o.boundary && Status::evaluateQuery(o.negated, o.result.isSAT()); }
bool isRefutedOutcome(const Outcome& o) { return !o.boundary && !Status::evaluateQuery(o.negated, o.result.isSAT()); }

[[noreturn]] void verifierFailed(const std::string& message) {
  throw Torvane::Prelude::RunFailure("\nError: " + message);
}

// One verifier call; an error text ends the run.
QueryResult<NetworkVariableAssignment> invoke(VerificationContext& context, const Plan::QueryMetaData& data,
                                              const std::string& queryFile) {
  auto outcome = context.verifier.invokeVerifier(context.executable, data.metaNetwork, queryFile);
  if (const auto* error = std::get_if<std::string>(&outcome)) verifierFailed(*error);
  return std::move(std::get<1>(outcome));
}

// A query file that exists while the object lives, in the temporary folder;
// an interrupted run (the verifier is run on it) removes it too.
class TemporaryQueryFile {
public:
  explicit TemporaryQueryFile(const std::string& text) {
    std::string pattern = (fs::temp_directory_path() / "torvane-query-XXXXXX.txt").string();
    int fd = -1;
    {
      // No interruption between making the file and registering it.
      Torvane::Prelude::InterruptsDeferred deferred;
      fd = ::mkstemps(pattern.data(), 4);
      if (fd < 0) throw Torvane::Prelude::IOFailure(pattern, "openTempFile", errno);
      path_ = pattern;
      removed_.emplace(path_);
    }
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path_.c_str());
        throw Torvane::Prelude::IOFailure(path_, "hPutBuf", error);
      }
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  ~TemporaryQueryFile() { ::unlink(path_.c_str()); }
  TemporaryQueryFile(const TemporaryQueryFile&) = delete;
  TemporaryQueryFile& operator=(const TemporaryQueryFile&) = delete;
  const std::string& path() const noexcept { return path_; }

private:
  std::string path_;
  std::optional<Torvane::Prelude::RemovedOnInterrupt> removed_;
};

[[noreturn]] void notASolution(const std::string& queryFile, const Check::AnswerCheck& check, std::size_t inputCount,
                               const std::vector<mpq_class>& values, const std::string& when) {
  namespace Var = Torvane::Backend::Queries::Variable;
  verifierFailed("the verifier answered 'sat' to the query file '" + queryFile + "'" + when +
                 ", but its point is not a solution: line " + std::to_string(check.line->lineNumber) + " ('" +
                 check.line->text + "') does not hold at " + Check::describeValues(*check.line, inputCount, values) +
                 ", where its left-hand side is " + Var::rationalAsFloatText(check.value) +
                 ". This is a fault of the verifier.");
}

struct CheckedAnswer {
  NetworkVariableAssignment values;
  bool boundary = false;
};

// Checks a satisfying assignment against the query file's lines, strict
// lines strict. A point on the boundary of a strict line is asked for
// again once, with every strict line tightened by a margin; a genuine point
// of that query replaces it, otherwise the answer is a boundary answer.
CheckedAnswer checkAnswer(VerificationContext& context, const Plan::QueryMetaData& data, const std::string& queryFile,
                          NetworkVariableAssignment values) {
  std::vector<Marabou::QueryLine> lines;
  try {
    lines = Marabou::readMarabouQuery(Torvane::Prelude::readFileBytes(queryFile));
  } catch (const Torvane::Prelude::RunFailure& e) {
    throw Torvane::Prelude::RunFailure("Cannot check the verifier's answer against the query file '" + queryFile +
                                       "': " + e.text());
  }
  // An answer with the wrong number of values is refused, with its own
  // message, when the user variables are rebuilt from it. They are counted
  // first: the variables are made only for an answer that has their values.
  if (Torvane::Verify::Core::metaNetworkVariableCount(data.metaNetwork) != values.values.size())
    return {std::move(values), false};
  const auto variables = Torvane::Verify::Core::metaNetworkVariables(true, data.metaNetwork);
  std::size_t inputCount = 0;
  for (const auto& v : variables)
    if (v.inputOrOutput == Torvane::Backend::Queries::Variable::InputOrOutput::Input) ++inputCount;

  const Check::AnswerCheck check = Check::checkAnswer(lines, inputCount, values.values);
  if (check.kind == Check::AnswerKind::Solution) return {std::move(values), false};
  if (check.kind == Check::AnswerKind::Fault) notASolution(queryFile, check, inputCount, values.values, "");

  const std::optional<std::string> tightenedText = Check::tightenedQuery(lines, inputCount, values.values);
  if (!tightenedText) return {std::move(values), true};
  const TemporaryQueryFile tightened(*tightenedText);
  auto again = invoke(context, data, tightened.path());
  if (!again.isSAT() || !again.witness) return {std::move(values), true};
  const Check::AnswerCheck recheck = Check::checkAnswer(lines, inputCount, again.witness->values);
  if (recheck.kind == Check::AnswerKind::Fault)
    notASolution(queryFile, recheck, inputCount, again.witness->values,
                 " with its strict inequalities tightened by a margin");
  if (recheck.kind == Check::AnswerKind::Solution) return {std::move(*again.witness), false};
  return {std::move(values), true};
}

// The query's result over the user variables; `boundary` is set when its
// satisfying point is a boundary point only.
QueryResult<UserVariableAssignment> verifyQuery(VerificationContext& context, std::size_t& count,
                                                const Plan::QueryAddress& address, const Plan::QueryMetaData& data,
                                                bool& boundary) {
  ++count;
  const fs::path path =
      context.folder / Torvane::Verify::Core::calculateQueryFileName(address.first, address.second);
  auto result = invoke(context, data, path.string());
  context.progressBar.advance();
  boundary = false;
  if (result.isSAT() && result.witness) {
    CheckedAnswer checked = checkAnswer(context, data, path.string(), std::move(*result.witness));
    boundary = checked.boundary;
    result.witness = std::move(checked.values);
  }
  return result.map([&](const NetworkVariableAssignment& values) {
    return Torvane::Backend::Queries::VariableReconstruction::reconstructUserVars(context.logger, data.metaNetwork,
                                                                                 data.variableReconstruction, values);
  });
}

// The first genuinely satisfiable query ends the set. A boundary answer
// does not: a later query may still have a genuine point; without one, the
// first boundary answer is the set's.
Outcome verifyQuerySet(VerificationContext& context, std::size_t& count, const Plan::QuerySet<Plan::QueryMetaData>& set) {
  std::optional<QueryResult<UserVariableAssignment>> firstBoundary;
  for (const auto& [address, data] : set.queries) {
    bool boundary = false;
    auto result = verifyQuery(context, count, address, data, boundary);
    if (boundary) {
      if (!firstBoundary) firstBoundary = std::move(result);
      continue;
    }
    if (result.isSAT()) return Outcome{set.negated, std::move(result), false};
  }
  if (firstBoundary) return Outcome{set.negated, std::move(*firstBoundary), true};
  return Outcome{set.negated, QueryResult<UserVariableAssignment>::unsat(), false};
}

std::string addressPrefix(const Torvane::Verify::Core::PropertyAddress& address) {
  return "  " + IO::printedPropertyAddress(address);
}

// Ends the run with the resource error, reported on standard output:
// nothing more is verified.
[[noreturn]] void resourceError(const Torvane::Resource::ResourceIntegrityError& error) {
  throw Torvane::Prelude::RunFailure(Torvane::Prelude::layoutAsText(Doc("Resource error:") + " " +
                                                                    Torvane::Resource::prettyResourceIntegrityError(error)),
                                     1, Torvane::Prelude::RunFailure::Stream::StandardOutput);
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
    status = outcome.boundary ? Status::PropertyStatus::ofBoundary(outcome.negated, std::move(outcome.result))
                              : Status::PropertyStatus::ofOutcome(outcome.negated, std::move(outcome.result));
  }
  // Skipped queries: the bar did not complete and did not end its line.
  if (count < total) {
    bar.finish();
    std::cout << '\n';
  }
  std::cout << Torvane::Prelude::layoutAsText(Doc("    result: ") +
                                              Status::prettyPropertyStatus(status, IO::printedPropertyAddress(address)))
            << '\n'
            << std::flush;
  const bool hasAssignment = !status.trivial && status.result.isSAT() && status.result.witness;
  // A counter-example or witness of an earlier run does not stay beside a
  // result that stores none (a boundary point is shown but not stored); it
  // goes first, so no moment shows it beside the new result.
  if (!hasAssignment || status.boundary) IO::removeAssignmentFiles(folder, address);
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
  // A boundary point is shown, but it is neither a counter-example nor a
  // witness, so it is not stored as one.
  if (!status.boundary) IO::writeAssignmentFiles(folder, address, files);
}

} // namespace

std::pair<Outcome, std::size_t> verifyBooleanExpr(VerificationContext& context, const Expr& expr) {
  // The left operand decides a conjunction when it is refuted and a
  // disjunction when it is verified; only then is the right one skipped.
  // Otherwise the compound's outcome is the right one's, except after an
  // undecided left operand, which stands unless the right one refutes the
  // conjunction or verifies the disjunction.
  std::size_t count = 0;
  const Expr* current = &expr;
  // The undecided left operands on the way down, with their connective.
  std::vector<std::pair<bool, Outcome>> undecided;
  Outcome result;
  // Walks down the right spine iteratively; left operands recurse.
  while (true) {
    if (current->kind == Expr::Kind::Query) {
      result = verifyQuerySet(context, count, *current->querySet);
      break;
    }
    auto [left, n] = verifyBooleanExpr(context, current->operands[0]);
    count += n;
    const bool conjunct = current->kind == Expr::Kind::Conjunct;
    if (conjunct ? isRefutedOutcome(left) : isVerifiedOutcome(left)) {
      result = std::move(left);
      break;
    }
    if (left.boundary) undecided.emplace_back(conjunct, std::move(left));
    current = &current->operands[1];
  }
  for (auto it = undecided.rbegin(); it != undecided.rend(); ++it) {
    const bool conjunct = it->first;
    if (!(conjunct ? isRefutedOutcome(result) : isVerifiedOutcome(result))) result = std::move(it->second);
  }
  return {std::move(result), count};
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

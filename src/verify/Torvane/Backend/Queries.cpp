#include "Torvane/Backend/Queries.hpp"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "Torvane/Backend/Queries/Error.hpp"
#include "Torvane/Backend/Queries/Errors.hpp"
#include "Torvane/Backend/Queries/IfElimination.hpp"
#include "Torvane/Backend/Queries/NetworkElimination.hpp"
#include "Torvane/Backend/Queries/QuerySetStructure.hpp"
#include "Torvane/Backend/Queries/UserVariableElimination.hpp"
#include "Torvane/Backend/Queries/UserVariableElimination/Linearise.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Prelude/MonadContext.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Backend/Queries/Warnings.hpp"
#include "Torvane/Compile/Warning.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Prelude/Binary.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/IO/FolderLock.hpp"
#include "Torvane/Prelude/IO/Workers.hpp"
#include "Torvane/Prelude/Logging/Backend.hpp"
#include "Torvane/Verify/QueryFormat/Core.hpp"
#include "Torvane/Verify/Specification/IO.hpp"

namespace Torvane::Backend::Queries {

namespace fs = std::filesystem;
namespace Plan = Torvane::Verify::Specification::Plan;
namespace SpecCore = Torvane::Verify::Specification::Core;
namespace SpecIO = Torvane::Verify::Specification::IO;
namespace Err = Torvane::Compile::Error;
namespace QSS = Torvane::Backend::Queries::QuerySetStructure;
namespace Bool = Torvane::Expr::Boolean;

using Torvane::Prelude::Doc;
using Torvane::Prelude::Logger;
using Torvane::Prelude::MaxDetail;
using Torvane::Prelude::MinDetail;
using Torvane::Verify::Core::PropertyAddress;

using Value = Torvane::Expr::Normalised::Value<Syntax::Builtin>;
using VArg = Torvane::Expr::Normalised::VArg<Syntax::Builtin>;
using ContextT = Torvane::Compile::Prelude::MonadContext::ContextT<Syntax::Builtin>;
using Decl = Syntax::Decl<Torvane::Expr::DeBruijn::Ix, Syntax::Builtin>;
using PropertyStructure = Plan::Property<QueryPayload>;
using PropertyExpr = Plan::PropertyExpr<QueryPayload>;

std::string queryStdoutText(const PropertyAddress& address, std::int64_t number, const std::string& text) {
  return "\n\n(" + Torvane::Prelude::layoutAsText(Torvane::Verify::Core::prettyPropertyAddress(address)) + ", " +
         std::to_string(number) + ")\n" + text + "\n";
}

namespace {

// ---- Shapes of normalised values -----------------------------------------------------

std::vector<Value> explicitArgs(const Torvane::Expr::Normalised::Spine<Syntax::Builtin>& spine) {
  std::vector<Value> out;
  for (const VArg& a : spine)
    if (a.visibility.isExplicit()) out.push_back(a.expr);
  return out;
}

const Syntax::BuiltinFunction* builtinFunctionOf(const Value& v) {
  const auto* b = v.asBuiltin();
  return b ? b->builtin.asFunction() : nullptr;
}

const Syntax::BuiltinConstructor* builtinConstructorOf(const Value& v) {
  const auto* b = v.asBuiltin();
  return b ? b->builtin.asConstructor() : nullptr;
}

bool isFunction(const Value& v, Syntax::BuiltinFunction::Kind kind) {
  const auto* f = builtinFunctionOf(v);
  return f && f->kind() == kind;
}


Syntax::Name binderName(const Torvane::Expr::Normalised::VBinder<Syntax::Builtin>& b) {
  std::optional<Syntax::Name> name = Syntax::nameOf(b);
  if (!name) Syntax::developerError(std::string("Binder unexpectedly does not appear to have a name"));
  return *name;
}

// ---- One single property --------------------------------------------------------------

// What every stage of one single property reads.
struct PropertyState {
  const Torvane::Verify::QueryFormat::Core::QueryFormat& queryFormat;
  const Torvane::Compile::ExpandResources::Core::NetworkContext& networkCtx;
  Err::DeclProvenance declProvenance;
  PropertyAddress propertyAddress;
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

// The operands of a chain of one connective (`and` or `or`, as `kind`),
// left to right. A conjunction over the elements of a dataset or an
// unfolded `forall (i : Index n)` is such a chain, n operands long.
std::vector<Value> chainOperands(Syntax::BuiltinFunction::Kind kind, const Value& value) {
  std::vector<Value> out;
  std::vector<Value> work{value};
  while (!work.empty()) {
    Value v = std::move(work.back());
    work.pop_back();
    const std::vector<Value> args = v.spine() ? explicitArgs(*v.spine()) : std::vector<Value>{};
    if (isFunction(v, kind) && args.size() == 2) {
      work.push_back(args[1]);
      work.push_back(args[0]);
    } else {
      out.push_back(std::move(v));
    }
  }
  return out;
}

PropertyExpr balancedTree(bool isAnd, std::vector<PropertyExpr>& trees, std::size_t first, std::size_t last) {
  if (last - first == 1) return std::move(trees[first]);
  const std::size_t middle = first + (last - first) / 2;
  PropertyExpr l = balancedTree(isAnd, trees, first, middle);
  PropertyExpr r = balancedTree(isAnd, trees, middle, last);
  return isAnd ? PropertyExpr::conjunct(std::move(l), std::move(r)) : PropertyExpr::disjunct(std::move(l), std::move(r));
}

// The conjunction (or disjunction) of the operands of a chain: a deciding
// trivial operand wins, neutral ones vanish, and the rest keep their order
// in a balanced tree. Its depth grows with the logarithm of the chain's
// length, so the plan's nesting (and the indentation of its lines) stays
// small; the verification run evaluates it left to right and stops at the
// same query as it would in a chain nested to the right.
PropertyStructure combineAll(bool isAnd, std::vector<PropertyStructure> parts) {
  std::vector<PropertyExpr> trees;
  for (PropertyStructure& p : parts) {
    if (!p.trivial) trees.push_back(std::move(*p.tree));
    else if (*p.trivial != isAnd) return p;
  }
  if (trees.empty()) return PropertyStructure::ofTrivial(isAnd);
  return PropertyStructure::ofTree(balancedTree(isAnd, trees, 0, trees.size()));
}

PropertyStructure PropertyCompiler::leaf(bool negated, const Value& value) {
  bool trivialValue = false;
  auto set = compileSetOfQueries(negated, value, trivialValue);
  if (!set) return PropertyStructure::ofTrivial(trivialValue);
  return PropertyStructure::ofTree(PropertyExpr::query(std::move(*set)));
}

PropertyStructure PropertyCompiler::topLevel(const Value& value) {
  using K = Syntax::BuiltinFunction::Kind;
  const auto* spine = value.spine();
  const std::vector<Value> args = spine ? explicitArgs(*spine) : std::vector<Value>{};

  if (const auto* c = builtinConstructorOf(value); c && c->kind() == Syntax::BuiltinConstructor::Kind::LBool &&
                                                   value.asBuiltin()->spine.empty())
    return leaf(false, value);

  if (isFunction(value, K::Not) && args.size() == 1) {
    std::optional<Value> pushed = QSS::eliminateNot(args[0]);
    if (!pushed)
      Err::compilerDeveloperError(Doc("Unable to push not through:") + " " +
                                  Torvane::Compile::Print::prettyVerbose(args[0]));
    return topLevel(*pushed);
  }
  if ((isFunction(value, K::And) || isFunction(value, K::Or)) && args.size() == 2) {
    const bool isAnd = isFunction(value, K::And);
    // Every operand is compiled, in order, even after one decided the chain:
    // its queries are numbered and its warnings and errors are due.
    std::vector<PropertyStructure> parts;
    for (const Value& operand : chainOperands(isAnd ? K::And : K::Or, value)) parts.push_back(topLevel(operand));
    return combineAll(isAnd, std::move(parts));
  }
  if (isFunction(value, K::If) && args.size() == 3) {
    const VArg* condition = nullptr;
    for (const VArg& a : *spine)
      if (a.visibility.isExplicit()) {
        condition = &a;
        break;
      }
    const Value unfolded = IfElimination::unfoldIf(*condition, args[1], args[2]);
    Torvane::Prelude::logDebug(logger(), MaxDetail, [&] {
      return Doc("Unfolded `if` to") + " " + Torvane::Compile::Print::prettyFriendly(unfolded);
    });
    return topLevel(unfolded);
  }
  if (isFunction(value, K::Equals) || isFunction(value, K::Order)) return leaf(false, value);
  if (const auto* fv = value.asFreeVar();
      fv && fv->identifier == Libraries::StandardLibrary::identifierOf(Libraries::StandardLibrary::StdLibFunction::StdEqualsVector))
    return leaf(false, value);

  if (isFunction(value, K::Quantifier) && spine && !spine->empty()) {
    const VArg& last = spine->back();
    const auto* lam = last.expr.asLam();
    if (lam && last.visibility.isExplicit() && last.relevance == Syntax::Relevance::Relevant) {
      const Syntax::Quantifier q = builtinFunctionOf(value)->quantifier();
      return Torvane::Prelude::logCompilerPass(
          logger(), MaxDetail,
          [&] { return Doc("compilation of set of queries:") + " " + Torvane::Compile::Print::prettyFriendly(value); },
          [&] {
            const bool negate = q == Syntax::Quantifier::Forall;
            auto body = lam->body;
            if (negate) {
              Torvane::Prelude::logDebug(logger(), MinDetail, [] { return Doc("Negating property...") + Torvane::Prelude::line(); });
              body = Syntax::Expr<Torvane::Expr::DeBruijn::Ix, Syntax::Builtin>::App(
                  Syntax::emptyProvenance(),
                  Syntax::Expr<Torvane::Expr::DeBruijn::Ix, Syntax::Builtin>::Builtin(
                      Syntax::emptyProvenance(), Syntax::Builtin(Syntax::BuiltinFunction::Not())),
                  {Syntax::GenericArg<Syntax::Expr<Torvane::Expr::DeBruijn::Ix, Syntax::Builtin>>{
                      Syntax::emptyProvenance(), Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, body}});
            }
            Torvane::Expr::Normalised::Spine<Syntax::Builtin> newSpine(spine->begin(), spine->end() - 1);
            newSpine.push_back(VArg{Syntax::emptyProvenance(), Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant,
                                    Value::VLam(lam->binder, lam->env, body)});
            const Value rebuilt = Value::VBuiltin(
                Syntax::Builtin(Syntax::BuiltinFunction::Quantifier(Syntax::Quantifier::Exists)), std::move(newSpine));
            return leaf(negate, rebuilt);
          });
    }
  }
  // A `foreach` or a finite quantifier over more cases than evaluation
  // unfolds is left folded: the user's limit, not a fault of the compiler.
  QSS::refuseVectorsBeyondLimit(state_.declProvenance, value);
  Err::compilerDeveloperError(Doc("encountered unexpected expression") + " " + "'" +
                              Torvane::Compile::Print::prettyVerbose(value) + "'" + " " + "during" + " " +
                              "compilation of top-level property structure" + ".");
}

// The query set of one leaf. Absent for a leaf decided without queries,
// whose truth value (of the user's un-negated expression) is then set.
std::optional<Plan::QuerySet<QueryPayload>> PropertyCompiler::compileSetOfQueries(bool negated, const Value& value,
                                                                                  bool& trivialValue) {
  const PropertyState& st = state_;
  auto compiled = QSS::compileQueryStructure(ctx_, st.declProvenance, st.networkCtx, value);
  if (auto* serious = std::get_if<QSS::SeriousPropertyError>(&compiled)) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, QSS::AlternatingQuantifiers>) {
            // Only the constructor is read: the diagnosis replaces it.
            Err::throwCompileError(Err::UnsupportedAlternatingQuantifiers{
                st.queryFormat.queryFormatID, st.declProvenance,
                Err::shareCompileError(Err::CompileError(Err::DevError{Doc("Evaluating temporary quantifier error")}))});
          } else if constexpr (std::is_same_v<E, QSS::NonLinearSpecification>) {
            Torvane::Prelude::logDebug(logger(), MinDetail, [&] {
              return Doc("Found non-linear expression: ") + " " + Torvane::Compile::Print::prettyVerbose(e.value) +
                     Torvane::Prelude::line();
            });
            throw Err::CompileErrorException(UserVariableElimination::Linearise::catchableUnsupportedNonLinearConstraint());
          } else if constexpr (std::is_same_v<E, QSS::UnsupportedQuantifierType>) {
            Err::throwCompileError(Err::UnsupportedVariableType{
                st.queryFormat.queryFormatID, st.declProvenance.identifier, e.binder.provenance,
                binderName(e.binder), e.type, e.binder.type,
                {Syntax::Builtin(Syntax::BuiltinType::Rat)}});
          } else {
            Err::throwCompileError(Err::UnsupportedInequality{st.queryFormat.queryFormatID, st.declProvenance});
          }
        },
        *serious);
  }
  const QSS::CompilationResult& result = std::get<QSS::CompilationResult>(compiled);
  if (result.structure.isTrivial()) {
    trivialValue = result.structure.trivialValue() != negated;
    return std::nullopt;
  }
  const std::vector<NetworkElimination::MetaNetworkPartition> partitions = NetworkElimination::replaceNetworkApplications(
      logger(), st.declProvenance, st.networkCtx, result.variables, result.structure.payload());

  using Entries = std::vector<std::pair<Plan::QueryAddress, QueryPayload>>;
  std::vector<Bool::MaybeTrivial<Entries>> outcomes;
  for (std::size_t i = 0; i < partitions.size(); ++i)
    outcomes.push_back(compileMetaNetworkPartition(i + 1, partitions[i], result.variables, result.steps));
  // One trivially true partition decides the whole set; trivially false
  // ones drop out; nothing left is trivially false.
  Entries all;
  bool anyTrue = false;
  for (auto& o : outcomes) {
    if (o.isTrivial()) {
      anyTrue = anyTrue || o.trivialValue();
      continue;
    }
    // Moved: a query's text and steps are large.
    Entries entries = std::move(o).takePayload();
    all.insert(all.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
  }
  if (anyTrue || all.empty()) {
    trivialValue = anyTrue != negated;
    return std::nullopt;
  }
  return Plan::QuerySet<QueryPayload>{negated, std::move(all)};
}

Bool::MaybeTrivial<std::vector<std::pair<Plan::QueryAddress, QueryPayload>>> PropertyCompiler::compileMetaNetworkPartition(
    std::size_t n, const NetworkElimination::MetaNetworkPartition& partition,
    const std::vector<Variable::UserVariable>& userVariables,
    const std::vector<Verify::Core::VariableNormalisationStep>& reductionSteps) {
  using Entries = std::vector<std::pair<Plan::QueryAddress, QueryPayload>>;
  const auto normDeclCtx = ctx_.getNormDeclCtx();
  return Torvane::Prelude::logCompilerPass(
      logger(), MinDetail, Doc("compilation of meta-network partition") + " " + Torvane::Prelude::pretty(static_cast<std::uint64_t>(n)),
      [&]() -> Bool::MaybeTrivial<Entries> {
        const Variable::MixedVariables variables{userVariables, partition.networkVars};
        auto eliminated = UserVariableElimination::eliminateUserVariablesShared(
            logger(), normDeclCtx, state_.declProvenance, partition.metaNetwork, variables, partition.partitionExpr);
        if (eliminated.isTrivial()) {
          Torvane::Prelude::logDebug(logger(), MinDetail, [&] {
            return Doc("Meta-network partition found to be trivially") + " " +
                   Doc(eliminated.trivialValue() ? "True" : "False");
          });
          return Bool::MaybeTrivial<Entries>::Trivial(eliminated.trivialValue());
        }
        const UserVariableElimination::EliminatedQueries& queries = eliminated.payload();
        // The queries share most assertions: each is written once.
        std::vector<std::string> texts =
            state_.queryFormat.compileSharedQueries(logger(), counters_.strictOrder, queries.problems);
        Entries entries;
        for (std::size_t q = 0; q < texts.size(); ++q) {
          const std::int64_t number = counters_.takeQueryNumber();
          std::string& text = texts[q];
          Torvane::Prelude::logDebug(logger(), MaxDetail, [&] {
            return Doc("Final query:") + Torvane::Prelude::line() + Torvane::Prelude::indent(2, Doc(text)) +
                   Torvane::Prelude::line();
          });
          const auto& own = queries.stepLists[queries.stepsOf[q]];
          std::vector<Verify::Core::VariableNormalisationStep> steps;
          steps.reserve(reductionSteps.size() + partition.networkNormSteps.size() + own.size());
          steps.insert(steps.end(), reductionSteps.begin(), reductionSteps.end());
          steps.insert(steps.end(), partition.networkNormSteps.begin(), partition.networkNormSteps.end());
          steps.insert(steps.end(), own.begin(), own.end());
          Torvane::Prelude::logDebug(logger(), MaxDetail, [&] {
            return Doc("Variable sequence:") + Torvane::Prelude::line() +
                   Torvane::Prelude::indent(2, Verify::Core::prettyVariableNormalisationSteps(steps)) +
                   Torvane::Prelude::line();
          });
          entries.push_back({Plan::QueryAddress(state_.propertyAddress, number),
                             QueryPayload{Plan::QueryMetaData{partition.metaNetwork, std::move(steps)}, std::move(text)}});
        }
        return Bool::MaybeTrivial<Entries>::NonTrivial(std::move(entries));
      });
}

// ---- Properties and declarations -------------------------------------------------------

using WrittenFiles = std::vector<SpecIO::WrittenFile>;

struct Walk {
  Logger& logger;
  ContextT& ctx;
  const Torvane::Verify::QueryFormat::Core::QueryFormat& format;
  // Where the plans and queries are written (the compilation's temporary
  // folder), if anywhere.
  const std::optional<fs::path>& folder;
  const Torvane::Compile::ExpandResources::Core::NetworkContext& networkCtx;
  // The program as checked, before resources were expanded: what the
  // diagnoses re-check.
  const CheckedProg& program;
};

// What compiling single properties gives besides their files: whether a
// strict order was converted, and the files written, for the cache index.
struct LeafOutcome {
  bool strict = false;
  WrittenFiles files;

  void add(LeafOutcome other) {
    strict = strict || other.strict;
    files.insert(files.end(), std::make_move_iterator(other.files.begin()), std::make_move_iterator(other.files.end()));
  }
};

// Writes (or prints) one single property's plan and queries; the files
// written.
WrittenFiles emitSingleProperty(const Walk& walk, const PropertyAddress& address, const PropertyStructure& structure) {
  WrittenFiles written;
  if (walk.folder) {
    // The metadata move into the plan: the structure is not used after.
    Plan::PropertyVerificationPlan plan{
        Plan::traverseProperty([](const auto& entry) { return std::move(entry.second.metaData); }, structure)};
    written.push_back(
        SpecIO::writePropertyVerificationPlanJson(*walk.folder, address, Plan::propertyVerificationPlanToJson(plan)));
    SpecIO::QueryFileHasher hasher;
    Plan::forQueryInProperty(structure, [&](const auto& entry) {
      written.push_back(SpecIO::writeVerificationQuery(walk.logger, walk.format.queryOutputFormat, *walk.folder,
                                                       entry.first.first, entry.first.second, entry.second.text, &hasher));
    });
    return written;
  }
  Plan::forQueryInProperty(structure, [&](const auto& entry) {
    std::cout << queryStdoutText(entry.first.first, entry.first.second, entry.second.text);
  });
  std::cout.flush();
  return written;
}

LeafOutcome compileSingleProperty(const Walk& walk, const Err::DeclProvenance& decl, const PropertyAddress& address,
                                  const Value& value) {
  PropertyCompiler compiler(walk.ctx, PropertyState{walk.format, walk.networkCtx, decl, address});
  PropertyStructure structure = compiler.topLevel(value);
  if (structure.trivial)
    Torvane::Compile::Warning::logCompileWarning(walk.logger,
                                                 Torvane::Compile::Warning::TrivialProperty{address, *structure.trivial});
  WrittenFiles files = emitSingleProperty(walk, address, structure);
  return {compiler.strictOrder(), std::move(files)};
}

std::string indexSuffix(const std::vector<std::int64_t>& indices) {
  std::string s;
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) s += "!" + std::to_string(*it);
  return s;
}

// One single property of a declaration.
struct SingleProperty {
  PropertyAddress address;
  // Innermost first.
  std::vector<std::int64_t> indices;
  Value value;
};

// The tree of single properties of a value, each leaf also added to
// `leaves` in order; `indices` innermost first.
SpecCore::MultiProperty<SpecCore::Unit> collectSingleProperties(const Err::DeclProvenance& decl,
                                                                const std::vector<std::int64_t>& indices, const Value& value,
                                                                std::vector<SingleProperty>& leaves) {
  if (const auto* c = builtinConstructorOf(value); c && c->kind() == Syntax::BuiltinConstructor::Kind::LVec) {
    const std::vector<Value> elements = explicitArgs(value.asBuiltin()->spine);
    std::vector<SpecCore::MultiProperty<SpecCore::Unit>> children;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      std::vector<std::int64_t> inner{static_cast<std::int64_t>(i)};
      inner.insert(inner.end(), indices.begin(), indices.end());
      children.push_back(collectSingleProperties(decl, inner, elements[i], leaves));
    }
    return SpecCore::MultiProperty<SpecCore::Unit>::multi(std::move(children));
  }
  const PropertyAddress address{decl.identifier.name, indices};
  leaves.push_back({address, indices, value});
  return SpecCore::MultiProperty<SpecCore::Unit>::single(address, {});
}

// Compiles one single property and writes its files.
LeafOutcome compileLeaf(const Walk& walk, const Err::DeclProvenance& decl, const SingleProperty& leaf) {
  auto run = [&] { return compileSingleProperty(walk, decl, leaf.address, leaf.value); };
  if (leaf.indices.empty()) return run();
  return Torvane::Prelude::logCompilerPass(walk.logger, MinDetail,
                                           Doc("property") + " " + "'" + Syntax::prettyIdentifier(decl.identifier) +
                                               indexSuffix(leaf.indices) + "'",
                                           run);
}

// What a worker sends back for one single property: whether a strict order
// was converted, the files written, then the records it logged.
std::string encodeLeafOutcome(const LeafOutcome& outcome, const std::vector<Torvane::Prelude::Message>& records) {
  Torvane::Prelude::Encoder out;
  out.putBool(outcome.strict);
  out.putList(outcome.files, [](Torvane::Prelude::Encoder& e, const SpecIO::WrittenFile& file) {
    e.putBytes(file.name);
    e.putI64(file.hash);
  });
  out.putList(records, [](Torvane::Prelude::Encoder& e, const Torvane::Prelude::Message& record) {
    e.putU8(static_cast<std::uint8_t>(record.severityOf));
    e.putBytes(record.textOf);
  });
  return out.take();
}

// Logs the records of one outcome in order.
LeafOutcome replayLeafOutcome(Logger& logger, std::string_view bytes) {
  Torvane::Prelude::Decoder in(bytes);
  LeafOutcome outcome;
  outcome.strict = in.getBool();
  outcome.files = in.getList([](Torvane::Prelude::Decoder& d) {
    std::string name = d.getBytes();
    return SpecIO::WrittenFile{std::move(name), d.getI64()};
  });
  const auto records = in.getList([](Torvane::Prelude::Decoder& d) {
    const auto severity = static_cast<Torvane::Prelude::Severity>(d.getTag(2));
    return Torvane::Prelude::Message{severity, d.getBytes()};
  });
  for (const auto& record : records) logger.logMessage(record);
  return outcome;
}

// Compiles the single properties of a declaration in worker processes, one
// per processor, when they are written to a folder and no debug log is
// kept: each writes its own files, so the folder and the warnings (replayed
// in order) are those of a run on one process. Nothing when the properties
// were not compiled so; a failed worker's files are removed again.
std::optional<LeafOutcome> compileInWorkers(const Walk& walk, const Err::DeclProvenance& decl,
                                            const std::vector<SingleProperty>& leaves) {
  if (!walk.folder || Torvane::Prelude::isLogged(walk.logger, MinDetail) || leaves.size() < 2)
    return std::nullopt;
  const std::size_t workers = Torvane::Prelude::availableProcessors();
  if (workers < 2) return std::nullopt;
  // What a worker logs is kept here, in its own copy of the process; the
  // parent's logger keeps its backend.
  Torvane::Prelude::DelayedBackend kept;
  auto outcomes = Torvane::Prelude::runInWorkerProcesses(leaves.size(), workers, [&](std::size_t i) {
    walk.logger.setBackend(kept);
    const LeafOutcome outcome = compileLeaf(walk, decl, leaves[i]);
    return encodeLeafOutcome(outcome, kept.takeRecords());
  });
  if (!outcomes) {
    std::vector<PropertyAddress> addresses;
    for (const SingleProperty& leaf : leaves) addresses.push_back(leaf.address);
    SpecIO::removeCompiledProperties(*walk.folder, addresses);
    return std::nullopt;
  }
  LeafOutcome all;
  for (const std::string& outcome : *outcomes) all.add(replayLeafOutcome(walk.logger, outcome));
  return all;
}

// Compiles the single properties in order.
LeafOutcome compileSingleProperties(const Walk& walk, const Err::DeclProvenance& decl,
                                    const std::vector<SingleProperty>& leaves) {
  if (std::optional<LeafOutcome> outcome = compileInWorkers(walk, decl, leaves)) return std::move(*outcome);
  LeafOutcome all;
  for (const SingleProperty& leaf : leaves) all.add(compileLeaf(walk, decl, leaf));
  return all;
}

// Replaces the two errors raised with placeholder fields by the precise
// error of a re-check under the diagnostic typing systems.
[[noreturn]] void diagnosePropertyError(const Walk& walk, const Err::DeclProvenance& decl, const Err::CompileError& e) {
  if (e.get_if<Err::UnsupportedAlternatingQuantifiers>())
    Err::throwCompileError(Err::UnsupportedAlternatingQuantifiers{
        walk.format.queryFormatID, decl, Error::diagnoseAlternatingQuantifiers(walk.logger, walk.program, decl)});
  if (e.get_if<Err::UnsupportedNonLinearConstraint>())
    Err::throwCompileError(Err::UnsupportedNonLinearConstraint{
        walk.format.queryFormatID, decl, Error::diagnoseNonLinearity(walk.logger, walk.program, decl)});
  throw Err::CompileErrorException(e);
}

// The property's tree of single properties; the files written are added
// to `written`.
std::pair<std::string, SpecCore::MultiProperty<SpecCore::Unit>> compilePropertyDecl(
    const Walk& walk, const Syntax::DefFunction<Syntax::Expr<Torvane::Expr::DeBruijn::Ix, Syntax::Builtin>>& d,
    WrittenFiles& written) {
  const Err::DeclProvenance decl{d.identifier, d.provenance};
  return Torvane::Prelude::logCompilerPass(
      walk.logger, MinDetail, Doc("property") + " " + "'" + Syntax::prettyIdentifier(d.identifier) + "'", [&] {
        const Value value = walk.ctx.normalise(d.body);
        std::vector<SingleProperty> leaves;
        SpecCore::MultiProperty<SpecCore::Unit> property = collectSingleProperties(decl, {}, value, leaves);
        // Refused before any of its files is written.
        if (walk.folder)
          for (const SingleProperty& leaf : leaves)
            if (Torvane::Verify::Core::propertyAddressTooLong(leaf.address))
              Err::throwCompileError(Err::PropertyNameTooLong{decl, leaf.address});
        LeafOutcome outcome;
        try {
          outcome = compileSingleProperties(walk, decl, leaves);
        } catch (const Err::CompileErrorException& e) {
          diagnosePropertyError(walk, decl, e.error());
        }
        written.insert(written.end(), std::make_move_iterator(outcome.files.begin()),
                       std::make_move_iterator(outcome.files.end()));
        if (outcome.strict)
          Torvane::Compile::Warning::logCompileWarning(
              walk.logger, Torvane::Compile::Warning::UnsoundStrictOrderConversion{d.identifier.name, walk.format.queryFormatID});
        return std::pair<std::string, SpecCore::MultiProperty<SpecCore::Unit>>(d.identifier.name, std::move(property));
      });
}

// Walks the declarations from position i, each added to the context after
// it has been compiled (when it is a property).
void compileDecls(Walk& walk, const std::vector<Decl>& decls, std::size_t i,
                  SpecCore::Specification<SpecCore::Unit>& out, WrittenFiles& written) {
  for (; i < decls.size(); ++i) {
    const Decl& d = decls[i];
    if (Syntax::isPropertyDecl(d))
      out.push_back(compilePropertyDecl(
          walk, std::get<Syntax::DefFunction<Syntax::Expr<Torvane::Expr::DeBruijn::Ix, Syntax::Builtin>>>(d), written));
    // The rest of the walk runs inside the enlarged context.
    walk.ctx.addDeclToContext(d, [&] { compileDecls(walk, decls, i + 1, out, written); });
    return;
  }
}

} // namespace

void compileToQueries(Logger& logger, QueryFormatID format, const CheckedProg& program,
                      const Torvane::Resource::Resources& resources, const std::optional<std::string>& outputFolder) {
  Torvane::Prelude::logCompilerPass(logger, MinDetail, Doc("compilation of properties"), [&] {
    // The folder is locked for the whole compile. Every resource is read
    // and checked, and the new compilation built in a temporary folder
    // inside it, before anything of an earlier compilation changes.
    std::optional<Torvane::Prelude::FolderLock> lock;
    std::optional<SpecIO::CompilationStaging> staging;
    std::optional<fs::path> stagingFolder;
    if (outputFolder) {
      const fs::path folder(*outputFolder);
      SpecIO::createOutputFolder(folder);
      lock.emplace(SpecIO::lockFolder(folder, Torvane::Prelude::FolderAccess::Exclusive));
      SpecIO::removeStaleTemporaryFiles(folder);
    }
    auto expanded = Torvane::Compile::ExpandResources::expandResources(logger, resources, program);
    if (outputFolder) {
      staging.emplace(fs::path(*outputFolder));
      stagingFolder = staging->path();
    }
    ContextT ctx(logger, Torvane::Compile::Normalise::NBE::contextEvaluator<Syntax::Builtin>(),
                 expanded.resourceDefinitions);
    Walk walk{logger, ctx, Torvane::Verify::QueryFormat::Core::queryFormatOf(format), stagingFolder,
              expanded.networkContext, program};
    SpecCore::Specification<SpecCore::Unit> properties;
    WrittenFiles written;
    compileDecls(walk, expanded.program.decls, 0, properties, written);
    if (properties.empty()) Err::throwCompileError(Err::NoPropertiesFound{});
    if (staging) {
      SpecCore::CompiledFileHashes hashes;
      for (SpecIO::WrittenFile& file : written) hashes.insert_or_assign(std::move(file.name), file.hash);
      staging->install({expanded.integrityInfo, std::move(properties), std::move(hashes)});
    }
  });
}

} // namespace Torvane::Backend::Queries

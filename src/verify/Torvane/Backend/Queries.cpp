#include "Torvane/Backend/Queries.hpp"
#include "Torvane/Backend/PropertyQueries.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Backend/Queries/Error.hpp"
#include "Torvane/Backend/Queries/Errors.hpp"
#include "Torvane/Compile/Dependency.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Prelude/MonadContext.hpp"
#include "Torvane/Backend/Queries/Warnings.hpp"
#include "Torvane/Compile/Warning.hpp"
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

using Torvane::Prelude::Doc;
using Torvane::Prelude::Logger;
using Torvane::Prelude::MaxDetail;
using Torvane::Prelude::MinDetail;
using Torvane::Verify::Core::PropertyAddress;

using Value = Torvane::Expr::Normalised::Value<Syntax::Builtin>;
using ContextT = Torvane::Compile::Prelude::MonadContext::ContextT<Syntax::Builtin>;
using Decl = Syntax::Decl<Torvane::Expr::DeBruijn::Ix, Syntax::Builtin>;
using PropertyStructure = Plan::Property<QueryPayload>;

std::string queryStdoutText(const PropertyAddress& address, std::int64_t number, const std::string& text) {
  return "\n\n(" + Torvane::Prelude::layoutAsText(Torvane::Verify::Core::prettyPropertyAddress(address)) + ", " +
         std::to_string(number) + ")\n" + text + "\n";
}

namespace {

using detail::builtinConstructorOf;
using detail::explicitArgs;
using detail::PropertyCompiler;
using detail::PropertyState;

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
// written. The metadata of the queries move into the plan.
WrittenFiles emitSingleProperty(const Walk& walk, const PropertyAddress& address, PropertyStructure& structure) {
  WrittenFiles written;
  if (walk.folder) {
    Plan::PropertyVerificationPlan plan{
        Plan::traverseProperty([](auto& entry) { return std::move(entry.second.metaData); }, structure)};
    written.push_back(
        SpecIO::writePropertyVerificationPlanJson(*walk.folder, address, Plan::propertyVerificationPlanToJson(plan)));
    SpecIO::QueryFileHasher hasher;
    const std::string header = SpecIO::queryFileHeader(walk.format.queryOutputFormat);
    Plan::forQueryInProperty(structure, [&](const auto& entry) {
      written.push_back(SpecIO::writeVerificationQuery(walk.logger, header, *walk.folder, entry.first.first,
                                                       entry.first.second, entry.second.text, &hasher));
    });
    return written;
  }
  Plan::forQueryInProperty(structure, [&](const auto& entry) {
    std::cout << queryStdoutText(entry.first.first, entry.first.second, entry.second.text.str());
  });
  std::cout.flush();
  return written;
}

// `compiled`, when there is one, keeps the finite quantifiers compiled for
// the declaration's single properties from one to the next.
LeafOutcome compileSingleProperty(const Walk& walk, const Err::DeclProvenance& decl, const PropertyAddress& address,
                                  const Value& value, QuerySetStructure::CompiledQuantifiers* compiled) {
  PropertyCompiler compiler(walk.ctx, PropertyState{walk.format, walk.networkCtx, decl, address, compiled});
  PropertyStructure structure = compiler.topLevel(value);
  if (compiled) compiled->endProperty();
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
LeafOutcome compileLeaf(const Walk& walk, const Err::DeclProvenance& decl, const SingleProperty& leaf,
                        QuerySetStructure::CompiledQuantifiers* compiled) {
  auto run = [&] { return compileSingleProperty(walk, decl, leaf.address, leaf.value, compiled); };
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
                                            const std::vector<SingleProperty>& leaves,
                                            QuerySetStructure::CompiledQuantifiers* compiled) {
  if (!walk.folder || Torvane::Prelude::isLogged(walk.logger, MinDetail) || leaves.size() < 2)
    return std::nullopt;
  const std::size_t workers = Torvane::Prelude::availableProcessors();
  if (workers < 2) return std::nullopt;
  // What a worker logs is kept here, in its own copy of the process; the
  // parent's logger keeps its backend.
  Torvane::Prelude::DelayedBackend kept;
  auto outcomes = Torvane::Prelude::runInWorkerProcesses(leaves.size(), workers, [&](std::size_t i) {
    walk.logger.setBackend(kept);
    // Each worker keeps its own copy of `compiled` for the properties it takes.
    const LeafOutcome outcome = compileLeaf(walk, decl, leaves[i], compiled);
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
  // Kept only where there are properties to share it (a lone one would keep
  // its structure to the end for nothing).
  QuerySetStructure::CompiledQuantifiers table;
  QuerySetStructure::CompiledQuantifiers* compiled = leaves.size() > 1 ? &table : nullptr;
  if (std::optional<LeafOutcome> outcome = compileInWorkers(walk, decl, leaves, compiled)) return std::move(*outcome);
  LeafOutcome all;
  for (const SingleProperty& leaf : leaves) all.add(compileLeaf(walk, decl, leaf, compiled));
  return all;
}

// The first postulate (by identifier) that the declaration named `root`
// reaches through the program's dependency graph.
std::optional<Err::DeclProvenance> postulateNeededBy(const CheckedProg& program, const Syntax::Identifier& root) {
  std::vector<std::pair<Syntax::Identifier, std::vector<Syntax::Identifier>>> entries;
  entries.reserve(program.decls.size());
  for (const Decl& d : program.decls) entries.push_back(Torvane::Compile::Dependency::declarationDependencies(d));
  const Torvane::Compile::Dependency::DependencyGraph graph(std::move(entries));
  const std::optional<Torvane::Compile::Dependency::DependencyGraph::Vertex> start = graph.vertexFromIdent(root);
  if (!start) return std::nullopt;
  const std::vector<bool> reached = graph.reachableFrom({*start});
  std::optional<Err::DeclProvenance> found;
  for (std::size_t v = 0; v < reached.size(); ++v) {
    const auto* a = std::get_if<std::variant_alternative_t<0, Decl>>(&program.decls[v]);
    if (reached[v] && a && a->sort.kind() == Syntax::DefAbstractSort::Kind::PostulateDef &&
        (!found || a->identifier < found->identifier))
      found = Err::DeclProvenance{a->identifier, a->provenance};
  }
  return found;
}

// Replaces the two errors raised with placeholder fields by the precise
// error of a re-check under the diagnostic typing systems. The query
// compiler meets a postulate as a free variable it cannot reduce and stops
// with an internal error; a property that needs one is told as such.
[[noreturn]] void diagnosePropertyError(const Walk& walk, const Err::DeclProvenance& decl, const Err::CompileError& e) {
  if (e.get_if<Err::DevError>())
    if (std::optional<Err::DeclProvenance> postulate = postulateNeededBy(walk.program, decl.identifier))
      Err::throwCompileError(Err::PostulateUsedInProperty{decl, *postulate});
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

// The declaration as the properties after it see it. A query states no
// call of a function: one of the user's `@noinline` functions, which
// normalisation keeps folded while an argument is not a value, is unfolded
// like any other (otherwise a call over a network's output reaches the
// query compiler folded). The library's stay folded: the query compiler
// reads vector addition, subtraction and equality by name.
Decl asUnfolded(const Decl& d) {
  const auto* f = std::get_if<Syntax::DefFunction<Syntax::Expr<Torvane::Expr::DeBruijn::Ix, Syntax::Builtin>>>(&d);
  if (!f || f->identifier.module != Syntax::Module::User ||
      std::find(f->annotations.begin(), f->annotations.end(), Syntax::Annotation::AnnNoInline) == f->annotations.end())
    return d;
  auto unfolded = *f;
  std::erase(unfolded.annotations, Syntax::Annotation::AnnNoInline);
  return unfolded;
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
    walk.ctx.addDeclToContext(asUnfolded(d), [&] { compileDecls(walk, decls, i + 1, out, written); });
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
    std::optional<SpecIO::OutputFolder> made;
    std::optional<Torvane::Prelude::FolderLock> lock;
    std::optional<SpecIO::CompilationStaging> staging;
    std::optional<fs::path> stagingFolder;
    if (outputFolder) {
      const fs::path folder(*outputFolder);
      made.emplace(folder);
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

#include "Torvane/Compile/ExpandResources.hpp"

#include <set>

#include "Torvane/Compile/ExpandResources/Dataset.hpp"
#include "Torvane/Compile/ExpandResources/Errors.hpp"
#include "Torvane/Compile/ExpandResources/Network.hpp"
#include "Torvane/Compile/ExpandResources/Parameter.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Warning.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::ExpandResources {

using namespace Torvane::Expr::BuiltinInterface;
using Prelude::Contexts::GluedDecl;
using Syntax::Builtin;
using Torvane::Expr::DeBruijn::Ix;
using Torvane::Prelude::Doc;
using Torvane::Prelude::Logger;
using Torvane::Resource::ExternalResource;
using Glued = Torvane::Expr::Normalised::GluedExpr<Builtin>;
using V = Torvane::Expr::Normalised::Value<Builtin>;
using E = Syntax::Expr<Ix, Builtin>;

GluedDecl<Builtin> resourceDefinition(const Syntax::Provenance& provenance, const Syntax::Identifier& identifier,
                                      V value) {
  // The placeholders are shared constants, never released: terms must not
  // be destroyed after the per-thread release state at exit.
  struct Placeholders {
    Glued unitType;
    E unitLiteral;
  };
  static const Placeholders* const placeholders =
      new Placeholders{Glued{E::Builtin({}, mkBuiltinType<Builtin>(BuiltinType::Unit)),
                             V::VBuiltin(mkBuiltinType<Builtin>(BuiltinType::Unit))},
                       E::Builtin({}, mkBuiltinConstructor<Builtin>(BuiltinConstructor::LUnit()))};
  const Glued& unitType = placeholders->unitType;
  const E& unitLiteral = placeholders->unitLiteral;
  // The two halves of the body disagree: the unnormalised half is just the unit literal and the
  // normalised half holds the resource's value. Code that needs the value must therefore read the
  // normalised half.
  return Syntax::DefFunction<Glued>{provenance, identifier, {}, unitType, Glued{unitLiteral, std::move(value)}};
}

namespace {

// The declarations met so far, glued, as a declaration context and as the
// normaliser's substitution (kept side by side so neither is rebuilt).
class DeclContext {
public:
  explicit DeclContext(Logger& logger) : logger_(logger), evaluate_(Normalise::NBE::contextEvaluator<Builtin>()) {}

  // A resource is entered as its abstract declaration, not as the value read for it. Later types
  // therefore still mention a parameter by name, which lets the dataset reader recognise an
  // inferable size.
  void add(const Syntax::Decl<Ix, Builtin>& d) {
    GluedDecl<Builtin> glued = std::visit(
        [&](const auto& decl) -> GluedDecl<Builtin> {
          using D = std::decay_t<decltype(decl)>;
          // Evaluated before `d` itself is entered, so only earlier declarations can be unfolded
          // here.
          Glued type{decl.type, normalise(decl.type)};
          if constexpr (std::is_same_v<D, Syntax::DefAbstract<E>>)
            return Syntax::DefAbstract<Glued>{decl.provenance, decl.identifier, decl.sort, std::move(type)};
          else
            return Syntax::DefFunction<Glued>{decl.provenance, decl.identifier, decl.annotations, std::move(type),
                                              Glued{decl.body, normalise(decl.body)}};
        },
        d);
    const Syntax::Identifier& ident = Syntax::identifierOf(d);
    // Must precede the next line, which moves `glued` away. A repeated identifier replaces the
    // earlier entry in both maps.
    norm_.insert_or_assign(ident, Prelude::Contexts::toTypingDeclCtxEntry<Builtin>(glued));
    decls_.insert_or_assign(ident, std::move(glued));
  }

  const GluedDecl<Builtin>& getDecl(const Syntax::Identifier& ident) const {
    return Error::lookupInDeclCtx(Doc("expandResources"), ident, decls_);
  }

private:
  V normalise(const E& e) { return evaluate_(logger_, norm_, {}, e); }

  Logger& logger_;
  Prelude::MonadContext::ContextEvaluator<Builtin> evaluate_;
  Prelude::Contexts::GluedDeclCtx<Builtin> decls_;
  Prelude::Contexts::NormDeclCtx<Builtin> norm_;
};

void warnAboutUnusedResources(Logger& logger, const Torvane::Resource::Resources& resources,
                              const ResourceDefinitions& definitions) {
  std::set<std::string> declared;
  // Only the bare name is kept, since the given resources are keyed by name without a module.
  for (const auto& [ident, decl] : definitions) declared.insert(ident.name);
  const std::pair<ExternalResource, const Torvane::Resource::ResourceMap*> kinds[] = {
      {ExternalResource::Parameter, &resources.parameters},
      {ExternalResource::Dataset, &resources.datasets},
      {ExternalResource::Network, &resources.networks}};
  for (const auto& [kind, given] : kinds) {
    // The test is on the whole map, not on one kind, so this message appears for all three kinds
    // or for none.
    if (definitions.empty())
      logDebug(logger, Torvane::Prelude::MinDetail, [&, kind = kind] {
        return Doc("No") + " " + Torvane::Resource::prettyExternalResource(kind) + "s found in program";
      });
    std::set<std::string> unused;
    // With `a` and `b` given and only `a` declared, `unused` becomes {b}; each kind with leftovers
    // draws a single warning listing them all.
    for (const auto& [name, value] : *given)
      if (!declared.contains(name)) unused.insert(name);
    if (!unused.empty()) Warning::logCompileWarning(logger, Warning::UnusedResource{kind, std::move(unused)});
  }
}

} // namespace

ResourceExpansionResult expandResources(Logger& logger, const Torvane::Resource::Resources& resources,
                                        const CheckedProg& program) {
  return Torvane::Prelude::logCompilerPass(
      logger, Torvane::Prelude::MinDetail, Doc("expansion of external resources"), [&] {
        Core::ExpansionContext ctx(logger, resources);
        DeclContext decls(logger);
        ResourceExpansionResult result;

        for (const auto& d : program.decls) {
          decls.add(d);
          const auto* abstract = std::get_if<Syntax::DefAbstract<E>>(&d);
          if (!abstract) {
            result.program.decls.push_back(d);
            continue;
          }
          const Syntax::Identifier& ident = abstract->identifier;
          const Syntax::Provenance& p = abstract->provenance;
          // Relies on the `add` at the top of this iteration; without it the lookup would not find
          // the declaration.
          const Glued& type = Syntax::typeOf(decls.getDecl(ident));
          const Core::DeclProvenance decl{ident, p};
          switch (abstract->sort.kind()) {
          case Syntax::DefAbstractSort::Kind::NetworkDef:
            ctx.addNetworkType(ident, Network::checkNetwork(ctx, resources.networks, decl, type));
            result.resourceDefinitions.insert_or_assign(
                ident, Syntax::DefAbstract<Glued>{p, ident, Syntax::DefAbstractSort::NetworkDef(), type});
            break;
          case Syntax::DefAbstractSort::Kind::DatasetDef:
            // Reading may also solve parameters: if the type's size is a noted inferable `n` and
            // the file's dimension is 3, `n` is recorded as 3. A later dataset giving 4 for `n`
            // raises the contradiction error.
            result.resourceDefinitions.insert_or_assign(
                ident, resourceDefinition(p, ident, Dataset::parseDataset(ctx, resources.datasets, decl, type)));
            break;
          case Syntax::DefAbstractSort::Kind::ParameterDef:
            if (abstract->sort.isInferableParameter()) {
              // Must happen before any dataset using this parameter is read, because the size
              // check accepts only names already noted. No given value is looked up here.
              ctx.noteInferableParameter(p, ident);
            } else {
              result.resourceDefinitions.insert_or_assign(
                  ident,
                  resourceDefinition(p, ident, Parameter::parseParameterValue(ctx, resources.parameters, decl, type)));
            }
            break;
          case Syntax::DefAbstractSort::Kind::PostulateDef: result.program.decls.push_back(d); break;
          }
        }

        // Inferable parameters are not yet in the map at this point, so a value given for one
        // counts as unused.
        warnAboutUnusedResources(logger, resources, result.resourceDefinitions);

        Core::ExpansionState state = ctx.takeState();
        // Entries come in identifier order, so with several unsolved parameters the error names
        // the first by module and name, not by position in the program.
        for (const auto& [ident, entry] : state.inferableParameterContext) {
          const auto* solution = std::get_if<Core::InferableParameterSolution>(&entry);
          if (!solution)
            Error::throwCompileError(
                Error::InferableParameterUninferrable{Core::DeclProvenance{ident, std::get<0>(entry)}});
          logDebug(logger, Torvane::Prelude::MaxDetail, [&, &ident = ident] {
            return Doc("Inferred") + " " + Torvane::Prelude::squotes(Syntax::prettyIdentifier(ident)) + " " + "as" +
                " " + Torvane::Prelude::squotes(Torvane::Prelude::pretty(solution->value));
          });
          // The provenance is that of the dataset declaration that fixed the value, not that of
          // the parameter.
          result.resourceDefinitions.insert_or_assign(
              ident,
              resourceDefinition(solution->decl.provenance, ident, VNatLiteral::build<Builtin>(solution->value)));
        }

        // Comes after every resource error has had its chance, so a run that fails on one hashes
        // no files.
        result.integrityInfo = Torvane::Resource::generateResourcesIntegrityInfo(resources);
        result.networkContext = std::move(state.networkContext);
        return result;
      });
}

} // namespace Torvane::Compile::ExpandResources

#include "Torvane/Backend/Agda.hpp"

#include <algorithm>
#include <any>
#include <map>
#include <optional>
#include <string>
#include <cstdio>
#include <set>
#include <vector>

#include "Torvane/Backend/Agda/CapitaliseTypeNames.hpp"
#include "Torvane/Backend/Agda/Compile.hpp"
#include "Torvane/Backend/Agda/Names.hpp"
#include "Torvane/Backend/Prelude.hpp"
#include "Torvane/Compile/Descope.hpp"
#include "Torvane/Compile/Monomorphisation.hpp"
#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Prelude/Stack.hpp"
#include "Torvane/Syntax/Rewrite.hpp"

namespace Torvane::Backend::Agda {

using Code::BoolLevel;
using Code::CodeAnn;
using Code::Env;
using DependencyT = Dependency::Dependency;
using Torvane::Prelude::align;
using Torvane::Prelude::Doc;
using Torvane::Prelude::hardline;
using Torvane::Prelude::indent;
using Torvane::Prelude::LoggingLevel;
using Expr::DeBruijn::Ix;
using Syntax::Builtin;
using NamedExpr = Syntax::Expr<Syntax::Name, Builtin>;

const Torvane::Prelude::ExternalOutputFormat& agdaOutputFormat() {
  // Never destroyed: its documents must not be released at exit, after the
  // per-thread release state of `Rc`.
  static const auto* const format = new Torvane::Prelude::ExternalOutputFormat{
      Doc("Agda"), Torvane::Prelude::Version{{2, 6, 2}, {}}, Doc("--"), true};
  return *format;
}

// ---- Names and literals ------------------------------------------------------------

std::string agdaModuleName(const AgdaOptions& options) {
  if (options.moduleName) return *options.moduleName;
  if (!options.output) return "Spec";
  const std::string& path = *options.output;
  const auto slash = path.find_last_of('/');
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  if (const auto dot = file.find_last_of('.'); dot != std::string::npos) file.resize(dot);
  return file;
}

namespace {

// Characters that cannot appear inside a part of an Agda module name.
bool forbiddenInModuleName(unsigned char c) {
  if (c <= 0x20 || c == 0x7F) return true;
  switch (c) {
  case ';': case '{': case '}': case '(': case ')': case '@': case '"': return true;
  default: return false;
  }
}

// Whether the text is one or more non-empty parts joined by ".", none
// holding blanks, control characters or Agda's reserved punctuation.
bool isDottedModuleName(const std::string& name) {
  if (name.empty()) return false;
  std::size_t partLength = 0;
  for (unsigned char c : name) {
    if (c == '.') {
      if (partLength == 0) return false;
      partLength = 0;
      continue;
    }
    if (forbiddenInModuleName(c)) return false;
    ++partLength;
  }
  return partLength > 0;
}

} // namespace

std::optional<std::string> checkAgdaOptions(const AgdaOptions& options) {
  if (options.moduleName) {
    if (!isDottedModuleName(*options.moduleName))
      return "The module name \"" + agdaStringLiteralBody(*options.moduleName) +
             "\" is not a valid Agda module name: give one or more non-empty names joined by \".\", without "
             "blanks, control characters or any of ;{}()@\".";
    return std::nullopt;
  }
  if (options.output && agdaModuleName(options) .empty())
    return "The output path \"" + agdaStringLiteralBody(*options.output) +
           "\" does not name a file from which an Agda module name can be taken: give a file name such as "
           "\"Spec.agda\", or a module name with --module-name.";
  return std::nullopt;
}

std::string agdaStringLiteralBody(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
    case '\\': out += "\\\\"; continue;
    case '"': out += "\\\""; continue;
    case '\n': out += "\\n"; continue;
    case '\t': out += "\\t"; continue;
    case '\r': out += "\\r"; continue;
    default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      // A decimal escape; "\&" keeps a following digit out of the number.
      out += "\\" + std::to_string(static_cast<int>(c));
      if (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') out += "\\&";
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

// ---- Declarations -------------------------------------------------------------------

namespace {

// The codomain of a type after its function arrows.
template <class Var>
const Syntax::Expr<Var, Builtin>& finalCodomain(const Syntax::Expr<Var, Builtin>& type) {
  const Syntax::Expr<Var, Builtin>* t = &type;
  while (const auto* pi = t->asPi()) t = &pi->body;
  return *t;
}

// The type synonyms of the program (`type Flags = Vector Bool 2`, `type
// Results n = Vector Bool n`), by name: their parameters and body, and the
// definition itself (the body under its lambdas).
struct Synonym {
  std::vector<Syntax::Name> parameters;
  NamedExpr body;
  Syntax::Expr<Ix, Builtin> definition;
};
using Synonyms = std::map<std::string, Synonym>;

Synonyms typeSynonyms(const Syntax::Prog<Ix, Builtin>& prog) {
  Synonyms out;
  for (const auto& decl : prog.decls) {
    const auto* f = std::get_if<Syntax::DefFunction<Syntax::Expr<Ix, Builtin>>>(&decl);
    if (!f || !finalCodomain(f->type).asUniverse()) continue;
    const auto named = Torvane::Compile::Descope::descopeNamed(decl);
    Synonym synonym{{}, std::get<Syntax::DefFunction<NamedExpr>>(named).body, f->body};
    while (const auto* lam = synonym.body.asLam()) {
      synonym.parameters.push_back(Syntax::nameOf(lam->binder).value_or(""));
      NamedExpr body = lam->body;  // a copy: the assignment releases the lambda
      synonym.body = body;
    }
    out.emplace(f->identifier.name, std::move(synonym));
  }
  return out;
}

// Whether the expression mentions `Bool` or one of the given definitions
// of types of propositions.
bool mentionsPropositions(const Syntax::Expr<Ix, Builtin>& e, const std::set<std::string>& typesOfPropositions) {
  bool mentions = false;
  Syntax::Rewrite::forEachDistinctSubterm(e, [&](const Syntax::Expr<Ix, Builtin>& x) {
    if (mentions) return false;
    if (const auto* b = x.asBuiltin(); b && b->builtin.asType() && *b->builtin.asType() == Syntax::BuiltinType::Bool)
      mentions = true;
    if (const auto* v = x.asFreeVar(); v && typesOfPropositions.contains(v->identifier.name)) mentions = true;
    return !mentions;
  });
  return mentions;
}

// The definitions that yield a type built of propositions (`Vector Bool 2`
// or `Rat -> Bool` at the type level is `Vector Set 2` or `ℚ → Set`), which
// Agda has in `Set₁`, not `Set`: those whose body mentions `Bool` or such a
// definition.
std::set<std::string> typesOfPropositions(const Syntax::Prog<Ix, Builtin>& prog) {
  std::set<std::string> out;
  for (const auto& decl : prog.decls) {
    const auto* f = std::get_if<Syntax::DefFunction<Syntax::Expr<Ix, Builtin>>>(&decl);
    if (!f) continue;
    const auto* universe = finalCodomain(f->type).asUniverse();
    if (!universe || universe->level.level != 0) continue;
    if (mentionsPropositions(f->body, out)) out.insert(f->identifier.name);
  }
  return out;
}

// The type with its final `Set` made `Set₁`.
NamedExpr liftedToSet1(const NamedExpr& type) {
  if (const auto* pi = type.asPi()) return NamedExpr::Pi(type.provenance(), pi->binder, liftedToSet1(pi->body));
  return NamedExpr::Universe(type.provenance(), Syntax::UniverseLevel{1});
}

// The number of sizes of a tensor type's list literal (`[28, 28]`, a
// vector literal made a list, or a list of `::`), if it is one.
std::optional<std::size_t> listLength(const NamedExpr& e) {
  namespace BI = Expr::BuiltinInterface;
  using Libraries::StandardLibrary::StdLibFunction;
  NamedExpr list = e;
  // Through the conversion of the literal (`vectorToList`, or the literal's
  // type-class operation while instances are unresolved).
  if (const auto* app = e.asApp(); app && !app->args.empty()) {
    const auto* f = app->fun.asFreeVar();
    const auto* b = app->fun.asBuiltin();
    const auto* op = b ? b->builtin.asTypeClassOp() : nullptr;
    if ((f && Libraries::StandardLibrary::findStdLibFunction(f->identifier) == StdLibFunction::StdVectorToList) ||
        (op && op->kind() == Syntax::TypeClassOp::Kind::FromVecTC))
      list = app->args.back().expr;
  }
  if (auto lit = BI::VecLiteral::match(list)) return std::get<2>(*lit).size();
  std::size_t n = 0;
  for (;;) {
    const auto* app = list.asApp();
    const auto* head = app ? app->fun.asBuiltin() : list.asBuiltin();
    const auto* c = head ? head->builtin.asConstructor() : nullptr;
    if (!c) return std::nullopt;
    if (c->kind() == Syntax::BuiltinConstructor::Kind::Nil) return n;
    if (c->kind() != Syntax::BuiltinConstructor::Kind::Cons || !app || app->args.empty()) return std::nullopt;
    ++n;
    list = app->args.back().expr;
  }
}

// How deep a property's type nests booleans in vectors and tensors:
// 0 for `Bool`, 1 for `Vector Bool n`, 2 for `Tensor Bool [m, n]`; 0 for
// anything else.
std::size_t booleanVectorDepth(const NamedExpr& type, const Synonyms& synonyms) {
  using Libraries::StandardLibrary::StdLibFunction;
  std::size_t depth = 0;
  NamedExpr t = type;
  // The arguments of the synonyms met so far, by parameter name.
  std::map<Syntax::Name, NamedExpr> arguments;
  for (;;) {
    if (auto v = Expr::BuiltinInterface::VectorType::match(t)) {
      ++depth;
      t = std::get<1>(*v);
      continue;
    }
    if (const auto* x = t.asBoundVar()) {
      auto argument = arguments.find(x->var);
      if (argument == arguments.end()) return 0;
      t = argument->second;
      continue;
    }
    const auto* app = t.asApp();
    const auto* f = app ? app->fun.asFreeVar() : t.asFreeVar();
    if (!f) break;
    if (app && Libraries::StandardLibrary::findStdLibFunction(f->identifier) == StdLibFunction::StdTensor) {
      // `Tensor A dims`, its two arguments explicit.
      if (app->args.size() != 2 || !app->args[0].visibility.isExplicit() || !app->args[1].visibility.isExplicit())
        return 0;
      const auto dims = listLength(app->args[1].expr);
      if (!dims) return 0;
      depth += *dims;
      t = app->args[0].expr;
      continue;
    }
    auto synonym = synonyms.find(f->identifier.name);
    if (synonym == synonyms.end()) return 0;
    const std::size_t given = app ? app->args.size() : 0;
    if (given != synonym->second.parameters.size()) return 0;
    std::map<Syntax::Name, NamedExpr> bound;
    for (std::size_t k = 0; k < given; ++k) {
      NamedExpr argument = app->args[k].expr;
      if (const auto* x = argument.asBoundVar()) {
        // A variable no synonym binds stays unknown (and cannot stand for
        // itself under the parameter's name).
        auto outer = arguments.find(x->var);
        if (outer == arguments.end()) continue;
        argument = outer->second;
      }
      bound.insert_or_assign(synonym->second.parameters[k], std::move(argument));
    }
    arguments = std::move(bound);
    t = synonym->second.body;
  }
  const auto* b = t.asBuiltin();
  return b && b->builtin.asType() && *b->builtin.asType() == Syntax::BuiltinType::Bool ? depth : 0;
}

// What the translation of one declaration needs to know of the others.
struct ProgramFacts {
  Synonyms synonyms;
  std::set<std::string> typesOfPropositions;
  // Whether a synonym has parameters (only such a one can be given a type
  // of propositions).
  bool parameterisedSynonyms = false;
};

// A synonym with a type parameter is declared for the types Agda has in
// `Set` (`Grid : ∀ A → Set`, A's universe taken from the body), and a type
// of propositions is in `Set₁`: so where a synonym is applied to a type of
// propositions (`Grid Bool`, `Grid Checks`, `Grid (Rat -> Bool)`), the
// application is written as the type it stands for (`Vector (Vector Set 2)
// 3`), whose vectors and functions take the universe of their parts. An
// argument is unfolded before the application around it, and the body of
// an unfolded synonym is looked at again (`type Rows A = Grid A` applied to
// `Bool` unfolds both).
struct UnfoldPropositionArguments {
  using IxExpr = Syntax::Expr<Ix, Builtin>;
  const ProgramFacts& facts;

  Syntax::Rewrite::Step<IxExpr, IxExpr> pre(const IxExpr& e, Syntax::Rewrite::NoCtx) const {
    if (!e.hasFreeVars()) return Syntax::Rewrite::Step<IxExpr, IxExpr>::done(e);
    return Syntax::Rewrite::Step<IxExpr, IxExpr>::descend();
  }
  IxExpr app(const IxExpr& e, IxExpr fun, std::vector<Syntax::Arg<Ix, Builtin>> args, Syntax::Rewrite::NoCtx) {
    if (const auto* f = fun.asFreeVar()) {
      auto synonym = facts.synonyms.find(f->identifier.name);
      if (synonym != facts.synonyms.end() && !synonym->second.parameters.empty() &&
          args.size() == synonym->second.parameters.size() &&
          std::any_of(args.begin(), args.end(), [&](const Syntax::Arg<Ix, Builtin>& a) {
            return a.visibility.isExplicit() && mentionsPropositions(a.expr, facts.typesOfPropositions);
          }))
        return unfold(Torvane::Compile::Prelude::substArgs(e.provenance(), synonym->second.definition, args));
    }
    const auto* node = e.asApp();
    bool changed = !fun.sameNode(node->fun);
    for (std::size_t k = 0; k < args.size() && !changed; ++k) changed = !args[k].expr.sameNode(node->args[k].expr);
    return changed ? Expr::DeBruijn::mkAppMerged(e.provenance(), fun, std::move(args)) : e;
  }
  IxExpr unfold(const IxExpr& e) { return Syntax::Rewrite::rewrite<Ix, Builtin>(e, Syntax::Rewrite::NoCtx{}, *this); }
};

Doc compileDecl(Torvane::Prelude::Logger& logger, const AgdaOptions& options, const ProgramFacts& facts,
                const Syntax::Decl<Ix, Builtin>& decl) {
  const Syntax::Decl<Syntax::Name, Builtin> named = Torvane::Compile::Descope::descopeNamed(decl);
  const Doc name(Syntax::identifierOf(named).name);
  if (const auto* a = std::get_if<Syntax::DefAbstract<NamedExpr>>(&named)) {
    const Compile::Translator translator(logger, Env{options, BoolLevel::BoolLevel});
    return Doc("postulate") + " " + name + " " + ":" + " " + align(translator.compileExpr(a->type));
  }
  // A definition is written at the type level, where a synonym applied to
  // a type of propositions is unfolded.
  const Syntax::Decl<Syntax::Name, Builtin> unfolded =
      facts.parameterisedSynonyms
          ? Torvane::Compile::Descope::descopeNamed(Syntax::traverseDecl(
                [&](const Syntax::Expr<Ix, Builtin>& e) { return UnfoldPropositionArguments{facts}.unfold(e); }, decl))
          : named;
  const auto& f = std::get<Syntax::DefFunction<NamedExpr>>(unfolded);
  const Compile::Translator translator(logger, Env{options, BoolLevel::TypeLevel});
  if (!Syntax::isPropertyDecl(named)) {
    const Doc type =
        translator.compileExpr(facts.typesOfPropositions.contains(f.identifier.name) ? liftedToSet1(f.type) : f.type);
    auto [binders, body] = Syntax::foldBinders(Syntax::FoldableBinderType::FunFold, f.body);
    Doc lhs = name + " ";
    for (const auto& b : binders) {
      if (!b.visibility.isExplicit()) continue;
      lhs = lhs + Compile::binderNameOrFail(b) + " ";
    }
    const Doc bodyText = translator.compileExpr(body);
    return name + " " + ":" + " " + align(type) + hardline() + lhs + "=" + " " + bodyText;
  }
  // A property: its body as a proposition. Its declared type only says
  // whether the body is a vector of booleans, each element a property.
  const Doc proposition = translator.compileProposition(f.body, booleanVectorDepth(f.type, facts.synonyms));
  const Doc signature = name + " " + ":" + " " + align(proposition);
  if (!options.verificationCache) return Doc("postulate") + " " + signature;
  const Doc cache = Doc("\"") + agdaStringLiteralBody(*options.verificationCache) + "\"";
  const Doc record = Doc("{ cache =") + " " + cache + hardline() + "}";
  const Doc definition = signature + hardline() + name + " " + "= checkSpecification record" + hardline() +
                         indent(2, record);
  return Doc("abstract") + hardline() + indent(2, definition);
}

Doc compileDecls(Torvane::Prelude::Logger& logger, const AgdaOptions& options,
                 const Syntax::Prog<Ix, Builtin>& prog) {
  ProgramFacts facts{typeSynonyms(prog), typesOfPropositions(prog)};
  for (const auto& [name, synonym] : facts.synonyms)
    if (!synonym.parameters.empty()) facts.parameterisedSynonyms = true;
  std::vector<Doc> blocks;
  blocks.reserve(prog.decls.size());
  for (const auto& decl : prog.decls) blocks.push_back(compileDecl(logger, options, facts, decl));
  return Torvane::Prelude::concatWith(blocks, hardline() + hardline());
}

// The dependencies of every annotation met in the laid-out document.
std::set<DependencyT> collectDependencies(const Doc& doc) {
  std::set<DependencyT> out;
  for (const auto& ann : Torvane::Prelude::collectAnnotations(doc))
    if (const auto* code = std::any_cast<CodeAnn>(&ann)) out.insert(code->dependencies.begin(), code->dependencies.end());
  return out;
}

} // namespace

Doc compileProgToAgda(Torvane::Prelude::Logger& logger, const Syntax::Prog<Ix, Builtin>& prog,
                      const AgdaOptions& options) {
  return Torvane::Prelude::logCompilerPass(logger, LoggingLevel::MinDetail, "compilation to Agda", [&]() -> Doc {
    const auto mono = Torvane::Compile::Monomorphisation::monomorphise<Builtin>(
        logger, [](const Syntax::Decl<Ix, Builtin>& d) { return Syntax::isPropertyDecl(d); }, "-", prog.decls);
    const auto monomorphised = Syntax::Main(mono);
    const auto capitalised = CapitaliseTypeNames::capitaliseTypeNames(monomorphised);
    Names::checkAgdaNames(monomorphised, capitalised);
    // The translation recurses over the nesting of each expression.
    const Doc decls = Torvane::Prelude::runOnBigStack([&] { return compileDecls(logger, options, capitalised); });

    std::vector<DependencyT> imports{DependencyT::TorvaneCore};
    for (DependencyT d : collectDependencies(decls))
      if (d != DependencyT::TorvaneCore) imports.push_back(d);
    std::vector<Doc> importLines;
    importLines.reserve(imports.size());
    for (DependencyT d : imports) importLines.push_back(Dependency::importLine(d));

    const Doc blank = hardline() + hardline();
    const Doc optionsBlock = Doc("{-# OPTIONS --") + "allow-exec" + " " + "#-}";
    const Doc header = Doc("module") + " " + agdaModuleName(options) + " " + "where";
    const Doc module = optionsBlock + blank + Torvane::Prelude::concatWith(importLines, hardline()) + blank + header +
                       blank + decls;
    return Torvane::Prelude::unAnnotate(module);
  });
}

void writeAgdaFile(Torvane::Prelude::Logger& logger, const std::optional<std::string>& output, const Doc& document) {
  Backend::Prelude::writeResultToFile(logger, agdaOutputFormat(), output, document);
}

} // namespace Torvane::Backend::Agda

#include "Torvane/Backend/Agda.hpp"

#include <any>
#include <cstdio>
#include <set>
#include <vector>

#include "Torvane/Backend/Agda/CapitaliseTypeNames.hpp"
#include "Torvane/Backend/Agda/Compile.hpp"
#include "Torvane/Backend/Agda/Names.hpp"
#include "Torvane/Backend/Prelude.hpp"
#include "Torvane/Compile/Descope.hpp"
#include "Torvane/Compile/Monomorphisation.hpp"
#include "Torvane/Prelude/Stack.hpp"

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

Doc compileDecl(Torvane::Prelude::Logger& logger, const AgdaOptions& options, const Syntax::Decl<Ix, Builtin>& decl) {
  const Syntax::Decl<Syntax::Name, Builtin> named = Torvane::Compile::Descope::descopeNamed(decl);
  const Doc name(Syntax::identifierOf(named).name);
  if (const auto* a = std::get_if<Syntax::DefAbstract<NamedExpr>>(&named)) {
    const Compile::Translator translator(logger, Env{options, BoolLevel::BoolLevel});
    return Doc("postulate") + " " + name + " " + ":" + " " + align(translator.compileExpr(a->type));
  }
  const auto& f = std::get<Syntax::DefFunction<NamedExpr>>(named);
  const Compile::Translator translator(logger, Env{options, BoolLevel::TypeLevel});
  if (!Syntax::isPropertyDecl(named)) {
    const Doc type = translator.compileExpr(f.type);
    auto [binders, body] = Syntax::foldBinders(Syntax::FoldableBinderType::FunFold, f.body);
    Doc lhs = name + " ";
    for (const auto& b : binders) {
      if (!b.visibility.isExplicit()) continue;
      lhs = lhs + Compile::binderNameOrFail(b) + " ";
    }
    const Doc bodyText = translator.compileExpr(body);
    return name + " " + ":" + " " + align(type) + hardline() + lhs + "=" + " " + bodyText;
  }
  // A property: its body as a proposition; its declared type plays no part.
  const Doc proposition = translator.compileExpr(f.body);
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
  std::vector<Doc> blocks;
  blocks.reserve(prog.decls.size());
  for (const auto& decl : prog.decls) blocks.push_back(compileDecl(logger, options, decl));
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

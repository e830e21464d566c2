#pragma once
// Shared helpers of the front-end tests: parsing fixtures, building de
// Bruijn terms by hand, capturing log records, temporary folders and whole
// files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Parse.hpp"

namespace FrontEndTest {

using namespace Torvane;
using Expr::DeBruijn::Ix;
using Syntax::Builtin;
using Syntax::BuiltinType;
using Syntax::Identifier;
using Syntax::Module;
using Syntax::Name;
using Syntax::Provenance;

using IxExpr = Syntax::Expr<Ix, Builtin>;
using IxArg = Syntax::Arg<Ix, Builtin>;
using IxBinder = Syntax::Binder<Ix, Builtin>;
using IxDecl = Syntax::Decl<Ix, Builtin>;
using IxProg = Syntax::Prog<Ix, Builtin>;
using NamedExpr = Syntax::Expr<Name, Builtin>;
using NamedProg = Syntax::Prog<Name, Builtin>;

inline Provenance prov(std::int32_t line, std::int32_t col, std::int32_t endCol) {
  return Syntax::mkProvenance({line, col}, {line, endCol});
}

// A user specification parsed and elaborated.
inline NamedProg parseSpec(std::string_view text, Module origin = Module::User) {
  return Syntax::parseAndElaborateProg(origin, text);
}

// The user-facing text of a compile error ("Error at Line ...").
inline std::string errorText(const Compile::Error::CompileError& e) {
  return Prelude::layoutAsText(Compile::Error::Message::prettyCompileError(e));
}

// Runs f and returns the compile error it raises (failing the test if none).
template <class F>
Compile::Error::CompileError expectCompileError(F&& f) {
  try {
    f();
  } catch (const Compile::Error::CompileErrorException& e) {
    return e.error();
  }
  ADD_FAILURE() << "no compile error was raised";
  return Compile::Error::DevError{Prelude::Doc("none")};
}

// The texts of the records a run at `level` logs.
template <class F>
std::vector<std::string> logTexts(Prelude::LoggingLevel level, F&& f) {
  auto run = Prelude::runDelayedLogger(level, [&](Prelude::Logger& logger) { f(logger); });
  std::vector<std::string> texts;
  for (const auto& m : run.records) texts.push_back(m.textOf);
  return texts;
}

// ---- de Bruijn terms -----------------------------------------------------------

inline IxExpr type0() { return IxExpr::Universe(Provenance{}, Syntax::UniverseLevel{0}); }
inline IxExpr builtinType(BuiltinType t) { return IxExpr::Builtin(Provenance{}, Builtin(t)); }
inline IxExpr var(std::int64_t i) { return IxExpr::BoundVar(Provenance{}, Ix(i)); }
inline IxExpr freeVar(std::string name, Module m = Module::User) {
  return IxExpr::FreeVar(Provenance{}, Identifier{m, std::move(name)});
}
inline IxBinder binder(std::optional<Name> name, IxExpr type, Syntax::Visibility v = Syntax::Visibility::Explicit()) {
  auto form = name ? Syntax::BinderNamingForm::NameAndType(*name) : Syntax::BinderNamingForm::OnlyType();
  return IxBinder{Provenance{}, Syntax::BinderDisplayForm{form, false}, v, Syntax::Relevance::Relevant, std::move(type)};
}
inline IxExpr pi(std::optional<Name> name, IxExpr dom, IxExpr body, Syntax::Visibility v = Syntax::Visibility::Explicit()) {
  return IxExpr::Pi(Provenance{}, binder(std::move(name), std::move(dom), v), std::move(body));
}
inline IxExpr lam(std::optional<Name> name, IxExpr dom, IxExpr body, Syntax::Visibility v = Syntax::Visibility::Explicit()) {
  return IxExpr::Lam(Provenance{}, binder(std::move(name), std::move(dom), v), std::move(body));
}
inline IxArg arg(IxExpr e, Syntax::Visibility v = Syntax::Visibility::Explicit()) {
  return IxArg{Provenance{}, v, Syntax::Relevance::Relevant, std::move(e)};
}
inline IxExpr app(IxExpr f, std::vector<IxArg> args) { return IxExpr::App(Provenance{}, std::move(f), std::move(args)); }

inline IxDecl function(std::string name, IxExpr type, IxExpr body, std::vector<Syntax::Annotation> anns = {}) {
  return Syntax::DefFunction<IxExpr>{Provenance{}, Identifier{Module::User, std::move(name)}, std::move(anns),
                                     std::move(type), std::move(body)};
}
inline IxDecl postulate(std::string name, IxExpr type) {
  return Syntax::DefAbstract<IxExpr>{Provenance{}, Identifier{Module::User, std::move(name)},
                                     Syntax::DefAbstractSort::PostulateDef(), std::move(type)};
}

// ---- folders ---------------------------------------------------------------------

// A fresh empty folder, removed (with its contents) at the end of the test.
class TempFolder {
public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "torvane-frontend-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const noexcept { return path_; }

private:
  std::filesystem::path path_;
};

// The whole file ("" when it cannot be read) and writing a whole file, for
// setting up and inspecting what a test leaves on disk.
inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
inline void writeFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

} // namespace FrontEndTest

#pragma once
// Shared helpers of the re-check tests: specifications given as text are
// checked under the standard typing system (against the standard library,
// installed once per test process into a temporary user folder), and
// programs are printed for comparison with expected text.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Syntax/Provenance.hpp"
#include "Torvane/Load.hpp"

namespace RecheckTest {

using namespace Torvane;
using Expr::DeBruijn::Ix;
using Syntax::Builtin;
using IxExpr = Syntax::Expr<Ix, Builtin>;
using IxArg = Syntax::Arg<Ix, Builtin>;
using IxDecl = Syntax::Decl<Ix, Builtin>;
using IxProg = Syntax::Prog<Ix, Builtin>;

namespace fs = std::filesystem;

// A user folder of its own for the whole test process, removed at exit.
class Workspace {
public:
  static Workspace& get() {
    static Workspace w;
    return w;
  }
  const fs::path& folder() const { return folder_; }
  // The checked standard library (checked on first use). Never released:
  // its terms must not be destroyed after the release state of Rc at exit.
  const IxProg& library() {
    if (!library_) {
      Prelude::SilentBackend backend;
      Prelude::Logger logger(backend, Prelude::NoDetail);
      library_ = new IxProg(Load::loadLibrary(logger, Libraries::StandardLibrary::standardLibrary()));
    }
    return *library_;
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

private:
  Workspace() {
    folder_ = fs::temp_directory_path() / ("torvane-recheck-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ::setenv("TORVANE_PATH", (folder_ / ".torvane").c_str(), 1);
  }
  fs::path folder_;
  IxProg* library_ = nullptr;
};

// The user's program of the specification text, checked under the standard
// typing system.
inline IxProg checkSpec(const std::string& text) {
  static std::atomic<int> counter{0};
  Workspace& w = Workspace::get();
  const IxProg& library = w.library();
  const fs::path path = w.folder() / ("spec" + std::to_string(counter++) + ".trv");
  {
    std::ofstream out(path);
    out << text;
  }
  Prelude::SilentBackend backend;
  Prelude::Logger logger(backend, Prelude::NoDetail);
  return Load::typeCheckOrLoadProg(logger, Syntax::Module::User, {library}, path.string());
}

// The declarations printed as the user writes them (inserted arguments
// hidden), one per paragraph.
template <class B>
std::string friendly(const Syntax::Prog<Ix, B>& p) {
  return Prelude::layoutAsText(Compile::Print::prettyFriendly(p));
}
// The same with every inserted argument shown.
template <class B>
std::string external(const Syntax::Prog<Ix, B>& p) {
  return Prelude::layoutAsText(Compile::Print::prettyExternal(p));
}
template <class B>
std::string external(const Syntax::Expr<Ix, B>& e) {
  return Prelude::layoutAsText(Compile::Print::prettyExternal(
      Compile::Prelude::WithContext(e, Compile::Prelude::Contexts::NamedBoundCtx())));
}

// ---- Terms built by hand -------------------------------------------------

inline Syntax::Provenance prov(std::int32_t line) { return Syntax::mkProvenance({line, 1}, {line, 2}); }
inline IxExpr fv(const std::string& name, Syntax::Module m = Syntax::Module::User) {
  return IxExpr::FreeVar({}, Syntax::Identifier{m, name});
}
inline IxExpr bv(std::int64_t i) { return IxExpr::BoundVar({}, Ix(i)); }
inline IxExpr type0() { return IxExpr::Universe({}, Syntax::UniverseLevel{0}); }
inline IxExpr builtin(Builtin b, Syntax::Provenance p = {}) { return IxExpr::Builtin(std::move(p), std::move(b)); }
inline IxExpr natType() { return builtin(Builtin(Syntax::BuiltinType::Nat)); }
inline IxExpr boolType() { return builtin(Builtin(Syntax::BuiltinType::Bool)); }
inline IxExpr natLit(std::int64_t n, Syntax::Provenance p = {}) { return builtin(Builtin(Syntax::BuiltinConstructor::LNat(n)), std::move(p)); }
inline IxArg ex(IxExpr e) { return IxArg{{}, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(e)}; }
inline IxArg im(IxExpr e, bool inserted = true) {
  return IxArg{{}, Syntax::Visibility::Implicit(inserted), Syntax::Relevance::Relevant, std::move(e)};
}
inline IxArg inst(IxExpr e, bool inserted = true) {
  return IxArg{{}, Syntax::Visibility::Instance(inserted), Syntax::Relevance::Relevant, std::move(e)};
}
inline IxExpr app(IxExpr f, std::vector<IxArg> args, Syntax::Provenance p = {}) {
  return IxExpr::App(std::move(p), std::move(f), std::move(args));
}
inline Syntax::Binder<Ix, Builtin> binder(const std::string& name, Syntax::Visibility v, IxExpr type) {
  return Syntax::Binder<Ix, Builtin>{{}, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::NameAndType(name), false}, v,
                                     Syntax::Relevance::Relevant, std::move(type)};
}
inline IxExpr lam(const std::string& name, Syntax::Visibility v, IxExpr type, IxExpr body) {
  return IxExpr::Lam({}, binder(name, v, std::move(type)), std::move(body));
}
inline IxExpr pi(const std::string& name, Syntax::Visibility v, IxExpr type, IxExpr body) {
  return IxExpr::Pi({}, binder(name, v, std::move(type)), std::move(body));
}
inline IxDecl fun(const std::string& name, IxExpr type, IxExpr body, bool property = false,
                  Syntax::Module m = Syntax::Module::User) {
  std::vector<Syntax::Annotation> annotations;
  if (property) annotations.push_back(Syntax::Annotation::AnnProperty);
  return Syntax::DefFunction<IxExpr>{{}, Syntax::Identifier{m, name}, annotations, std::move(type), std::move(body)};
}
inline IxDecl postulate(const std::string& name, IxExpr type) {
  return Syntax::DefAbstract<IxExpr>{{}, Syntax::Identifier{Syntax::Module::User, name},
                                     Syntax::DefAbstractSort::PostulateDef(), std::move(type)};
}

// The verbose (internal) form: every argument and index shown.
template <class T>
std::string verbose(const T& x) {
  return Prelude::layoutAsText(Compile::Print::prettyVerbose(x));
}
template <class T>
std::string verboseLine(const T& x) {
  return Prelude::layoutAsText(Prelude::flatten(Compile::Print::prettyVerbose(x)));
}

// The names of the declarations in order.
template <class B>
std::vector<std::string> names(const Syntax::Prog<Ix, B>& p) {
  std::vector<std::string> out;
  for (const auto& d : p.decls) out.push_back(Syntax::identifierOf(d).name);
  return out;
}

// The rendered message of the compile error that f raises.
template <class F>
std::string compileErrorText(F&& f) {
  try {
    f();
  } catch (const Compile::Error::CompileErrorException& e) {
    return Prelude::layoutAsText(Compile::Error::Message::prettyCompileError(e.error()));
  }
  ADD_FAILURE() << "no compile error was raised";
  return {};
}

// The text of the developer error that f raises.
template <class F>
std::string developerErrorText(F&& f) {
  try {
    f();
  } catch (const Prelude::DeveloperError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no developer error was raised";
  return {};
}

// The texts of the records a run at `level` logs.
template <class F>
std::vector<std::string> logTexts(Prelude::LoggingLevel level, F&& f) {
  auto run = Prelude::runDelayedLogger(level, [&](Prelude::Logger& logger) { f(logger); });
  std::vector<std::string> texts;
  for (const auto& m : run.records) texts.push_back(m.textOf);
  return texts;
}

} // namespace RecheckTest

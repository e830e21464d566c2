#include "Torvane/Load.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <sstream>

#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/Scope.hpp"
#include "Torvane/Compile/Type.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/InstanceBuiltins.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Load/Errors.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/IO.hpp"
#include "Torvane/Prelude/Utf8.hpp"
#include "Torvane/Syntax/Parse.hpp"

namespace Torvane::Load {

namespace {

using Compile::Type::Subsystem::Standard::StandardTypingBuiltin;
using Expr::DeBruijn::Ix;
using Torvane::Prelude::Doc;
using Torvane::Prelude::Logger;
using Torvane::Prelude::RunFailure;
using StdB = StandardTypingBuiltin;

namespace Standard = Compile::Type::Subsystem::Standard;

// Where the byte at `offset` stands: its line and its column in characters,
// both from 1, as the lexer counts them (the text before it is well-formed
// UTF-8).
std::string textPosition(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const std::size_t lastBreak = before.rfind('\n');
  const std::string_view lineBefore = lastBreak == std::string_view::npos ? before : before.substr(lastBreak + 1);
  const auto line = 1 + std::count(before.begin(), before.end(), '\n');
  // A character is counted at its first byte (continuation bytes are 10xxxxxx).
  const auto column = 1 + std::count_if(lineBefore.begin(), lineBefore.end(),
                                        [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The text of a specification file. A path whose last component does not
// end in ".trv", or a file that cannot be read or is not UTF-8 text, ends
// the run (`RunFailure`) with a message for standard error and exit code 1.
std::string readSpecification(const std::string& path) {
  const std::string file = std::filesystem::path(path).filename().string();
  const std::size_t dot = file.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
  if (extension != ".trv") {
    throw RunFailure("Specification '" + path + "' has unsupported extension '" + extension +
                     "'. Only files with a '.trv' extension are supported.");
  }
  try {
    std::string text = Torvane::Prelude::readFileBytes(path);
    if (const std::size_t bad = Torvane::Prelude::firstInvalidUtf8(text); bad != std::string::npos)
      throw Torvane::Prelude::IOFailure(path, "hGetContents", EILSEQ,
                                        "the text is not valid UTF-8 at " + textPosition(text, bad));
    return text;
  } catch (const Torvane::Prelude::IOFailure& failure) {
    std::string message = "Error occured while reading specification '" + path + "':";
    std::istringstream lines(failure.what());
    for (std::string line; std::getline(lines, line);) message += "\n  " + line;
    throw RunFailure(std::move(message));
  }
}

// The typing declaration context of the imports: their declarations, in
// order, converted to the standard typing builtins and added one after the
// other, each in scope of those before it.
Compile::Type::TypingDeclCtx<StdB> typingDeclCtxOfImports(Logger& logger, const std::vector<CheckedProg>& imports) {
  // One context grows in place; each evaluation sees it through a checker
  // that shares it (copying it per declaration would cost time quadratic in
  // the number of declarations).
  auto ctx = std::make_shared<Compile::Type::TypingDeclCtx<StdB>>();
  const auto noInstances = std::make_shared<const Compile::Type::InstanceCandidates<StdB>>();
  for (const CheckedProg& prog : imports)
    for (const auto& decl : prog.decls) {
      const Syntax::Decl<Ix, StdB> converted = Standard::toTypingBuiltins(decl);
      auto entry = [&] {
        Compile::Type::TypeChecker<StdB> tc(logger, std::shared_ptr<const Compile::Type::TypingDeclCtx<StdB>>(ctx),
                                            noInstances);
        return tc.typingDeclCtxEntryOf(converted);
      }();
      ctx->insert_or_assign(Syntax::identifierOf(converted), std::move(entry));
    }
  return std::move(*ctx);
}

CheckedProg fromTypingBuiltins(const Syntax::Prog<Ix, StdB>& prog) {
  CheckedProg out;
  out.decls.reserve(prog.decls.size());
  for (const auto& decl : prog.decls) out.decls.push_back(Standard::fromTypingBuiltins(decl));
  return out;
}

// Refuses a program holding an expression nested more deeply than
// maxExpressionDepth, naming where the limit was passed. Checking recurses
// over the nesting, on a stack of fixed size (see runOnCheckerStack), so a
// deeper expression is refused here rather than allowed to exhaust the
// stack. The walk keeps its own stack, so it is safe at any depth.
void checkNestingDepth(const Syntax::Prog<Ix, Syntax::Builtin>& prog) {
  using E = Syntax::Expr<Ix, Syntax::Builtin>;
  std::vector<std::pair<const E*, std::size_t>> todo;
  for (const auto& decl : prog.decls) {
    todo.emplace_back(&Syntax::typeOf(decl), 1);
    if (const E* body = Syntax::bodyOf(decl)) todo.emplace_back(body, 1);
    while (!todo.empty()) {
      const auto [e, depth] = todo.back();
      todo.pop_back();
      if (depth > Syntax::maxExpressionDepth)
        Compile::Error::throwCompileError(Compile::Error::ExpressionNestedTooDeeply{e->provenance()});
      if (const auto* app = e->asApp()) {
        todo.emplace_back(&app->fun, depth + 1);
        for (const auto& a : app->args) todo.emplace_back(&a.expr, depth + 1);
      } else if (const auto* pi = e->asPi()) {
        todo.emplace_back(&pi->binder.type, depth + 1);
        todo.emplace_back(&pi->body, depth + 1);
      } else if (const auto* let = e->asLet()) {
        todo.emplace_back(&let->bound, depth + 1);
        todo.emplace_back(&let->binder.type, depth + 1);
        todo.emplace_back(&let->body, depth + 1);
      } else if (const auto* lam = e->asLam()) {
        todo.emplace_back(&lam->binder.type, depth + 1);
        todo.emplace_back(&lam->body, depth + 1);
      }
    }
  }
}

[[noreturn]] void raiseParseError(const Syntax::ParseErrorException& e) {
  Compile::Error::throwCompileError(Compile::Error::ParseError{e.error()});
}

// Where a checked program's interface file goes: beside its source, or
// nowhere (a library that could not be installed is checked from the text
// the program carries).
enum class InterfaceFile { Use, Skip };

CheckedProg typeCheckOrLoadText(Logger& logger, Syntax::Module module, const std::vector<CheckedProg>& imports,
                                const std::string& path, const std::string& text, InterfaceFile interface) {
  const std::int64_t importsHash = Compile::ObjectFile::hashImports(imports);
  if (interface == InterfaceFile::Use)
    if (std::optional<CheckedProg> stored = Compile::ObjectFile::readObjectFile(logger, path, text, importsHash))
      return std::move(*stored);
  // Each stage's tree is dropped as soon as the next is built, so a long
  // literal is held in at most two forms at once.
  const auto scopeChecked = [&] {
    Syntax::NamedProg elaborated;
    try {
      const Syntax::PartialProg parsed = Syntax::readAndParseProg(module, text);
      elaborated =
          Syntax::traverseDecls([&](const Syntax::PartialDecl& d) { return Syntax::elaborateDecl(module, d); }, parsed);
    } catch (const Syntax::ParseErrorException& e) {
      raiseParseError(e);
    }
    return Compile::Scope::scopeCheck<Syntax::Builtin>(logger, imports, elaborated);
  };
  const auto typeChecked = [&] {
    Syntax::Prog<Ix, Syntax::Builtin> scoped = scopeChecked();
    checkNestingDepth(scoped);
    const auto context = typingDeclCtxOfImports(logger, imports);
    return Compile::Type::typeCheckProg<StdB>(
        logger, Compile::Type::Subsystem::Standard::InstanceBuiltins::standardBuiltinInstances(), context,
        std::move(scoped));
  };
  CheckedProg result = fromTypingBuiltins(typeChecked());
  if (interface == InterfaceFile::Use) {
    // The interface file only saves work on the next run: failing to write
    // it (a read-only folder, a folder in its place) does not make the
    // check fail.
    try {
      Compile::ObjectFile::writeObjectFile(path, text, result, importsHash);
    } catch (const Torvane::Prelude::IOFailure& failure) {
      Torvane::Prelude::logWarning(
          logger, Doc("the interface file") + " " + Doc("'" + Compile::ObjectFile::objectFilePath(path) + "'") + " " +
                      "could not be written, so the next run checks" + " " + Doc("'" + path + "'") + " " +
                      "again:" + " " + Doc(failure.what()));
    }
  }
  return result;
}

// What to do about an installed standard library that cannot be used: the
// reason, each of its lines indented, and how to have it reinstalled.
[[noreturn]] void damagedStandardLibrary(const std::string& file, const std::string& reason) {
  const std::string folder = std::filesystem::path(file).parent_path().string();
  std::string message = "The installed standard library '" + file + "' is damaged:";
  std::istringstream lines(reason);
  for (std::string line; std::getline(lines, line);) message += "\n  " + line;
  throw RunFailure(message + "\nDelete the folder '" + folder + "' and run again to have it reinstalled.");
}

// Every declaration the system itself refers to by name, and which the
// standard library the program carries declares, must be in the installed
// one: an installed text that lost one (emptied or edited by hand) would
// otherwise fail every later check with an internal error.
void checkStandardLibraryComplete(const CheckedProg& prog, const std::string& file) {
  namespace StdLib = Libraries::StandardLibrary;
  const std::string& carried = StdLib::standardLibraryContent();
  for (StdLib::StdLibFunction f : StdLib::enumFrom(StdLib::minStdLibFunction)) {
    const std::string& name = StdLib::stdLibFunctionName(f);
    if (carried.find("\n" + name + " :") == std::string::npos) continue;
    const Syntax::Identifier wanted = StdLib::identifierOf(f);
    bool found = false;
    for (const auto& decl : prog.decls)
      if (Syntax::identifierOf(decl) == wanted) { found = true; break; }
    if (!found) {
      const std::string folder = std::filesystem::path(file).parent_path().string();
      throw RunFailure("The installed standard library '" + file + "' is damaged: it does not declare '" +
                       StdLib::stdLibFunctionName(f) + "'. Delete the folder '" + folder +
                       "' and run again to have it reinstalled.");
    }
  }
}

} // namespace

CheckedProg typeCheckOrLoadProg(Logger& logger, Syntax::Module module, const std::vector<CheckedProg>& imports,
                                const std::string& path) {
  return typeCheckOrLoadText(logger, module, imports, path, readSpecification(path), InterfaceFile::Use);
}

CheckedProg loadLibrary(Logger& logger, const Libraries::Library& library) {
  const Doc heading = Doc("Loading library") + " " + Doc("'" + library.libraryInfo.libraryName + "'");
  return Torvane::Prelude::logCompilerSection(logger, Torvane::Prelude::MinDetail, heading, [&] {
    std::string file;
    try {
      file = Libraries::findLibraryContentFile(logger, library);
    } catch (const Torvane::Prelude::IOFailure& failure) {
      // A user folder that cannot be written to (read-only, or a file where
      // a folder belongs) does not stop a check: the library is checked
      // from the text the program carries, and nothing is written.
      Torvane::Prelude::logWarning(logger, Doc("the library") + " " +
                                               Doc("'" + library.libraryInfo.libraryName + "'") + " " +
                                               "could not be installed, so the copy built into Torvane is used:" +
                                               " " + Doc(failure.what()));
      return typeCheckOrLoadText(logger, Syntax::Module::StdLib, {}, library.libraryInfo.libraryName + ".trv",
                                 library.libraryContent, InterfaceFile::Skip);
    }
    if (&library != &Libraries::StandardLibrary::standardLibrary())
      return typeCheckOrLoadProg(logger, Syntax::Module::StdLib, {}, file);
    // The installed text is used as it is, so one removed or edited by hand
    // fails here: the failure names the file and how to reinstall it.
    CheckedProg prog = [&] {
      try {
        return typeCheckOrLoadProg(logger, Syntax::Module::StdLib, {}, file);
      } catch (const Compile::Error::CompileErrorException& e) {
        damagedStandardLibrary(
            file, Torvane::Prelude::layoutAsText(Compile::Error::Message::prettyCompileError(e.error())));
      } catch (const RunFailure& failure) {
        damagedStandardLibrary(file, failure.text());
      }
    }();
    checkStandardLibraryComplete(prog, file);
    return prog;
  });
}

std::pair<std::vector<CheckedProg>, CheckedProg> typeCheckUserProg(Logger& logger, const std::string& specification) {
  std::vector<CheckedProg> imports{loadLibrary(logger, Libraries::StandardLibrary::standardLibrary())};
  CheckedProg prog = typeCheckOrLoadProg(logger, Syntax::Module::User, imports, specification);
  return {std::move(imports), std::move(prog)};
}

CheckedExpr parseAndTypeCheckExpr(Logger& logger, const std::string& text) {
  std::vector<CheckedProg> imports{loadLibrary(logger, Libraries::StandardLibrary::standardLibrary())};
  const auto context = typingDeclCtxOfImports(logger, imports);
  // Reading (lexing, layout, parsing) fails with a message alone: whatever
  // the reader found wrong comes back as a raw parse error carrying its
  // one-line description. Elaboration failures keep their kind.
  const Syntax::PartialExpr raw = [&] {
    try {
      return Syntax::readExpr(text);
    } catch (const Syntax::ParseErrorException& e) {
      Compile::Error::throwCompileError(
          Compile::Error::ParseError{Syntax::RawParseError{Syntax::describeParseError(e.error())}});
    }
  }();
  const Syntax::NamedExpr expr = [&] {
    try {
      return Syntax::elabExpr(raw);
    } catch (const Syntax::ParseErrorException& e) {
      raiseParseError(e);
    }
  }();
  const auto scoped = Compile::Scope::scopeCheckClosedExpr<Syntax::Builtin>(expr);
  const auto typed = Compile::Type::typeCheckExpr<StdB>(
      logger, Compile::Type::Subsystem::Standard::InstanceBuiltins::standardBuiltinInstances(), context, scoped);
  return Standard::fromTypingBuiltins(typed);
}

} // namespace Torvane::Load

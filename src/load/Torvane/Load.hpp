#pragma once
// Loading specifications: from a file to its checked program.
//
// The standard library and then the user's specification are each read, and
// either restored from the interface file beside them (when it holds the
// hash of the current text) or parsed, scope-checked, checked under the
// standard typing system and written to a fresh interface file. An interface
// file is written only after a successful check.
//
// A failure is raised, never written: a compile error
// (`CompileErrorException`, among them an expression nested too deeply), or
// `RunFailure` for a specification file that cannot be read or an installed
// standard library that is damaged. The mode that called the loader reports
// it.
#include <string>
#include <utility>
#include <vector>

#include "Torvane/Compile/ObjectFile.hpp"
#include "Torvane/Libraries.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Name.hpp"

namespace Torvane::Load {

using CheckedProg = Compile::ObjectFile::CheckedProg;
using CheckedExpr = Syntax::Expr<Expr::DeBruijn::Ix, Syntax::Builtin>;

// The library's checked program (installed into the user folder first when
// needed).
CheckedProg loadLibrary(Torvane::Prelude::Logger& logger, const Libraries::Library& library);

// The checked program of a specification file, checked against the
// imports, restored from or written to its interface file.
CheckedProg typeCheckOrLoadProg(Torvane::Prelude::Logger& logger, Syntax::Module module,
                                const std::vector<CheckedProg>& imports, const std::string& path);

// The standard library (the one import) and the checked program of the
// user's specification file.
std::pair<std::vector<CheckedProg>, CheckedProg> typeCheckUserProg(Torvane::Prelude::Logger& logger,
                                                                   const std::string& specification);

// One expression checked against the standard library.
CheckedExpr parseAndTypeCheckExpr(Torvane::Prelude::Logger& logger, const std::string& text);

} // namespace Torvane::Load

#pragma once
// The Agda backend: a checked specification as the text of one Agda module
// (options pragma, import lines, module header, one block per declaration).
// Networks, datasets, parameters and postulates become postulates;
// definitions keep their type signature; properties are proved from the
// verification cache through `checkSpecification`, or postulated when no
// cache is given.
#include <optional>
#include <string>

#include "Torvane/Backend/Agda/Code.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Prelude/IO.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Backend::Agda {

using Code::AgdaOptions;

// The generated-file format: "Agda", version 2.6.2, comments "--", an
// empty line after the header.
const Torvane::Prelude::ExternalOutputFormat& agdaOutputFormat();

// The pass "compilation to Agda": monomorphises the program, capitalises the
// names of its predicates and translates it. Raises the compile errors of
// those steps; returns a document without annotations.
Torvane::Prelude::Doc compileProgToAgda(Torvane::Prelude::Logger& logger,
                                        const Syntax::Prog<Expr::DeBruijn::Ix, Syntax::Builtin>& prog,
                                        const AgdaOptions& options);

// Writes the module with the Agda generated-file header to the file (parent
// folders created) or, without a path, to standard output.
void writeAgdaFile(Torvane::Prelude::Logger& logger, const std::optional<std::string>& output,
                   const Torvane::Prelude::Doc& document);

// The module name: the given name, else the output's file name without its
// last extension, else "Spec".
std::string agdaModuleName(const AgdaOptions& options);

// What is wrong with the options, as a message for the user, or nothing: a
// module name that is not a dotted Agda module name, or an output path
// whose file name gives an empty module name.
std::optional<std::string> checkAgdaOptions(const AgdaOptions& options);

// The text between the double quotes of an Agda string literal for the
// path: backslash, double quote and control characters escaped, every other
// character (blanks and non-ASCII included) unchanged.
std::string agdaStringLiteralBody(const std::string& text);

} // namespace Torvane::Backend::Agda

#pragma once
// Compile mode: translates a specification to one target. This header holds
// the mode's option record, which verify and export mode also build, and
// the documents of the explicit and loss-function targets.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Torvane/Backend/Prelude.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile {

struct CompileOptions {
  Torvane::Backend::Prelude::Target target;
  std::string specification;
  // In command-line order; empty means every declaration.
  std::vector<std::string> declarationsToCompile;
  // Keyed by resource name; one entry per distinct name.
  std::map<std::string, std::string> networkLocations;
  std::map<std::string, std::string> datasetLocations;
  std::map<std::string, std::string> parameterValues;
  std::optional<std::string> output;
  std::optional<std::string> moduleName;
  std::optional<std::string> verificationCache;
  bool outputAsJSON = false;

  friend bool operator==(const CompileOptions&, const CompileOptions&) = default;
};

// Compile mode: loads and checks the specification, keeps the declarations
// asked for (all when none is named) and translates the program to the
// target. The verifier-query targets, the Agda target and the explicit
// target are available so far.
void compile(const Torvane::Prelude::LoggingSettings& settings, const CompileOptions& options);

// What the explicit target writes for a checked program with the standard
// library merged in: the program after the passes before the backends, as
// JSON with `asJSON`, as text otherwise. Raises `CompileErrorException`.
Torvane::Prelude::Doc explicitProgram(Torvane::Prelude::Logger& logger,
                                      const Syntax::Prog<Expr::DeBruijn::Ix, Syntax::Builtin>& merged, bool asJSON);
// What a loss-function target writes for such a program under the logic.
Torvane::Prelude::Doc lossProgram(Torvane::Prelude::Logger& logger, Backend::Prelude::DifferentiableLogicID logic,
                                  const Syntax::Prog<Expr::DeBruijn::Ix, Syntax::Builtin>& merged, bool asJSON);

} // namespace Torvane::Compile

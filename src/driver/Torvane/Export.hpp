#pragma once
// Export mode: writes a verified specification as a module for an
// interactive theorem prover, from the cache index of its verification
// folder: the specification, resources and properties recorded there are
// compiled to the theorem prover's target, the properties referring to the
// folder.
#include <optional>
#include <string>

#include "Torvane/Backend/Prelude.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace Torvane::Export {

struct ExportOptions {
  Torvane::Backend::Prelude::ITP target = Torvane::Backend::Prelude::ITP::Agda;
  std::string verificationCache;
  std::optional<std::string> output;
  std::optional<std::string> moduleName;

  friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

// Export mode (`export` is a C++ keyword). A missing or undecodable cache
// index prints its message on standard error and ends the run with status
// 1; everything else is compile mode's.
void exportSpecification(const Torvane::Prelude::LoggingSettings& settings, const ExportOptions& options);

} // namespace Torvane::Export

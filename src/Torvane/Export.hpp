#pragma once
// Export mode: writes a verified specification as a module for an
// interactive theorem prover. This header holds the mode's option record.
#include <optional>
#include <string>

#include "Torvane/Backend/Prelude.hpp"

namespace Torvane::Export {

struct ExportOptions {
  Torvane::Backend::Prelude::ITP target = Torvane::Backend::Prelude::ITP::Agda;
  std::string verificationCache;
  std::optional<std::string> output;
  std::optional<std::string> moduleName;

  friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

} // namespace Torvane::Export

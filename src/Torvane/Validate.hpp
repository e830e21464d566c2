#pragma once
// Validate mode: checks that a verification cache still holds.
#include <string>

#include "Torvane/Prelude/Logging.hpp"

namespace Torvane::Validate {

struct ValidateOptions {
  std::string verificationCache;

  friend bool operator==(const ValidateOptions&, const ValidateOptions&) = default;
};

// Prints "Status: verified", "Status: unverified" or "Status: unknown"
// (with the explanation of the changed or missing resources); exit code 0
// for each. An unreadable cache index or result file ends the run with
// exit code 1.
void validate(const Torvane::Prelude::LoggingSettings& settings, const ValidateOptions& options);

} // namespace Torvane::Validate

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
// for each. Single properties without a result file (compiled, never
// verified) give "Status: unverified", unreadable or damaged result files
// "Status: unknown", each followed by the list of those properties and
// their files; both end the run with exit code 1. An unreadable cache
// index ends the run with its message and exit code 1.
void validate(const Torvane::Prelude::LoggingSettings& settings, const ValidateOptions& options);

} // namespace Torvane::Validate

#pragma once
// Validate mode: checks that a verification cache still holds. This header
// holds the mode's option record.
#include <string>

namespace Torvane::Validate {

struct ValidateOptions {
  std::string verificationCache;

  friend bool operator==(const ValidateOptions&, const ValidateOptions&) = default;
};

} // namespace Torvane::Validate

#pragma once
// Check mode: type-checks a specification, optionally under a diagnostic
// typing system. This header holds the mode's option record.
#include <string>

#include "Torvane/Backend/Prelude.hpp"

namespace Torvane::TypeCheck {

struct TypeCheckOptions {
  std::string specification;
  Torvane::Backend::Prelude::TypingSystem typingSystem = Torvane::Backend::Prelude::TypingSystem::Standard;

  friend bool operator==(const TypeCheckOptions&, const TypeCheckOptions&) = default;
};

} // namespace Torvane::TypeCheck

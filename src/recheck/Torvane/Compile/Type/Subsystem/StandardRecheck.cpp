// Re-checking under the standard typing system and its auxiliary
// input/output constraints (the linearity and polarity typing systems
// instantiate the same for their own builtin sets; the standard system's
// instance serves the tests).
#include "Torvane/Compile/Type/Subsystem/Instantiate.tpp"
#include "Torvane/Compile/Type/Subsystem/Standard.hpp"

TORVANE_INSTANTIATE_LAYER(Recheck, Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin)

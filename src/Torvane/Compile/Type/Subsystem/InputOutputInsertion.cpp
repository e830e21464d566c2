#include "Torvane/Compile/Type/Subsystem/InputOutputInsertion.tpp"

#include "Torvane/Compile/Type/Subsystem/Standard.hpp"

// The linearity and polarity typing systems instantiate the insertion for
// their own builtin sets; the standard system's instance serves its tests.
TORVANE_INSTANTIATE_INPUT_OUTPUT_INSERTION(Torvane::Compile::Type::Subsystem::Standard::StandardTypingBuiltin)

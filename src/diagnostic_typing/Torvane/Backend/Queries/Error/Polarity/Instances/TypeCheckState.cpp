// The checker state instantiated for the polarity builtins (part of the typecheck
// layer, see TypeCheck.cpp).
#include "Torvane/Backend/Queries/Error/Polarity.hpp"
#include "Torvane/Compile/Type/Monad/Instantiate.tpp"

TORVANE_INSTANTIATE_TYPE_CHECKER_STATE(Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin)

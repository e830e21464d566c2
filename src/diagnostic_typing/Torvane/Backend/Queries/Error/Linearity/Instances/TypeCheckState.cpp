// The checker state instantiated for the linearity builtins (part of the typecheck
// layer, see TypeCheck.cpp).
#include "Torvane/Backend/Queries/Error/Linearity.hpp"
#include "Torvane/Compile/Type/Monad/Instantiate.tpp"

TORVANE_INSTANTIATE_TYPE_CHECKER_STATE(Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)

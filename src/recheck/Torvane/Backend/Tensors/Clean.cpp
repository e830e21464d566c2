/*
 * Instantiates the higher-order clean-up templates for the standard builtin set.
 */
#include "Torvane/Backend/Tensors/Clean.tpp"

TORVANE_INSTANTIATE_BACKEND_TENSORS_CLEAN(Torvane::Syntax::Builtin)

/*
 * Instantiates the Syntax layer for `Fixture::Set`, and no other.
 */
#include "../Set.hpp"
#include "Torvane/Syntax/Instantiate.tpp"

TORVANE_INSTANTIATE_LAYER(Syntax, Fixture::Set)

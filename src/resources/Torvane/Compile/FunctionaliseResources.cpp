/*
 * Instantiates the resource functionalisation templates for the `Builtin` set.
 */
#include "Torvane/Compile/FunctionaliseResources.tpp"

#include "Torvane/Syntax/Builtin.hpp"

TORVANE_INSTANTIATE_FUNCTIONALISE_RESOURCES(Torvane::Syntax::Builtin)

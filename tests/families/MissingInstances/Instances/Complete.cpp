/*
 * Instantiates the normalised and hashing expression families separately for `Fixture::Complete`.
 */
#include "../Set.hpp"
#include "Torvane/Expr/Hashing.tpp"
#include "Torvane/Expr/Normalised.tpp"

TORVANE_INSTANTIATE_EXPR_NORMALISED(Fixture::Complete)
template struct Torvane::Expr::Hashing::HashingFamily<Fixture::Complete>;

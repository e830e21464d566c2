// Comparison, substitution, normalised values and hashing instantiated for
// the linearity builtins. The expr layer is spread over two files (with
// ExprConvert.cpp) so that neither is slow to compile.
#include "Torvane/Backend/Queries/Error/Linearity.hpp"
#include "Torvane/Expr/DeBruijn.tpp"
#include "Torvane/Expr/Hashing.tpp"
#include "Torvane/Expr/Normalised.tpp"
#include "Torvane/Syntax/AST.tpp"

template struct Torvane::Syntax::ExprComparisonFamily<Torvane::Expr::DeBruijn::Ix, Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin>;
template struct Torvane::Expr::DeBruijn::SubstFamily<Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin>;
template struct Torvane::Expr::Normalised::NormalisedFamily<Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin>;
template struct Torvane::Expr::Hashing::HashingFamily<Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin>;

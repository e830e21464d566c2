// Comparison, substitution, normalised values and hashing instantiated for
// the standard typing system's builtins. The expr layer is spread over two
// files (with ExprConvert.cpp) so that neither is slow to compile.
#include "Torvane/Compile/Type/Subsystem/Standard/Core.hpp"
#include "Torvane/Expr/DeBruijn.tpp"
#include "Torvane/Expr/Hashing.tpp"
#include "Torvane/Expr/Normalised.tpp"
#include "Torvane/Syntax/AST.tpp"

template struct Torvane::Syntax::ExprComparisonFamily<Torvane::Expr::DeBruijn::Ix, Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin>;
template struct Torvane::Expr::DeBruijn::SubstFamily<Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin>;
template struct Torvane::Expr::Normalised::NormalisedFamily<Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin>;
template struct Torvane::Expr::Hashing::HashingFamily<Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin>;

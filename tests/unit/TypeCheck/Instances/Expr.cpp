// Comparison, substitution, normalised values and hashing instantiated for
// the checker's test builtins. The expr layer is spread over three files (with
// ExprConvert.cpp and ExprPrint.cpp) so that none of them is slow to compile.
#include "../CheckTestBuiltin.hpp"
#include "Torvane/Expr/DeBruijn.tpp"
#include "Torvane/Expr/Hashing.tpp"
#include "Torvane/Expr/Normalised.tpp"
#include "Torvane/Syntax/AST.tpp"

template struct Torvane::Syntax::ExprComparisonFamily<Torvane::Expr::DeBruijn::Ix, CheckTest::TestBuiltin>;
template struct Torvane::Expr::DeBruijn::SubstFamily<CheckTest::TestBuiltin>;
template struct Torvane::Expr::Normalised::NormalisedFamily<CheckTest::TestBuiltin>;
template struct Torvane::Expr::Hashing::HashingFamily<CheckTest::TestBuiltin>;

// The traversals and builtin conversions of the expr layer instantiated for
// the checker's test builtins: free variables and builtins, within the set
// and from and to the standard builtins (part of the expr layer, see
// Expr.cpp).
#include "../CheckTestBuiltin.hpp"
#include "Torvane/Compile/Prelude/Traversals.tpp"

template struct Torvane::Compile::Prelude::TraversalsFamily<Torvane::Expr::DeBruijn::Ix, CheckTest::TestBuiltin>;
template struct Torvane::Compile::Prelude::TraversalsFamily<Torvane::Syntax::Name, CheckTest::TestBuiltin>;
template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Expr::DeBruijn::Ix, CheckTest::TestBuiltin,
                                                                   CheckTest::TestBuiltin>;
template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Syntax::Name, CheckTest::TestBuiltin,
                                                                   CheckTest::TestBuiltin>;
template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Expr::DeBruijn::Ix, Torvane::Syntax::Builtin,
                                                                   CheckTest::TestBuiltin>;
template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Expr::DeBruijn::Ix, CheckTest::TestBuiltin,
                                                                   Torvane::Syntax::Builtin>;

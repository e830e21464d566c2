// The traversals and conversions of the expr layer instantiated for
// the polarity builtins: free variables and builtins (within the set, and from and to
// the standard builtins), quoting, descoping and the conversion to
// printable syntax (part of the expr layer, see Expr.cpp).
#include "Torvane/Backend/Queries/Error/Polarity.hpp"
#include "Torvane/Compile/Descope.tpp"
#include "Torvane/Compile/Prelude/Traversals.tpp"
#include "Torvane/Compile/Prelude/Unnormalise.tpp"
#include "Torvane/Compile/Print.tpp"

template struct Torvane::Compile::Prelude::TraversalsFamily<Torvane::Expr::DeBruijn::Ix, Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin>;
template struct Torvane::Compile::Prelude::TraversalsFamily<Torvane::Syntax::Name, Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin>;
template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Expr::DeBruijn::Ix, Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin, Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin>;
template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Syntax::Name, Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin, Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin>;
template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Expr::DeBruijn::Ix, Torvane::Syntax::Builtin,
                                                                   Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin>;
template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Expr::DeBruijn::Ix, Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin,
                                                                   Torvane::Syntax::Builtin>;
template struct Torvane::Compile::Prelude::Unnormalise::UnnormaliseFamily<Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin>;
template struct Torvane::Compile::Descope::DescopeFamily<Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin>;
template struct Torvane::Compile::Print::ConvertBuiltinsFamily<Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin>;

// The traversals and conversions of the expr layer instantiated for the
// standard typing system's builtins: free variables and builtins (within the
// set, and from and to the standard builtins), quoting, descoping and the
// conversion to printable syntax (part of the expr layer, see Expr.cpp).
#include "Torvane/Compile/Type/Subsystem/Standard/Core.hpp"
#include "Torvane/Compile/Descope.tpp"
#include "Torvane/Compile/Prelude/Traversals.tpp"
#include "Torvane/Compile/Prelude/Unnormalise.tpp"
#include "Torvane/Compile/Print.tpp"

template struct Torvane::Compile::Prelude::TraversalsFamily<Torvane::Expr::DeBruijn::Ix, Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin>;
template struct Torvane::Compile::Prelude::TraversalsFamily<Torvane::Syntax::Name, Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin>;
template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Expr::DeBruijn::Ix, Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin, Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin>;
template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Syntax::Name, Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin, Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin>;
template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Expr::DeBruijn::Ix, Torvane::Syntax::Builtin,
                                                                   Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin>;
template struct Torvane::Compile::Prelude::BuiltinConversionFamily<Torvane::Expr::DeBruijn::Ix, Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin,
                                                                   Torvane::Syntax::Builtin>;
template struct Torvane::Compile::Prelude::Unnormalise::UnnormaliseFamily<Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin>;
template struct Torvane::Compile::Descope::DescopeFamily<Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin>;
template struct Torvane::Compile::Print::ConvertBuiltinsFamily<Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin>;

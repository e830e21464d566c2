// The message printers and typing-failure holders instantiated for the
// builtin sets whose terms compile errors carry: the standard builtins, and
// the standard typing system's builtins (with the expression walks printing
// needs for them).
#include "Torvane/Compile/Descope.tpp"
#include "Torvane/Compile/Error/Message/Print.tpp"
#include "Torvane/Compile/Error/TypingError.tpp"
#include "Torvane/Compile/Prelude/Unnormalise.tpp"
#include "Torvane/Compile/Print.tpp"
#include "Torvane/Backend/Queries/Error/Polarity/Core.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/Core.hpp"
#include "Torvane/Expr/DeBruijn.tpp"
#include "Torvane/Expr/Normalised.tpp"
#include "Torvane/Syntax/AST.tpp"

TORVANE_INSTANTIATE_SYNTAX_AST(Torvane::Expr::DeBruijn::Ix,
                               Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin)
TORVANE_INSTANTIATE_SYNTAX_AST(Torvane::Syntax::Name,
                               Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin)
TORVANE_INSTANTIATE_EXPR_NORMALISED(Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin)
TORVANE_INSTANTIATE_COMPILE_PRINT(Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin)

TORVANE_INSTANTIATE_ERROR_MESSAGE_PRINT(Torvane::Syntax::Builtin)
TORVANE_INSTANTIATE_ERROR_MESSAGE_PRINT(Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin)

// The debug text of the polarity constraint contexts that compile errors carry.
TORVANE_INSTANTIATE_EXPR_DEBRUIJN(Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin)
TORVANE_INSTANTIATE_EXPR_NORMALISED(Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin)

// Typing failures over the standard builtins and the standard typing
// system's builtins.
TORVANE_INSTANTIATE_TYPING_ERROR(Torvane::Syntax::Builtin)
TORVANE_INSTANTIATE_TYPING_ERROR(Torvane::Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin)

// The generic checker, its solvers, the normaliser, the walks, the printers
// and the re-check instantiated for the linearity builtins.
#include "Torvane/Backend/Queries/Error/Linearity.hpp"

#include "Torvane/Compile/Descope.tpp"
#include "Torvane/Compile/Error/Message/Print.tpp"
#include "Torvane/Compile/Error/TypingError.tpp"
#include "Torvane/Compile/Normalise/Builtin.tpp"
#include "Torvane/Compile/Normalise/NBE.tpp"
#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Compile/Prelude/Traversals.tpp"
#include "Torvane/Compile/Prelude/Unnormalise.tpp"
#include "Torvane/Compile/Print.tpp"
#include "Torvane/Compile/Type.tpp"
#include "Torvane/Compile/Type/Bidirectional.tpp"
#include "Torvane/Compile/Type/Force.tpp"
#include "Torvane/Compile/Type/Generalise.tpp"
#include "Torvane/Compile/Type/Monad/Instantiate.tpp"
#include "Torvane/Compile/Type/Subsystem.tpp"
#include "Torvane/Compile/Type/Subsystem/InputOutputInsertion.tpp"
#include "Torvane/Expr/DeBruijn.tpp"
#include "Torvane/Expr/Hashing.tpp"
#include "Torvane/Expr/Normalised.tpp"
#include "Torvane/Syntax/AST.tpp"

// The macros rely on the `.tpp` bodies included above, so an include and the lines that need it
// must stay together. The syntax tree is instantiated for two kinds of variable, `Ix` and `Name`,
// and builtin conversion in both directions between the standard set and this one, because each
// ordered pair is a separate template instance. A template used with this set whose body is not
// visible at the use and which is instantiated nowhere fails at link time, not when its user is
// compiled. Keep each explicit instantiation in one source file, since a program may define it
// once.
TORVANE_INSTANTIATE_SYNTAX_AST(Torvane::Expr::DeBruijn::Ix, Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
TORVANE_INSTANTIATE_SYNTAX_AST(Torvane::Syntax::Name, Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
TORVANE_INSTANTIATE_EXPR_DEBRUIJN(Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
TORVANE_INSTANTIATE_EXPR_NORMALISED(Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
TORVANE_INSTANTIATE_EXPR_HASHING(Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
TORVANE_INSTANTIATE_COMPILE_PRINT(Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
TORVANE_INSTANTIATE_ERROR_MESSAGE_PRINT(Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
TORVANE_INSTANTIATE_TYPING_ERROR(Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
TORVANE_INSTANTIATE_COMPILE_TRAVERSALS(Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
TORVANE_INSTANTIATE_COMPILE_BUILTIN_CONVERSION(Torvane::Expr::DeBruijn::Ix, Torvane::Syntax::Builtin,
                                               Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
TORVANE_INSTANTIATE_COMPILE_BUILTIN_CONVERSION(Torvane::Expr::DeBruijn::Ix,
                                               Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin,
                                               Torvane::Syntax::Builtin)
TORVANE_INSTANTIATE_NORMALISE_NBE(Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
TORVANE_INSTANTIATE_NORMALISE_BUILTIN(Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
TORVANE_INSTANTIATE_TYPE_CHECKER_STATE(Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
TORVANE_INSTANTIATE_TYPE_CHECK(Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
TORVANE_INSTANTIATE_INPUT_OUTPUT_INSERTION(Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)
TORVANE_INSTANTIATE_TYPE_SUBSYSTEM_RECHECK(Torvane::Backend::Queries::Error::Linearity::Core::LinearityBuiltin)

// The message printers and typing-failure holders instantiated for the
// standard builtins, and the normalised values of the polarity builtins
// (the debug text of the polarity constraint contexts that compile errors
// carry). The standard typing system's builtins have their own files, one
// per layer, in Instances/.
#include "Torvane/Backend/Queries/Error/Polarity/Core.hpp"
#include "Torvane/Compile/Error/Instantiate.tpp"
#include "Torvane/Expr/Normalised.tpp"
#include "Torvane/Syntax/AST.tpp"

TORVANE_INSTANTIATE_LAYER(Diagnostics, Torvane::Syntax::Builtin)

// (Compile errors, in this library, carry polarity values, so their family
// is compiled here too; the polarity typing system's own files, in a
// library above this one, instantiate its whole expression layer.)
TORVANE_INSTANTIATE_EXPR_NORMALISED(Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin)

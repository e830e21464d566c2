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

// (The comparison of closure bodies they use is compiled here from AST.tpp:
// the polarity builtins have no ordering, so the whole comparison family
// cannot be instantiated for them.)
TORVANE_INSTANTIATE_EXPR_NORMALISED(Torvane::Backend::Queries::Error::Polarity::Core::PolarityBuiltin)

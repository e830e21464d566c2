// The builtin evaluators for the standard builtins.
#include "Torvane/Compile/Normalise/Builtin.tpp"

namespace Torvane::Compile::Normalise::Builtin {

bool isDerived(const BuiltinFunction& f) noexcept { return f.kind() == BuiltinFunction::Kind::Implies; }

} // namespace Torvane::Compile::Normalise::Builtin

TORVANE_INSTANTIATE_NORMALISE_BUILTIN(Torvane::Syntax::Builtin)

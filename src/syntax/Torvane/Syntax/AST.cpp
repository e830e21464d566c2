/*
 * Raises internal errors as exceptions and applies the AST instantiation macro to Name and
 * Builtin.
 */
#include "Torvane/Syntax/AST.hpp"

#include "Torvane/Syntax/AST.tpp"

namespace Torvane::Syntax {

void developerError(const std::string& message) { throw Prelude::DeveloperError(message); }

} // namespace Torvane::Syntax

TORVANE_INSTANTIATE_SYNTAX_AST(Torvane::Syntax::Name, Torvane::Syntax::Builtin)

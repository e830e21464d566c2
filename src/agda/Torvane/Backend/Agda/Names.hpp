#pragma once
// The names the Agda module defines and binds must be usable there as they
// are: a declaration or a bound variable named by a reserved word of Agda
// (`data`, `open`, `record`, ...) is refused, and so are two declarations
// that share a name once predicates are capitalised (`module` and
// `Module`). Nothing is renamed, so every name in the module is the
// user's (a property keeps the name it has in the verification cache).
#include <string_view>

#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Backend::Agda::Names {

// Whether the name is a keyword of Agda or one of its sorts (`Set`,
// `Set1`, `Set₁`, `Prop`, ...), which Agda does not accept as a name.
bool isAgdaReservedWord(std::string_view name);

// `original` is the program before capitalisation, `renamed` the program
// after it: the same declarations in the same order. Raises
// `AgdaReservedName` for the first declaration, or variable bound in one,
// whose Agda name is reserved, and `AgdaNameClash` for the first
// declaration whose Agda name an earlier one already has.
void checkAgdaNames(const Syntax::Prog<Expr::DeBruijn::Ix, Syntax::Builtin>& original,
                    const Syntax::Prog<Expr::DeBruijn::Ix, Syntax::Builtin>& renamed);

} // namespace Torvane::Backend::Agda::Names

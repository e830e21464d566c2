// The types of the syntax library's builtins under the standard typing
// system (the typing system's own builtins: TypingType.cpp).
#include "Torvane/Compile/Type/Subsystem/Standard/Type.hpp"

#include "Torvane/Compile/Type/Subsystem/Standard/TypeOf.tpp"

namespace Torvane::Compile::Type::Subsystem::Standard::Type {

Syntax::Expr<Expr::DeBruijn::Ix, Syntax::Builtin> typeStandardBuiltin(const Syntax::Provenance& p, const Syntax::Builtin& b) {
  return Expr::DSL::fromDSL(p, typeOf::typeOfStandard<Syntax::Builtin>(b));
}

} // namespace Torvane::Compile::Type::Subsystem::Standard::Type

namespace Torvane::Expr::BuiltinInterface {

Expr<Ix, Builtin> BuiltinInterface<Builtin>::typeBuiltin(const Provenance& p, const Builtin& b) {
  return Compile::Type::Subsystem::Standard::Type::typeStandardBuiltin(p, b);
}

} // namespace Torvane::Expr::BuiltinInterface

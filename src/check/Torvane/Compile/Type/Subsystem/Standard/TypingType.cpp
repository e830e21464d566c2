// The types of the standard typing system's own builtins (those of the
// syntax library's builtins: Type.cpp).
#include "Torvane/Compile/Type/Subsystem/Standard/Type.hpp"

#include "Torvane/Compile/Type/Subsystem/Standard/TypeOf.tpp"

namespace Torvane::Compile::Type::Subsystem::Standard::Type {

Syntax::Expr<Expr::DeBruijn::Ix, Core::StandardTypingBuiltin> typeStandardTypingBuiltin(
    const Syntax::Provenance& p, const Core::StandardTypingBuiltin& b) {
  return Expr::DSL::fromDSL(p, typeOf::typeOfStandard<Core::StandardTypingBuiltin>(b.builtin));
}

} // namespace Torvane::Compile::Type::Subsystem::Standard::Type

namespace Torvane::Expr::BuiltinInterface {

Expr<Ix, Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin>
BuiltinInterface<Compile::Type::Subsystem::Standard::Core::StandardTypingBuiltin>::typeBuiltin(const Provenance& p,
                                                                                            const StdB& b) {
  return Compile::Type::Subsystem::Standard::Type::typeStandardTypingBuiltin(p, b);
}

} // namespace Torvane::Expr::BuiltinInterface

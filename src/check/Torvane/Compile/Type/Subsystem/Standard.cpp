// The standard typing system's plug-in (its solver hooks are in
// Standard/Solvers.cpp, its instantiations in Standard/Instances/).
#include "Torvane/Compile/Type/Subsystem/Standard.hpp"

#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/AnnotationRestrictions.hpp"

namespace Torvane::Compile::Type::Subsystem::Standard {

using Expr::DeBruijn::Ix;

// The converter is handed the arguments of each builtin already in the typing set, as its
// signature shows, so it only rewraps the head and reapplies it. Nested builtins therefore need no
// second pass.
Syntax::Expr<Ix, StandardTypingBuiltin> toTypingBuiltins(const Syntax::Expr<Ix, Syntax::Builtin>& e) {
  return Compile::Prelude::mapBuiltins<StandardTypingBuiltin>(&convertToTypingBuiltins<Ix>, e);
}
// Takes the wrapped `Builtin` back out, so a builtin that went through `toTypingBuiltins` comes
// back as the same value.
Syntax::Expr<Ix, Syntax::Builtin> fromTypingBuiltins(const Syntax::Expr<Ix, StandardTypingBuiltin>& e) {
  return Compile::Prelude::mapBuiltins<Syntax::Builtin>(&convertFromTypingBuiltins<Ix>, e);
}
// The lambda names its parameter type because `toTypingBuiltins` is overloaded for expressions and
// declarations; the bare name would not say which one to apply to the expressions inside the
// declaration.
Syntax::Decl<Ix, StandardTypingBuiltin> toTypingBuiltins(const Syntax::Decl<Ix, Syntax::Builtin>& d) {
  return Syntax::traverseDecl([](const Syntax::Expr<Ix, Syntax::Builtin>& e) { return toTypingBuiltins(e); }, d);
}
Syntax::Decl<Ix, Syntax::Builtin> fromTypingBuiltins(const Syntax::Decl<Ix, StandardTypingBuiltin>& d) {
  return Syntax::traverseDecl([](const Syntax::Expr<Ix, StandardTypingBuiltin>& e) { return fromTypingBuiltins(e); }, d);
}

} // namespace Torvane::Compile::Type::Subsystem::Standard

namespace Torvane::Compile::Type::Monad::Class {

using B = Subsystem::Standard::StandardTypingBuiltin;
namespace Restrictions = Subsystem::Standard::AnnotationRestrictions;

// The checker argument stays unnamed because the restriction reads only the declaration and its
// type.
GluedExpr<B> TypeSystem<B>::restrictNetworkType(TypeChecker<B>&, const DeclProvenance& decl, const GluedExpr<B>& type) {
  return Restrictions::restrictStandardNetworkType(decl, type);
}
GluedExpr<B> TypeSystem<B>::restrictDatasetType(TypeChecker<B>&, const DeclProvenance& decl, const GluedExpr<B>& type) {
  return Restrictions::restrictStandardDatasetType(decl, type);
}
// The sort comes before the declaration here and in the restriction, which needs it to choose
// between the inferable and ordinary rules.
GluedExpr<B> TypeSystem<B>::restrictParameterType(TypeChecker<B>&, Syntax::ParameterSort sort, const DeclProvenance& decl,
                                                  const GluedExpr<B>& type) {
  return Restrictions::restrictStandardParameterType(sort, decl, type);
}
// There is no type to hand back: returning normally means accepted, and a rejection leaves as a
// compile error.
void TypeSystem<B>::restrictPropertyType(TypeChecker<B>&, const DeclProvenance& decl, const GluedExpr<B>& type) {
  Restrictions::restrictStandardPropertyType(decl, type);
}

}  // namespace Torvane::Compile::Type::Monad::Class

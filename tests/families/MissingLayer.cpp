// A builtin set that uses a generic family without having joined its layer.
// Compiled (syntax only) by ctest: each case must stop the compilation with
// the message that names the missing line, and the control case must compile.
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Families.hpp"

namespace Missing {
struct Set {
  int tag;
};
} // namespace Missing

#if defined(CASE_DECLARED)
// Control: the set lists the layer, so calls to the family compile (they
// would link against the set's instances file).
TORVANE_BUILTIN_SET(Missing::Set, Syntax, Expr);
#elif defined(CASE_LINE_WITHOUT_DECLARATION)
// The set writes the layer line, but its header does not list the layer.
TORVANE_BUILTIN_SET(Missing::Set, Syntax);
#include "Torvane/Expr/Instantiate.tpp"
TORVANE_INSTANTIATE_LAYER(Expr, Missing::Set)
#endif
// CASE_UNDECLARED: the set lists no layer at all.

std::string show(const Torvane::Expr::Normalised::Value<Missing::Set>& v) {
  return Torvane::Expr::Normalised::showValue(v);
}

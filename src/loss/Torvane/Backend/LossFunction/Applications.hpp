#pragma once
// Applications seen through their nested applications, shared by the
// passes of the loss-function target (module
// Torvane.Backend.LossFunction.Applications).
#include <cstddef>
#include <optional>
#include <vector>

#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Backend::LossFunction::Applications {

using E = Syntax::Expr<Expr::DeBruijn::Ix, Syntax::Builtin>;
using A = Syntax::Arg<Expr::DeBruijn::Ix, Syntax::Builtin>;

// The head and every argument in order (instance resolution may leave a
// function applied in two steps, its implicit arguments and then the rest).
struct Spine {
  E head;
  std::vector<A> args;
};
inline Spine spineOf(const E& e) {
  std::vector<const Syntax::AppExpr<Expr::DeBruijn::Ix, Syntax::Builtin>*> apps;
  const E* current = &e;
  while (auto app = current->asApp()) {
    apps.push_back(app);
    current = &app->fun;
  }
  Spine s{*current, {}};
  for (auto it = apps.rbegin(); it != apps.rend(); ++it)
    s.args.insert(s.args.end(), (*it)->args.begin(), (*it)->args.end());
  return s;
}

// The predicate of a quantifier or a `foreach`: its last explicit argument
// that is a lambda (`forallIndex n p`, `forallIn p xs`).
inline std::optional<std::size_t> predicateArg(const std::vector<A>& args) {
  for (std::size_t i = args.size(); i-- > 0;)
    if (args[i].visibility.isExplicit() && args[i].expr.asLam()) return i;
  return std::nullopt;
}

} // namespace Torvane::Backend::LossFunction::Applications

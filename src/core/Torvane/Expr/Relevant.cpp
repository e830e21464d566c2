/*
 * Turns an expression kind into its constructor's name, as a view of a string literal that stays
 * valid for the whole run.
 */
#include "Torvane/Expr/Relevant.hpp"

namespace Torvane::Expr::Relevant {

std::string_view relExprConstructorName(RelExprKind kind) noexcept {
  switch (kind) {
  case RelExprKind::Universe: return "Universe";
  case RelExprKind::App: return "App";
  case RelExprKind::PartialApp: return "PartialApp";
  case RelExprKind::Pi: return "Pi";
  case RelExprKind::Builtin: return "Builtin";
  case RelExprKind::BoundVar: return "BoundVar";
  case RelExprKind::FreeVar: return "FreeVar";
  case RelExprKind::Let: return "Let";
  case RelExprKind::Lam: return "Lam";
  }
  // Reached only by a value outside the enumerators, such as 9 from a cast.
  return "Lam";
}

} // namespace Torvane::Expr::Relevant

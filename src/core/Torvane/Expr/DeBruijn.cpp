/*
 * Renders indices and levels as record text or as short documents, and lists the levels of an
 * inclusive range; both show functions share one record printer.
 */
#include "Torvane/Expr/DeBruijn.hpp"

#include "Torvane/Prelude/Show.hpp"

namespace Torvane::Expr::DeBruijn {

namespace {

std::string showRecord(std::string_view constructor, std::string_view field, std::int64_t n, int prec) {
  Prelude::Shown shown = Prelude::showRecord(constructor, {{field, Prelude::showInt(n)}});
  // An argument position passes 11, one above function application.
  return prec >= 11 ? shown.inArgument() : shown.str();
}

} // namespace

std::vector<Lv> lvRange(Lv from, Lv to) {
  std::vector<Lv> out;
  for (std::int64_t n = from.value; n <= to.value; ++n) {
    out.push_back(Lv(n));
    // Leaves before the increment: when `to` is INT64_MAX the loop condition can't fail, and ++n
    // would be signed overflow.
    if (n == INT64_MAX) break;
  }
  return out;
}

std::string showIx(Ix ix, int prec) { return showRecord("Ix", "unIx", ix.value, prec); }
std::string showLv(Lv lv, int prec) { return showRecord("Lv", "unLv", lv.value, prec); }

// No range check: a negative index prints with its minus sign.
Prelude::Doc prettyIx(Ix ix) { return Prelude::pretty("\U0001D4F2" + std::to_string(ix.value)); }
Prelude::Doc prettyLv(Lv lv) { return Prelude::pretty("\U0001D4F5" + std::to_string(lv.value)); }

Prelude::Doc prettyIxs(const std::vector<Ix>& ixs) {
  std::vector<Prelude::Doc> docs;
  docs.reserve(ixs.size());
  for (Ix ix : ixs) docs.push_back(prettyIx(ix));
  return Prelude::prettyList(docs);
}

} // namespace Torvane::Expr::DeBruijn

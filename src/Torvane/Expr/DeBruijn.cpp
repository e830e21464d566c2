/*
 * Shows, pretty-prints and serialises de Bruijn indices and levels. Both kinds wrap a signed
 * 64-bit value and share one record display and one eight-byte encoding, so the bytes alone do not
 * tell an Ix from an Lv. A reader must therefore call the getter that matches the putter, in the
 * order of writing.
 */
#include "Torvane/Expr/DeBruijn.hpp"

namespace Torvane::Expr::DeBruijn {

namespace {

std::string showRecord(const char* constructor, const char* field, std::int64_t n, int prec) {
  std::string s = std::string(constructor) + " {" + field + " = " + std::to_string(n) + "}";
  // Precedence 11 is that of a function argument in Haskell's show convention, where the record
  // needs parentheses.
  return prec >= 11 ? "(" + s + ")" : s;
}

void putInt64(std::string& out, std::int64_t n) {
  const auto u = static_cast<std::uint64_t>(n);
  // Most significant byte first: 258 is written as six zero bytes, then 1 and 2.
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((u >> shift) & 0xFF));
}

std::optional<std::int64_t> getInt64(std::string_view in, std::size_t& pos) {
  // Testing pos first keeps the unsigned subtraction from wrapping. On failure pos stays where it
  // was.
  if (pos > in.size() || in.size() - pos < 8) return std::nullopt;
  std::uint64_t u = 0;
  for (int k = 0; k < 8; ++k) u = (u << 8) | static_cast<unsigned char>(in[pos + k]);
  pos += 8;
  return static_cast<std::int64_t>(u);
}

} // namespace

std::vector<Lv> lvRange(Lv from, Lv to) {
  std::vector<Lv> out;
  for (std::int64_t n = from.value; n <= to.value; ++n) {
    out.push_back(Lv(n));
    // Both ends are included, so the loop must stop here before ++n overflows; from > to gives an
    // empty list.
    if (n == INT64_MAX) break;
  }
  return out;
}

std::string showIx(Ix ix, int prec) { return showRecord("Ix", "unIx", ix.value, prec); }
std::string showLv(Lv lv, int prec) { return showRecord("Lv", "unLv", lv.value, prec); }

Prelude::Doc prettyIx(Ix ix) { return Prelude::pretty("\U0001D4F2" + std::to_string(ix.value)); }
Prelude::Doc prettyLv(Lv lv) { return Prelude::pretty("\U0001D4F5" + std::to_string(lv.value)); }

Prelude::Doc prettyIxs(const std::vector<Ix>& ixs) {
  std::vector<Prelude::Doc> docs;
  docs.reserve(ixs.size());
  for (Ix ix : ixs) docs.push_back(prettyIx(ix));
  return Prelude::prettyList(docs);
}

Prelude::Doc prettyLvs(const std::vector<Lv>& lvs) {
  std::vector<Prelude::Doc> docs;
  docs.reserve(lvs.size());
  for (Lv lv : lvs) docs.push_back(prettyLv(lv));
  return Prelude::prettyList(docs);
}

void putIx(std::string& out, Ix ix) { putInt64(out, ix.value); }
void putLv(std::string& out, Lv lv) { putInt64(out, lv.value); }

std::optional<Ix> getIx(std::string_view in, std::size_t& pos) {
  if (auto n = getInt64(in, pos)) return Ix(*n);
  return std::nullopt;
}
std::optional<Lv> getLv(std::string_view in, std::size_t& pos) {
  if (auto n = getInt64(in, pos)) return Lv(*n);
  return std::nullopt;
}

} // namespace Torvane::Expr::DeBruijn

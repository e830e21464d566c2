/*
 * Checks that the names of a program can stand unchanged in an Agda module, and throws a compile
 * error at the first one that cannot. `checkAgdaNames` walks the declarations once in order,
 * testing each name against the reserved words, then against the names already taken, and then
 * searching its type and body for reserved binders. The only state is the map of taken names,
 * local to one call.
 */
#include "Torvane/Backend/Agda/Names.hpp"

#include <array>
#include <map>

#include "Torvane/Backend/Agda/Errors.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Syntax/Rewrite.hpp"

namespace Torvane::Backend::Agda::Names {

namespace {

namespace Err = Compile::Error;
using E = Syntax::Expr<Expr::DeBruijn::Ix, Syntax::Builtin>;

// The keywords of Agda, those of later versions included, so a generated
// module keeps working with them.
constexpr std::array<std::string_view, 50> keywords{
    "abstract",    "coinductive", "constructor", "data",        "do",           "eta-equality", "field",
    "forall",      "hiding",      "import",      "in",          "inductive",    "infix",        "infixl",
    "infixr",      "instance",    "interleaved", "let",         "macro",        "module",       "mutual",
    "no-eta-equality", "opaque",  "open",        "overlap",     "pattern",      "postulate",    "primitive",
    "private",     "public",      "quote",       "quoteContext", "quoteGoal",   "quoteTerm",    "record",
    "renaming",    "rewrite",     "syntax",      "tactic",      "unfolding",    "unquote",      "unquoteDecl",
    "unquoteDef",  "using",       "variable",    "where",       "with",         "Set",          "Prop",
    "Setω"};

// Whether the text is one or more decimal digits, ASCII or subscript.
bool isLevelSuffix(std::string_view text) {
  // Without this the loop would accept an empty suffix. Bare `Set` and `Prop` are matched by the
  // keyword list instead.
  if (text.empty()) return false;
  while (!text.empty()) {
    if (text.front() >= '0' && text.front() <= '9') {
      text.remove_prefix(1);
      continue;
    }
    // Subscript digits U+2080 to U+2089: E2 82 80 to E2 82 89.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xE2 && static_cast<unsigned char>(text[1]) == 0x82 &&
        static_cast<unsigned char>(text[2]) >= 0x80 && static_cast<unsigned char>(text[2]) <= 0x89) {
      // One subscript digit is three bytes, so the whole sequence goes at once. The two digit
      // kinds may be mixed.
      text.remove_prefix(3);
      continue;
    }
    return false;
  }
  return true;
}

// The provenance and name of the first named binder of e whose name is
// reserved, if any.
std::optional<std::pair<Syntax::Provenance, Syntax::Name>> reservedBinder(const E& e) {
  std::optional<std::pair<Syntax::Provenance, Syntax::Name>> found;
  Syntax::Rewrite::forEachDistinctSubterm(e, [&](const E& x) {
    // Once a binder is found, later visits return at once, so the first one found is not
    // overwritten.
    if (found) return false;
    auto check = [&](const auto& binder) {
      // A binder without a name gives nothing to check and is passed over.
      if (std::optional<Syntax::Name> name = Syntax::nameOf(binder); name && isAgdaReservedWord(*name))
        found.emplace(binder.provenance, *name);
    };
    if (const auto* pi = x.asPi()) check(pi->binder);
    else if (const auto* lam = x.asLam()) check(lam->binder);
    else if (const auto* let = x.asLet()) check(let->binder);
    return !found;
  });
  return found;
}

} // namespace

bool isAgdaReservedWord(std::string_view name) {
  for (std::string_view k : keywords)
    if (name == k) return true;
  // `Set12` leaves the suffix "12" and is reserved, while `Settle` leaves "tle" and is an ordinary
  // name.
  for (std::string_view sort : {std::string_view("Set"), std::string_view("Prop")})
    if (name.starts_with(sort) && isLevelSuffix(name.substr(sort.size()))) return true;
  return false;
}

void checkAgdaNames(const Syntax::Prog<Expr::DeBruijn::Ix, Syntax::Builtin>& original,
                    const Syntax::Prog<Expr::DeBruijn::Ix, Syntax::Builtin>& renamed) {
  // The declaration (as the user named it) that first took each Agda name.
  std::map<Syntax::Name, Err::DeclProvenance> taken;
  // The two programs are paired by index alone, so original must have at least as many
  // declarations as renamed, in the same order.
  for (std::size_t k = 0; k < renamed.decls.size(); ++k) {
    const auto& decl = renamed.decls[k];
    // The identifier comes from the original program so that messages show the name the user
    // wrote, while the checks below use the renamed one.
    const Err::DeclProvenance user{Syntax::identifierOf(original.decls[k]), Syntax::provenanceOf(decl)};
    const Syntax::Name& name = Syntax::identifierOf(decl).name;
    if (isAgdaReservedWord(name)) Err::throwCompileError(Err::AgdaReservedName{user, std::nullopt, name});
    // `try_emplace` leaves an existing entry alone, so on a clash `earlier` still holds the first
    // owner. If `module` has been capitalised to `Module`, a later `Module` finds that entry and
    // both declarations are reported.
    auto [earlier, added] = taken.try_emplace(name, user);
    if (!added) Err::throwCompileError(Err::AgdaNameClash{earlier->second, user, name});
    // The type is searched before the body, so a reserved binder in the type is reported first.
    // `bodyOf` yields a pointer that may be null, for a declaration without a body.
    for (const E* e : {&Syntax::typeOf(decl), Syntax::bodyOf(decl)})
      if (e)
        if (auto binder = reservedBinder(*e))
          Err::throwCompileError(Err::AgdaReservedName{user, binder->first, binder->second});
  }
}

} // namespace Torvane::Backend::Agda::Names

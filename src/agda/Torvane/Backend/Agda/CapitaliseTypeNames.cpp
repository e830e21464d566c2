/*
 * Rebuilds a program in one forward walk, growing a set of identifiers to rename and passing each
 * declaration's name, type and body through it. The set holds spellings as they stood before the
 * change, so lookups must use names from the input program. An entry takes effect only from its
 * own declaration onward, so declarations have to come before their uses: an earlier reference
 * would keep the old spelling.
 */
#include "Torvane/Backend/Agda/CapitaliseTypeNames.hpp"

#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Prelude/Misc.hpp"
#include "Torvane/Syntax/Rewrite.hpp"

namespace Torvane::Backend::Agda::CapitaliseTypeNames {

namespace {

using E = Syntax::Expr<Ix, Builtin>;
using Identifiers = std::set<Syntax::Identifier>;

Syntax::Identifier capIdentifier(const Identifiers& caps, const Syntax::Identifier& ident) {
  if (!caps.contains(ident)) return ident;
  return Syntax::Identifier{ident.module, Torvane::Prelude::capitaliseFirstLetter(ident.name)};
}

// Renames the references to registered declarations; a subterm without
// free variables is returned untouched.
struct CapPolicy {
  const Identifiers& caps;

  Syntax::Rewrite::Step<E, E> pre(const E& e, const Syntax::Rewrite::NoCtx&) const {
    if (!e.hasFreeVars()) return Syntax::Rewrite::Step<E, E>::done(e);
    return Syntax::Rewrite::Step<E, E>::descend();
  }
  E freeVar(const E& e, const Syntax::Rewrite::NoCtx&) const {
    const auto& ident = e.asFreeVar()->identifier;
    if (!caps.contains(ident)) return e;
    return E::FreeVar(e.provenance(), capIdentifier(caps, ident));
  }
};

E cap(const Identifiers& caps, const E& e) {
  // An empty set can change nothing, so the traversal is skipped until the first predicate has
  // been met.
  if (caps.empty()) return e;
  CapPolicy policy{caps};
  return Syntax::Rewrite::rewrite<Ix, Builtin>(e, Syntax::Rewrite::NoCtx{}, policy);
}

} // namespace

// A type without arrows passes too: plain `Bool` gives true, as does `Rat -> Bool`. The pass below
// therefore asks for an arrow first, which leaves a property of type `Bool` with its name.
bool returnsBool(const E& type) {
  const E* t = &type;
  while (const auto* pi = t->asPi()) t = &pi->body;
  const auto* b = t->asBuiltin();
  if (!b) return false;
  auto bt = Expr::BuiltinInterface::getBuiltinType(b->builtin);
  return bt && *bt == Syntax::BuiltinType::Bool;
}

Syntax::Prog<Ix, Builtin> capitaliseTypeNames(const Syntax::Prog<Ix, Builtin>& prog) {
  Identifiers caps;
  std::vector<Syntax::Decl<Ix, Builtin>> decls;
  decls.reserve(prog.decls.size());
  for (const auto& decl : prog.decls) {
    if (const auto* a = std::get_if<Syntax::DefAbstract<E>>(&decl)) {
      // An abstract declaration is never registered itself, yet its type may mention predicates
      // declared before it.
      decls.push_back(Syntax::DefAbstract<E>{a->provenance, capIdentifier(caps, a->identifier), a->sort,
                                             cap(caps, a->type)});
      continue;
    }
    const auto& f = std::get<Syntax::DefFunction<E>>(decl);
    // Registered first, so the declaration's own name and its references
    // to itself are capitalised too.
    if (const auto* pi = f.type.asPi(); pi && returnsBool(pi->body)) caps.insert(f.identifier);
    decls.push_back(Syntax::DefFunction<E>{f.provenance, capIdentifier(caps, f.identifier), f.annotations,
                                           cap(caps, f.type), cap(caps, f.body)});
  }
  return Syntax::Main(std::move(decls));
}

} // namespace Torvane::Backend::Agda::CapitaliseTypeNames

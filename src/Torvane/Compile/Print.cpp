// Printing: the display simplifications of named standard syntax, the
// document forms of other subsystems' structures, and the builtin conversion
// instantiated for the standard builtins.
#include "Torvane/Compile/Print.hpp"

#include <string>
#include <utility>
#include <vector>

#include "Torvane/Compile/Prelude/ExprWalk.hpp"
#include "Torvane/Compile/Print.tpp"
#include "Torvane/Prelude/Prettyprinter.hpp"

namespace Torvane::Compile::Print {

namespace {

using Torvane::Prelude::pretty;

// Stands in for the context that `rebuildExpr` hands to each hook; these rewrites depend only on
// the node itself, so it carries nothing.
struct NoContext {};

// The policy's hooks never recurse themselves, so the whole descent into subterms is left to
// `rebuildExpr`.
template <class Policy>
NamedExpr rewrite(const NamedExpr& e, Policy& policy) {
  return Prelude::ExprWalk::rebuildExpr<Name, Builtin>(e, NoContext{}, policy);
}

// Shared by both simplifications: leaves and binders are kept.
struct KeepLeaves {
  NoContext under(NoContext, const NamedBinder&) const { return {}; }
  NamedExpr builtin(const NamedExpr& e, NoContext) const { return e; }
  NamedExpr boundVar(const NamedExpr& e, NoContext) const { return e; }
};

// Strips arguments whose visibility is marked inserted, so that an application shows only the
// arguments that remain.
struct UninsertPolicy : KeepLeaves {
  NamedExpr app(const NamedExpr& e, NamedExpr fun, std::vector<NamedArg> args, NoContext) const {
    std::vector<NamedArg> remaining;
    remaining.reserve(args.size());
    // `args` is held by value, so moving elements out of it leaves the original node `e` intact.
    for (NamedArg& a : args)
      if (!a.visibility.inserted()) remaining.push_back(std::move(a));
    if (const auto* b = fun.asBuiltin()) {
      // A coercion disappears in favour of its last remaining argument, and any earlier ones go
      // with it. If every argument was inserted there is nothing to show in its place, so the bare
      // builtin is returned.
      if (Syntax::isCoercion(b->builtin)) return remaining.empty() ? fun : remaining.back().expr;
      return Syntax::normAppList(e.provenance(), fun, std::move(remaining));
    }
    // Returning the function itself avoids building an application with no arguments.
    if (remaining.empty()) return fun;
    return Expr::DeBruijn::mkAppMerged(e.provenance(), fun, std::move(remaining));
  }
};

// Abbreviates long `LVec` applications to their first argument, a count and their last argument;
// other applications keep all their arguments.
struct ShortenVecPolicy : KeepLeaves {
  NamedExpr app(const NamedExpr& e, NamedExpr fun, std::vector<NamedArg> args, NoContext) const {
    const auto* b = fun.asBuiltin();
    const Syntax::BuiltinConstructor* c = b ? b->builtin.asConstructor() : nullptr;
    // The threshold counts every argument, whatever its visibility. Five arguments stay as they
    // are, while six become the first, `<4 more>` and the last.
    if (c && c->kind() == Syntax::BuiltinConstructor::Kind::LVec && args.size() >= 6) {
      // This reference points into `fun`, so `fun` must not be moved from while `pb` is still in
      // use.
      const Syntax::Provenance& pb = fun.provenance();
      Name placeholder = "<" + std::to_string(args.size() - 2) + " more>";
      // The count travels as the name of a free variable, which lets it sit in the tree as an
      // ordinary explicit argument. The result is meant for display and is no longer equivalent to
      // the input.
      NamedArg middle{pb, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant,
                      NamedExpr::FreeVar(pb, Syntax::Identifier{Syntax::Module::StdLib, std::move(placeholder)})};
      std::vector<NamedArg> kept{std::move(args.front()), std::move(middle), std::move(args.back())};
      // `fun` is known to be a builtin here, so there is no nested application to merge with and
      // `App` can be built directly.
      return NamedExpr::App(e.provenance(), fun, std::move(kept));
    }
    return Expr::DeBruijn::mkAppMerged(e.provenance(), fun, std::move(args));
  }
};

// Applies one policy object to each declaration in turn, keeping their number and order.
template <class Policy>
NamedProg rewriteProg(const NamedProg& p) {
  Policy policy;
  NamedProg out;
  out.decls.reserve(p.decls.size());
  for (const NamedDecl& d : p.decls)
    out.decls.push_back(Syntax::traverseDecl([&](const NamedExpr& e) { return rewrite(e, policy); }, d));
  return out;
}

// Common prefix of both constraint forms; for ID 3 it begins `#3. `.
Doc constraintHeader(std::int64_t constraintID) {
  return Doc("#") + pretty(constraintID) + Doc(". ") + Torvane::Prelude::space();
}

} // namespace

// ---- uninsert --------------------------------------------------------------------

NamedExpr uninsert(const NamedExpr& e) {
  UninsertPolicy policy;
  return rewrite(e, policy);
}
// Only the expression inside is simplified: the argument itself is kept even when its own
// visibility is inserted, because dropping happens at the enclosing application.
NamedArg uninsert(const NamedArg& a) { return NamedArg{a.provenance, a.visibility, a.relevance, uninsert(a.expr)}; }
NamedBinder uninsert(const NamedBinder& b) {
  return NamedBinder{b.provenance, b.displayForm, b.visibility, b.relevance, uninsert(b.type)};
}
NamedDecl uninsert(const NamedDecl& d) {
  return Syntax::traverseDecl([](const NamedExpr& e) { return uninsert(e); }, d);
}
NamedProg uninsert(const NamedProg& p) { return rewriteProg<UninsertPolicy>(p); }

// ---- shortenVec ------------------------------------------------------------------

NamedExpr shortenVec(const NamedExpr& e) {
  ShortenVecPolicy policy;
  return rewrite(e, policy);
}
NamedArg shortenVec(const NamedArg& a) { return NamedArg{a.provenance, a.visibility, a.relevance, shortenVec(a.expr)}; }
// Only the binder's type is rewritten; its display form, visibility and relevance carry over.
NamedBinder shortenVec(const NamedBinder& b) {
  return NamedBinder{b.provenance, b.displayForm, b.visibility, b.relevance, shortenVec(b.type)};
}
NamedDecl shortenVec(const NamedDecl& d) {
  return Syntax::traverseDecl([](const NamedExpr& e) { return shortenVec(e); }, d);
}
NamedProg shortenVec(const NamedProg& p) { return rewriteProg<ShortenVecPolicy>(p); }

// ---- document forms of other subsystems' structures ------------------------------------

Doc prettyMetaID(const Syntax::MetaID& m) { return Syntax::printExternal(NamedExpr::Meta(Syntax::Provenance{}, m)); }

// Renders the two sides as `lhs ~ rhs` after the numbered prefix.
Doc prettyUnificationConstraint(std::int64_t constraintID, const Doc& lhs, const Doc& rhs) {
  using Torvane::Prelude::space;
  return constraintHeader(constraintID) + lhs + space() + Doc("~") + space() + rhs;
}

// Puts the meta that will hold the solution on the left and the goal on the right, as `meta <=
// goal`.
Doc prettyInstanceConstraint(std::int64_t constraintID, const Syntax::MetaID& solutionMeta, const Doc& goal) {
  using Torvane::Prelude::space;
  return constraintHeader(constraintID) + prettyMetaID(solutionMeta) + space() + Doc("<=") + space() + goal;
}

// Keys are turned into documents first, in the order given; duplicates are not merged here.
Doc prettyMetaMapEntries(const std::vector<std::pair<Syntax::MetaID, Doc>>& entries) {
  std::vector<std::pair<Doc, Doc>> docs;
  docs.reserve(entries.size());
  for (const auto& [m, d] : entries) docs.emplace_back(prettyMetaID(m), d);
  return Torvane::Prelude::prettyMapEntries(docs);
}

Doc prettyIntMapDocs(const std::map<std::int64_t, Doc>& entries) { return Torvane::Prelude::prettyIntMap(entries); }

Doc prettyConjunctAll(const std::vector<Doc>& conjuncts) { return Torvane::Prelude::vsep(conjuncts); }

// Puts each alternative after the first on its own line behind `or `: a, b, c gives `a`, then `or
// b`, then `or c`.
Doc prettyDisjunctAll(const std::vector<Doc>& disjuncts) {
  // No alternatives give an empty document; the check must come before `front()`, which needs at
  // least one element.
  if (disjuncts.empty()) return Doc();
  Doc out = disjuncts.front();
  for (std::size_t k = 1; k < disjuncts.size(); ++k) out = out + Torvane::Prelude::line() + Doc("or ") + disjuncts[k];
  return out;
}

Doc prettyTrivial(bool value) { return Doc(value ? "True" : "False"); }

// Joins the operands inline exactly as given, without adding parentheses.
Doc prettyConjunct(const Doc& left, const Doc& right) { return left + Doc(" and ") + right; }
Doc prettyDisjunct(const Doc& left, const Doc& right) { return left + Doc(" or ") + right; }

Doc prettyVectorEquality(const Doc& lhs, const Doc& rhs) {
  using Torvane::Prelude::space;
  return lhs + space() + Syntax::prettyEqualityOpDoc(Syntax::EqualityOp::Eq) + space() + rhs;
}

} // namespace Torvane::Compile::Print

// Stands outside the namespace, so the builtin type is written with its full name; the template
// definitions come from `Print.tpp`, included above.
TORVANE_INSTANTIATE_COMPILE_CONVERT_BUILTINS(Torvane::Syntax::Builtin)

#include "Torvane/Backend/LossFunction/ExactTruth.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "Torvane/Backend/LossFunction/Applications.hpp"
#include "Torvane/Backend/LossFunction/Errors.hpp"
#include "Torvane/Expr/BuiltinPatterns.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Syntax/Rewrite.hpp"

namespace Torvane::Backend::LossFunction::ExactTruth {

namespace {

using Syntax::Builtin;
using Syntax::BuiltinFunction;
using E = Syntax::Expr<Ix, Builtin>;
using A = Syntax::Arg<Ix, Builtin>;
namespace Err = Torvane::Compile::Error;

// What is known of a boolean expression: nothing (it may be graded), or
// that it is certainly a standard boolean, with the comparison of naturals,
// integers or indices that decides it when there is one (a boolean
// parameter decides `p = flag` with none).
struct Comparison {
  Syntax::Provenance provenance;
  Builtin op;
};
struct Exact {
  std::optional<Comparison> comparison;
};
using Verdict = std::optional<Exact>;

std::vector<const A*> explicitArgs(const std::vector<A>& args) {
  std::vector<const A*> out;
  for (const A& a : args)
    if (a.visibility.isExplicit()) out.push_back(&a);
  return out;
}

using Applications::spineOf;

// The predicate of a quantifier or a `foreach`, when it is a lambda.
const Syntax::LamExpr<Ix, Builtin>* predicateOf(const std::vector<A>& args) {
  auto i = Applications::predicateArg(args);
  return i ? args[*i].expr.asLam() : nullptr;
}

bool isRatComparison(const BuiltinFunction& f) {
  if (f.kind() == BuiltinFunction::Kind::Order) return f.orderDomain() == Syntax::OrderDomain::OrderRat;
  return f.equalityDomain() == Syntax::EqualityDomain::EqRat;
}

// Follows the positions a boolean's truth comes from (a connective's
// operands, an `if`'s branches, a `let`'s body, a function's result) down
// to what decides it. Only what the loss typing system itself forces to
// the standard `Bool` counts as exact, so an expression found exact cannot
// be graded.
class Analysis {
public:
  explicit Analysis(const Syntax::Prog<Ix, Builtin>& prog) {
    for (const auto& d : prog.decls) {
      if (const auto* f = std::get_if<Syntax::DefFunction<E>>(&d)) {
        functions_.emplace(f->identifier, f);
      } else if (const auto* a = std::get_if<Syntax::DefAbstract<E>>(&d)) {
        // A boolean parameter is fixed to the standard `Bool`.
        if (auto b = a->type.asBuiltin(); b && b->builtin.asType() &&
                                          *b->builtin.asType() == Syntax::BuiltinType::Bool)
          exactAbstract_.insert(a->identifier);
      }
    }
  }

  // The verdict on e; scope holds the verdicts of the enclosing binders,
  // innermost last (nothing for a lambda's variable). Where no enclosing
  // `let` is known to be exact, the verdict depends on the node alone and
  // is made once per node (the places ask again for nested parts).
  Verdict of(const E& e, std::vector<Verdict>& scope) {
    if (const auto* let = e.asLet()) {
      Verdict bound = of(let->bound, scope);
      const bool known = bound.has_value();
      known_ += known ? 1 : 0;
      scope.push_back(std::move(bound));
      Verdict body = of(let->body, scope);
      scope.pop_back();
      known_ -= known ? 1 : 0;
      return body;
    }
    if (const auto* v = e.asBoundVar()) {
      const auto ix = static_cast<std::size_t>(v->var.value);
      return ix < scope.size() ? scope[scope.size() - 1 - ix] : std::nullopt;
    }
    if (known_ > 0) return ofNode(e, scope);
    if (auto done = memo_.find(e.node()); done != memo_.end()) return done->second;
    Verdict v = ofNode(e, scope);
    memo_.emplace(e.node(), v);
    return v;
  }

  // The verdict on the elements of a property: through each `foreach` to
  // its element.
  Verdict ofProperty(const E& body) {
    std::vector<Verdict> scope;
    const E* e = &body;
    while (true) {
      auto [headExpr, args] = spineOf(*e);
      const E* head = &headExpr;
      const auto* v = head->asFreeVar();
      const auto* lam = predicateOf(args);
      if (!v || v->identifier != foreach_ || !lam) break;
      scope.emplace_back();
      e = &lam->body;
    }
    return of(*e, scope);
  }

private:
  Verdict ofNode(const E& e, std::vector<Verdict>& scope) {
    auto [headExpr, args] = spineOf(e);
    const E* head = &headExpr;
    if (const auto* b = head->asBuiltin()) {
      const BuiltinFunction* f = b->builtin.asFunction();
      if (!f) return std::nullopt;
      using K = BuiltinFunction::Kind;
      switch (f->kind()) {
      case K::Order:
      case K::Equals:
        if (isRatComparison(*f)) return std::nullopt;
        return Exact{Comparison{e.provenance(), b->builtin}};
      case K::And:
      case K::Or:
      case K::Implies:
      case K::Not: return allExact(explicitArgs(args), scope);
      case K::If: {
        // The condition is always standard; the branches share one type,
        // so one exact branch makes the value exact.
        auto m = Expr::BuiltinPatterns::IfExpr::match(e);
        if (!m || std::get<2>(*m).size() != 3) return std::nullopt;
        const auto& branches = std::get<2>(*m);
        Verdict v = of(branches[1].expr, scope);
        if (!v || !v->comparison) {
          Verdict w = of(branches[2].expr, scope);
          if (w && (!v || w->comparison)) v = std::move(w);
        }
        return v;
      }
      case K::Ann: {
        auto operands = explicitArgs(args);
        if (operands.empty()) return std::nullopt;
        return of(operands.back()->expr, scope);
      }
      case K::At: {
        // An element of a `foreach`: its element.
        auto operands = explicitArgs(args);
        if (operands.empty()) return std::nullopt;
        return elementOf(operands.front()->expr, scope);
      }
      default: return std::nullopt;
      }
    }
    if (const auto* g = head->asFreeVar()) {
      if (exactAbstract_.contains(g->identifier)) return Exact{std::nullopt};
      return resultOf(g->identifier);
    }
    return std::nullopt;
  }

  // The verdict on the elements of a vector that is a `foreach` (seen
  // through type annotations); nothing for another vector.
  Verdict elementOf(const E& xs, std::vector<Verdict>& scope) {
    auto [headExpr, args] = spineOf(xs);
    const E* head = &headExpr;
    if (const auto* b = head->asBuiltin()) {
      const BuiltinFunction* f = b->builtin.asFunction();
      auto operands = explicitArgs(args);
      if (!f || f->kind() != BuiltinFunction::Kind::Ann || operands.empty()) return std::nullopt;
      return elementOf(operands.back()->expr, scope);
    }
    const auto* v = head->asFreeVar();
    const auto* lam = predicateOf(args);
    if (!v || v->identifier != foreach_ || !lam) return std::nullopt;
    scope.emplace_back();
    Verdict element = of(lam->body, scope);
    scope.pop_back();
    return element;
  }

  Verdict allExact(const std::vector<const A*>& operands, std::vector<Verdict>& scope) {
    if (operands.empty()) return std::nullopt;
    Exact result;
    for (const A* a : operands) {
      Verdict v = of(a->expr, scope);
      if (!v) return std::nullopt;
      if (!result.comparison) result.comparison = std::move(v->comparison);
    }
    return result;
  }

  // The verdict on the result of a function of the program, made once.
  Verdict resultOf(const Syntax::Identifier& id) {
    if (auto known = results_.find(id); known != results_.end()) return known->second;
    auto f = functions_.find(id);
    if (f == functions_.end()) return std::nullopt;
    results_.emplace(id, std::nullopt);  // no function calls itself, but be safe
    std::vector<Verdict> scope;
    const E* body = &f->second->body;
    while (const auto* lam = body->asLam()) {
      scope.emplace_back();
      body = &lam->body;
    }
    Verdict v = of(*body, scope);
    results_[id] = v;
    return v;
  }

  std::map<Syntax::Identifier, const Syntax::DefFunction<E>*> functions_;
  std::map<Syntax::Identifier, Verdict> results_;
  std::set<Syntax::Identifier> exactAbstract_;
  std::unordered_map<const void*, Verdict> memo_;
  // How many enclosing `let`s of the walk bind an exact boolean.
  std::size_t known_ = 0;
  Syntax::Identifier foreach_ =
      Libraries::StandardLibrary::identifierOf(Libraries::StandardLibrary::StdLibFunction::StdForeach);
};

bool isBoolLiteral(const E& e) {
  const auto* b = e.asBuiltin();
  const auto* c = b ? b->builtin.asConstructor() : nullptr;
  return c && c->kind() == Syntax::BuiltinConstructor::Kind::LBool;
}

// The places inside one declaration: the quantifiers over rationals and
// vectors whose predicate is exact, and the conditionals with an exact
// branch beside one that is not a boolean literal (a literal takes the
// type of the other branch).
struct FindPlaces {
  // A node held twice is looked at once.
  static constexpr bool shareResults = true;
  Analysis& analysis;
  const Syntax::DefFunction<E>& decl;
  std::vector<ExactPlace>& places;

  Err::UngradedComparison errorOf(Err::UngradedPlace place, const Comparison& c) const {
    return Err::UngradedComparison{Err::DeclProvenance{decl.identifier, decl.provenance}, place, c.provenance, c.op};
  }

  Syntax::Rewrite::Step<E, E> pre(const E& e, std::int64_t) {
    auto [headExpr, args] = spineOf(e);
    const E* head = &headExpr;
    const auto* b = head->asBuiltin();
    const BuiltinFunction* f = b ? b->builtin.asFunction() : nullptr;
    if (f && f->kind() == BuiltinFunction::Kind::Quantifier && e.asApp())
      if (const auto* lam = predicateOf(args)) {
        std::vector<Verdict> scope(1);
        if (Verdict v = analysis.of(lam->body, scope); v && v->comparison)
          places.push_back(ExactPlace{std::nullopt, e.provenance(),
                                      errorOf(f->quantifier() == Syntax::Quantifier::Forall
                                                  ? Err::UngradedPlace::ForallPredicate
                                                  : Err::UngradedPlace::ExistsPredicate,
                                              *v->comparison)});
      }
    if (f && f->kind() == BuiltinFunction::Kind::If)
      if (auto m = Expr::BuiltinPatterns::IfExpr::match(e); m && std::get<2>(*m).size() == 3) {
        const auto& branches = std::get<2>(*m);
        std::vector<Verdict> scope;
        Verdict x = analysis.of(branches[1].expr, scope);
        Verdict y = analysis.of(branches[2].expr, scope);
        const bool xOther = !x && !isBoolLiteral(branches[1].expr);
        const bool yOther = !y && !isBoolLiteral(branches[2].expr);
        const Verdict& exact = x && x->comparison && yOther ? x : y && y->comparison && xOther ? y : std::nullopt;
        if (exact)
          places.push_back(
              ExactPlace{std::nullopt, e.provenance(), errorOf(Err::UngradedPlace::IfBranch, *exact->comparison)});
      }
    return Syntax::Rewrite::Step<E, E>::descend();
  }
};

} // namespace

std::vector<ExactPlace> exactPlaces(const Syntax::Prog<Ix, Builtin>& prog) {
  Analysis analysis(prog);
  std::vector<ExactPlace> places;
  for (const auto& d : prog.decls) {
    const auto* f = std::get_if<Syntax::DefFunction<E>>(&d);
    if (!f || !Syntax::isPropertyDecl(d)) continue;
    if (Verdict v = analysis.ofProperty(f->body); v && v->comparison)
      places.push_back(ExactPlace{f->provenance, f->body.provenance(),
                                  Err::UngradedComparison{Err::DeclProvenance{f->identifier, f->provenance},
                                                          Err::UngradedPlace::Property, v->comparison->provenance,
                                                          v->comparison->op}});
  }
  for (const auto& d : prog.decls)
    if (const auto* f = std::get_if<Syntax::DefFunction<E>>(&d)) {
      FindPlaces policy{analysis, *f, places};
      Syntax::Rewrite::rewrite<Ix, Builtin>(f->body, std::int64_t{0}, policy);
    }
  return places;
}

namespace {

// Whether the range of p lies within that of q.
bool inside(const Syntax::Provenance& p, const Syntax::Provenance& q) {
  return p.module == q.module && !q.isEmpty() && q.range.start <= p.range.start && p.range.end <= q.range.end;
}

} // namespace

std::optional<Err::CompileError> errorAt(const std::vector<ExactPlace>& places, const Syntax::Provenance& p) {
  for (const ExactPlace& place : places)
    if (place.at == p) return place.error;
  // The innermost place around p.
  const ExactPlace* best = nullptr;
  for (const ExactPlace& place : places)
    if (inside(p, place.within) && (!best || inside(place.within, best->within))) best = &place;
  if (best) return best->error;
  return std::nullopt;
}

} // namespace Torvane::Backend::LossFunction::ExactTruth

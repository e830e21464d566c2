#include "Torvane/Backend/LossFunction/Compile.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Torvane/Backend/LossFunction/Applications.hpp"
#include "Torvane/Backend/LossFunction/Errors.hpp"
#include "Torvane/Backend/LossFunction/ExactTruth.hpp"
#include "Torvane/Backend/LossFunction/TypeSystem.hpp"
#include "Torvane/Backend/LossFunction/TypeSystem/InstanceBuiltins.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Type/Subsystem.hpp"
#include "Torvane/Expr/BuiltinPatterns.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Prelude/Stack.hpp"
#include "Torvane/Syntax/Rewrite.hpp"

namespace Torvane::Backend::LossFunction::Compile {

namespace {

using Syntax::Builtin;
using Syntax::BuiltinFunction;
using E = Syntax::Expr<Ix, Builtin>;
using A = Syntax::Arg<Ix, Builtin>;
using Step = Syntax::Rewrite::Step<E, E>;
namespace P = Expr::BuiltinPatterns;
namespace StdLib = Libraries::StandardLibrary;
using Backend::Prelude::DifferentiableLogicID;

[[noreturn]] void unsupported(const Logics::DifferentialLogicImplementation& logic, const Syntax::Provenance& p) {
  Torvane::Compile::Error::throwCompileError(Torvane::Compile::Error::UnsupportedNegatedOperation{logic.logicID, p});
}

// The standard library's functions that a negation turns into their duals:
// the vector comparisons and the quantifiers over indices and over the
// elements of a container.
const std::vector<std::pair<Syntax::Identifier, Syntax::Identifier>>& dualFunctions() {
  using F = StdLib::StdLibFunction;
  static const auto* const pairs = new std::vector<std::pair<Syntax::Identifier, Syntax::Identifier>>{
      {StdLib::identifierOf(F::StdEqualsVector), StdLib::identifierOf(F::StdNotEqualsVector)},
      {StdLib::identifierOf(F::StdForallIndex), StdLib::identifierOf(F::StdExistsIndex)},
      {StdLib::identifierOf(F::StdForallIn), StdLib::identifierOf(F::StdExistsIn)},
  };
  return *pairs;
}
std::optional<Syntax::Identifier> dualFunction(const Syntax::Identifier& id) {
  for (const auto& [a, b] : dualFunctions()) {
    if (id == a) return b;
    if (id == b) return a;
  }
  return std::nullopt;
}
bool isVectorComparison(const Syntax::Identifier& id) {
  return id == dualFunctions()[0].first || id == dualFunctions()[0].second;
}

// The builtin function at the head of an application, with the application.
std::pair<const Syntax::AppExpr<Ix, Builtin>*, const BuiltinFunction*> functionApp(const E& e) {
  auto app = e.asApp();
  if (!app) return {nullptr, nullptr};
  auto head = app->fun.asBuiltin();
  if (!head) return {nullptr, nullptr};
  return {app, head->builtin.asFunction()};
}

E fnNode(const Syntax::Provenance& p, const BuiltinFunction& f) { return E::Builtin(p, Builtin(f)); }

using Applications::predicateArg;
using Applications::Spine;
using Applications::spineOf;

// A `let` binding as its body sees it: the bound expression (in negation
// normal form), the scope it lives in, and its negation, made when a `not`
// of the variable first asks for it.
struct Frame;
using Scope = const Frame*;
struct Binding {
  E bound;
  Scope scope;
  // The negation of `bound` with something pushed into it, once asked
  // for; nothing when only the logic's own negation of the whole, or no
  // negation at all, can be had.
  std::optional<std::optional<E>> negation;
  // Whether a `not` of the variable in the body was made a reading of the
  // negation (a failed negation of an enclosing premise may have asked for
  // one it then dropped).
  bool read = false;
};
// The binders enclosing a position, innermost first: one frame per binder,
// holding the binding of a `let` and nothing for a lambda or a function
// type. The empty scope is null.
struct Frame {
  Scope parent;
  Binding* let;
};

// The `let` binding the variable ix refers to from scope s; nothing for the
// variable of another binder or of one outside the walked expression.
Binding* bindingOf(Scope s, Ix ix) {
  for (std::int64_t k = 0; s && k < ix.value; ++k) s = s->parent;
  return s ? s->let : nullptr;
}

bool isNot(const BuiltinFunction* f) { return f && f->kind() == BuiltinFunction::Kind::Not; }

// The body of `let x = e in body` moved under a binding `not-x` put just
// inside x: each `not x` reads `not-x`, and every other variable bound
// outside the body is one binder further away. The result for a node
// depends on the node and its depth alone, so a shared node is moved once
// per depth.
struct ReadNegatedBinding {
  static constexpr bool shareResults = true;
  bool read = false;
  std::int64_t shareKey(std::int64_t depth) const { return depth; }
  std::int64_t under(std::int64_t depth, const Syntax::GenericBinder<E>&) const { return depth + 1; }
  Step pre(const E& e, std::int64_t depth) {
    if (auto [app, f] = functionApp(e); isNot(f) && app->args.size() == 1) {
      const E& negated = app->args[0].expr;
      if (const auto* v = negated.asBoundVar(); v && v->var.value == depth) {
        read = true;
        return Step::done(E::BoundVar(e.provenance(), Ix(depth)));
      }
      // `not (x args)` for a function x: `not-x args`, the arguments moved.
      if (const auto* call = negated.asApp())
        if (const auto* v = call->fun.asBoundVar(); v && v->var.value == depth) {
          read = true;
          std::vector<A> args = call->args;
          for (A& arg : args) arg.expr = Syntax::Rewrite::rewrite<Ix, Builtin>(arg.expr, depth, *this);
          return Step::done(E::App(negated.provenance(), E::BoundVar(call->fun.provenance(), Ix(depth)), std::move(args)));
        }
    }
    return Step::descend();
  }
  E boundVar(const E& e, std::int64_t depth) const {
    const Ix ix = e.asBoundVar()->var;
    return ix.value < depth ? e : E::BoundVar(e.provenance(), Ix(ix.value + 1));
  }
};

// Whether the expression reads the variable bound just outside it.
struct UsesVariable {
  static constexpr bool shareResults = true;
  bool used = false;
  std::int64_t shareKey(std::int64_t depth) const { return depth; }
  std::int64_t under(std::int64_t depth, const Syntax::GenericBinder<E>&) const { return depth + 1; }
  Step pre(const E&, std::int64_t) const { return Step::descend(); }
  E boundVar(const E& e, std::int64_t depth) {
    if (e.asBoundVar()->var.value == depth) used = true;
    return e;
  }
};
bool usesVariable(const E& e) {
  UsesVariable policy;
  Syntax::Rewrite::rewrite<Ix, Builtin>(e, std::int64_t{0}, policy);
  return policy.used;
}

Syntax::BinderDisplayForm negatedForm(const Syntax::BinderDisplayForm& d) {
  using Naming = Syntax::BinderNamingForm;
  Syntax::Name name = "not-" + d.namingForm.nameOrEmpty();
  return Syntax::BinderDisplayForm{d.namingForm.kind() == Naming::Kind::NameAndType ? Naming::NameAndType(name)
                                                                                     : Naming::OnlyName(name),
                                   d.flag};
}

// `let x = bound in body`, with the binding `not-x` of the negation beside
// it when the body reads that.
E letWithNegation(const Syntax::Provenance& p, E bound, Syntax::GenericBinder<E> binder, const Binding& binding,
                  E body) {
  if (binding.read) {
    ReadNegatedBinding policy;
    E moved = Syntax::Rewrite::rewrite<Ix, Builtin>(body, std::int64_t{0}, policy);
    if (policy.read) {
      using Expr::DeBruijn::liftDBIndices;
      using Expr::DeBruijn::Lv;
      Syntax::GenericBinder<E> negated{binder.provenance, negatedForm(binder.displayForm), binder.visibility,
                                       binder.relevance, liftDBIndices(Lv(1), binder.type)};
      body = E::Let(p, liftDBIndices(Lv(1), **binding.negation), std::move(negated), std::move(moved));
    }
  }
  return E::Let(p, std::move(bound), std::move(binder), std::move(body));
}

// Negation normal form: every `not` pushed inwards to the comparisons, and
// an implication whose premise can be negated made the disjunction of the
// negated premise and the conclusion. A differentiable logic maps each
// comparison to a graded value, so a negation over a graded value (`1 - x`,
// `-x`) cannot say "false" exactly where the comparison holds; the
// complementary comparison can. A call of a function of the program under a
// negation becomes a call of its negated copy, a declaration "not-<name>"
// made once, before the declaration that first needs it; a `not` of a
// variable bound by a `let` reads the binding's negation, bound beside it as
// "not-<name>" (`let c = a <= b in not c` is
// `let c = a <= b in let not-c = a > b in not-c`).
class NegationNormaliser {
public:
  explicit NegationNormaliser(const Logics::DifferentialLogicImplementation& logic)
      : logic_(logic), ownNegation_(std::holds_alternative<Logics::UnaryNot>(logic.compileNot)) {}

  // The negation of e, which lives in scope s, for the `not` at p. Where no
  // rule applies (a variable, a network's output, a fold), the logic's own
  // negation is applied there; a logic without one gets nothing.
  std::optional<E> negate(const Syntax::Provenance& p, const E& e, Scope s) {
    // Boolean literals.
    if (auto lit = e.asBuiltin()) {
      if (const auto* c = lit->builtin.asConstructor(); c && c->kind() == Syntax::BuiltinConstructor::Kind::LBool)
        return E::Builtin(e.provenance(), Builtin(Syntax::BuiltinConstructor::LBool(!c->boolValue())));
    }
    // A `let` keeps its binding and negates its body.
    if (auto let = e.asLet()) {
      Binding& binding = bind(let->bound, s);
      auto body = negate(p, let->body, frame(s, &binding));
      if (!body) return std::nullopt;
      E negated = letWithNegation(e.provenance(), let->bound, let->binder, binding, std::move(*body));
      // A negated binding made by an earlier negation (no name of the
      // user's holds `-`) that the body no longer reads is dropped: a
      // negated copy bound and never used has no type to be inferred.
      if (let->binder.displayForm.namingForm.nameOrEmpty().starts_with("not-") &&
          !usesVariable(negated.asLet()->body))
        return Expr::DeBruijn::substDBInto(let->bound, negated.asLet()->body);
      return negated;
    }
    if (auto [app, f] = functionApp(e); f) {
      const Syntax::Provenance& a = e.provenance();
      using K = BuiltinFunction::Kind;
      switch (f->kind()) {
      case K::Order:
        return E::App(a, fnNode(a, BuiltinFunction::Order(f->orderDomain(), Syntax::negateOrder(f->orderOp()))),
                      app->args);
      case K::Equals:
        return E::App(a,
                      fnNode(a, BuiltinFunction::Equals(f->equalityDomain(), Syntax::negateEquality(f->equalityOp()))),
                      app->args);
      case K::Not:
        if (app->args.size() == 1) return app->args[0].expr;
        break;
      case K::Implies:  // not (x => y) is x and not y.
        if (app->args.size() == 2) {
          std::vector<A> args{app->args[0], app->args[1]};
          auto conclusion = negate(p, args[1].expr, s);
          if (!conclusion) return std::nullopt;
          args[1].expr = std::move(*conclusion);
          return E::App(a, fnNode(a, BuiltinFunction::And()), std::move(args));
        }
        break;
      case K::Or: return negateAll(p, a, BuiltinFunction::And(), app->args, s);
      case K::And: return negateAll(p, a, BuiltinFunction::Or(), app->args, s);
      case K::At:  // not (xs ! i) is (xs with its elements negated) ! i.
        if (auto negated = negateAt(p, *app, s)) return *negated;
        break;
      case K::If:  // The condition kept, both branches negated.
        if (auto m = P::IfExpr::match(e); m && std::get<2>(*m).size() == 3) {
          auto& [q, type, args] = *m;
          std::vector<A> branches{args[0], args[1], args[2]};
          for (std::size_t i : {1u, 2u}) {
            auto branch = negate(p, branches[i].expr, s);
            if (!branch) return std::nullopt;
            branches[i].expr = std::move(*branch);
          }
          return P::IfExpr::build<Ix>(q, type, std::move(branches));
        }
        break;
      default: break;
      }
    }
    Spine spine = spineOf(e);
    // Quantifiers swap, their predicate negated; the instance arguments of
    // a quantifier over vectors (the quantifier of the elements) swap too.
    if (auto q = spine.head.asBuiltin(); q && q->builtin.asFunction() &&
                                         q->builtin.asFunction()->kind() == BuiltinFunction::Kind::Quantifier &&
                                         predicateArg(spine.args)) {
      auto body = negatePredicate(p, spine.args, s);
      if (!body) return std::nullopt;
      std::vector<A> args = std::move(*body);
      for (A& arg : args)
        if (arg.visibility.isInstance()) arg.expr = dualQuantifier(arg.expr);
      return E::App(e.provenance(),
                    fnNode(spine.head.provenance(),
                           BuiltinFunction::Quantifier(Syntax::dualQuantifier(q->builtin.asFunction()->quantifier()))),
                    std::move(args));
    }
    if (auto v = spine.head.asFreeVar()) {
      if (auto dualId = dualFunction(v->identifier)) {
        std::optional<std::vector<A>> args;
        if (isVectorComparison(v->identifier)) {
          // The vector comparison's instance argument compares the
          // elements: `not (xs == ys)` is `xs != ys` with `!=` on the
          // elements.
          args = spine.args;
          for (A& arg : *args) {
            if (!arg.visibility.isInstance()) continue;
            auto element = complementComparison(arg.expr);
            if (!element) return leaf(p, e);
            arg.expr = std::move(*element);
          }
        } else if (predicateArg(spine.args)) {
          args = negatePredicate(p, spine.args, s);
          if (!args) return std::nullopt;
        } else {
          // A predicate given as a function of the program, partially
          // applied (`forallIn (g a) xs`): its negated copy, given the same
          // arguments.
          args = spine.args;
          A* predicate = namedPredicateArg(v->identifier, *args);
          if (!predicate) return leaf(p, e);
          auto negated = negatedCall(p, predicate->expr);
          if (!negated) return leaf(p, e);
          predicate->expr = std::move(*negated);
        }
        return E::App(e.provenance(), E::FreeVar(spine.head.provenance(), *dualId), std::move(*args));
      }
      if (auto copy = negatedCopy(p, v->identifier))
        return Syntax::normAppList(e.provenance(), E::FreeVar(spine.head.provenance(), *copy), spine.args);
    }
    // A variable of a `let` whose binding can be negated: `not x`, which
    // the `let` makes a reading of its negated binding; so is `not (h y)`
    // for a function `h` bound to a call of a function of the program
    // (`let h = g a in not (h b)`), whose negation is that of the copy.
    if (auto v = spine.head.asBoundVar()) {
      if (Binding* b = bindingOf(s, v->var); b && negationOf(p, *b)) {
        b->read = true;
        return notOf(p, e);
      }
    }
    return leaf(p, e);
  }

  // The declaration with its negations normalised; the negated copies it
  // needs first.
  void add(const Syntax::Decl<Ix, Builtin>& d, std::vector<Syntax::Decl<Ix, Builtin>>& out) {
    auto normalised = Syntax::traverseDecl([&](const E& e) { return walk(e, nullptr); }, d);
    for (auto& copy : pending_) out.push_back(std::move(copy));
    pending_.clear();
    if (const auto* f = std::get_if<Syntax::DefFunction<E>>(&normalised)) functions_.emplace(f->identifier, *f);
    out.push_back(std::move(normalised));
  }

private:
  // The walk that puts an expression in negation normal form, bottom-up:
  // an application of a builtin, its arguments done first, is rewritten by
  // `rewrite`; a `let` by `normaliseLet`, which walks its parts; the scope
  // follows the other binders.
  struct Walk {
    NegationNormaliser& n;
    Step pre(const E& e, Scope s) { return e.asLet() ? Step::done(n.normaliseLet(e, s)) : Step::descend(); }
    Scope under(Scope s, const Syntax::GenericBinder<E>&) { return n.frame(s, nullptr); }
    E builtin(const E& e, Scope s) {
      return n.rewrite(e.provenance(), e.provenance(), e.asBuiltin()->builtin, {}, s);
    }
    bool visitFun(const E& e) const { return e.asApp()->fun.kind() != Syntax::ExprKind::Builtin; }
    E app(const E& e, E fun, std::vector<A> args, Scope s) {
      const auto* node = e.asApp();
      if (fun.isNull())
        return n.rewrite(e.provenance(), node->fun.provenance(), node->fun.asBuiltin()->builtin, std::move(args), s);
      bool changed = !fun.sameNode(node->fun);
      for (std::size_t k = 0; k < args.size() && !changed; ++k) changed = !args[k].expr.sameNode(node->args[k].expr);
      return changed ? Expr::DeBruijn::mkAppMerged(e.provenance(), fun, std::move(args)) : e;
    }
  };

  E walk(const E& e, Scope s) {
    Walk policy{*this};
    return Syntax::Rewrite::rewrite<Ix, Builtin>(e, s, policy);
  }

  // A `let` in normal form: its bound expression and type, then its body
  // with the binding in scope; the negated binding beside it when the body
  // reads that.
  E normaliseLet(const E& e, Scope s) {
    const auto* let = e.asLet();
    E bound = walk(let->bound, s);
    E type = walk(let->binder.type, s);
    Binding& binding = bind(bound, s);
    E body = walk(let->body, frame(s, &binding));
    if (!binding.read && bound.sameNode(let->bound) && type.sameNode(let->binder.type) && body.sameNode(let->body))
      return e;
    Syntax::GenericBinder<E> binder{let->binder.provenance, let->binder.displayForm, let->binder.visibility,
                                    let->binder.relevance, std::move(type)};
    return letWithNegation(e.provenance(), std::move(bound), std::move(binder), binding, std::move(body));
  }

  Scope frame(Scope parent, Binding* let) { return &frames_.emplace_back(Frame{parent, let}); }
  Binding& bind(E bound, Scope s) { return bindings_.emplace_back(Binding{std::move(bound), s, std::nullopt}); }

  // The negation of the binding's expression with something pushed into
  // it, made once; nothing when there is none.
  const E* negationOf(const Syntax::Provenance& p, Binding& b) {
    if (!b.negation) {
      std::optional<E> negated = negate(p, b.bound, b.scope);
      if (negated && isOwnNegationOf(*negated, b.bound, b.scope)) negated.reset();
      b.negation = std::move(negated);
    }
    return *b.negation ? &**b.negation : nullptr;
  }

  // Whether n, the negation of e (in scope s), is the logic's own negation
  // of e as a whole: nothing pushed in. A variable read as its negated
  // binding has the same form but is pushed in.
  static bool isOwnNegationOf(const E& n, const E& e, Scope s) {
    auto [app, f] = functionApp(n);
    if (!isNot(f) || app->args.size() != 1 || !app->args[0].expr.sameNode(e)) return false;
    const auto* v = e.asBoundVar();
    const Binding* b = v ? bindingOf(s, v->var) : nullptr;
    return !(b && b->negation && *b->negation);
  }

  // The rewrite of one application whose head is a builtin, its arguments
  // already normalised.
  E rewrite(const Syntax::Provenance& p1, const Syntax::Provenance& p2, const Builtin& b, std::vector<A> args,
            Scope s) {
    if (const auto* f = b.asFunction()) {
      if (f->kind() == BuiltinFunction::Kind::Not) {
        // A `not` used as a value, without its argument, has nothing to
        // be pushed into.
        if (args.empty()) {
          if (!ownNegation_) unsupported(logic_, p2);
        } else if (auto negated = negate(p2, args[0].expr, s)) {
          return *negated;
        } else {
          unsupported(logic_, p2);
        }
      }
      if (f->kind() == BuiltinFunction::Kind::Implies && args.size() == 2) {
        if (auto premise = negate(p2, args[0].expr, s)) {
          args[0].expr = std::move(*premise);
          return E::App(p1, E::Builtin(p2, Builtin(BuiltinFunction::Or())), std::move(args));
        }
      }
    }
    return Syntax::normAppList(p1, E::Builtin(p2, b), std::move(args));
  }

  static E notOf(const Syntax::Provenance& p, const E& e) {
    return E::App(p, fnNode(p, BuiltinFunction::Not()), {Syntax::explicitArg(e, p)});
  }

  // The logic's own negation of e, where nothing can be pushed further.
  std::optional<E> leaf(const Syntax::Provenance& p, const E& e) {
    if (!ownNegation_) return std::nullopt;
    return notOf(p, e);
  }

  std::optional<E> negateAll(const Syntax::Provenance& p, const Syntax::Provenance& a, const BuiltinFunction& dualOp,
                             const std::vector<A>& args, Scope s) {
    std::vector<A> out;
    out.reserve(args.size());
    for (const A& arg : args) {
      auto negated = negate(p, arg.expr, s);
      if (!negated) return std::nullopt;
      out.push_back(A{arg.provenance, arg.visibility, arg.relevance, std::move(*negated)});
    }
    return E::App(a, fnNode(a, dualOp), std::move(out));
  }

  // The arguments with the body of the predicate (`predicateArg`, which
  // the caller has found) negated.
  std::optional<std::vector<A>> negatePredicate(const Syntax::Provenance& p, std::vector<A> args, Scope s) {
    const auto i = predicateArg(args);
    const auto* lam = args[*i].expr.asLam();
    auto body = negate(p, lam->body, frame(s, nullptr));
    if (!body) return std::nullopt;
    args[*i].expr = E::Lam(args[*i].expr.provenance(), lam->binder, std::move(*body));
    return args;
  }

  // `xs ! i` with the elements of xs negated, where xs is a `foreach`
  // (seen through a type annotation); nothing pushed in for another
  // vector, and no value at all when the logic cannot negate an element.
  std::optional<std::optional<E>> negateAt(const Syntax::Provenance& p, const Syntax::AppExpr<Ix, Builtin>& at,
                                           Scope s) {
    std::vector<A> args = at.args;
    A* xs = nullptr;
    for (A& arg : args)
      if (arg.visibility.isExplicit()) {
        xs = &arg;
        break;
      }
    if (!xs) return std::nullopt;
    // Through `(e : T)`: the annotation's last explicit argument.
    std::vector<std::pair<const Syntax::AppExpr<Ix, Builtin>*, std::size_t>> annotations;
    const E* inner = &xs->expr;
    while (true) {
      auto [ann, f] = functionApp(*inner);
      if (!f || f->kind() != BuiltinFunction::Kind::Ann || ann->args.empty()) break;
      annotations.emplace_back(ann, ann->args.size() - 1);
      inner = &ann->args.back().expr;
    }
    Spine spine = spineOf(*inner);
    const auto* head = spine.head.asFreeVar();
    if (!head || head->identifier != StdLib::identifierOf(StdLib::StdLibFunction::StdForeach) ||
        !predicateArg(spine.args))
      return std::nullopt;
    auto elements = negatePredicate(p, spine.args, s);
    if (!elements) return std::optional<E>{};
    E rebuilt = E::App(inner->provenance(), spine.head, std::move(*elements));
    for (auto it = annotations.rbegin(); it != annotations.rend(); ++it) {
      std::vector<A> annArgs = it->first->args;
      annArgs[it->second].expr = std::move(rebuilt);
      rebuilt = E::App(it->first->fun.provenance(), it->first->fun, std::move(annArgs));
    }
    xs->expr = std::move(rebuilt);
    return std::optional<E>{E::App(at.fun.provenance(), at.fun, std::move(args))};
  }

  // The predicate of a quantifier of the standard library over indices or
  // the elements of a container: `forallIn p xs` and `forallIndex n p`.
  static A* namedPredicateArg(const Syntax::Identifier& quantifier, std::vector<A>& args) {
    using F = StdLib::StdLibFunction;
    const bool overIndices =
        quantifier == StdLib::identifierOf(F::StdForallIndex) || quantifier == StdLib::identifierOf(F::StdExistsIndex);
    std::vector<A*> explicitArgs;
    for (A& arg : args)
      if (arg.visibility.isExplicit()) explicitArgs.push_back(&arg);
    if (explicitArgs.size() != 2) return nullptr;
    return explicitArgs[overIndices ? 1 : 0];
  }

  // A call of a function of the program, `g a`, as the same call of its
  // negated copy; nothing for any other expression.
  std::optional<E> negatedCall(const Syntax::Provenance& p, const E& call) {
    Spine spine = spineOf(call);
    const auto* g = spine.head.asFreeVar();
    if (!g) return std::nullopt;
    auto copy = negatedCopy(p, g->identifier);
    if (!copy) return std::nullopt;
    return Syntax::normAppList(call.provenance(), E::FreeVar(spine.head.provenance(), *copy), spine.args);
  }

  // The instance argument of a quantifier over vectors made that of its
  // dual: the quantifier of the elements, itself possibly over vectors.
  static E dualQuantifier(const E& e) {
    if (auto b = e.asBuiltin();
        b && b->builtin.asFunction() && b->builtin.asFunction()->kind() == BuiltinFunction::Kind::Quantifier)
      return fnNode(e.provenance(),
                    BuiltinFunction::Quantifier(Syntax::dualQuantifier(b->builtin.asFunction()->quantifier())));
    if (auto app = e.asApp()) {
      std::vector<A> args = app->args;
      for (A& arg : args)
        if (arg.visibility.isInstance()) arg.expr = dualQuantifier(arg.expr);
      return E::App(e.provenance(), dualQuantifier(app->fun), std::move(args));
    }
    return e;
  }

  // The complement of a comparison function given as an instance argument
  // (`==` of rationals, of indices, or of vectors of them); nothing for
  // another function.
  static std::optional<E> complementComparison(const E& e) {
    if (auto b = e.asBuiltin()) {
      const auto* f = b->builtin.asFunction();
      if (!f || f->kind() != BuiltinFunction::Kind::Equals) return std::nullopt;
      return fnNode(e.provenance(),
                    BuiltinFunction::Equals(f->equalityDomain(), Syntax::negateEquality(f->equalityOp())));
    }
    if (auto v = e.asFreeVar()) {
      if (!isVectorComparison(v->identifier)) return std::nullopt;
      return E::FreeVar(e.provenance(), *dualFunction(v->identifier));
    }
    if (auto app = e.asApp()) {
      auto head = complementComparison(app->fun);
      if (!head) return std::nullopt;
      std::vector<A> args = app->args;
      for (A& arg : args) {
        if (!arg.visibility.isInstance()) continue;
        auto element = complementComparison(arg.expr);
        if (!element) return std::nullopt;
        arg.expr = std::move(*element);
      }
      return E::App(e.provenance(), std::move(*head), std::move(args));
    }
    if (auto lam = e.asLam()) {
      auto body = complementComparison(lam->body);
      if (!body) return std::nullopt;
      return E::Lam(e.provenance(), lam->binder, std::move(*body));
    }
    return std::nullopt;
  }

  // The name of the negated copy of the function `id`, made on first use;
  // nothing when `id` is no function of the program or its body cannot be
  // negated. The negation of a copy is its original: `not (P => Q)` with a
  // call `g x` in P meets the copy `not-g x` the implication made, and must
  // give back `g x`, not the logic's graded negation of the copy.
  std::optional<Syntax::Identifier> negatedCopy(const Syntax::Provenance& p, const Syntax::Identifier& id) {
    if (auto known = copies_.find(id); known != copies_.end()) return known->second;
    auto f = functions_.find(id);
    if (f == functions_.end()) return std::nullopt;
    copies_.emplace(id, std::nullopt);  // no function calls itself, but be safe
    // The body under the function's lambdas.
    std::vector<const Syntax::LamExpr<Ix, Builtin>*> lams;
    const E* body = &f->second.body;
    Scope s = nullptr;
    while (auto lam = body->asLam()) {
      lams.push_back(lam);
      body = &lam->body;
      s = frame(s, nullptr);
    }
    auto negated = negate(p, *body, s);
    if (!negated) return std::nullopt;
    E rebuilt = std::move(*negated);
    for (auto it = lams.rbegin(); it != lams.rend(); ++it)
      rebuilt = E::Lam((*it)->provenance, (*it)->binder, std::move(rebuilt));
    Syntax::Identifier name{id.module, "not-" + id.name};
    std::vector<Syntax::Annotation> annotations;
    for (auto a : f->second.annotations)
      if (a != Syntax::Annotation::AnnProperty) annotations.push_back(a);
    pending_.push_back(
        Syntax::DefFunction<E>{f->second.provenance, name, std::move(annotations), f->second.type, std::move(rebuilt)});
    copies_[id] = name;
    copies_[name] = id;
    return name;
  }

  const Logics::DifferentialLogicImplementation& logic_;
  const bool ownNegation_;
  std::map<Syntax::Identifier, Syntax::DefFunction<E>> functions_;
  // Each function to the function that is its negation, both ways.
  std::map<Syntax::Identifier, std::optional<Syntax::Identifier>> copies_;
  std::vector<Syntax::Decl<Ix, Builtin>> pending_;
  // The scopes and `let` bindings of every walk, held for the whole pass.
  std::deque<Frame> frames_;
  std::deque<Binding> bindings_;
};

}  // namespace

E pushNegationInwards(const Logics::DifferentialLogicImplementation& logic, const Syntax::Provenance& p, const E& e) {
  return Torvane::Prelude::runOnBigStack([&] {
    auto negated = NegationNormaliser(logic).negate(p, e, nullptr);
    if (!negated) unsupported(logic, p);
    return std::move(*negated);
  });
}

Syntax::Prog<Ix, Builtin> removeNegations(const Logics::DifferentialLogicImplementation& logic,
                                          const Syntax::Prog<Ix, Builtin>& prog) {
  return Torvane::Prelude::runOnBigStack([&] {
    NegationNormaliser normaliser(logic);
    std::vector<Syntax::Decl<Ix, Builtin>> decls;
    decls.reserve(prog.decls.size());
    for (const auto& d : prog.decls) normaliser.add(d, decls);
    return Syntax::Prog<Ix, Builtin>{std::move(decls)};
  });
}

namespace {

const TypeSystem::InstanceBuiltins::LossInstanceCandidates& instancesOf(const Logics::DifferentialLogicImplementation& logic) {
  // One table per logic, built on first use and kept for the run (never
  // destroyed, like the records it is built from).
  static std::array<const TypeSystem::InstanceBuiltins::LossInstanceCandidates*, 7> tables{};
  auto& slot = tables[static_cast<std::size_t>(logic.logicID)];
  if (!slot) slot = new TypeSystem::InstanceBuiltins::LossInstanceCandidates(TypeSystem::InstanceBuiltins::lossBuiltinInstances(logic));
  return *slot;
}

} // namespace

Syntax::Prog<Ix, LossBuiltin> compile(Torvane::Prelude::Logger& logger, DifferentiableLogicID logicID,
                                      Syntax::Prog<Ix, Builtin> prog) {
  using Torvane::Prelude::Doc;
  using Torvane::Prelude::LoggingLevel;
  return Torvane::Prelude::logCompilerPass(logger, LoggingLevel::MinDetail, Doc("compilation to loss functions"), [&] {
    const Logics::DifferentialLogicImplementation& logic = Logics::implementationOf(logicID);
    // A property whose truth a comparison of naturals, integers or indices
    // decides alone fails the check with an instance error about the
    // declaration or a connective; the error names that comparison, as the
    // user wrote it, instead.
    const std::vector<ExactTruth::ExactPlace> exact =
        Torvane::Prelude::runOnBigStack([&] { return ExactTruth::exactPlaces(prog); });
    Syntax::Prog<Ix, Builtin> positive = removeNegations(logic, std::exchange(prog, {}));
    const Torvane::Compile::Type::Subsystem::FailureHandler<LossBuiltin> raise =
        [&exact](const Torvane::Compile::Error::CompileError& e) -> Syntax::Prog<Ix, LossBuiltin> {
      if (!exact.empty()) {
        const auto explained = e.explain();
        if (const auto* user = std::get_if<Torvane::Compile::Error::Message::UserError>(&explained.value))
          if (auto named = ExactTruth::errorAt(exact, user->provenance))
            throw Torvane::Compile::Error::CompileErrorException(*named);
      }
      throw Torvane::Compile::Error::CompileErrorException(e);
    };
    const Syntax::Prog<Ix, LossBuiltin> checked =
        Torvane::Compile::Type::Subsystem::typeCheckWithSubsystem<LossBuiltin>(logger, instancesOf(logic), raise,
                                                                             std::move(positive));
    return Torvane::Compile::Type::Subsystem::resolveInstanceArguments<LossBuiltin>(logger, checked);
  });
}

} // namespace Torvane::Backend::LossFunction::Compile

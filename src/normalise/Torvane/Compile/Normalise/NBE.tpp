#pragma once
// Definitions of NBE.hpp. Included only by the .cpp files that instantiate
// the normaliser for a builtin set (TORVANE_INSTANTIATE_NORMALISE_NBE).
//
// The evaluator is a machine with two stacks: a stack of tasks (evaluate an
// expression in an environment, or finish a node whose parts are evaluated)
// and a stack of values. Applying a closure schedules its body instead of
// evaluating it in a nested call. A builtin evaluator that applies functions
// (fold, map, zipWith) calls back into the same machine, which runs the
// application to completion on top of the current stacks and returns.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Torvane/Compile/Normalise/Builtin.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Normalise/NBEError.hpp"
#include "Torvane/Prelude/NodeKey.hpp"
#include "Torvane/Expr/BuiltinInterface.hpp"

namespace Torvane::Compile::Normalise::NBE {

namespace detail {

using Expr::DeBruijn::Lv;
using Expr::Normalised::EnvEntry;
using Expr::Normalised::ValueKind;
using Expr::Normalised::VArg;
using Expr::Normalised::VBinder;

template <class B>
using E = Syntax::Expr<Ix, B>;

// The number of leading function-type binders of a type value, whatever
// their visibility.
template <class B>
std::size_t arityFromVType(const Value<B>& type) {
  std::size_t n = 0;
  for (const Value<B>* t = &type; auto pi = t->asPi(); t = &pi->body) ++n;
  return n;
}

template <class B>
bool hasAnnotation(const Monad::TypingDeclCtxEntry<B>& entry, Syntax::Annotation a) {
  return std::find(entry.declAnns.begin(), entry.declAnns.end(), a) != entry.declAnns.end();
}

template <class B>
Spine<B> appendSpine(const Spine<B>& front, Spine<B> back) {
  if (front.empty()) return back;
  Spine<B> all;
  all.reserve(front.size() + back.size());
  all.insert(all.end(), front.begin(), front.end());
  for (VArg<B>& a : back) all.push_back(std::move(a));
  return all;
}

template <class B>
class Evaluator {
public:
  explicit Evaluator(MonadNorm<B>& norm)
      : norm_(norm), evalApp_([this](const Value<B>& f, Spine<B>&& args) { return applyNow(f, std::move(args)); }) {}
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  Value<B> eval(const Env<B>& env, const E<B>& e) {
    const std::size_t base = tasks_.size();
    tasks_.push_back(Task{Op::Eval, e, env, {}, 0});
    run(base);
    return popValue();
  }

  // Applies f to the arguments and runs the application to completion. A
  // closure whose body reads its arguments directly (see `applyDirect`)
  // only reads them: the caller's spine is left as it was, so a builtin
  // applying one function to element after element refills one spine
  // instead of allocating one per element.
  Value<B> applyNow(const Value<B>& f, Spine<B>&& args) {
    const std::size_t base = tasks_.size();
    const auto* lam = f.asLam();
    if (!lam || args.empty() || lam->binder.visibility.kind() != args.front().visibility.kind() ||
        !applyDirect(*lam, args, 0, lambdaEntry(*lam, args, 0)))
      apply(f, std::move(args));
    if (tasks_.size() > base) run(base);
    return popValue();
  }

  Value<B> lookupFreeVar(const Identifier& x) {
    if (isFiniteQuantifierIdentifier(x) && !norm_.getEvalOptions().evalFiniteQuantifiers)
      return Value<B>::VFreeVar(x);
    const Monad::TypingDeclCtxEntry<B>& entry = lookupDecl(x);
    if (!entry.declBody || hasAnnotation(entry, Syntax::Annotation::AnnNoInline)) return Value<B>::VFreeVar(x);
    return *entry.declBody;
  }

  // The nodes whose re-evaluation is the node itself, kept as they are
  // (one rule for every caller, so that `reeval` is one function).
  struct Keep {
    // The nodes without a free variable below them (`reevalFreeVariables`).
    bool withoutFreeVariables = false;
    // The nodes that mention no bound level from `fromLevel` on, when set
    // (`reevalInstances`).
    std::optional<std::int64_t> fromLevel;

    bool operator()(const Expr::Normalised::ValueNode<B>* node) const {
      if (withoutFreeVariables && (node->facts & Expr::Normalised::ValueFacts::hasFreeVar) == 0) return true;
      return fromLevel && Expr::Normalised::ValueLevels::below(node->levels, *fromLevel);
    }
  };
  Value<B> reeval(const Env<B>& env, const Value<B>& root, const Keep& keep);
  Value<B> reeval(const Env<B>& env, const Value<B>& root) { return reeval(env, root, Keep{}); }

  // Re-evaluated shared nodes, keyed by node: each entry keeps its node
  // alive, so an address is never reused while the entry exists. Valid for
  // one environment only: it is cleared (or the evaluator is a fresh one)
  // when the environment changes.
  struct Memo {
    Value<B> node;
    Value<B> result;
  };
  std::unordered_map<const void*, Memo> reevalMemo;

private:
  // EvalBody: Eval of a closure's body (not remembered, see `evaluated_`).
  // AppBuiltin: App whose function is a builtin other than a type-class
  // operation; only the arguments are evaluated, and the builtin is handed
  // them (no value is made for the head).
  enum class Op : std::uint8_t { Eval, EvalBody, App, AppBuiltin, Pi, Let, Lam, ApplySpine, Remember };
  struct Task {
    Op op;
    E<B> expr;  // the expression to evaluate, or the node being finished
    Env<B> env;
    Spine<B> spine;  // ApplySpine: the arguments, applied from position `from` on
    // ApplySpine: see `spine`. App, AppBuiltin: 0 when the function is the
    // application's own; k + 1 when it is argument k (a type-class
    // operation's instance), applied to the arguments after it.
    std::size_t from;
  };

  Value<B> popValue() {
    Value<B> v = std::move(values_.back());
    values_.pop_back();
    return v;
  }

  const Monad::TypingDeclCtxEntry<B>& lookupDecl(const Identifier& x) {
    const auto& substitution = norm_.getDeclSubstitution();
    auto it = substitution.find(x);
    if (it == substitution.end()) Error::internalScopingError(nbePassName, x);
    return it->second;
  }

  void run(std::size_t base);
  void visit(const Env<B>& env, const E<B>& e, bool remember = true);
  // Whether e (an application, function type or lambda) was evaluated in
  // env before, its value then pushed; a shared node met the first time
  // gets a task that remembers its value.
  bool recalled(const Env<B>& env, const E<B>& e, bool remember);
  static bool isLeaf(const E<B>& e);
  static constexpr std::size_t noInstance = static_cast<std::size_t>(-1);
  static std::size_t typeClassInstanceIndex(const Syntax::AppExpr<Ix, B>& app);
  // The builtin of an application's function (its own, or the instance
  // argument before position `skipped`) when it is one other than a
  // type-class operation; null otherwise.
  static const B* builtinHead(const Syntax::AppExpr<Ix, B>& app, std::size_t skipped);
  Value<B> leafValue(const Env<B>& env, const E<B>& e);
  // The value of a leaf whose variables are looked up by `variable(ix)`
  // (null when the index is out of range); `size` is the size of the
  // environment it stands for, for the error.
  template <class Variable>
  Value<B> leafValueBy(const E<B>& e, const Variable& variable, std::size_t size);
  // How an application is evaluated: its function is its own, or the
  // instance argument before position `skipped` (a type-class operation),
  // applied to the arguments from `skipped` on; `builtin` is that function
  // when it is a builtin other than a type-class operation.
  struct AppParts {
    std::size_t skipped;
    const B* builtin;
    const E<B>* fun;
    // The function and every argument applied are leaves (see `isLeaf`).
    bool leaves;
  };
  static AppParts appParts(const Syntax::AppExpr<Ix, B>& app);
  // Evaluates an application whose parts are leaves (`parts.leaves`), each
  // leaf's value given by `leaf`: applied at once, without a task per
  // argument. `near` (may be empty) holds the first entries of the
  // environment for a bound variable's look-up.
  template <class Leaf>
  void applyLeaves(const Syntax::AppExpr<Ix, B>& app, const AppParts& parts, const Leaf& leaf,
                   const std::vector<const EnvEntry<B>*>& near);
  Value<B> metaRunValue(const Env<B>& env, const Syntax::Provenance& p, const typename E<B>::MetaRun& run);
  // Applies f to args[from..]; the consumed prefix is skipped, not copied
  // away, so a chain of n lambdas applied to n arguments costs O(n).
  void apply(Value<B> f, Spine<B> args, std::size_t from = 0);
  // The lambdas that start a closure applied to args[from..] (the first of
  // them of the visibility of args[from]) take the next arguments straight
  // into their environment: `body` is the body inside the last of them,
  // `next` the position of the first argument left over.
  struct LambdaEntry {
    const E<B>* body;
    std::size_t next;
  };
  static LambdaEntry lambdaEntry(const Expr::Normalised::VLamNode<B>& lam, const Spine<B>& args, std::size_t from);
  // Applies the closure to args[from..] without an environment when the
  // entry takes every argument and its body is a leaf or an application of
  // leaves (the function of a map or zipWith, `\x y -> x - y`): the body's
  // variables are read from the arguments and the closure's environment,
  // and the arguments are only read. False, with nothing done, otherwise.
  bool applyDirect(const Expr::Normalised::VLamNode<B>& lam, const Spine<B>& args, std::size_t from,
                   const LambdaEntry& entry);
  // `appParts` of the body last applied directly: a map or zipWith applies
  // one closure per element. The entry holds the body, so the node its
  // parts point into stays alive.
  AppParts directParts(const E<B>& body);
  // The body to unfold a noinline declaration x to when applied to args;
  // null when the application stays folded.
  const Value<B>* delayedUnfolding(const Identifier& x, const Spine<B>& args);

  // A step of `reeval`: visit a node of the value being re-evaluated, or
  // rebuild it from its re-evaluated parts (on top of `reevalResults_`);
  // `head` is the value a variable's node is applied to.
  enum class ReevalStep : std::uint8_t { Visit, Finish };
  struct ReevalWork {
    ReevalStep step;
    const Value<B>* value;
    Value<B> head;
  };
  // The re-evaluated parts of the nodes being finished, in spine order,
  // viewed in place on `reevalResults_`: valid while that stack does not
  // grow, which holds during a builtin's evaluation (its callback,
  // `applyNow`, runs on `tasks_` and `values_` only).
  Builtin::Args<B> partArgs(const Spine<B>& spine) const;
  // Whether the re-evaluated parts on top of `reevalResults_` are the
  // spine's own nodes.
  bool sameParts(const Spine<B>& spine) const;
  // The spine of the re-evaluated parts, taken off `reevalResults_`.
  Spine<B> takeSpine(const Spine<B>& spine);

  MonadNorm<B>& norm_;
  // The callback of the builtin evaluators: `applyNow`, made once (it
  // refers to this evaluator, which is therefore neither copied nor moved).
  const Builtin::EvalApp<B> evalApp_;
  std::vector<Task> tasks_;
  std::vector<Value<B>> values_;
  // The stacks of `reeval`, kept between calls so that re-evaluating many
  // small values does not allocate them anew each time.
  std::vector<ReevalWork> reevalWork_;
  std::vector<Value<B>> reevalResults_;
  // How many closure bodies `apply` is evaluating directly, one inside the
  // other (see there).
  std::size_t directDepth_ = 0;
  static constexpr std::size_t maxDirectDepth = 64;
  // See `directParts`.
  E<B> directBody_;
  AppParts directBodyParts_{};

  // Values of shared application, function-type and lambda nodes already
  // evaluated in this run, by node and environment. A type built by
  // substitution holds a substituted term once per occurrence as one shared
  // node (a chain of `let`s puts each bound value into the next one's type
  // several times, and a bound lambda's binder type holds the lambdas
  // bound before it); evaluating
  // every occurrence anew would cost time exponential in the chain, and the
  // values would be a tree of that size instead of a graph. Each entry holds
  // its node and environment, so their addresses cannot be reused while the
  // entry exists. A closure's body is not remembered: it is shared with the
  // closure but meets a new environment at every application (a fold over
  // a long vector would fill the table for nothing).
  using EvaluatedKey = Torvane::Prelude::NodeKey<const void*>;
  struct Evaluated {
    E<B> node;
    Env<B> env;
    Value<B> value;
  };
  std::unordered_map<EvaluatedKey, Evaluated, EvaluatedKey::Hash> evaluated_;
};

template <class B>
void Evaluator<B>::run(std::size_t base) {
  while (tasks_.size() > base) {
    Task task = std::move(tasks_.back());
    tasks_.pop_back();
    switch (task.op) {
    case Op::Eval: visit(task.env, task.expr); break;
    case Op::EvalBody: visit(task.env, task.expr, false); break;

    case Op::App:
    case Op::AppBuiltin: {
      const auto* app = task.expr.asApp();
      const std::size_t skipped = task.from;
      const std::size_t n = app->args.size() - skipped;
      const std::size_t first = values_.size() - n;
      Spine<B> args;
      args.reserve(n);
      for (std::size_t k = 0; k < n; ++k) {
        const auto& a = app->args[skipped + k];
        args.push_back(VArg<B>{a.provenance, a.visibility, a.relevance, std::move(values_[first + k])});
      }
      if (task.op == Op::AppBuiltin) {
        values_.resize(first);
        values_.push_back(Builtin::evalBuiltin<B>(evalApp_, *builtinHead(*app, skipped), std::move(args)));
        break;
      }
      Value<B> f = std::move(values_[first - 1]);
      values_.resize(first - 1);
      apply(std::move(f), std::move(args));
      break;
    }

    case Op::Pi: {
      const auto* pi = task.expr.asPi();
      Value<B> body = popValue();
      Value<B> type = popValue();
      const auto& b = pi->binder;
      values_.push_back(
          Value<B>::VPi(VBinder<B>{b.provenance, b.displayForm, b.visibility, b.relevance, std::move(type)}, std::move(body)));
      break;
    }

    case Op::Let: {
      const auto* let = task.expr.asLet();
      Value<B> bound = popValue();
      tasks_.push_back(Task{Op::Eval, let->body, Expr::Normalised::extendEnv(let->binder, std::move(bound), task.env), {}, 0});
      break;
    }

    case Op::Lam: {
      const auto* lam = task.expr.asLam();
      Value<B> type = popValue();
      const auto& b = lam->binder;
      values_.push_back(Value<B>::VLam(VBinder<B>{b.provenance, b.displayForm, b.visibility, b.relevance, std::move(type)},
                                       std::move(task.env), lam->body));
      break;
    }

    case Op::ApplySpine: apply(popValue(), std::move(task.spine), task.from); break;

    case Op::Remember: {
      const EvaluatedKey key{task.expr.node(), task.env.identity()};
      evaluated_.emplace(key, Evaluated{std::move(task.expr), std::move(task.env), values_.back()});
      break;
    }
    }
  }
}

// The position of the instance argument of an application of a type-class
// operation, as `findInstanceArg` finds it; `noInstance` for any other
// application (or one without an instance argument, left to `apply` and its
// error).
template <class B>
std::size_t Evaluator<B>::typeClassInstanceIndex(const Syntax::AppExpr<Ix, B>& app) {
  const auto* head = app.fun.asBuiltin();
  if (!head || !Expr::BuiltinInterface::isTypeClassOp<B>(head->builtin)) return noInstance;
  for (std::size_t k = 0; k < app.args.size(); ++k) {
    const auto& v = app.args[k].visibility;
    if (v.isInstance() && v.inserted()) return k;
  }
  return noInstance;
}

template <class B>
const B* Evaluator<B>::builtinHead(const Syntax::AppExpr<Ix, B>& app, std::size_t skipped) {
  const E<B>& fun = skipped == 0 ? app.fun : app.args[skipped - 1].expr;
  const auto* head = fun.asBuiltin();
  if (!head || Expr::BuiltinInterface::isTypeClassOp<B>(head->builtin)) return nullptr;
  return &head->builtin;
}

// Expressions whose value `visit` gives at once, without further tasks.
template <class B>
bool Evaluator<B>::isLeaf(const E<B>& e) {
  switch (e.kind()) {
  case Syntax::ExprKind::Universe:
  case Syntax::ExprKind::Builtin:
  case Syntax::ExprKind::BoundVar:
  case Syntax::ExprKind::FreeVar:
  case Syntax::ExprKind::Meta: return true;
  default: return false;
  }
}

template <class B>
Value<B> Evaluator<B>::leafValue(const Env<B>& env, const E<B>& e) {
  switch (e.kind()) {
  case Syntax::ExprKind::Universe: return Value<B>::VUniverse(e.asUniverse()->level);
  case Syntax::ExprKind::Builtin: return Value<B>::VBuiltin(e.asBuiltin()->builtin);
  case Syntax::ExprKind::BoundVar: {
    const Ix ix = e.asBoundVar()->var;
    const EnvEntry<B>* entry = env.lookup(ix);
    if (!entry) Error::outOfBoundsError(nbePassName, env.size(), ix);
    return entry->value;
  }
  case Syntax::ExprKind::FreeVar: return lookupFreeVar(e.asFreeVar()->identifier);
  default: return Value<B>::VMeta(e.asMeta()->meta);
  }
}

template <class B>
template <class Variable>
Value<B> Evaluator<B>::leafValueBy(const E<B>& e, const Variable& variable, std::size_t size) {
  if (const auto* v = e.asBoundVar()) {
    const Value<B>* value = variable(v->var);
    if (!value) Error::outOfBoundsError(nbePassName, size, v->var);
    return *value;
  }
  return leafValue(Env<B>(), e);
}

template <class B>
typename Evaluator<B>::AppParts Evaluator<B>::appParts(const Syntax::AppExpr<Ix, B>& app) {
  // A type-class operation applies its instance argument to the
  // arguments after it and drops those before (`findInstanceArg`): only
  // those are evaluated. Every number literal is such an application.
  const std::size_t instance = typeClassInstanceIndex(app);
  const std::size_t skipped = instance == noInstance ? 0 : instance + 1;
  const E<B>& fun = instance == noInstance ? app.fun : app.args[instance].expr;
  const auto rest = app.args.begin() + static_cast<std::ptrdiff_t>(skipped);
  // A builtin function is handed its evaluated arguments directly: a
  // value for the head alone would be built only to be taken apart.
  return AppParts{skipped, builtinHead(app, skipped), &fun,
                  isLeaf(fun) && std::all_of(rest, app.args.end(), [](const auto& a) { return isLeaf(a.expr); })};
}

template <class B>
template <class Leaf>
void Evaluator<B>::applyLeaves(const Syntax::AppExpr<Ix, B>& app, const AppParts& parts, const Leaf& leaf,
                               const std::vector<const EnvEntry<B>*>& near) {
  Value<B> f = parts.builtin ? Value<B>() : leaf(*parts.fun);
  Spine<B> args;
  args.reserve(app.args.size() - parts.skipped);
  for (auto it = app.args.begin() + static_cast<std::ptrdiff_t>(parts.skipped); it != app.args.end(); ++it) {
    const auto* v = it->expr.asBoundVar();
    Value<B> value = v && !near.empty() && v->var.value >= 0 ? near[static_cast<std::size_t>(v->var.value)]->value
                                                             : leaf(it->expr);
    args.push_back(VArg<B>{it->provenance, it->visibility, it->relevance, std::move(value)});
  }
  if (parts.builtin) {
    values_.push_back(Builtin::evalBuiltin<B>(evalApp_, *parts.builtin, std::move(args)));
    return;
  }
  // A function that is a builtin without arguments (an instance argument's
  // value, such as the subtraction of rationals) is handed the arguments as
  // `apply` would hand them.
  if (const auto* b = f.asBuiltin();
      b && b->spine.empty() && !args.empty() && !Expr::BuiltinInterface::isTypeClassOp<B>(b->builtin)) {
    values_.push_back(Builtin::evalBuiltin<B>(evalApp_, b->builtin, std::move(args)));
    return;
  }
  apply(std::move(f), std::move(args));
}

template <class B>
bool Evaluator<B>::recalled(const Env<B>& env, const E<B>& e, bool remember) {
  // The task being run holds one reference and the parent node another:
  // more means the node is shared.
  if (!remember || e.node()->useCount() <= 2) return false;
  auto hit = evaluated_.find(EvaluatedKey{e.node(), env.identity()});
  if (hit != evaluated_.end()) {
    values_.push_back(hit->second.value);
    return true;
  }
  tasks_.push_back(Task{Op::Remember, e, env, {}, 0});
  return false;
}

template <class B>
void Evaluator<B>::visit(const Env<B>& env, const E<B>& e, bool remember) {
  switch (e.kind()) {
  case Syntax::ExprKind::Universe:
  case Syntax::ExprKind::Builtin:
  case Syntax::ExprKind::BoundVar:
  case Syntax::ExprKind::FreeVar:
  case Syntax::ExprKind::Meta: values_.push_back(leafValue(env, e)); return;

  case Syntax::ExprKind::App: {
    if (recalled(env, e, remember)) return;
    if (auto run = e.metaRun(); run && run->offset + run->count <= static_cast<std::int64_t>(env.size())) {
      values_.push_back(metaRunValue(env, e.provenance(), *run));
      return;
    }
    const auto* app = e.asApp();
    const AppParts parts = appParts(*app);
    // An application whose function and arguments are all leaves (a meta
    // applied to the variables of its context, say) is applied at once:
    // one task per argument would cost more than the arguments themselves.
    if (parts.leaves) {
      const auto rest = app->args.begin() + static_cast<std::ptrdiff_t>(parts.skipped);
      // A meta applied to its context reaches n variables of the
      // environment: one walk down its first n entries finds them all,
      // where a look-up per variable would cost O(log n) each.
      std::int64_t deepest = -1;
      for (auto it = rest; it != app->args.end(); ++it)
        if (const auto* v = it->expr.asBoundVar()) deepest = std::max(deepest, v->var.value);
      const auto count = static_cast<std::int64_t>(app->args.end() - rest);
      std::vector<const EnvEntry<B>*> near;
      if (count >= 8 && deepest >= 0 && deepest < static_cast<std::int64_t>(env.size()) && deepest < 4 * count) {
        near.reserve(static_cast<std::size_t>(deepest) + 1);
        env.forEachWhile([&](const EnvEntry<B>& entry) {
          near.push_back(&entry);
          return static_cast<std::int64_t>(near.size()) <= deepest;
        });
      }
      applyLeaves(*app, parts, [&](const E<B>& leaf) { return leafValue(env, leaf); }, near);
      return;
    }
    const auto rest = app->args.begin() + static_cast<std::ptrdiff_t>(parts.skipped);
    tasks_.push_back(Task{parts.builtin ? Op::AppBuiltin : Op::App, e, {}, {}, parts.skipped});
    for (auto it = app->args.rbegin(); it.base() != rest; ++it) tasks_.push_back(Task{Op::Eval, it->expr, env, {}, 0});
    if (!parts.builtin) tasks_.push_back(Task{Op::Eval, *parts.fun, env, {}, 0});
    return;
  }

  case Syntax::ExprKind::Pi: {
    if (recalled(env, e, remember)) return;
    const auto* pi = e.asPi();
    tasks_.push_back(Task{Op::Pi, e, {}, {}, 0});
    tasks_.push_back(Task{Op::Eval, pi->body, Expr::Normalised::extendEnvOverBinder(pi->binder, env), {}, 0});
    tasks_.push_back(Task{Op::Eval, pi->binder.type, env, {}, 0});
    return;
  }

  case Syntax::ExprKind::Hole: Error::resolutionError(nbePassName, "Hole");

  case Syntax::ExprKind::Let: {
    const auto* let = e.asLet();
    tasks_.push_back(Task{Op::Let, e, env, {}, 0});
    tasks_.push_back(Task{Op::Eval, let->bound, env, {}, 0});
    return;
  }

  case Syntax::ExprKind::Lam: {
    if (recalled(env, e, remember)) return;
    const auto* lam = e.asLam();
    tasks_.push_back(Task{Op::Lam, e, env, {}, 0});
    tasks_.push_back(Task{Op::Eval, lam->binder.type, env, {}, 0});
    return;
  }
  }
}

// A meta over a run of variables, each inside the environment: where every
// entry is its own variable (a bound context's environment) the value is
// the meta over the run of their levels, one node; elsewhere the values
// are found in one walk down the environment. Neither writes out the
// expression's arguments. What the written-out application gives: the
// meta's value applied to the variables' values, each argument with the
// node's provenance.
template <class B>
Value<B> Evaluator<B>::metaRunValue(const Env<B>& env, const Syntax::Provenance& p, const typename E<B>::MetaRun& run) {
  const auto size = static_cast<std::int64_t>(env.size());
  if (env.isIdentity()) return Value<B>::VMetaOverVars(run.meta, p, Lv(size - run.offset - run.count), run.count);
  std::vector<const EnvEntry<B>*> near;
  near.reserve(static_cast<std::size_t>(run.offset + run.count));
  env.forEachWhile([&](const EnvEntry<B>& entry) {
    near.push_back(&entry);
    return static_cast<std::int64_t>(near.size()) < run.offset + run.count;
  });
  Spine<B> args;
  args.reserve(static_cast<std::size_t>(run.count));
  for (std::int64_t k = run.offset + run.count - 1; k >= run.offset; --k)
    args.push_back(VArg<B>{p, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, near[static_cast<std::size_t>(k)]->value});
  return Value<B>::VMeta(run.meta, std::move(args));
}

template <class B>
void Evaluator<B>::apply(Value<B> f, Spine<B> args, std::size_t from) {
  for (;;) {
    if (from == args.size()) {
      values_.push_back(std::move(f));
      return;
    }
    const auto* lam = f.asLam();
    if (from > 0 && (!lam || lam->binder.visibility.kind() != args[from].visibility.kind())) {
      args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(from));
      from = 0;
    }
    switch (f.kind()) {
    case ValueKind::VLam: {
      if (lam->binder.visibility.kind() != args[from].visibility.kind()) Error::visibilityMismatch(f, args);
      // Lambdas that start the body take the next arguments straight into
      // the environment: the closure each would evaluate to is applied at
      // once, so it is not built (a solution made under n binders is a
      // chain of n lambdas, applied to n arguments at every use).
      const LambdaEntry entry = lambdaEntry(*lam, args, from);
      if (applyDirect(*lam, args, from, entry)) return;
      const std::size_t next = entry.next;
      Env<B> env = Expr::Normalised::extendEnv(lam->binder, args[from].expr, lam->env);
      const E<B>* body = &lam->body;
      for (std::size_t k = from + 1; k < next; ++k) {
        const auto* inner = body->asLam();
        env = Expr::Normalised::extendEnv(inner->binder, args[k].expr, env);
        body = &inner->body;
      }
      E<B> rest = *body;
      if (next < args.size()) tasks_.push_back(Task{Op::ApplySpine, {}, {}, std::move(args), next});
      tasks_.push_back(Task{Op::EvalBody, std::move(rest), std::move(env), {}, 0});
      return;
    }
    case ValueKind::VMeta: {
      const auto* m = f.asMeta();
      values_.push_back(Value<B>::VMeta(m->meta, appendSpine(m->spine(), std::move(args))));
      return;
    }
    case ValueKind::VBoundVar: {
      const auto* v = f.asBoundVar();
      values_.push_back(Value<B>::VBoundVar(v->level, appendSpine(v->spine, std::move(args))));
      return;
    }
    case ValueKind::VFreeVar: {
      const auto* v = f.asFreeVar();
      Spine<B> all = appendSpine(v->spine, std::move(args));
      if (const Value<B>* body = delayedUnfolding(v->identifier, all)) {
        f = *body;
        args = std::move(all);
        continue;
      }
      values_.push_back(Value<B>::VFreeVar(v->identifier, std::move(all)));
      return;
    }
    case ValueKind::VBuiltin: {
      const auto* v = f.asBuiltin();
      if (Expr::BuiltinInterface::isTypeClassOp<B>(v->builtin)) {
        auto [instance, rest] = findInstanceArg<B>(v->builtin, args);
        f = std::move(instance);
        args = std::move(rest);
        continue;
      }
      values_.push_back(Builtin::evalBuiltin<B>(evalApp_, v->builtin, appendSpine(v->spine, std::move(args))));
      return;
    }
    case ValueKind::VUniverse: Error::unexpectedHead("VUniverse", args);
    case ValueKind::VPi: Error::unexpectedHead("VPi", args);
    }
  }
}

template <class B>
typename Evaluator<B>::LambdaEntry Evaluator<B>::lambdaEntry(const Expr::Normalised::VLamNode<B>& lam,
                                                             const Spine<B>& args, std::size_t from) {
  const E<B>* body = &lam.body;
  std::size_t next = from + 1;
  while (next < args.size()) {
    const auto* inner = body->asLam();
    if (!inner || inner->binder.visibility.kind() != args[next].visibility.kind()) break;
    body = &inner->body;
    ++next;
  }
  return LambdaEntry{body, next};
}

template <class B>
typename Evaluator<B>::AppParts Evaluator<B>::directParts(const E<B>& body) {
  if (!body.sameNode(directBody_)) {
    directBodyParts_ = appParts(*body.asApp());
    directBody_ = body;
  }
  return directBodyParts_;
}

template <class B>
bool Evaluator<B>::applyDirect(const Expr::Normalised::VLamNode<B>& lam, const Spine<B>& args, std::size_t from,
                               const LambdaEntry& entry) {
  // Nested no deeper than `maxDirectDepth` (an application of leaves may
  // apply a closure in turn); beyond, the body is a task as any other.
  if (entry.next != args.size() || directDepth_ >= maxDirectDepth) return false;
  const E<B>& body = *entry.body;
  const auto* app = body.asApp();
  std::optional<AppParts> parts;
  if (app) {
    parts = directParts(body);
    if (!parts->leaves) return false;
  } else if (!isLeaf(body)) {
    return false;
  }
  const std::size_t taken = entry.next - from;
  const std::size_t size = taken + lam.env.size();
  const auto variable = [&](Ix ix) -> const Value<B>* {
    if (ix.value < 0) return nullptr;
    const auto k = static_cast<std::size_t>(ix.value);
    if (k < taken) return &args[entry.next - 1 - k].expr;
    const EnvEntry<B>* e = lam.env.lookup(Ix(static_cast<std::int64_t>(k - taken)));
    return e ? &e->value : nullptr;
  };
  const auto leaf = [&](const E<B>& x) { return leafValueBy(x, variable, size); };
  ++directDepth_;
  struct Restore {
    std::size_t& depth;
    ~Restore() { --depth; }
  } restore{directDepth_};
  if (!app) values_.push_back(leaf(body));
  else applyLeaves(*app, *parts, leaf, {});
  return true;
}

template <class B>
const Value<B>* Evaluator<B>::delayedUnfolding(const Identifier& x, const Spine<B>& args) {
  const Monad::TypingDeclCtxEntry<B>& entry = lookupDecl(x);
  if (!entry.declBody) return nullptr;
  if (!hasAnnotation(entry, Syntax::Annotation::AnnNoInline)) return nullptr;
  if (args.size() != arityFromVType(entry.declType.normalised)) return nullptr;
  for (const VArg<B>& a : args) {
    if (!a.visibility.isExplicit()) continue;
    switch (a.expr.kind()) {
    case ValueKind::VMeta:
    case ValueKind::VFreeVar:
    case ValueKind::VBoundVar: return nullptr;
    case ValueKind::VBuiltin:
      if (Expr::BuiltinInterface::getBuiltinFunction<B>(a.expr.asBuiltin()->builtin)) return nullptr;
      break;
    default: break;
    }
  }
  return &*entry.declBody;
}

template <class B>
Builtin::Args<B> Evaluator<B>::partArgs(const Spine<B>& spine) const {
  const std::size_t first = reevalResults_.size() - spine.size();
  Builtin::Args<B> args;
  for (std::size_t k = 0; k < spine.size(); ++k)
    if (spine[k].visibility.isExplicit()) args.add(reevalResults_[first + k]);
  return args;
}

template <class B>
bool Evaluator<B>::sameParts(const Spine<B>& spine) const {
  const std::size_t first = reevalResults_.size() - spine.size();
  for (std::size_t k = 0; k < spine.size(); ++k)
    if (!reevalResults_[first + k].sameNode(spine[k].expr)) return false;
  return true;
}

template <class B>
Spine<B> Evaluator<B>::takeSpine(const Spine<B>& old) {
  const std::size_t first = reevalResults_.size() - old.size();
  Spine<B> spine;
  spine.reserve(old.size());
  for (std::size_t k = 0; k < old.size(); ++k)
    spine.push_back(VArg<B>{old[k].provenance, old[k].visibility, old[k].relevance, std::move(reevalResults_[first + k])});
  reevalResults_.resize(first);
  return spine;
}

// Re-evaluation walks the value with its own stack: `Visit` steps point
// into the root value (alive for the whole walk), `Finish` steps rebuild a
// node from the re-evaluated parts on the result stack. Both stacks are
// used from their current tops, so a walk leaves them as it found them.
template <class B>
Value<B> Evaluator<B>::reeval(const Env<B>& env, const Value<B>& root, const Keep& keep) {
  std::vector<ReevalWork>& work = reevalWork_;
  std::vector<Value<B>>& results = reevalResults_;
  const std::size_t base = work.size();
  work.push_back(ReevalWork{ReevalStep::Visit, &root, {}});

  auto visitParts = [&](const Value<B>& v, Value<B> head) {
    work.push_back(ReevalWork{ReevalStep::Finish, &v, std::move(head)});
    const Spine<B>& spine = *v.spine();
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) work.push_back(ReevalWork{ReevalStep::Visit, &it->expr, {}});
  };
  // The node's result, remembered when the node may be met again.
  auto finished = [&](const Value<B>& v, bool shared, Value<B> result) {
    if (shared) reevalMemo.emplace(v.node(), Memo{v, result});
    results.push_back(std::move(result));
  };
  // A variable applied to its re-evaluated arguments: the node as it was
  // when it is a bound variable given itself and its arguments are the same
  // (no new node: nodes kept stay shared for later passes), else the head
  // applied to them.
  auto applyVariable = [&](const Value<B>& v, Value<B> head) {
    const Spine<B>& spine = *v.spine();
    if (const auto* h = head.asBoundVar();
        h && v.asBoundVar() && h->level == v.asBoundVar()->level && h->spine.empty() && sameParts(spine)) {
      results.resize(results.size() - spine.size());
      return v;
    }
    if (spine.empty()) return head;
    return applyNow(std::move(head), takeSpine(spine));
  };

  while (work.size() > base) {
    ReevalWork w = std::move(work.back());
    work.pop_back();
    const Value<B>& v = *w.value;
    // Only nodes held more than once can be met again.
    const bool shared = v.node()->useCount() > 1;
    if (w.step == ReevalStep::Visit) {
      // A universe, a function type and a constructor or type without
      // arguments (a literal) are themselves: told before any table is
      // asked (the memo never holds them).
      if (v.kind() == ValueKind::VUniverse || v.kind() == ValueKind::VPi ||
          (v.kind() == ValueKind::VBuiltin && v.asBuiltin()->spine.empty() &&
           !Expr::BuiltinInterface::getBuiltinFunction<B>(v.asBuiltin()->builtin))) {
        results.push_back(v);
        continue;
      }
      if (keep(v.node())) {
        results.push_back(v);
        continue;
      }
      if (shared) {
        auto hit = reevalMemo.find(v.node());
        if (hit != reevalMemo.end()) {
          results.push_back(hit->second.result);
          continue;
        }
      }
      switch (v.kind()) {
      case ValueKind::VUniverse:
      case ValueKind::VPi: break;  // taken above
      case ValueKind::VLam: {
        work.push_back(ReevalWork{ReevalStep::Finish, &v, {}});
        std::vector<const Value<B>*> entries;
        v.asLam()->env.forEach([&](const EnvEntry<B>& e) { entries.push_back(&e.value); });
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) work.push_back(ReevalWork{ReevalStep::Visit, *it, {}});
        break;
      }
      case ValueKind::VMeta: visitParts(v, {}); break;
      case ValueKind::VBuiltin: visitParts(v, {}); break;
      case ValueKind::VFreeVar: {
        Value<B> head = lookupFreeVar(v.asFreeVar()->identifier);
        if (v.spine()->empty())
          finished(v, shared, applyVariable(v, std::move(head)));
        else
          visitParts(v, std::move(head));
        break;
      }
      case ValueKind::VBoundVar: {
        const Lv level = v.asBoundVar()->level;
        const EnvEntry<B>* entry = env.lookupLv(level);
        if (!entry) Error::outOfBoundsError(nbePassName, env.size(), Expr::DeBruijn::dbLevelToIndex(Lv(static_cast<std::int64_t>(env.size())), level));
        if (v.spine()->empty())
          finished(v, shared, applyVariable(v, entry->value));
        else
          visitParts(v, entry->value);
        break;
      }
      }
      continue;
    }

    switch (v.kind()) {
    case ValueKind::VLam: {
      const auto* lam = v.asLam();
      std::vector<EnvEntry<B>> entries = lam->env.entries();
      const std::size_t first = results.size() - entries.size();
      for (std::size_t k = 0; k < entries.size(); ++k) entries[k].value = std::move(results[first + k]);
      results.resize(first);
      finished(v, shared, Value<B>::VLam(lam->binder, Env<B>::fromEntries(entries), lam->body));
      break;
    }
    case ValueKind::VMeta: finished(v, shared, Value<B>::VMeta(v.asMeta()->meta, takeSpine(v.asMeta()->spine()))); break;
    case ValueKind::VFreeVar:
    case ValueKind::VBoundVar: finished(v, shared, applyVariable(v, std::move(w.head))); break;
    case ValueKind::VBuiltin: {
      // A function is evaluated on its re-evaluated arguments; when it is
      // stuck, or the builtin is a constructor or type, the node is the one
      // it was if the arguments are the same nodes, else a new one.
      const auto* b = v.asBuiltin();
      Builtin::Result<B> r;
      if (const std::optional<Syntax::BuiltinFunction> f = Expr::BuiltinInterface::getBuiltinFunction<B>(b->builtin))
        r = Builtin::evalBuiltinFunction<B>(evalApp_, *f, partArgs(b->spine));
      if (!r && !sameParts(b->spine)) {
        finished(v, shared, Value<B>::VBuiltin(b->builtin, takeSpine(b->spine)));
        break;
      }
      results.resize(results.size() - b->spine.size());
      finished(v, shared, r ? std::move(*r) : v);
      break;
    }
    default: break;
    }
  }
  Value<B> result = std::move(results.back());
  results.pop_back();
  return result;
}

} // namespace detail

template <class B>
Value<B> NbeFamily<B>::evalImpl(MonadNorm<B>& norm, const Env<B>& env, const Syntax::Expr<Ix, B>& e) {
  return detail::Evaluator<B>(norm).eval(env, e);
}

template <class B>
Value<B> NbeFamily<B>::whnfImpl(MonadNorm<B>& norm, const Env<B>& env, const Syntax::Expr<Ix, B>& e) {
  return eval<B>(norm, env, e);
}

template <class B>
Value<B> NbeFamily<B>::evalAppImpl(MonadNorm<B>& norm, const Value<B>& f, Spine<B> args) {
  return detail::Evaluator<B>(norm).applyNow(f, std::move(args));
}

template <class B>
Value<B> NbeFamily<B>::lookupFreeVarImpl(MonadNorm<B>& norm, const Identifier& x) {
  return detail::Evaluator<B>(norm).lookupFreeVar(x);
}

template <class B>
std::pair<Value<B>, Spine<B>> NbeFamily<B>::findInstanceArgImpl(const B& op, const Spine<B>& args) {
  for (std::size_t k = 0; k < args.size(); ++k) {
    const auto& v = args[k].visibility;
    if (v.isInstance() && v.inserted()) return {args[k].expr, Spine<B>(args.begin() + static_cast<std::ptrdiff_t>(k) + 1, args.end())};
  }
  Error::malformedTypeClassOp(Expr::BuiltinInterface::showBuiltinOf<B>(op));
}

template <class B>
Value<B> NbeFamily<B>::reevalImpl(MonadNorm<B>& norm, const Env<B>& env, const Value<B>& v) {
  return detail::Evaluator<B>(norm).reeval(env, v);
}

template <class B>
Value<B> NbeFamily<B>::reevalFreeVariablesImpl(MonadNorm<B>& norm, const Env<B>& env, const Value<B>& v) {
  typename detail::Evaluator<B>::Keep keep;
  keep.withoutFreeVariables = true;
  return detail::Evaluator<B>(norm).reeval(env, v, keep);
}

template <class B>
std::vector<Value<B>> NbeFamily<B>::reevalAllImpl(MonadNorm<B>& norm, const Env<B>& env, const std::vector<Value<B>>& vs) {
  detail::Evaluator<B> evaluator(norm);
  std::vector<Value<B>> out;
  out.reserve(vs.size());
  for (const Value<B>& v : vs) out.push_back(evaluator.reeval(env, v));
  return out;
}

template <class B>
std::vector<Value<B>> NbeFamily<B>::reevalInstancesImpl(MonadNorm<B>& norm, const Env<B>& env, const Value<B>& v,
                                                        const std::vector<Value<B>>& values) {
  // A node mentions the new level exactly when its bound reaches it: no
  // level of v is above it.
  typename detail::Evaluator<B>::Keep unchanged;
  unchanged.fromLevel = static_cast<std::int64_t>(env.size());
  std::vector<Value<B>> out;
  out.reserve(values.size());
  detail::Evaluator<B> evaluator(norm);
  for (const Value<B>& x : values) {
    // The memo of shared nodes is valid for one environment only.
    evaluator.reevalMemo.clear();
    out.push_back(evaluator.reeval(env.extend(std::nullopt, x), v, unchanged));
  }
  return out;
}

} // namespace Torvane::Compile::Normalise::NBE

// Instantiates NBE.hpp for one builtin set.
#define TORVANE_INSTANTIATE_NORMALISE_NBE(BUILTIN)                       \
  template struct Torvane::Compile::Normalise::NBE::NbeFamily<BUILTIN>;

#pragma once
// Evaluation by normalisation by evaluation: de Bruijn expressions to
// values.
//
// Evaluation is strict in everything but lambda bodies: the arguments of
// every application and the binder types of lambdas and function types are
// evaluated, the body of a function type is evaluated under its binder, and
// a lambda becomes a closure whose body runs only when it is applied.
// Meta-variables are never replaced by their solutions here.
//
// Free variables are unfolded through the declaration substitution of the
// `MonadNorm` context: a declaration with a body is replaced by its value,
// except that
//  - a declaration marked `AnnNoInline` stays a folded `VFreeVar` until it
//    is applied to exactly as many arguments as its type has function-type
//    binders and none of its explicit arguments has a neutral head (meta,
//    free or bound variable) or is an application of a builtin function;
//  - the standard library's finite quantifiers `forallIndex` and
//    `existsIndex` stay folded unless the options ask for them to be
//    evaluated (`evalFiniteQuantifiers`).
// A type-class operation applied to its arguments evaluates as the inserted
// instance argument applied to the arguments after it. Every other builtin
// application is handed to the builtin evaluator (Builtin.hpp).
//
// Nothing here logs. Failures are developer errors (`DeveloperError`, the
// pass named "normalisation by evaluation"): a hole, applying a universe or
// a function type, a visibility mismatch between a closure's binder and its
// argument, a bound variable outside the environment, a free variable
// missing from the substitution, a type-class operation without its
// instance argument.
//
// The evaluator keeps its own work stacks: the depth of the C++ stack does
// not grow with the depth of the expression (a 100,000-deep list literal),
// the length of a spine or vector, or the depth of a value given to
// `reeval`; it grows only with the nesting of builtin evaluations that call
// back into evaluation (a fold whose function itself folds).
//
// Generic over the builtin set; defined in NBE.tpp and instantiated per
// builtin set (`NbeFamily<B>`, in the normalisation layer).
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Torvane/Compile/Normalise/Monad.hpp"
#include "Torvane/Compile/Prelude/MonadContext.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Normalise::NBE {

using Expr::DeBruijn::Ix;
using Expr::Normalised::Env;
using Expr::Normalised::Spine;
using Expr::Normalised::Value;
using Monad::MonadNorm;
using Syntax::Identifier;

// The pass name in the messages of evaluation.
inline constexpr const char* nbePassName = "normalisation by evaluation";

template <class B>
struct NbeFamily;

// The value of expression e in environment env (entry i is the variable
// with index i).
template <class B>
Value<B> eval(MonadNorm<B>& norm, const Env<B>& env, const Syntax::Expr<Ix, B>& e) {
  return NbeFamily<B>::evalImpl(norm, env, e);
}

// The same operation as `eval` under a second name.
template <class B>
Value<B> whnf(MonadNorm<B>& norm, const Env<B>& env, const Syntax::Expr<Ix, B>& e) {
  return NbeFamily<B>::whnfImpl(norm, env, e);
}

// The value of f applied to the arguments (f itself for none).
template <class B>
Value<B> evalApp(MonadNorm<B>& norm, const Value<B>& f, Spine<B> args) {
  return NbeFamily<B>::evalAppImpl(norm, f, std::move(args));
}

// The value a free variable stands for.
template <class B>
Value<B> lookupFreeVar(MonadNorm<B>& norm, const Identifier& x) {
  return NbeFamily<B>::lookupFreeVarImpl(norm, x);
}

// The value of the first instance argument inserted by the type checker and
// the arguments after it; the arguments before it are dropped. None is the
// developer error "Malformed type class operation: <op>".
template <class B>
std::pair<Value<B>, Spine<B>> findInstanceArg(const B& op, const Spine<B>& args) {
  return NbeFamily<B>::findInstanceArgImpl(op, args);
}

// The value re-evaluated after the bound variables it mentions have been
// given values: the entry of env for level l is at index size - l - 1.
// Universes and function types are returned unchanged, closures get their
// environments re-evaluated, heads are re-applied to their re-evaluated
// spines (type-class operations are not resolved here).
template <class B>
Value<B> reeval(MonadNorm<B>& norm, const Env<B>& env, const Value<B>& v) {
  return NbeFamily<B>::reevalImpl(norm, env, v);
}

// `reeval` of a value given by evaluation or re-evaluation, under an
// environment that gives every variable itself, with the nodes that have no
// free variable below them kept as they are. In such a value only a free
// variable can re-evaluate to something else (a finite quantifier left
// folded, when the options now unfold it): every other node is stuck on the
// same parts as before. So the result equals `reeval`'s, and a large subtree
// without declarations (an image under a closure) is not walked.
template <class B>
Value<B> reevalFreeVariables(MonadNorm<B>& norm, const Env<B>& env, const Value<B>& v) {
  return NbeFamily<B>::reevalFreeVariablesImpl(norm, env, v);
}

// The family's functions, instantiated together for a builtin set with
// `template struct NbeFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct NbeFamily {
  TORVANE_FAMILY_OF_LAYER(Normalise, B);
  static Value<B> evalImpl(MonadNorm<B>& norm, const Env<B>& env, const Syntax::Expr<Ix, B>& e);
  static Value<B> whnfImpl(MonadNorm<B>& norm, const Env<B>& env, const Syntax::Expr<Ix, B>& e);
  static Value<B> evalAppImpl(MonadNorm<B>& norm, const Value<B>& f, Spine<B> args);
  static Value<B> lookupFreeVarImpl(MonadNorm<B>& norm, const Identifier& x);
  static std::pair<Value<B>, Spine<B>> findInstanceArgImpl(const B& op, const Spine<B>& args);
  static Value<B> reevalImpl(MonadNorm<B>& norm, const Env<B>& env, const Value<B>& v);
  static Value<B> reevalFreeVariablesImpl(MonadNorm<B>& norm, const Env<B>& env, const Value<B>& v);
  static std::vector<Value<B>> reevalAllImpl(MonadNorm<B>& norm, const Env<B>& env, const std::vector<Value<B>>& vs);
  static std::vector<Value<B>> reevalInstancesImpl(MonadNorm<B>& norm, const Env<B>& env, const Value<B>& v,
                                                   const std::vector<Value<B>>& values);
};

// `reeval` of each value, in order, in the one environment. A node shared
// between the values (or within one) is re-evaluated once: the atoms of a
// property often share a large subterm (a dataset element, a perturbed
// image), which would otherwise be re-evaluated once per atom.
template <class B>
std::vector<Value<B>> reevalAll(MonadNorm<B>& norm, const Env<B>& env, const std::vector<Value<B>>& vs) {
  return NbeFamily<B>::reevalAllImpl(norm, env, vs);
}

// `reeval` of v once per value of `values`, each given to the bound variable
// of level `env.size()` (one past env, whose entries are usually the other
// variables themselves, and past every level v mentions). Nodes of v that do
// not mention that variable are kept as they are, so the results share them
// with v and with each other: instantiating a body evaluated once per index
// re-evaluates only what depends on the index. Which nodes mention it each
// node tells itself (its `ValueLevels` bound), without a walk.
template <class B>
std::vector<Value<B>> reevalInstances(MonadNorm<B>& norm, const Env<B>& env, const Value<B>& v,
                                      const std::vector<Value<B>>& values) {
  return NbeFamily<B>::reevalInstancesImpl(norm, env, v, values);
}

// Whether the identifier is the standard library's `forallIndex` or
// `existsIndex`.
bool isFiniteQuantifierIdentifier(const Identifier& x) noexcept;

// The evaluation a context carrier (`ContextT`) is created with: `eval`
// under `NormT` with finite quantifiers unfolded and the carrier's
// declarations as the substitution.
template <class B>
Prelude::MonadContext::ContextEvaluator<B> contextEvaluator() {
  return [](Torvane::Prelude::Logger& logger, const Monad::NormDeclCtx<B>& substitution, const Env<B>& env,
            const Syntax::Expr<Ix, B>& e) {
    return Monad::runNormT<B>(logger, Monad::defaultEvalOptions, substitution,
                              [&](Monad::NormT<B>& norm) { return eval<B>(norm, env, e); });
  };
}

} // namespace Torvane::Compile::Normalise::NBE

// Stage 2 of the elimination of user variables: the reduction of the
// assertions over the variables that stage 1 solved (apart from
// UserVariableElimination.cpp, whose other stages it shares nothing with).
#include "Torvane/Backend/Queries/UserVariableElimination.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "Torvane/Backend/Queries/FourierMotzkinElimination.hpp"
#include "Torvane/Backend/Queries/GaussianElimination.hpp"
#include "Torvane/Backend/Queries/IfElimination.hpp"
#include "Torvane/Backend/Queries/QuerySetStructure.hpp"
#include "Torvane/Backend/Queries/UserVariableElimination/Linearise.hpp"
#include "Torvane/Compile/Normalise/Literals.hpp"
#include "Torvane/Compile/Normalise/Monad.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Warning.hpp"
#include "Torvane/Expr/BuiltinInterface/Builders.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Backend::Queries::UserVariableElimination {

using LinearExpr::MixedExpr;
using LinearExpr::Relation;
using Torvane::Prelude::Doc;
using Torvane::Prelude::LoggingLevel;
using Syntax::Builtin;
using Variable::Value;
using VArg = Expr::Normalised::VArg<Builtin>;
namespace BI = Expr::BuiltinInterface;

namespace {

namespace NBE = Compile::Normalise::NBE;
namespace Monad = Compile::Normalise::Monad;
namespace Lit = Compile::Normalise::Literals;
using Expr::Boolean::BooleanExprKind;
using Env = Variable::Env;
using FKind = Syntax::BuiltinFunction::Kind;

Value reeval(Torvane::Prelude::Logger& logger, const LCSState& state, const Env& env, const Value& v) {
  return Monad::runNormT<Builtin>(logger, Monad::EvalOptions{true}, state.normDeclCtx,
                                  [&](Monad::NormT<Builtin>& norm) { return NBE::reeval<Builtin>(norm, env, v); });
}

template <class V>
struct ReductionState {
  std::int64_t nextLevel = 0;
  std::vector<V> reducedVariables; // highest level first
  std::vector<VariableNormalisationStep> reductionSteps; // newest first
  Env reductionEnv;
  std::map<UserVariable, std::int64_t> solvedVariableLevels;
};

template <class V>
std::string nameOf(const V& v) {
  return Torvane::Prelude::layoutAsText(Variable::prettyVariable(v));
}

template <class V, class Carry>
ReductionState<V> reduceVariableStep(Torvane::Prelude::Logger& logger, const std::set<UserVariable>& solved,
                                     ReductionState<Carry> st, const V& x) {
  ReductionState<V> out{st.nextLevel, {}, std::move(st.reductionSteps), std::move(st.reductionEnv),
                        std::move(st.solvedVariableLevels)};
  const Doc quoted = Torvane::Prelude::squotes(Variable::prettyVariable(x));
  if constexpr (std::is_same_v<V, UserVariable>) {
    if (solved.count(x)) {
      Torvane::Prelude::logDebug(logger, LoggingLevel::MaxDetail, [&] {
        return Doc("Variable ") + quoted + Doc(" not reduced as previously solved") + Torvane::Prelude::line();
      });
      out.solvedVariableLevels[x] = static_cast<std::int64_t>(out.reductionEnv.size());
      Value placeholder = Value::VFreeVar(Syntax::Identifier{Syntax::Module::User, "Should not appear - SOLVED " + nameOf(x)});
      out.reductionEnv = out.reductionEnv.extend(nameOf(x), std::move(placeholder));
      return out;
    }
  }
  if (Variable::variableDimensions(x).empty()) {
    Torvane::Prelude::logDebug(logger, LoggingLevel::MaxDetail,
                               [&] { return Doc("Variable ") + quoted + Doc(" already fully reduced") + Torvane::Prelude::line(); });
    out.reductionEnv = out.reductionEnv.extend(nameOf(x), Value::VBoundVar(Expr::Normalised::Lv(out.nextLevel)));
    out.reducedVariables.push_back(x);
    out.nextLevel += 1;
    return out;
  }
  // Named members rather than a structured binding: the lambdas below
  // capture them.
  auto reduced = [&] {
    if constexpr (std::is_same_v<V, UserVariable>) return Variable::reduceUserVariable(out.nextLevel, x);
    else return Variable::reduceNetworkVariable(out.nextLevel, x);
  }();
  auto& elements = reduced.first;
  auto& tensor = reduced.second;
  Torvane::Prelude::logDebug(logger, LoggingLevel::MaxDetail, [&] {
    std::vector<Doc> docs;
    for (const auto& e : elements) docs.push_back(Variable::prettyVariable(e));
    return Doc("Variable ") + quoted + Doc(" reduced to") +
           Torvane::Prelude::nest(2, Torvane::Prelude::line() + Torvane::Prelude::prettyList(docs)) + Torvane::Prelude::line();
  });
  out.nextLevel += static_cast<std::int64_t>(elements.size());
  out.reducedVariables = std::move(elements);
  out.reductionSteps.push_back(Verify::Core::Reduce{Variable::toMixedVariable(x)});
  out.reductionEnv = out.reductionEnv.extend(nameOf(x), std::move(tensor));
  return out;
}

// Folds the steps over the variables from the last to the first, prepending
// each step's new variables (so the list stays highest level first).
template <class V, class Carry>
ReductionState<V> reduceAll(Torvane::Prelude::Logger& logger, const std::set<UserVariable>& solved, ReductionState<Carry> start,
                            const std::vector<V>& vars) {
  ReductionState<V> st{start.nextLevel, {}, std::move(start.reductionSteps), std::move(start.reductionEnv),
                       std::move(start.solvedVariableLevels)};
  std::vector<V> all;
  for (auto it = vars.rbegin(); it != vars.rend(); ++it) {
    ReductionState<V> next = reduceVariableStep(logger, solved, std::move(st), *it);
    // The new variables (last element first) go in front of those so far.
    std::vector<V> fresh = std::move(next.reducedVariables);
    fresh.insert(fresh.end(), std::make_move_iterator(all.begin()), std::make_move_iterator(all.end()));
    all = std::move(fresh);
    st = std::move(next);
  }
  st.reducedVariables = std::move(all);
  return st;
}

Doc reducedPass() { return Doc("compiling reduced assertion"); }

using Triples = MaybeTrivial<BooleanExpr<ComparisonTriple>>;

Triples compileAfterIfLifting(Torvane::Prelude::Logger& logger, const LCSState& state, const Variable::MixedVariables& n,
                              const Value& v);

} // namespace

MaybeTrivial<BooleanExpr<ComparisonTriple>> compileReducedAssertion(Torvane::Prelude::Logger& logger, const LCSState& state,
                                                                    const Variable::MixedVariables& n, bool ifsLifted,
                                                                    const Value& v) {
  using BT = BooleanExpr<ComparisonTriple>;
  auto conj = [](const BT& l, const BT& r) { return BT::Conjunct(l, r); };
  auto disj = [](const BT& l, const BT& r) { return BT::Disjunct(l, r); };
  if (auto b = Lit::getBoolLiteral<Builtin>(v)) return Triples::Trivial(*b);
  if (const auto* node = v.asBuiltin()) {
    const auto& s = node->spine;
    if (const auto* f = node->builtin.asFunction()) {
      switch (f->kind()) {
      case FKind::Not:
        if (s.size() == 1) {
          if (auto y = QuerySetStructure::eliminateNot(s[0].expr)) return compileReducedAssertion(logger, state, n, ifsLifted, *y);
          Compile::Error::compilerDeveloperError(Doc("Cannot eliminate 'not' over ") + Compile::Print::prettyVerbose(s[0].expr));
        }
        break;
      case FKind::And:
      case FKind::Or:
        if (s.size() == 2) {
          Triples l = compileReducedAssertion(logger, state, n, ifsLifted, s[0].expr);
          Triples r = compileReducedAssertion(logger, state, n, ifsLifted, s[1].expr);
          return f->kind() == FKind::And ? Expr::Boolean::andTrivial<BT>(conj, l, r) : Expr::Boolean::orTrivial<BT>(disj, l, r);
        }
        break;
      case FKind::If:
        if (s.size() == 4)
          return compileReducedAssertion(logger, state, n, ifsLifted, IfElimination::unfoldIf(s[1], s[2].expr, s[3].expr));
        break;
      case FKind::Equals:
        if (s.size() == 2 && f->equalityOp() == Syntax::EqualityOp::Eq) {
          if (!ifsLifted) return compileAfterIfLifting(logger, state, n, v);
          return Triples::NonTrivial(BT::Query(ComparisonTriple{s[0].expr, Relation::Equal, s[1].expr}));
        }
        break;
      case FKind::Order:
        if (s.size() == 2) {
          if (!ifsLifted) return compileAfterIfLifting(logger, state, n, v);
          auto [l, rel, r] = LinearExpr::ordToRelation(s[0].expr, f->orderOp(), s[1].expr);
          return Triples::NonTrivial(BT::Query(ComparisonTriple{l, rel, r}));
        }
        break;
      default: break;
      }
    }
  }
  Compile::Error::unexpectedExprError(reducedPass(), Compile::Print::prettyVerbose(v));
}

namespace {

Triples compileAfterIfLifting(Torvane::Prelude::Logger& logger, const LCSState& state, const Variable::MixedVariables& n,
                              const Value& v) {
  if (IfElimination::holdsNoIfOrClosure(v)) return compileReducedAssertion(logger, state, n, true, v);
  auto r = IfElimination::eliminateIfs(v);
  if (!r) return compileReducedAssertion(logger, state, n, true, v);
  if (!*r) Compile::Error::compilerDeveloperError(Doc("Cannot lift 'if' over ") + Compile::Print::prettyVerbose(v));
  Value w = reeval(logger, state, Variable::variableCtxToNormEnv(Variable::mixedVariableCtx(n)), **r);
  return compileReducedAssertion(logger, state, n, true, w);
}

Env replaceEntry(const Env& env, std::size_t position, Value v) {
  std::vector<Expr::Normalised::EnvEntry<Builtin>> entries = env.entries();
  entries.at(position) = Expr::Normalised::EnvEntry<Builtin>{std::nullopt, std::move(v)};
  return Env::fromEntries(entries);
}

} // namespace

MaybeTrivial<ReducedPartition> reduceUnreducedUserVariables(Torvane::Prelude::Logger& logger, const LCSState& state,
                                                            const std::vector<UserVariable>& userVariables,
                                                            const std::vector<NetworkVariable>& networkVariables,
                                                            const std::vector<std::pair<UserVariable, Value>>& solved,
                                                            const BooleanExpr<UnreducedAssertion>& structure) {
  using Result = MaybeTrivial<ReducedPartition>;
  return Torvane::Prelude::logCompilerPass(logger, LoggingLevel::MidDetail,
                                           Doc("reduction of remaining unreduced user variables and assertions"), [&]() -> Result {
    Torvane::Prelude::logDebug(logger, LoggingLevel::MidDetail,
                               [&] { return Doc("Reducing unsolved variables...") + Torvane::Prelude::line(); });
    std::set<UserVariable> solvedSet;
    for (const auto& [u, v] : solved) solvedSet.insert(u);
    ReductionState<UserVariable> users = reduceAll(logger, solvedSet, ReductionState<UserVariable>{}, userVariables);
    const std::vector<UserVariable> newUsers = users.reducedVariables;
    std::map<UserVariable, std::int64_t> solvedLevels = users.solvedVariableLevels;
    users.solvedVariableLevels.clear();
    ReductionState<NetworkVariable> nets = reduceAll(logger, {}, std::move(users), networkVariables);
    Variable::MixedVariables newVariables{newUsers, std::move(nets.reducedVariables)};
    Env env = nets.reductionEnv;
    const auto length = static_cast<std::int64_t>(env.size());

    Torvane::Prelude::logDebug(logger, LoggingLevel::MidDetail,
                               [&] { return Doc("Substituting reduced variables through variable solutions..."); });
    for (const auto& [x, v] : solved) {
      Value v2 = reeval(logger, state, env, v);
      auto it = solvedLevels.find(x);
      if (it == solvedLevels.end())
        Syntax::developerError(Doc("Environment index missing for solved variable ") +
                               Torvane::Prelude::squotes(Variable::prettyUserVariable(x)));
      env = replaceEntry(env, static_cast<std::size_t>(length - it->second - 1), std::move(v2));
    }

    Torvane::Prelude::logDebug(logger, LoggingLevel::MidDetail,
                               [&] { return Doc("Substituting reduced variables through assertions..."); });
    const std::vector<MixedVariable> ctx = Variable::mixedVariableCtx(newVariables);
    // All atoms are re-evaluated by one evaluator, so a subterm they share
    // (a perturbed image under every pixel's bound) is re-evaluated once.
    // The atoms' values, left to right, read in place.
    std::vector<Value> atomValues;
    std::vector<const BooleanExpr<UnreducedAssertion>*> pending{&structure};
    while (!pending.empty()) {
      const BooleanExpr<UnreducedAssertion>* e = pending.back();
      pending.pop_back();
      if (!e->isQuery()) {
        pending.push_back(&e->right());
        pending.push_back(&e->left());
        continue;
      }
      atomValues.push_back(std::visit(
          [](const auto& a) -> Value {
            if constexpr (std::is_same_v<std::decay_t<decltype(a)>, LinearExpr::VectorEqualityAssertion>)
              return LinearExpr::originalVectorEqualityExpr(a.equality);
            else return a.value;
          },
          e->atom()));
    }
    const std::vector<Value> reevaluated =
        Monad::runNormT<Builtin>(logger, Monad::EvalOptions{true}, state.normDeclCtx,
                                 [&](Monad::NormT<Builtin>& norm) { return NBE::reevalAll<Builtin>(norm, env, atomValues); });
    // Each atom becomes its tree of assertions (or its truth value), and the
    // connectives combine them as they are built, a decided side dropping
    // out or deciding: the tree the atoms' trees are spliced into is never
    // built. Atoms are compiled left to right, every one of them; the
    // assertions go into `compiled` and the tree holds their positions.
    std::vector<MixedAssertion> compiled;
    compiled.reserve(atomValues.size());
    auto add = [&](MixedAssertion a) {
      compiled.push_back(std::move(a));
      return compiled.size() - 1;
    };
    using Assertions = BooleanExpr<std::size_t>;
    using Decided = MaybeTrivial<Assertions>;
    auto conj = [](const Assertions& l, const Assertions& r) { return Assertions::Conjunct(l, r); };
    auto disj = [](const Assertions& l, const Assertions& r) { return Assertions::Disjunct(l, r); };
    std::size_t nextAtom = 0;
    Decided decided = Expr::Boolean::foldBooleanExpr<Decided>(
        structure,
        [&](const UnreducedAssertion&) {
          const Value& v2 = reevaluated.at(nextAtom++);
          // Most atoms are one comparison without a conditional: compiled
          // as `compileReducedAssertion` would, without its tree of one leaf.
          if (const auto* b = v2.asBuiltin(); b && b->spine.size() == 2 && IfElimination::holdsNoIfOrClosure(v2))
            if (const auto* f = b->builtin.asFunction(); f && f->kind() == FKind::Order) {
              auto [l, rel, r] = LinearExpr::ordToRelation(b->spine[0].expr, f->orderOp(), b->spine[1].expr);
              return Decided::NonTrivial(Assertions::Query(add(Linearise::compileLinearComparison(ctx, l, rel, r))));
            }
          Triples triples = compileReducedAssertion(logger, state, newVariables, false, v2);
          return Expr::Boolean::mapMaybeTrivial(triples, [&](const BooleanExpr<ComparisonTriple>& t) {
            return Expr::Boolean::mapBooleanExpr(t, [&](const ComparisonTriple& c) {
              return add(Linearise::compileLinearComparison(ctx, std::get<0>(c), std::get<1>(c), std::get<2>(c)));
            });
          });
        },
        [&](const Decided& l, const Decided& r) { return Expr::Boolean::andTrivial(conj, l, r); },
        [&](const Decided& l, const Decided& r) { return Expr::Boolean::orTrivial(disj, l, r); });
    if (decided.isTrivial()) return Result::Trivial(decided.trivialValue());
    BooleanExpr<std::size_t> assertions = std::move(decided).takePayload();
    Torvane::Prelude::logDebug(logger, LoggingLevel::MaxDetail, [&] { return Torvane::Prelude::line() + Doc("Reduced assertions:"); });
    Torvane::Prelude::logDebug(logger, LoggingLevel::MaxDetail, [&] {
      return Torvane::Prelude::indent(
          2, Expr::Boolean::prettyBoolExpr([&](std::size_t k) { return LinearExpr::prettyAssertion(compiled[k]); }, assertions));
    });
    std::vector<VariableNormalisationStep> steps(nets.reductionSteps.begin(), nets.reductionSteps.end());
    return Result::NonTrivial(
        ReducedPartition{std::move(newVariables), std::move(compiled), std::move(assertions), std::move(steps)});
  });
}

} // namespace Torvane::Backend::Queries::UserVariableElimination

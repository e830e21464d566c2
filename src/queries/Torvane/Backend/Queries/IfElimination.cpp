#include "Torvane/Backend/Queries/IfElimination.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "Torvane/Compile/Error.hpp"

namespace Torvane::Backend::Queries::IfElimination {

using Syntax::Builtin;
using Syntax::BuiltinFunction;
using Spine = Torvane::Expr::Normalised::Spine<Builtin>;

namespace {

const char* const passName = "if elimination";

VArg newArg(Value v) {
  return VArg{Syntax::emptyProvenance(), Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(v)};
}

Value apply(BuiltinFunction f, Spine spine) { return Value::VBuiltin(Builtin(f), std::move(spine)); }

// The spine of a conditional: `If` with exactly four arguments.
const Spine* conditionalSpine(const Value& v) {
  auto b = v.asBuiltin();
  if (!b) return nullptr;
  auto f = b->builtin.asFunction();
  if (!f || f->kind() != BuiltinFunction::Kind::If || b->spine.size() != 4) return nullptr;
  return &b->spine;
}

// The conditions decided on the way into the branch being built, each with
// the branch taken: a list through the stack frames of the lifting, the
// innermost decision first.
struct Decided {
  const Value& condition;
  bool taken;
  const Decided* outer;
};

// The branch taken for the condition on this path, if it was decided. Two
// occurrences of one conditional (the same `max` in both copies of a network
// application) are thus decided together: lifting the second never builds
// the branches that contradict the first, so equal subterms stay equal in
// every branch, and the result does not grow with repeated conditionals.
std::optional<bool> decisionOf(const Decided* decided, const Value& condition) {
  for (; decided; decided = decided->outer)
    if (decided->condition.hash() == condition.hash() && decided->condition == condition) return decided->taken;
  return std::nullopt;
}

// The cases lifting may still build; none: no limit. Every value handed to a
// continuation is one case of the application being rebuilt.
struct CaseBudget {
  std::optional<std::uint64_t> left;
  void spend() {
    if (!left) return;
    if (*left == 0) throw TooManyCases{};
    --*left;
  }
};

using ValueK = std::function<Value(const Value&, const Decided*)>;
using SpineK = std::function<Value(Spine, const Decided*)>;

// The conditional's branches with the continuation pushed into both; any
// other value handed to the continuation. A condition already decided on
// the path keeps only the branch taken.
Value liftIf(CaseBudget& budget, const ValueK& k, const Value& v, const Decided* decided) {
  const Spine* s = conditionalSpine(v);
  if (!s) {
    budget.spend();
    return k(v, decided);
  }
  const Spine& args = *s;
  const Value& condition = args[1].expr;
  if (auto taken = decisionOf(decided, condition))
    return liftIf(budget, k, *taken ? args[2].expr : args[3].expr, decided);
  const Decided whenTrue{condition, true, decided};
  const Decided whenFalse{condition, false, decided};
  return apply(BuiltinFunction::If(), {args[0], args[1], newArg(liftIf(budget, k, args[2].expr, &whenTrue)),
                                       newArg(liftIf(budget, k, args[3].expr, &whenFalse))});
}

// Lifts the conditionals at the top of the explicit arguments from position
// i on, left to right, and hands the rebuilt argument list (after the
// already rebuilt `done` arguments) to k. Arguments that hold no
// conditional at their top are passed through without a nested call, so
// long spines (vector literals) cost no stack.
Value liftIfSpine(CaseBudget& budget, const Spine& args, std::size_t i, Spine done, const SpineK& k,
                  const Decided* decided) {
  while (i < args.size() && !(args[i].visibility.isExplicit() && conditionalSpine(args[i].expr))) {
    const VArg& a = args[i];
    done.push_back(a.visibility.isExplicit()
                       ? VArg{a.provenance, Syntax::Visibility::Explicit(), a.relevance, a.expr}
                       : a);
    ++i;
  }
  if (i == args.size()) return k(std::move(done), decided);
  const VArg& a = args[i];
  return liftIf(
      budget,
      [&](const Value& v, const Decided* inner) {
        Spine next = done;
        next.push_back(VArg{a.provenance, Syntax::Visibility::Explicit(), a.relevance, v});
        return liftIfSpine(budget, args, i + 1, std::move(next), k, inner);
      },
      a.expr, decided);
}

// `min a b` and `max a b` over rationals as the conditionals they are
// (`if a <= b then a else b`, `if a >= b then a else b`), so that a minimum
// or maximum of variables is lifted and unfolded like any conditional
// instead of reaching the linear arithmetic, which has no form for it. When
// the path has decided the condition already, the operand it picks.
std::optional<Value> minMaxAsConditional(const Value& v, const Spine& explicitArgs, const Decided* decided) {
  auto b = v.asBuiltin();
  auto f = b ? b->builtin.asFunction() : nullptr;
  if (!f || explicitArgs.size() != 2) return std::nullopt;
  Syntax::OrderOp op;
  if (f->kind() == BuiltinFunction::Kind::MinRat)
    op = Syntax::OrderOp::Le;
  else if (f->kind() == BuiltinFunction::Kind::MaxRat)
    op = Syntax::OrderOp::Ge;
  else
    return std::nullopt;
  const VArg& x = explicitArgs[0];
  const VArg& y = explicitArgs[1];
  Value condition = apply(BuiltinFunction::Order(Syntax::OrderDomain::OrderRat, op), {x, y});
  if (auto taken = decisionOf(decided, condition)) return *taken ? x.expr : y.expr;
  VArg type{Syntax::emptyProvenance(), Syntax::Visibility::Implicit(), Syntax::Relevance::Relevant,
            Value::VBuiltin(Builtin(Syntax::BuiltinType::Rat), {})};
  return apply(BuiltinFunction::If(), {type, newArg(std::move(condition)), x, y});
}

} // namespace

bool isMinOrMax(const Value& v) {
  auto b = v.asBuiltin();
  auto f = b ? b->builtin.asFunction() : nullptr;
  return f && (f->kind() == BuiltinFunction::Kind::MinRat || f->kind() == BuiltinFunction::Kind::MaxRat);
}

Value unfoldIf(const VArg& condition, const Value& thenValue, const Value& elseValue) {
  Value whenTrue = apply(BuiltinFunction::And(), {condition, newArg(thenValue)});
  Value notCondition = apply(BuiltinFunction::Not(), {condition});
  Value whenFalse = apply(BuiltinFunction::And(), {newArg(notCondition), newArg(elseValue)});
  return apply(BuiltinFunction::Or(), {newArg(whenTrue), newArg(whenFalse)});
}

namespace {

// Unfolds the conditionals at the top; one whose condition is decided on the
// path (the outer conditional of a lifted `if` over a conditional of the same
// condition) keeps only the branch taken.
Value elimIfUnder(const Value& v, const Decided* decided) {
  const Spine* s = conditionalSpine(v);
  if (!s) return v;
  const Value& condition = (*s)[1].expr;
  if (auto taken = decisionOf(decided, condition)) return elimIfUnder(*taken ? (*s)[2].expr : (*s)[3].expr, decided);
  const Decided whenTrue{condition, true, decided};
  const Decided whenFalse{condition, false, decided};
  return unfoldIf((*s)[1], elimIfUnder((*s)[2].expr, &whenTrue), elimIfUnder((*s)[3].expr, &whenFalse));
}

} // namespace

Value elimIf(const Value& v) { return elimIfUnder(v, nullptr); }

namespace {

std::optional<Value> recLiftIfWithin(CaseBudget& budget, const Value& v) {
  using Torvane::Expr::Normalised::ValueKind;
  using Torvane::Prelude::pretty;
  switch (v.kind()) {
  case ValueKind::VUniverse: Compile::Error::unexpectedTypeInExprError(pretty(passName), pretty("Universe"));
  case ValueKind::VPi: Compile::Error::unexpectedTypeInExprError(pretty(passName), pretty("Pi"));
  case ValueKind::VLam: return std::nullopt;
  case ValueKind::VMeta:
  case ValueKind::VBoundVar: return v;
  case ValueKind::VFreeVar:
  case ValueKind::VBuiltin: break;
  }
  const Spine& spine = *v.spine();
  Spine processed;
  processed.reserve(spine.size());
  bool blocked = false;
  // Every argument is explored, also after one could not be lifted, so a
  // type met further right is still reported.
  for (const VArg& a : spine) {
    std::optional<Value> lifted = recLiftIfWithin(budget, a.expr);
    if (!lifted) {
      blocked = true;
      continue;
    }
    processed.push_back(VArg{a.provenance, a.visibility, a.relevance, std::move(*lifted)});
  }
  if (blocked) return std::nullopt;
  if (isMinOrMax(v)) {
    Spine explicitArgs;
    for (const VArg& a : processed)
      if (a.visibility.isExplicit()) explicitArgs.push_back(a);
    if (auto conditional = minMaxAsConditional(v, explicitArgs, nullptr)) {
      // Its operands may hold conditionals of their own: lift those above it.
      return liftIfSpine(
          budget, explicitArgs, 0, {},
          [&](Spine args, const Decided* decided) { return *minMaxAsConditional(v, args, decided); }, nullptr);
    }
  }
  SpineK rebuild;
  if (auto f = v.asFreeVar()) {
    rebuild = [ident = f->identifier](Spine args, const Decided*) { return Value::VFreeVar(ident, std::move(args)); };
  } else {
    rebuild = [b = v.asBuiltin()->builtin](Spine args, const Decided*) { return Value::VBuiltin(b, std::move(args)); };
  }
  return liftIfSpine(budget, processed, 0, {}, rebuild, nullptr);
}

} // namespace

std::optional<Value> recLiftIf(const Value& v) {
  CaseBudget unlimited;
  return recLiftIfWithin(unlimited, v);
}

std::optional<std::optional<Value>> eliminateIfs(const Value& v, std::optional<std::uint64_t> maxCases) {
  CaseBudget budget{maxCases};
  std::optional<Value> lifted = recLiftIfWithin(budget, v);
  if (!lifted) return std::optional<Value>();
  auto b = lifted->asBuiltin();
  auto f = b ? b->builtin.asFunction() : nullptr;
  if (f && f->kind() == BuiltinFunction::Kind::If) return std::optional<Value>(elimIf(*lifted));
  return std::nullopt;
}

// The facts every value node keeps of its subtree answer at once.
bool holdsNoIfOrClosure(const Value& v) {
  using Torvane::Expr::Normalised::ValueFacts;
  return (v.facts() & (ValueFacts::hasNonSpine | ValueFacts::hasConditional)) == 0;
}

} // namespace Torvane::Backend::Queries::IfElimination

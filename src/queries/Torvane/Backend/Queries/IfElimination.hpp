#pragma once
// If elimination: conditionals are moved out of the explicit arguments of
// builtin and free-variable applications until they stand at the top of a
// normalised boolean expression, and a conditional at the top is unfolded
// into (c and x) or (not c and y). A minimum or maximum of rationals is the
// conditional `if a <= b then a else b` (`>=` for the maximum) here.
//
// Conditionals with equal conditions are decided together: lifting a
// conditional whose condition is already decided on the path keeps only the
// branch taken. So two occurrences of one `max` (a network applied twice to
// the same argument, or one application named by `let` and read twice)
// become the same value in every branch, and they are one network
// application afterwards.
//
// Input and output are normalised values over the standard builtins.
// Arguments made here have the empty provenance and are explicit and
// relevant; arguments taken over keep their own. Lifting copies the
// application into both branches of every conditional it moves, so the
// result can grow exponentially with the number of distinct conditions.
//
// Failures: a universe or a function type met while exploring is a
// developer error (`unexpectedTypeInExprError`, pass "if elimination");
// nothing else fails.
#include <cstdint>
#include <optional>

#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Backend::Queries::IfElimination {

using Value = Torvane::Expr::Normalised::Value<Syntax::Builtin>;
using VArg = Torvane::Expr::Normalised::VArg<Syntax::Builtin>;

// Whether the value is a minimum or a maximum of rationals, which lifting
// treats as the conditional it stands for.
bool isMinOrMax(const Value& v);

// Or(And(c, x), And(Not(c), y)); the condition argument is reused
// unchanged in both places, the result type of the conditional is dropped.
Value unfoldIf(const VArg& condition, const Value& thenValue, const Value& elseValue);

// A conditional (`If` with exactly four arguments) unfolded with its
// branches unfolded in turn; any other value unchanged. A conditional in a
// branch whose condition equals an enclosing one is not unfolded again: only
// the branch that enclosing decision takes is kept.
Value elimIf(const Value& v);

// The value with its conditionals lifted to the top; none when the part of
// the value that lifting explores holds a function value.
std::optional<Value> recLiftIf(const Value& v);

// The three outcomes of if elimination:
//   - none: after lifting, the top is not a conditional (nothing to do);
//   - present but none: the conditionals cannot be lifted (a function
//     value stands in the way);
//   - present with a value: the value after lifting and unfolding.
// With `maxCases`, lifting that would build more than that many cases (the
// values handed on at the leaves of the conditionals, counted over every
// application it rebuilds) stops by throwing `TooManyCases`: the number of
// cases is the product of the conditionals' branches, and each case copies
// the application around it.
std::optional<std::optional<Value>> eliminateIfs(const Value& v, std::optional<std::uint64_t> maxCases = std::nullopt);

// Thrown by `eliminateIfs` when lifting exceeds its `maxCases`.
struct TooManyCases {};

// Whether no conditional, minimum, maximum, function value or type occurs
// in the value: then `eliminateIfs` has nothing to do. Read from the facts
// the value's nodes keep of their subtrees (`ValueFacts`), without a walk.
bool holdsNoIfOrClosure(const Value& v);

} // namespace Torvane::Backend::Queries::IfElimination

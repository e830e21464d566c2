#pragma once
// A small evaluator of the loss-function JSON output, for the tests: it
// reads the written program and evaluates a declaration applied to values,
// in exact rational arithmetic, the way a consumer of the JSON would.
//
// Numbers are exact rationals tagged with the literal kind they came from
// (`^` takes an `Int` exponent, and the evaluator refuses any other).
// `if` is lazy, so a branch that divides by zero is only an error when it
// is taken. A quantifier over the rationals or over vectors (`Optimise`) is
// evaluated over a finite domain given by the caller, who also decides how
// its values are combined.
#include <gmpxx.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "Torvane/Prelude/Json.hpp"

namespace LossEval {

using Torvane::Prelude::Json;

struct Value;
using ValuePtr = std::shared_ptr<const Value>;
using Args = std::span<const ValuePtr>;

// A number and the kind of literal or operation it came from.
struct Number {
  enum class Kind { Rat, Int, Nat, Index } kind = Kind::Rat;
  mpq_class value;
};

// An expression of the program, read once from its JSON form.
struct Node {
  enum class Kind { Lam, App, BoundVar, FreeVar, Builtin, Let, Type } kind = Kind::Type;
  std::vector<std::string> names;                     // Lam: its binders; BoundVar, FreeVar: the name; Let: its binder
  std::vector<const Json*> types;                     // Lam: the types of its binders
  std::vector<Node> children;                         // App: function then arguments; Lam: body; Let: bound then body
  const Json* builtin = nullptr;                      // Builtin: the JSON builtin
  bool lazyIf = false;                                // App: `if` applied to its three arguments
  mutable std::shared_ptr<const struct Value> value;  // Builtin: its value, made on first use
};

struct Env;
using EnvPtr = std::shared_ptr<const Env>;
struct Env {
  std::string name;
  ValuePtr value;
  EnvPtr next;
};

// A lambda with the binders still to be given (from `first` on).
struct Closure {
  const Node* lam;
  std::size_t first;
  EnvPtr env;
};

// A function of the host (a builtin, a network) with the arguments given
// so far; it runs once it has `arity` of them.
struct Native {
  int arity;
  std::function<ValuePtr(Args)> run;
  std::vector<ValuePtr> given;
};

struct Value {
  std::variant<Number, bool, std::vector<ValuePtr>, Closure, Native> v;
};

ValuePtr rat(const mpq_class& q);
ValuePtr boolean(bool b);
ValuePtr vector(std::vector<ValuePtr> xs);
ValuePtr native(int arity, std::function<ValuePtr(Args)> run);
const mpq_class& asRat(const ValuePtr& v);
bool asBool(const ValuePtr& v);
const std::vector<ValuePtr>& asVector(const ValuePtr& v);

// The evaluation of `Optimise minimise combine predicate`: the predicate's
// values over the domain of its variable, the combining function and the
// flag, given to the caller's rule.
struct Quantifier {
  bool minimise;
  ValuePtr combine;
  std::vector<ValuePtr> values;
};

class Evaluator {
public:
  // `domain` gives the points of a quantified variable from its binder's
  // type ("RatType", or "VectorType" for a vector); `optimise` reduces a
  // quantifier to its value.
  Evaluator(const Json& program, std::function<std::vector<ValuePtr>(const std::string& typeTag)> domain,
            std::function<ValuePtr(Evaluator&, const Quantifier&)> optimise);

  // The declaration `name` applied to its arguments, given by the names of
  // its lambda's binders (a missing one fails the evaluation).
  ValuePtr call(const std::string& name, const std::map<std::string, ValuePtr>& arguments);
  ValuePtr apply(const ValuePtr& f, Args args);
  ValuePtr apply(const ValuePtr& f, std::initializer_list<ValuePtr> args) {
    return apply(f, Args(args.begin(), args.size()));
  }

private:
  ValuePtr eval(const Node& e, const EnvPtr& env);
  ValuePtr builtin(const Json& b);
  ValuePtr declaration(const std::string& name);

  std::map<std::string, Node> decls_;
  std::map<std::string, ValuePtr> evaluated_;
  std::function<std::vector<ValuePtr>(const std::string&)> domain_;
  std::function<ValuePtr(Evaluator&, const Quantifier&)> optimise_;
};

}  // namespace LossEval

/*
 * Turns each function definition of a JSON program into a tree of `Node`s once, then evaluates
 * declarations by walking those trees. `call` picks arguments by binder name and hands them to
 * `apply`, which binds them in an environment and goes back to `eval` for the body; `eval` in turn
 * uses `apply` for each ordinary application. Builtins become host functions, some of which call
 * `apply` again for their function arguments. Nodes point into the JSON, and closures and builtins
 * point into the evaluator, so both must outlive the values and stay where they are.
 */
#include "JsonEvaluator.hpp"

#include <array>
#include <stdexcept>
#include <utility>

namespace LossEval {

namespace {

// Being `[[noreturn]]`, it can end a function that returns a value, as `lookup` and `eval` do,
// without a dummy return after it.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error("JSON evaluator: " + message); }

const std::string& tagOf(const Json& j) {
  const Json* tag = j.member("tag");
  if (!tag) fail("a node without a tag");
  return tag->asString();
}
const Json& contentsOf(const Json& j) {
  const Json* contents = j.member("contents");
  if (!contents) fail("the node " + tagOf(j) + " has no contents");
  return *contents;
}
// The field at position i of a node whose contents are an array.
const Json& field(const Json& j, std::size_t i) {
  const auto& items = contentsOf(j).asArray();
  if (i >= items.size()) fail("the node " + tagOf(j) + " has too few fields");
  return items[i];
}

ValuePtr number(Number::Kind kind, const mpq_class& q) { return std::make_shared<Value>(Value{Number{kind, q}}); }
const Number& asNumber(const ValuePtr& v) {
  const auto* n = std::get_if<Number>(&v->v);
  if (!n) fail("a number was expected");
  return *n;
}
// The placeholder value of a type.
ValuePtr typeValue() { return vector({}); }

// The binder's name ("_" for an unnamed one).
std::string binderName(const Json& binder) {
  const Json& name = field(binder, 1);
  return name.isNull() ? "_" : name.asString();
}

// Walks from the innermost binding outwards, so an inner binder shadows an outer one of the same
// name.
ValuePtr lookup(const EnvPtr& env, const std::string& name) {
  for (const Env* e = env.get(); e; e = e->next.get())
    if (e->name == name) return e->value;
  fail("the variable " + name + " is not bound");
}

// Builds the tree recursively; an unknown expression tag fails here, before anything is evaluated.
// `Pi` and `Universe` match no branch that sets a kind and keep the default `Type`, which
// evaluates to a placeholder.
Node read(const Json& e) {
  using K = Node::Kind;
  const std::string& tag = tagOf(e);
  Node n;
  if (tag == "Lam") {
    n.kind = K::Lam;
    for (const Json& b : field(e, 1).asArray()) {
      n.names.push_back(binderName(b));
      // Kept as a pointer into the JSON, because `Optimise` later reads the type of its
      // predicate's first binder.
      n.types.push_back(&field(b, 2));
    }
    n.children.push_back(read(field(e, 2)));
  } else if (tag == "App" || tag == "PartialApp") {
    // In a `PartialApp` the function and the arguments sit one position later than in an `App`: 2
    // and 3 instead of 1 and 2.
    const bool partial = tag == "PartialApp";
    n.kind = K::App;
    n.children.push_back(read(field(e, partial ? 2 : 1)));
    for (const Json& a : field(e, partial ? 3 : 2).asArray()) n.children.push_back(read(a));
    // Taken only after the arguments are pushed, since growing `children` may move its elements
    // and leave an earlier reference dangling.
    const Node& fun = n.children[0];
    // Four children are the `If` itself and its three arguments. With any other count the
    // application takes the ordinary path, where every argument is evaluated first.
    n.lazyIf = fun.kind == K::Builtin && tagOf(*fun.builtin) == "If" && n.children.size() == 4;
  } else if (tag == "BoundVar" || tag == "FreeVar") {
    n.kind = tag == "BoundVar" ? K::BoundVar : K::FreeVar;
    n.names.push_back(field(e, 1).asString());
  } else if (tag == "Builtin") {
    n.kind = K::Builtin;
    n.builtin = &field(e, 1);
  } else if (tag == "Let") {
    n.kind = K::Let;
    n.names.push_back(binderName(field(e, 2)));
    n.children.push_back(read(field(e, 1)));
    n.children.push_back(read(field(e, 3)));
  } else if (tag != "Pi" && tag != "Universe") {
    fail("unknown expression " + tag);
  }
  return n;
}

}  // namespace

ValuePtr rat(const mpq_class& q) { return number(Number::Kind::Rat, q); }
ValuePtr boolean(bool b) { return std::make_shared<Value>(Value{b}); }
ValuePtr vector(std::vector<ValuePtr> xs) { return std::make_shared<Value>(Value{std::move(xs)}); }
ValuePtr native(int arity, std::function<ValuePtr(Args)> run) {
  return std::make_shared<Value>(Value{Native{arity, std::move(run), {}}});
}
// Accepts a number of any kind. The reference points into the value, so `v` has to stay alive
// while it is used.
const mpq_class& asRat(const ValuePtr& v) { return asNumber(v).value; }
bool asBool(const ValuePtr& v) {
  const auto* b = std::get_if<bool>(&v->v);
  if (!b) fail("a boolean was expected");
  return *b;
}
const std::vector<ValuePtr>& asVector(const ValuePtr& v) {
  const auto* xs = std::get_if<std::vector<ValuePtr>>(&v->v);
  if (!xs) fail("a vector was expected");
  return *xs;
}

// Declarations other than `DefFunction` are skipped, and of two with the same name the first is
// kept. `decls_` is not changed afterwards, which keeps the node pointers held by closures valid.
Evaluator::Evaluator(const Json& program, std::function<std::vector<ValuePtr>(const std::string&)> domain,
                     std::function<ValuePtr(Evaluator&, const Quantifier&)> optimise)
    : domain_(std::move(domain)), optimise_(std::move(optimise)) {
  if (tagOf(program) != "Main") fail("the program is not tagged Main");
  for (const Json& d : contentsOf(program).asArray())
    if (tagOf(d) == "DefFunction") decls_.emplace(field(d, 1).asString(), read(field(d, 3)));
}

ValuePtr Evaluator::call(const std::string& name, const std::map<std::string, ValuePtr>& arguments) {
  auto d = decls_.find(name);
  if (d == decls_.end()) fail("no declaration " + name);
  const Node& body = d->second;
  // A declaration that is not a lambda has no binders to match, so its value is returned and the
  // arguments are ignored.
  if (body.kind != Node::Kind::Lam) return declaration(name);
  std::vector<ValuePtr> args;
  // Only the binders of the outermost lambda are looked up. An unnamed one needs an argument under
  // the key "_", and surplus entries in the map go unnoticed.
  for (const std::string& binder : body.names) {
    auto a = arguments.find(binder);
    if (a == arguments.end()) fail("no argument " + binder + " for " + name);
    args.push_back(a->second);
  }
  return apply(declaration(name), args);
}

ValuePtr Evaluator::declaration(const std::string& name) {
  if (auto known = evaluated_.find(name); known != evaluated_.end()) return known->second;
  auto d = decls_.find(name);
  if (d == decls_.end()) fail("no declaration " + name);
  // Evaluated in an empty environment, as a declaration sees no local variables. The result is
  // remembered, so each declaration is evaluated once; for a lambda that is just the closure,
  // without running its body.
  ValuePtr v = eval(d->second, nullptr);
  evaluated_.emplace(name, v);
  return v;
}

// Consumes the arguments from left to right, over as many functions as they reach: a two-binder
// lambda given three arguments runs its body with two, and the result is applied to the third.
// With no arguments `f` comes back unchanged.
ValuePtr Evaluator::apply(const ValuePtr& f, Args args) {
  ValuePtr current = f;
  std::size_t next = 0;
  while (next < args.size()) {
    if (const auto* c = std::get_if<Closure>(&current->v)) {
      EnvPtr env = c->env;
      std::size_t b = c->first;
      for (; b < c->lam->names.size() && next < args.size(); ++b, ++next)
        env = std::make_shared<const Env>(Env{c->lam->names[b], args[next], env});
      // Binders are left only if the arguments ran out. Three binders and two arguments give a
      // closure with `first` = 2 and both bindings in its environment.
      if (b < c->lam->names.size()) return std::make_shared<Value>(Value{Closure{c->lam, b, env}});
      current = eval(c->lam->children[0], env);
    } else if (const auto* n = std::get_if<Native>(&current->v)) {
      if (n->given.empty() && static_cast<int>(args.size() - next) >= n->arity) {
        // Saturated at once: no partial application to record.
        const auto own = args.subspan(next, static_cast<std::size_t>(n->arity));
        next += own.size();
        current = n->run(own);
        continue;
      }
      // Values are shared and constant, so the new arguments go into a copy; the same partial
      // application can then be reused with others.
      Native more = *n;
      while (static_cast<int>(more.given.size()) < more.arity && next < args.size()) more.given.push_back(args[next++]);
      if (static_cast<int>(more.given.size()) < more.arity) return std::make_shared<Value>(Value{std::move(more)});
      current = more.run(more.given);
    } else {
      fail("a value that is not a function is applied");
    }
  }
  return current;
}

ValuePtr Evaluator::eval(const Node& e, const EnvPtr& env) {
  using K = Node::Kind;
  switch (e.kind) {
  case K::Lam: return std::make_shared<Value>(Value{Closure{&e, 0, env}});
  case K::App: {
    // `if` evaluates the branch it takes only.
    if (e.lazyIf) return eval(e.children[asBool(eval(e.children[1], env)) ? 2 : 3], env);
    ValuePtr f = eval(e.children[0], env);
    const std::size_t n = e.children.size() - 1;
    // Most applications have few arguments: no allocation for them.
    std::array<ValuePtr, 4> few;
    std::vector<ValuePtr> many(n > few.size() ? n : 0);
    ValuePtr* args = n > few.size() ? many.data() : few.data();
    for (std::size_t i = 0; i < n; ++i) args[i] = eval(e.children[i + 1], env);
    return apply(f, Args(args, n));
  }
  case K::BoundVar: return lookup(env, e.names[0]);
  case K::FreeVar: return declaration(e.names[0]);
  case K::Builtin:
    // Made once per node and stored through the `mutable` field, so later visits reuse the same
    // value.
    if (!e.value) e.value = builtin(*e.builtin);
    return e.value;
  // The bound expression is evaluated at once, even if the body never uses it, and in the outer
  // environment, so it can't refer to its own binder.
  case K::Let: return eval(e.children[1], std::make_shared<const Env>(Env{e.names[0], eval(e.children[0], env), env}));
  case K::Type: return typeValue();
  }
  fail("unknown expression");
}

// The order of the tests matters where prefixes are used: `NegInt` also starts with `Ne`, so
// negation has to be matched before the comparisons.
ValuePtr Evaluator::builtin(const Json& b) {
  using K = Number::Kind;
  const std::string& tag = tagOf(b);
  const auto integer = [&] { return mpq_class(contentsOf(b).asInteger()); };
  const auto num2 = [](K kind, auto op) {
    return native(2, [kind, op](Args a) { return number(kind, op(asRat(a[0]), asRat(a[1]))); });
  };
  const auto cmp = [](auto op) { return native(2, [op](Args a) { return boolean(op(asRat(a[0]), asRat(a[1]))); }); };
  // The kind of an operation's result, from the domain its name ends in.
  const auto kindOf = [](const std::string& name) {
    if (name.ends_with("Index")) return K::Index;
    if (name.ends_with("Nat")) return K::Nat;
    if (name.ends_with("Int")) return K::Int;
    return K::Rat;
  };
  // Literals.
  if (tag == "Bool") return boolean(contentsOf(b).asBool());
  if (tag == "Index") return number(K::Index, integer());
  if (tag == "Nat") return number(K::Nat, integer());
  if (tag == "Int") return number(K::Int, integer());
  if (tag == "Rat") {
    mpq_class q(contentsOf(b).asArray()[0].asInteger(), contentsOf(b).asArray()[1].asInteger());
    // GMP expects fractions in lowest terms with a positive denominator for arithmetic and
    // comparison; 6/4 becomes 3/2 here.
    q.canonicalize();
    return rat(q);
  }
  if (tag == "Unit" || tag == "NilList") return vector({});
  if (tag == "Vector") {
    const int n = static_cast<int>(contentsOf(b).asInt64());
    // A host function runs only when `apply` has arguments to give it, so one of arity 0 would
    // never turn into the empty vector.
    if (n == 0) return vector({});
    return native(n, [](Args a) { return vector(std::vector<ValuePtr>(a.begin(), a.end())); });
  }
  if (tag == "ConsList")
    return native(2, [](Args a) {
      std::vector<ValuePtr> xs{a[0]};
      for (const auto& x : asVector(a[1])) xs.push_back(x);
      return vector(std::move(xs));
    });
  if (tag.ends_with("Type")) return typeValue();
  // The standard booleans.
  if (tag == "Not") return native(1, [](Args a) { return boolean(!asBool(a[0])); });
  // Both operands are already evaluated when this runs, so a false left side doesn't prevent an
  // error in the right one. The same holds for `Or` and `Implies`.
  if (tag == "And") return native(2, [](Args a) { return boolean(asBool(a[0]) && asBool(a[1])); });
  if (tag == "Or") return native(2, [](Args a) { return boolean(asBool(a[0]) || asBool(a[1])); });
  if (tag == "Implies") return native(2, [](Args a) { return boolean(!asBool(a[0]) || asBool(a[1])); });
  // Reached when `If` is passed as a value or not given exactly three arguments at once; both
  // branches have then been evaluated.
  if (tag == "If") return native(3, [](Args a) { return asBool(a[0]) ? a[1] : a[2]; });
  // Arithmetic.
  if (tag == "NegInt" || tag == "NegRat")
    return native(1, [k = kindOf(tag)](Args a) { return number(k, -asRat(a[0])); });
  if (tag.starts_with("Add"))
    return num2(kindOf(tag), [](const mpq_class& x, const mpq_class& y) { return mpq_class(x + y); });
  if (tag.starts_with("Sub"))
    return num2(kindOf(tag), [](const mpq_class& x, const mpq_class& y) { return mpq_class(x - y); });
  if (tag.starts_with("Mul"))
    return num2(kindOf(tag), [](const mpq_class& x, const mpq_class& y) { return mpq_class(x * y); });
  if (tag == "DivRat")
    return num2(K::Rat, [](const mpq_class& x, const mpq_class& y) {
      if (y == 0) fail("division by zero");
      return mpq_class(x / y);
    });
  if (tag == "MinRat") return num2(K::Rat, [](const mpq_class& x, const mpq_class& y) { return x < y ? x : y; });
  if (tag == "MaxRat") return num2(K::Rat, [](const mpq_class& x, const mpq_class& y) { return x < y ? y : x; });
  if (tag == "PowRat")
    return native(2, [](Args a) {
      const Number& e = asNumber(a[1]);
      if (e.kind != K::Int) fail("the exponent of ^ is not an Int");
      // Whole exponents from -64 to 64 pass, which bounds the loop below.
      if (e.value.get_den() != 1 || abs(e.value) > 64) fail("the exponent of ^ is out of range");
      const long n = e.value.get_num().get_si();
      mpq_class r = 1;
      for (long i = 0; i < (n < 0 ? -n : n); ++i) r *= asRat(a[0]);
      // A negative exponent inverts the finished power: 2 to the -3 gives 8, then 1/8. A zero base
      // fails here, while zero to the 0 skips the loop and gives 1.
      if (n < 0) {
        if (r == 0) fail("division by zero");
        r = 1 / r;
      }
      return rat(r);
    });
  // Comparisons.
  if (tag.starts_with("Eq")) return cmp([](const mpq_class& x, const mpq_class& y) { return x == y; });
  if (tag.starts_with("Ne")) return cmp([](const mpq_class& x, const mpq_class& y) { return x != y; });
  if (tag.starts_with("Le")) return cmp([](const mpq_class& x, const mpq_class& y) { return x <= y; });
  if (tag.starts_with("Lt")) return cmp([](const mpq_class& x, const mpq_class& y) { return x < y; });
  if (tag.starts_with("Ge")) return cmp([](const mpq_class& x, const mpq_class& y) { return x >= y; });
  if (tag.starts_with("Gt")) return cmp([](const mpq_class& x, const mpq_class& y) { return x > y; });
  // Containers.
  if (tag == "AtVector")
    return native(2, [](Args a) {
      const auto& xs = asVector(a[0]);
      const mpq_class& i = asRat(a[1]);
      // Checked on the exact number before it is narrowed to a machine integer; a vector of three
      // takes 0, 1 and 2.
      if (i < 0 || i >= static_cast<long>(xs.size())) fail("index out of range");
      return xs[static_cast<std::size_t>(i.get_num().get_si())];
    });
  if (tag == "Indices")
    return native(1, [](Args a) {
      std::vector<ValuePtr> is;
      // An argument of 3 gives 0, 1, 2, and 0 gives an empty vector.
      for (long i = 0; i < asRat(a[0]); ++i) is.push_back(number(K::Index, i));
      return vector(std::move(is));
    });
  if (tag == "MapList" || tag == "MapVector")
    return native(2, [this](Args a) {
      std::vector<ValuePtr> ys;
      for (const auto& x : asVector(a[1])) ys.push_back(apply(a[0], {x}));
      return vector(std::move(ys));
    });
  if (tag == "ZipWithVector")
    return native(3, [this](Args a) {
      const auto& xs = asVector(a[1]);
      const auto& ys = asVector(a[2]);
      if (xs.size() != ys.size()) fail("zipWith of vectors of different lengths");
      std::vector<ValuePtr> zs;
      for (std::size_t i = 0; i < xs.size(); ++i) zs.push_back(apply(a[0], {xs[i], ys[i]}));
      return vector(std::move(zs));
    });
  // Folds from the right, with the element as first argument and the accumulator as second.
  // Subtraction over 5, 3, 1 from 0 computes 1-0=1, 3-1=2, 5-2=3. An empty container returns the
  // initial value.
  if (tag == "FoldList" || tag == "FoldVector")
    return native(3, [this](Args a) {
      ValuePtr acc = a[1];
      const auto& xs = asVector(a[2]);
      for (auto it = xs.rbegin(); it != xs.rend(); ++it) acc = apply(a[0], {*it, acc});
      return acc;
    });
  if (tag == "Optimise") {
    const bool minimise = contentsOf(b).asArray()[0].asBool();
    return native(2, [this, minimise](Args a) {
      const auto* predicate = std::get_if<Closure>(&a[1]->v);
      // No binder may be filled yet, because the domain is chosen from the type of binder 0.
      if (!predicate || predicate->first != 0) fail("the quantified predicate is not a lambda");
      const Json& type = *predicate->lam->types[0];
      // A plain builtin type names its tag directly; otherwise the type is read as an application,
      // and the tag is that of the builtin being applied.
      const std::string typeTag = tagOf(type) == "Builtin" ? tagOf(field(type, 1)) : tagOf(field(field(type, 1), 1));
      Quantifier q{minimise, a[0], {}};
      // Values keep the order of the domain's points. The combining function isn't called here but
      // passed on, so an empty domain reaches `optimise_` as an empty list.
      for (const ValuePtr& point : domain_(typeTag)) q.values.push_back(apply(a[1], {point}));
      return optimise_(*this, q);
    });
  }
  fail("unknown builtin " + tag);
}

}  // namespace LossEval

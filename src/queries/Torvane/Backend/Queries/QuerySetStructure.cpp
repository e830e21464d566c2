#include "Torvane/Backend/Queries/QuerySetStructure.hpp"


#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "Torvane/Backend/Queries/Errors.hpp"
#include "Torvane/Backend/Queries/IfElimination.hpp"
#include "Torvane/Compile/Descope.hpp"
#include "Torvane/Compile/Normalise/Builtin.hpp"
#include "Torvane/Compile/Normalise/Literals.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Prelude/Contextualised.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Expr/ValueWalk.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Prelude/Stack.hpp"

namespace Torvane::Backend::Queries::QuerySetStructure {

using namespace Torvane::Expr::Boolean;
using Syntax::Builtin;
using Syntax::BuiltinConstructor;
using Syntax::BuiltinFunction;
using Torvane::Expr::Normalised::Env;
using Torvane::Expr::Normalised::ValueKind;
namespace ValueWalk = Torvane::Expr::Normalised::ValueWalk;
using Torvane::Libraries::StandardLibrary::StdLibFunction;
using Torvane::Prelude::Doc;
using Torvane::Prelude::Logger;
using Torvane::Prelude::LoggingLevel;
using Torvane::Prelude::pretty;
using Spine = Torvane::Expr::Normalised::Spine<Builtin>;
namespace Patterns = Torvane::Expr::BuiltinInterface;
namespace NBE = Compile::Normalise::NBE;
namespace Monad = Compile::Normalise::Monad;

namespace {

// The binder's name; a binder shown only by its type is a developer error.
// (Utils' getBinderName is ambiguous where both developer-error overloads
// are visible, as here.)
Name binderName(const VBinder& b) {
  std::optional<Name> name = Syntax::nameOf(b);
  if (!name) Syntax::developerError(std::string("Binder unexpectedly does not appear to have a name"));
  return *name;
}

// The internal printed form of a value, bound variables named after their
// levels: the form of developer errors.
Doc printValueInternal(const Value& v) { return Syntax::printInternal(Compile::Descope::descopeNaive<Builtin>(v)); }

// Finds the largest n of an `indices n` among the spines of a value, once
// per shared node (values share nodes).
struct RefusedIndices {
  static constexpr bool visitSharedOnce = true;
  std::optional<std::int64_t> found;
  ValueWalk::Go pre(const Value& v, const ValueWalk::NoCtx&) {
    using Go = ValueWalk::Go;
    const Spine* spine = v.spine();
    if (!spine) return Go::Skip;
    const auto* b = v.asBuiltin();
    const auto* f = b ? b->builtin.asFunction() : nullptr;
    if (f && *f == BuiltinFunction::Indices() && spine->size() == 1) {
      std::optional<std::int64_t> n = Patterns::VNatLiteral::match<Builtin>((*spine)[0].expr);
      if (n && *n > Compile::Normalise::Builtin::maxUnrolledVectorLength) found = std::max(found.value_or(0), *n);
    }
    return Go::Descend;
  }
};

// The largest n of an `indices n` left unevaluated in v's spines because n
// is beyond `maxUnrolledVectorLength` (a vector that evaluation refused to
// build, so the property cannot be compiled), if there is one.
std::optional<std::int64_t> refusedIndicesLength(const Value& root) {
  RefusedIndices walk;
  ValueWalk::fold<Builtin>(root, walk);
  return walk.found;
}

} // namespace

// ---------------------------------------------------------------------------
// Failures

void refuseVectorsBeyondLimit(const Compile::Error::DeclProvenance& property, const Value& value) {
  if (std::optional<std::int64_t> n = refusedIndicesLength(value))
    Compile::Error::throwCompileError(
        Compile::Error::VectorTooLongToUnfold{property, *n, Compile::Normalise::Builtin::maxUnrolledVectorLength});
}

Doc prettyTemporaryPropertyError(const TemporaryPropertyError& e) {
  return std::visit(
      [](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        const char* name = std::is_same_v<T, CannotEliminateIfs>   ? "CannotEliminateIfs["
                           : std::is_same_v<T, CannotEliminateNot> ? "CannotEliminateNot["
                                                                   : "NonBooleanQueryStructure[";
        return pretty(name) + " " + printValueInternal(x.value) + " " + "]";
      },
      e);
}

Torvane::Prelude::Shown showTemporaryPropertyError(const TemporaryPropertyError& e) {
  return std::visit(
      [](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        const char* name = std::is_same_v<T, CannotEliminateIfs>   ? "CannotEliminateIfs"
                           : std::is_same_v<T, CannotEliminateNot> ? "CannotEliminateNot"
                                                                   : "NonBooleanQueryStructure";
        return Torvane::Prelude::showCon(
            name, {Torvane::Prelude::Shown(Torvane::Expr::Normalised::showValue<Builtin>(x.value, 11), false)});
      },
      e);
}

// ---------------------------------------------------------------------------
// Functions used

void UsedFunctions::unite(const UsedFunctions& other) {
  builtins.insert(other.builtins.begin(), other.builtins.end());
  identifiers.insert(other.identifiers.begin(), other.identifiers.end());
}

namespace {

// The contribution of a free variable: its table entry and itself, or
// itself alone when the table has no entry.
void addFreeVar(const DeclarationTable& table, const Identifier& x, UsedFunctions& out) {
  auto it = table.find(x);
  if (it != table.end()) out.unite(it->second);
  out.identifiers.insert(x);
}

void addBuiltin(const Builtin& b, UsedFunctions& out) {
  if (const BuiltinFunction* f = b.asFunction()) out.builtins.insert(*f);
}

void addBoundVar(const UsedFunctionsCtx& ctx, std::int64_t index, UsedFunctions& out) {
  if (index < 0) return;
  if (const UsedFunctions* entry = ctx.at(static_cast<std::size_t>(index))) out.unite(*entry);
}

// The walk shared by both entry points: a work list of expressions and
// values with their contexts; unions do not depend on the order.
struct UsedWalk {
  const DeclarationTable& table;
  UsedFunctions out;
  struct Item {
    std::variant<const IxExpr*, const Value*> what;
    UsedFunctionsCtx ctx;
  };
  std::vector<Item> work;

  void run() {
    while (!work.empty()) {
      Item item = std::move(work.back());
      work.pop_back();
      if (auto e = std::get_if<const IxExpr*>(&item.what))
        expr(**e, item.ctx);
      else
        value(*std::get<const Value*>(item.what), item.ctx);
    }
  }

  void expr(const IxExpr& e, const UsedFunctionsCtx& ctx) {
    using Syntax::ExprKind;
    switch (e.kind()) {
    case ExprKind::Universe:
    case ExprKind::Pi:
    case ExprKind::Hole:
    case ExprKind::Meta: return;
    case ExprKind::Builtin: addBuiltin(e.asBuiltin()->builtin, out); return;
    case ExprKind::BoundVar: addBoundVar(ctx, e.asBoundVar()->var.value, out); return;
    case ExprKind::FreeVar: addFreeVar(table, e.asFreeVar()->identifier, out); return;
    case ExprKind::App: {
      auto app = e.asApp();
      work.push_back({&app->fun, ctx});
      for (const auto& a : app->args) work.push_back({&a.expr, ctx});
      return;
    }
    case ExprKind::Let: {
      auto let = e.asLet();
      work.push_back({&let->bound, ctx});
      work.push_back({&let->body, ctx.push(UsedFunctions{})});
      return;
    }
    case ExprKind::Lam: work.push_back({&e.asLam()->body, ctx.push(UsedFunctions{})}); return;
    }
  }

  void value(const Value& v, const UsedFunctionsCtx& ctx) {
    switch (v.kind()) {
    case ValueKind::VUniverse:
    case ValueKind::VPi:
    case ValueKind::VMeta: return;
    case ValueKind::VBuiltin: addBuiltin(v.asBuiltin()->builtin, out); break;
    case ValueKind::VFreeVar: addFreeVar(table, v.asFreeVar()->identifier, out); break;
    case ValueKind::VBoundVar: {
      std::int64_t level = v.asBoundVar()->level.value;
      addBoundVar(ctx, static_cast<std::int64_t>(ctx.size()) - level - 1, out);
      break;
    }
    case ValueKind::VLam: {
      auto lam = v.asLam();
      lam->env.forEach([&](const auto& entry) { work.push_back({&entry.value, ctx}); });
      work.push_back({&lam->body, ctx.push(UsedFunctions{})});
      return;
    }
    }
    for (const VArg& a : *v.spine()) work.push_back({&a.expr, ctx});
  }
};

} // namespace

UsedFunctions getUsedFunctions(const DeclarationTable& table, const UsedFunctionsCtx& ctx, const IxExpr& e) {
  UsedWalk walk{table, {}, {}};
  walk.work.push_back({&e, ctx});
  walk.run();
  return std::move(walk.out);
}

UsedFunctions getUsedFunctionsOfValue(const DeclarationTable& table, const UsedFunctionsCtx& ctx, const Value& v) {
  UsedWalk walk{table, {}, {}};
  walk.work.push_back({&v, ctx});
  walk.run();
  return std::move(walk.out);
}

std::vector<Identifier> namesToUserIdentifiers(const std::set<Name>& names, const std::vector<Identifier>& rest) {
  std::vector<Identifier> out;
  out.reserve(names.size() + rest.size());
  for (const Name& n : names) out.push_back(Identifier{Syntax::Module::User, n});
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// ---------------------------------------------------------------------------
// Not elimination

namespace {

// Every argument's value negated, in order; none when one cannot be.
std::optional<Spine> negateAll(const Spine& spine) {
  Spine out;
  out.reserve(spine.size());
  for (const VArg& a : spine) {
    std::optional<Value> n = eliminateNot(a.expr);
    if (!n) return std::nullopt;
    out.push_back(VArg{a.provenance, a.visibility, a.relevance, std::move(*n)});
  }
  return out;
}

// The quantifier's lambda with its body wrapped in `Not`, as an unevaluated
// application (the body is not a value).
Variable::QuantifierSpineParts negateBody(const Variable::QuantifierSpineParts& parts) {
  Variable::QuantifierSpineParts out = parts;
  const Syntax::Provenance none = Syntax::emptyProvenance();
  IxExpr notHead = IxExpr::Builtin(none, Builtin(BuiltinFunction::Not()));
  out.body = IxExpr::App(none, notHead,
                         {Syntax::Arg<Torvane::Expr::DeBruijn::Ix, Builtin>{none, Syntax::Visibility::Explicit(),
                                                                            Syntax::Relevance::Relevant, parts.body}});
  return out;
}

std::optional<Value> negateQuantifier(const Value& v) {
  if (auto m = Variable::VInfiniteQuantifier::match(v))
    return Variable::VInfiniteQuantifier::build(Syntax::dualQuantifier(m->first), negateBody(m->second));
  if (auto m = Variable::VFiniteQuantifier::match(v))
    return Variable::VFiniteQuantifier::build(Syntax::dualQuantifier(m->first), negateBody(m->second));
  return std::nullopt;
}

} // namespace

std::optional<Value> eliminateNot(const Value& v) {
  if (auto b = Patterns::VBoolLiteral::match<Builtin>(v)) return Patterns::VBoolLiteral::build<Builtin>(!*b);

  if (auto vb = v.asBuiltin()) {
    const Spine& spine = vb->spine;
    if (const BuiltinFunction* f = vb->builtin.asFunction()) {
      switch (f->kind()) {
      case BuiltinFunction::Kind::Not:
        if (spine.size() == 1) return spine[0].expr;
        break;
      case BuiltinFunction::Kind::And:
      case BuiltinFunction::Kind::Or: {
        std::optional<Spine> negated = negateAll(spine);
        if (!negated) return std::nullopt;
        BuiltinFunction dual = f->kind() == BuiltinFunction::Kind::And ? BuiltinFunction::Or() : BuiltinFunction::And();
        return Value::VBuiltin(Builtin(dual), std::move(*negated));
      }
      case BuiltinFunction::Kind::If:
        if (spine.size() == 4) {
          std::optional<Value> t = eliminateNot(spine[2].expr);
          if (!t) return std::nullopt;
          std::optional<Value> e = eliminateNot(spine[3].expr);
          if (!e) return std::nullopt;
          Spine out = spine;
          out[2].expr = std::move(*t);
          out[3].expr = std::move(*e);
          return Value::VBuiltin(vb->builtin, std::move(out));
        }
        break;
      case BuiltinFunction::Kind::Equals:
        return Value::VBuiltin(
            Builtin(BuiltinFunction::Equals(f->equalityDomain(), Syntax::negateEquality(f->equalityOp()))), spine);
      case BuiltinFunction::Kind::Order:
        return Value::VBuiltin(Builtin(BuiltinFunction::Order(f->orderDomain(), Syntax::negateOrder(f->orderOp()))),
                               spine);
      default: break;
      }
    }
    return negateQuantifier(v);
  }

  if (auto fv = v.asFreeVar(); fv && fv->spine.size() >= 4) {
    // The full identifier is compared, not only its name: a user's own
    // declaration called "equalsVector" must not be rewritten into the
    // library's "notEqualsVector".
    using Torvane::Libraries::StandardLibrary::identifierOf;
    const Identifier eq = identifierOf(StdLibFunction::StdEqualsVector);
    const Identifier neq = identifierOf(StdLibFunction::StdNotEqualsVector);
    if (fv->identifier == eq || fv->identifier == neq) {
      std::optional<Value> element = eliminateNot(fv->spine[3].expr);
      if (!element) return std::nullopt;
      Spine out = fv->spine;
      out[3].expr = std::move(*element);
      return Value::VFreeVar(fv->identifier == eq ? neq : eq, std::move(out));
    }
    return std::nullopt;
  }

  return negateQuantifier(v);
}

// ---------------------------------------------------------------------------
// Expanding network outputs

namespace {

namespace Literals = Compile::Normalise::Literals;

VArg argOf(Syntax::Visibility visibility, Syntax::Relevance relevance, Value v) {
  return VArg{Syntax::Provenance{}, visibility, relevance, std::move(v)};
}

// `Vector (... (Vector Rat dN) ...) d1` for the shape [d1, ..., dN].
Value tensorType(std::vector<std::int64_t>::const_iterator first, std::vector<std::int64_t>::const_iterator last) {
  if (first == last) return Value::VBuiltin(Builtin(Syntax::BuiltinType::Rat));
  return Value::VBuiltin(Builtin(Syntax::BuiltinType::Vector),
                         {argOf(Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, tensorType(first + 1, last)),
                          argOf(Syntax::Visibility::Explicit(), Syntax::Relevance::Irrelevant,
                                Literals::mkNatLiteral<Builtin>(*first))});
}

// The explicit arguments of a spine, in order.
std::vector<const VArg*> explicitArguments(const Spine& spine) {
  std::vector<const VArg*> out;
  for (const VArg& a : spine)
    if (a.visibility.isExplicit()) out.push_back(&a);
  return out;
}

// A value that projects a network output: a network application followed by
// `depth` `at` projections, and the network's output shape.
struct OutputProjection {
  Name network;
  const std::vector<std::int64_t>* shape;
  std::size_t depth;
};

std::optional<OutputProjection> outputProjection(const NetworkOutputShapes& shapes, const Value& v) {
  std::size_t depth = 0;
  const Value* current = &v;
  while (const auto* b = current->asBuiltin()) {
    const BuiltinFunction* f = b->builtin.asFunction();
    if (!f || f->kind() != BuiltinFunction::Kind::At) return std::nullopt;
    std::vector<const VArg*> args = explicitArguments(b->spine);
    if (args.size() != 2) return std::nullopt;
    current = &args[0]->expr;
    ++depth;
  }
  const auto* fv = current->asFreeVar();
  if (!fv) return std::nullopt;
  // As network elimination does, only the name decides what is a network.
  auto it = shapes.find(fv->identifier.name);
  if (it == shapes.end() || fv->spine.size() != 1 || !fv->spine[0].visibility.isExplicit()) return std::nullopt;
  if (depth > it->second.size()) return std::nullopt;
  return OutputProjection{it->first, &it->second, depth};
}

// `at {A} {n} xs i` with the element type and size of the remaining shape.
Value projection(const Value& xs, std::vector<std::int64_t>::const_iterator dim,
                 std::vector<std::int64_t>::const_iterator last, std::int64_t i) {
  return Value::VBuiltin(Builtin(BuiltinFunction::At()),
                         {argOf(Syntax::Visibility::Implicit(true), Syntax::Relevance::Relevant, tensorType(dim + 1, last)),
                          argOf(Syntax::Visibility::Implicit(true), Syntax::Relevance::Irrelevant,
                                Literals::mkNatLiteral<Builtin>(*dim)),
                          argOf(Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, xs),
                          argOf(Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant,
                                Literals::mkIndexLiteral<Builtin>(i))});
}

// The vector literal of the projections of xs over the shape [dim, last).
Value projectionLiteral(const Value& xs, std::vector<std::int64_t>::const_iterator dim,
                        std::vector<std::int64_t>::const_iterator last) {
  std::vector<Value> elements;
  elements.reserve(static_cast<std::size_t>(*dim));
  for (std::int64_t i = 0; i < *dim; ++i) {
    Value element = projection(xs, dim, last, i);
    elements.push_back(dim + 1 == last ? std::move(element) : projectionLiteral(element, dim + 1, last));
  }
  return Literals::mkVLVec<Builtin>(std::move(elements));
}

// The product of the sizes, or none beyond `maxUnrolledVectorLength`.
std::optional<std::int64_t> elementCount(std::vector<std::int64_t>::const_iterator first,
                                         std::vector<std::int64_t>::const_iterator last) {
  std::int64_t n = 1;
  for (; first != last; ++first) {
    if (*first == 0) return 0;
    if (*first < 0 || n > Compile::Normalise::Builtin::maxUnrolledVectorLength / *first) return std::nullopt;
    n *= *first;
  }
  return n;
}

// A rewrite of the value engine: a property's value is as deep as its
// conjunction over a dataset, and a shared node is rewritten once.
struct ExpandPolicy {
  static constexpr bool shareResults = true;
  const NetworkOutputShapes& shapes;
  const Compile::Error::DeclProvenance& property;
  bool changed = false;

  ValueWalk::Step<Syntax::Builtin> pre(const Value& v, ValueWalk::NoCtx) {
    using Step = ValueWalk::Step<Syntax::Builtin>;
    if (std::optional<OutputProjection> p = outputProjection(shapes, v)) {
      const std::vector<std::int64_t>& shape = *p->shape;
      if (p->depth == shape.size()) return Step::done(v);  // a single rational already
      const auto dim = shape.begin() + static_cast<std::ptrdiff_t>(p->depth);
      std::optional<std::int64_t> count = elementCount(dim, shape.end());
      if (!count)
        Compile::Error::throwCompileError(Compile::Error::NetworkOutputTooLargeToUnfold{
            property, p->network, Compile::Normalise::Builtin::maxUnrolledVectorLength});
      changed = true;
      return Step::done(projectionLiteral(v, dim, shape.end()));
    }
    // Function types are not entered (closures never are).
    if (v.kind() == ValueKind::VPi) return Step::done(v);
    return Step::descend();
  }
};

} // namespace

std::optional<Value> expandNetworkOutputs(const NetworkOutputShapes& shapes, const Compile::Error::DeclProvenance& property,
                                          const Value& root) {
  if (shapes.empty()) return std::nullopt;
  ExpandPolicy policy{shapes, property};
  Value result = ValueWalk::rewrite<Syntax::Builtin>(root, ValueWalk::NoCtx{}, policy);
  if (!policy.changed) return std::nullopt;
  return result;
}

// ---------------------------------------------------------------------------
// Query structure compilation

namespace {

using Outcome = std::variant<PropertyError, CompilationResult>;

Outcome temporary(TemporaryPropertyError e) { return PropertyError(TemporaryError{std::move(e)}); }
Outcome serious(SeriousPropertyError e) { return PropertyError(SeriousError{std::move(e)}); }
Outcome atom(UnreducedAssertion a) {
  return CompilationResult{{}, QueryStructure::NonTrivial(BooleanExpr<UnreducedAssertion>::Query(std::move(a))), {}};
}

// The value printed in the user's form, bound variables named after the
// user variables of the context.
Doc prettyInContext(const std::vector<UserVariable>& vars, const Value& v) {
  Compile::Prelude::Contexts::NamedBoundCtx names;
  for (auto it = vars.rbegin(); it != vars.rend(); ++it) names = names.push(std::optional<Name>(it->userVarName));
  return Compile::Print::prettyFriendly(Compile::Prelude::WithContext(v, names));
}

std::string describeVariable(const Name& x) { return "variable '" + x + "'"; }

struct Compiler {
  ContextT& ctx;
  const CompilationEnv& env;
  // The normaliser's view of the declarations, built once: no declaration
  // enters or leaves the context while a property's structure compiles.
  const Monad::NormDeclCtx<Builtin> decls;
  // Shared nodes with no folded finite quantifier below them (closure bodies
  // aside), each kept alive by its entry: the first instance of every
  // quantifier is searched for one, and the instances of a property share
  // large subterms (a dataset element under every pixel's bound), searched
  // once.
  std::unordered_map<const void*, Value> withoutFoldedQuantifiers{};
  // The index literals 0, 1, ... made so far, shared by the instances of
  // every finite quantifier of the property.
  std::vector<Value> indexLiterals{};

  Logger& logger() { return ctx.logger(); }

  Outcome compile(const std::vector<UserVariable>& vars, bool lifted, const Value& v);
  Outcome equalityAtom(const std::vector<UserVariable>& vars, bool lifted, const VArg& left, Syntax::EqualityOp rel,
                       const VArg& right, std::vector<std::int64_t> dims,
                       const LinearExpr::VectorEqualityRel& rebuild);
  std::optional<Outcome> tryLiftIfs(bool lifted, const std::vector<UserVariable>& vars, const Value& v);
  std::optional<Value> expandOutputs(const std::vector<UserVariable>& vars, const Value& v);
  Outcome connective(bool conjunction, bool lifted, const std::vector<UserVariable>& vars,
                     std::span<const Value> operands);
  Outcome infiniteQuantifier(const std::vector<UserVariable>& vars, Syntax::Quantifier q,
                             const Variable::QuantifierSpineParts& parts);
  Outcome finiteQuantifier(const std::vector<UserVariable>& vars, Syntax::Quantifier q,
                           const Variable::QuantifierSpineParts& parts);
  Value evaluateQuantifierBody(const Variable::QuantifierSpineParts& parts, const Value& extra);
  std::optional<std::vector<Value>> unfoldByInstances(Monad::MonadNorm<Builtin>& norm, const std::vector<UserVariable>& vars,
                                                      const Variable::QuantifierSpineParts& parts);
};

// A comparison of indices, naturals or integers that evaluation left
// undecided: the variables of queries are rationals, so one of its naturals
// is a sum or product beyond the largest natural number, which is the
// property's fault. Anything else is left to the developer errors below.
void refuseUnreducedNaturals(const Value& comparison) {
  if (const VArg* at = Compile::Normalise::Builtin::findUnreducedNaturalOperation(comparison)) {
    const auto* f = at->expr.asBuiltin()->builtin.asFunction();
    Compile::Error::throwCompileError(Compile::Error::NaturalNumberTooLarge{
        at->provenance, Prelude::layoutAsText(prettyInContext({}, at->expr)), f->kind() == BuiltinFunction::Kind::Mul});
  }
}

Outcome Compiler::compile(const std::vector<UserVariable>& vars, bool lifted, const Value& v) {
  // 1. Boolean literals.
  if (auto b = Patterns::VBoolLiteral::match<Builtin>(v)) return CompilationResult{{}, QueryStructure::Trivial(*b), {}};

  if (auto vb = v.asBuiltin()) {
    const Spine& spine = vb->spine;
    if (const BuiltinFunction* f = vb->builtin.asFunction()) {
      // 2. Equalities.
      if (f->kind() == BuiltinFunction::Kind::Equals && spine.size() == 2) {
        if (f->equalityDomain() != Syntax::EqualityDomain::EqRat) refuseUnreducedNaturals(v);
        Builtin builtin = vb->builtin;
        LinearExpr::VectorEqualityRel rebuild = [builtin](const VArg& x, const VArg& y) {
          return Value::VBuiltin(builtin, {x, y});
        };
        return equalityAtom(vars, lifted, spine[0], f->equalityOp(), spine[1], {}, rebuild);
      }
      // 3. Order comparisons.
      if (f->kind() == BuiltinFunction::Kind::Order && spine.size() == 2) {
        if (f->orderDomain() != Syntax::OrderDomain::OrderRat) refuseUnreducedNaturals(v);
        if (std::optional<Outcome> done = tryLiftIfs(lifted, vars, v)) return std::move(*done);
        return atom(LinearExpr::NonVectorEqualityAssertion{v});
      }
    }
  }

  // 4. Vector (in)equalities over tensors of rationals with literal sizes.
  // Either stays a library call when an argument is not a vector literal
  // (an `if` choosing between vectors); a negated vector equality is an
  // inequality, which lifting the `if` unfolds into `!=` of rationals.
  using Torvane::Libraries::StandardLibrary::identifierOf;
  if (auto fv = v.asFreeVar(); fv && fv->spine.size() == 6 &&
                               (fv->identifier == identifierOf(StdLibFunction::StdEqualsVector) ||
                                fv->identifier == identifierOf(StdLibFunction::StdNotEqualsVector))) {
    const Spine& a = fv->spine;
    const Syntax::EqualityOp op = fv->identifier == identifierOf(StdLibFunction::StdEqualsVector)
                                      ? Syntax::EqualityOp::Eq
                                      : Syntax::EqualityOp::Neq;
    auto size = Patterns::VNatLiteral::match<Builtin>(a[2].expr);
    auto dims = tensorTypeDimensions(a[0].expr);
    if (size && dims) {
      std::vector<std::int64_t> all{*size};
      all.insert(all.end(), dims->begin(), dims->end());
      Identifier ident = fv->identifier;
      Spine fixed(a.begin(), a.begin() + 4);
      LinearExpr::VectorEqualityRel rebuild = [ident, fixed](const VArg& x, const VArg& y) {
        Spine s = fixed;
        s.push_back(x);
        s.push_back(y);
        return Value::VFreeVar(ident, std::move(s));
      };
      return equalityAtom(vars, lifted, a[4], op, a[5], std::move(all), rebuild);
    }
  }

  // 5. Connectives, negations and conditionals.
  if (auto vb = v.asBuiltin()) {
    const Spine& spine = vb->spine;
    if (const BuiltinFunction* f = vb->builtin.asFunction()) {
      switch (f->kind()) {
      case BuiltinFunction::Kind::Not:
        if (spine.size() == 1) {
          std::optional<Value> w = eliminateNot(spine[0].expr);
          if (w) return compile(vars, lifted, *w);
          // A quantifier over a network's output vector cannot be negated
          // until it is unfolded over the output's elements.
          if (std::optional<Value> expanded = expandOutputs(vars, v)) return compile(vars, lifted, *expanded);
          return temporary(CannotEliminateNot{v});
        }
        break;
      case BuiltinFunction::Kind::And:
      case BuiltinFunction::Kind::Or:
        if (spine.size() == 2)
          return connective(f->kind() == BuiltinFunction::Kind::And, lifted, vars,
                            std::array<Value, 2>{spine[0].expr, spine[1].expr});
        break;
      case BuiltinFunction::Kind::If:
        if (spine.size() == 4)
          return compile(vars, lifted, IfElimination::unfoldIf(spine[1], spine[2].expr, spine[3].expr));
        break;
      default: break;
      }
    }
  }

  // 6 and 7. Quantifiers.
  if (auto m = Variable::VInfiniteQuantifier::match(v)) return infiniteQuantifier(vars, m->first, m->second);
  if (auto m = Variable::VFiniteQuantifier::match(v)) {
    if (env.compiled)
      if (const CompilationResult* known = env.compiled->find(vars, lifted, v)) return *known;
    Outcome outcome = finiteQuantifier(vars, m->first, m->second);
    if (env.compiled)
      if (const auto* r = std::get_if<CompilationResult>(&outcome)) env.compiled->add(vars, lifted, v, *r);
    return outcome;
  }

  // 8. Anything else: a map or fold stuck on a network's output vector
  // goes on once the output is expanded into its elements.
  if (std::optional<Value> expanded = expandOutputs(vars, v)) return compile(vars, lifted, *expanded);
  return temporary(NonBooleanQueryStructure{v});
}

Outcome Compiler::equalityAtom(const std::vector<UserVariable>& vars, bool lifted, const VArg& left,
                               Syntax::EqualityOp rel, const VArg& right, std::vector<std::int64_t> dims,
                               const LinearExpr::VectorEqualityRel& rebuild) {
  Value e = rebuild(left, right);
  Torvane::Prelude::logDebug(logger(), LoggingLevel::MaxDetail,
                             [&] { return pretty("Identified (in)equality:") + " " + prettyInContext(vars, e); });
  if (std::optional<Outcome> done = tryLiftIfs(lifted, vars, e)) return std::move(*done);
  if (rel == Syntax::EqualityOp::Neq) return serious(UnsupportedInequalityOp{});
  if (dims.empty())
    return atom(LinearExpr::VectorEqualityAssertion{LinearExpr::VectorEquality{left.expr, right.expr, {}, rebuild}});
  return atom(LinearExpr::NonVectorEqualityAssertion{e});
}

std::optional<Outcome> Compiler::tryLiftIfs(bool lifted, const std::vector<UserVariable>& vars, const Value& v) {
  if (lifted) return std::nullopt;
  // Nothing to lift and nothing that blocks lifting: the atom stays as it is.
  if (IfElimination::holdsNoIfOrClosure(v)) return std::nullopt;
  Logger& log = logger();
  log.incrCallDepth();
  std::optional<Outcome> outcome;
  std::optional<std::optional<Value>> eliminated;
  try {
    eliminated = IfElimination::eliminateIfs(v, maxConditionalCases);
  } catch (const IfElimination::TooManyCases&) {
    Compile::Error::throwCompileError(Compile::Error::TooManyConditionalCases{env.property, maxConditionalCases});
  }
  if (!eliminated || !*eliminated) {
    // The closure in the way may be the function of a map or fold stuck on
    // a network's output vector (`fold (+) 0 (f x) >= 0`): expanding the
    // output lets it go on, so that no closure reaches network elimination.
    if (std::optional<Value> expanded = expandOutputs(vars, v))
      outcome = compile(vars, false, *expanded);
    else if (eliminated)
      outcome = temporary(CannotEliminateIfs{v});
  } else {
    const Value& w = **eliminated;
    Torvane::Prelude::logDebug(log, LoggingLevel::MaxDetail,
                               [&] { return pretty("If-lifted to:") + " " + prettyInContext(vars, w); });
    Value w2 = Monad::runNormT<Builtin>(log, Monad::EvalOptions{true}, decls, [&](Monad::NormT<Builtin>& norm) {
      return NBE::reeval<Builtin>(norm, Variable::variableCtxToNormEnv(vars), w);
    });
    Torvane::Prelude::logDebug(log, LoggingLevel::MaxDetail,
                               [&] { return pretty("Normalised to:") + " " + prettyInContext(vars, w2); });
    outcome = compile(vars, true, w2);
  }
  log.decrCallDepth();
  return outcome;
}

// The conjunction (or disjunction) of the operands, nested to the right as
// the library's `and`s and `or`s are (x0 and (x1 and ...)): each operand
// compiled in turn, seeing the variables the ones before it introduced, and
// the structures combined from the last one back. The first failure is the
// outcome.
Outcome Compiler::connective(bool conjunction, bool lifted, const std::vector<UserVariable>& vars,
                             std::span<const Value> operands) {
  std::vector<CompilationResult> compiled;
  compiled.reserve(operands.size());
  // The variables introduced so far, the latest first, then `vars` (most
  // often none: `vars` is then passed on as it is, not copied).
  std::vector<UserVariable> joined;
  for (const Value& x : operands) {
    Outcome outcome = compile(joined.empty() ? vars : joined, lifted, x);
    if (std::holds_alternative<PropertyError>(outcome)) return outcome;
    CompilationResult& r = std::get<CompilationResult>(outcome);
    if (!r.variables.empty()) {
      std::vector<UserVariable> next = r.variables;
      next.insert(next.end(), joined.empty() ? vars.begin() : joined.begin(), joined.empty() ? vars.end() : joined.end());
      joined = std::move(next);
    }
    compiled.push_back(std::move(r));
  }
  const auto combine = [conjunction](const QueryStructure& l, const QueryStructure& r) {
    using E = BooleanExpr<UnreducedAssertion>;
    return conjunction ? andTrivial([](const E& x, const E& y) { return E::Conjunct(x, y); }, l, r)
                       : orTrivial([](const E& x, const E& y) { return E::Disjunct(x, y); }, l, r);
  };
  QueryStructure structure = std::move(compiled.back().structure);
  for (std::size_t k = compiled.size() - 1; k-- > 0;) structure = combine(compiled[k].structure, structure);
  CompilationResult out{{}, std::move(structure), {}};
  for (CompilationResult& r : compiled) {
    out.variables.insert(out.variables.end(), r.variables.begin(), r.variables.end());
    out.steps.insert(out.steps.end(), r.steps.begin(), r.steps.end());
  }
  return out;
}

std::optional<Value> Compiler::expandOutputs(const std::vector<UserVariable>& vars, const Value& v) {
  std::optional<Value> expanded = expandNetworkOutputs(env.outputShapes, env.property, v);
  if (!expanded) return std::nullopt;
  Logger& log = logger();
  Torvane::Prelude::logDebug(log, LoggingLevel::MaxDetail,
                             [&] { return pretty("Expanded network outputs to:") + " " + prettyInContext(vars, *expanded); });
  // Finite quantifiers stay folded, so that unfolding them is checked
  // against the limit as everywhere else.
  Value w = Monad::runNormT<Builtin>(log, Monad::EvalOptions{false}, decls, [&](Monad::NormT<Builtin>& norm) {
    return NBE::reeval<Builtin>(norm, Variable::variableCtxToNormEnv(vars), *expanded);
  });
  Torvane::Prelude::logDebug(log, LoggingLevel::MaxDetail,
                             [&] { return pretty("Normalised to:") + " " + prettyInContext(vars, w); });
  return w;
}

Value Compiler::evaluateQuantifierBody(const Variable::QuantifierSpineParts& parts, const Value& extra) {
  Env<Builtin> env = parts.env.extend(Syntax::nameOf(parts.binder), extra);
  return Monad::runNormT<Builtin>(logger(), Monad::EvalOptions{false}, decls, [&](Monad::NormT<Builtin>& norm) {
    return NBE::eval<Builtin>(norm, env, parts.body);
  });
}

Outcome Compiler::infiniteQuantifier(const std::vector<UserVariable>& vars, Syntax::Quantifier q,
                                     const Variable::QuantifierSpineParts& parts) {
  if (q == Syntax::Quantifier::Forall) return serious(AlternatingQuantifiers{});
  const Name x = binderName(parts.binder);
  const std::string description = describeVariable(x);
  return Torvane::Prelude::logCompilerPass(
      logger(), LoggingLevel::MidDetail, pretty("compilation of quantified") + " " + pretty(description), [&]() -> Outcome {
        for (const UserVariable& v : vars)
          if (v.userVarName == x) Compile::Error::throwCompileError(Compile::Error::DuplicateQuantifierNames{env.property, x});

        auto dims = quantifiedVariableDimensions(parts.binder, parts.binder.type);
        if (auto e = std::get_if<SeriousPropertyError>(&dims)) return serious(*e);
        UserVariable var{x, std::get<std::vector<std::int64_t>>(dims), x};
        const auto level = static_cast<std::int64_t>(vars.size());

        Value body1 = evaluateQuantifierBody(parts, Value::VBoundVar(Torvane::Expr::DeBruijn::Lv(level)));
        std::vector<UserVariable> inner{var};
        inner.insert(inner.end(), vars.begin(), vars.end());
        Outcome first = Torvane::Prelude::logCompilerSection(
            logger(), LoggingLevel::MidDetail,
            [&] { return pretty("Trying without reducing dimensions of") + " " + pretty(description); },
            [&] { return compile(inner, false, body1); });

        if (auto r = std::get_if<CompilationResult>(&first)) {
          Torvane::Prelude::logDebug(logger(), LoggingLevel::MidDetail, [&] {
            return pretty("Succeeded without reducing dimensions of") + " " + pretty(description);
          });
          r->variables.insert(r->variables.begin(), var);
          return first;
        }
        const PropertyError& failure = std::get<PropertyError>(first);
        if (std::holds_alternative<SeriousError>(failure)) return first;
        const TemporaryPropertyError& reason = std::get<TemporaryError>(failure).error;
        Torvane::Prelude::logDebug(logger(), LoggingLevel::MidDetail, [&] {
          return pretty("Failed to compile without reducing dimensions of") + " " + pretty(description);
        });
        Torvane::Prelude::logDebug(logger(), LoggingLevel::MidDetail, [&] {
          return Torvane::Prelude::indent(2, pretty("Reason:") + " " + prettyTemporaryPropertyError(reason)) +
                 Torvane::Prelude::line();
        });

        auto [elements, reassembled] = Variable::reduceUserVariable(level, var);
        Value body2 = evaluateQuantifierBody(parts, reassembled);
        std::vector<UserVariable> split = elements;
        split.insert(split.end(), vars.begin(), vars.end());
        Outcome second = Torvane::Prelude::logCompilerSection(
            logger(), LoggingLevel::MidDetail,
            [&] { return pretty("Compiling while reducing dimensions of") + " " + pretty("'" + x + "'"); },
            [&] { return compile(split, false, body2); });
        if (auto r = std::get_if<CompilationResult>(&second)) {
          // The result lists variables in ascending level order (reversed
          // once at the end), and the elements come last element first: put
          // in that list as they come, each element would take the name of
          // its mirror image, and a counter-example or witness would be
          // rebuilt with its elements permuted.
          r->variables.insert(r->variables.begin(), elements.rbegin(), elements.rend());
          r->steps.insert(r->steps.begin(), VariableNormalisationStep(Verify::Core::Reduce{Variable::MixedVariable(var)}));
        }
        return second;
      });
}

// A quantifier over a finite domain is unfolded into its instances and the
// result compiled. It is never kept folded as one atom: network elimination
// must see every network application of the property, and an unfolded
// `existsIndex` is a disjunction that no single assertion can stand for.
//
// Unfolding makes one instance per element, so a domain beyond
// `maxUnrolledVectorLength` elements (the most that evaluation unrolls) is
// refused with a user error instead of exhausting memory or time.
Outcome Compiler::finiteQuantifier(const std::vector<UserVariable>& vars, Syntax::Quantifier q,
                                   const Variable::QuantifierSpineParts& parts) {
  if (auto size = Patterns::VIndexType::match<Builtin>(parts.binder.type)) {
    std::optional<std::int64_t> n = Patterns::VNatLiteral::match<Builtin>(*size);
    if (n && *n > Compile::Normalise::Builtin::maxUnrolledVectorLength) {
      Compile::Error::throwCompileError(Compile::Error::QuantifiedIndexTooLargeToUnfold{
          env.property.identifier, parts.binder.provenance, Syntax::nameOf(parts.binder), *n,
          Compile::Normalise::Builtin::maxUnrolledVectorLength});
    }
  }
  // Finite quantifiers inside the body stay folded: each is unfolded the
  // same way when its instance is compiled.
  std::optional<std::vector<Value>> instances = Monad::runNormT<Builtin>(
      logger(), Monad::EvalOptions{false}, decls,
      [&](Monad::NormT<Builtin>& norm) { return unfoldByInstances(norm, vars, parts); });
  // The library's unfolding is the conjunction (disjunction) of the
  // instances, right to left from `True` (`False`): a last operand that
  // changes nothing, and a run of literal instances that evaluation folds
  // into one literal compiles to the same trivial structure as they do one
  // by one.
  if (instances) return connective(q == Syntax::Quantifier::Forall, false, vars, *instances);
  Value unfolded = Monad::runNormT<Builtin>(logger(), Monad::EvalOptions{true}, decls, [&](Monad::NormT<Builtin>& norm) {
    Value f = NBE::lookupFreeVar<Builtin>(norm, Torvane::Libraries::StandardLibrary::fromFiniteQuantifier(q));
    return NBE::evalApp<Builtin>(norm, f, Variable::VFiniteQuantifierSpine::build(parts));
  });
  return compile(vars, false, unfolded);
}

// The instances of `forallIndex n f` (or `existsIndex n f`), f applied to
// each index in turn, built without evaluating f's body once per index: the
// body is evaluated once with the index left as a fresh bound variable, and
// each instance is that value re-evaluated with the index given. Evaluating the body from scratch per index costs the whole body
// every time (instance arguments, literals, type arguments, a nested
// quantifier's unfolding), re-evaluation only the nodes of its value that
// mention the index; the others stay shared between the instances as they
// were between the body's applications (a perturbed image bound outside).
//
// None when the domain has no literal size, and when the instance for the
// first index, inner finite quantifiers unfolded, differs from the body
// applied to it as the library does: a value stuck on the index that is
// then applied to more arguments (`(fs ! i) x`) does not reduce again when
// re-evaluated, and the library's way is taken instead.
std::optional<std::vector<Value>> Compiler::unfoldByInstances(Monad::MonadNorm<Builtin>& norm,
                                                              const std::vector<UserVariable>& vars,
                                                              const Variable::QuantifierSpineParts& parts) {
  if (!parts.binder.visibility.isExplicit()) return std::nullopt;
  std::optional<Value> size = Patterns::VIndexType::match<Builtin>(parts.binder.type);
  if (!size) return std::nullopt;
  std::optional<std::int64_t> n = Patterns::VNatLiteral::match<Builtin>(*size);
  if (!n || *n < 1 || *n > Compile::Normalise::Builtin::maxUnrolledVectorLength) return std::nullopt;
  namespace Literals = Compile::Normalise::Literals;

  const std::optional<Name> name = Syntax::nameOf(parts.binder);
  const auto level = Torvane::Expr::DeBruijn::Lv(static_cast<std::int64_t>(vars.size()));
  const Value body = NBE::eval<Builtin>(norm, parts.env.extend(name, Value::VBoundVar(level)), parts.body);
  for (auto k = static_cast<std::int64_t>(indexLiterals.size()); k < *n; ++k)
    indexLiterals.push_back(Literals::mkIndexLiteral<Builtin>(k));
  const std::vector<Value> indices(indexLiterals.begin(), indexLiterals.begin() + static_cast<std::ptrdiff_t>(*n));
  std::vector<Value> instances = NBE::reevalInstances<Builtin>(norm, Variable::variableCtxToNormEnv(vars), body, indices);

  // The instance for index 0, with the finite quantifiers inside it
  // unfolded, must be what the library's unfolding gives for index 0. An
  // instance without folded finite quantifiers is compared with the body
  // evaluated at 0 as it is (unfolding would change neither).
  bool folded = false;
  std::vector<Value> walked;
  Torvane::Expr::Normalised::forEachDistinctNode<Builtin>(instances.front(), [&](const Value& v) {
    if (folded) return false;
    if (const auto* f = v.asFreeVar(); f && NBE::isFiniteQuantifierIdentifier(f->identifier)) {
      folded = true;
      return false;
    }
    // Nothing below a head without arguments; only shared nodes can be met
    // again by a later search.
    if (const Spine* spine = v.spine(); spine && spine->empty()) return false;
    if (v.node()->useCount() == 1) return true;
    if (withoutFoldedQuantifiers.count(v.node())) return false;
    walked.push_back(v);
    return true;
  });
  // A walk that found none found none below any node it walked.
  if (!folded)
    for (Value& v : walked) withoutFoldedQuantifiers.emplace(v.node(), std::move(v));
  const Value& atZero = indexLiterals.front();
  bool agrees = false;
  if (!folded) {
    agrees = NBE::eval<Builtin>(norm, parts.env.extend(name, atZero), parts.body) == instances.front();
  } else {
    agrees = Monad::runNormT<Builtin>(logger(), Monad::EvalOptions{true}, decls, [&](Monad::NormT<Builtin>& unfolding) {
      const Value direct = NBE::eval<Builtin>(unfolding, parts.env.extend(name, atZero), parts.body);
      return NBE::reevalFreeVariables<Builtin>(unfolding, Variable::variableCtxToNormEnv(vars), instances.front()) == direct;
    });
  }
  if (!agrees) return std::nullopt;
  return instances;
}

} // namespace

namespace {

// A value that holds no provenance: a head without arguments.
bool holdsNoProvenance(const Value& v) {
  const Spine* spine = v.spine();
  return v.kind() == ValueKind::VUniverse || (spine && spine->empty());
}

// Whether two structurally equal finite quantifiers also carry the same
// provenances, which equality ignores and a compiled structure keeps (a
// division by zero is reported where it is written): the same arguments'
// provenances, each closure the same body and binder position over the same
// environment values (the same nodes, or heads without arguments). Anything
// else is not taken from the table, even when it is equal.
bool sameProvenances(const Value& a, const Value& b) {
  const Spine* x = a.spine();
  const Spine* y = b.spine();
  if (!x || !y || x->size() != y->size()) return false;
  for (std::size_t k = 0; k < x->size(); ++k) {
    const VArg& p = (*x)[k];
    const VArg& q = (*y)[k];
    if (p.provenance != q.provenance) return false;
    if (p.expr.sameNode(q.expr) || (holdsNoProvenance(p.expr) && holdsNoProvenance(q.expr))) continue;
    const auto* l = p.expr.asLam();
    const auto* m = q.expr.asLam();
    if (!l || !m || l->body.node() != m->body.node() || l->binder.provenance != m->binder.provenance) return false;
    const auto left = l->env.entries();
    const auto right = m->env.entries();
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i)
      if (!left[i].value.sameNode(right[i].value) && !(holdsNoProvenance(left[i].value) && holdsNoProvenance(right[i].value)))
        return false;
  }
  return true;
}

} // namespace

const CompilationResult* CompiledQuantifiers::find(const std::vector<UserVariable>& vars, bool lifted, const Value& value) {
  auto [first, last] = entries_.equal_range(value.hash());
  for (auto it = first; it != last; ++it) {
    Entry& e = it->second;
    if (e.lifted == lifted && e.vars == vars && e.value == value && sameProvenances(e.value, value)) {
      e.lastUsed = generation_;
      return &e.result;
    }
  }
  return nullptr;
}

void CompiledQuantifiers::add(const std::vector<UserVariable>& vars, bool lifted, const Value& value,
                              const CompilationResult& result) {
  entries_.emplace(value.hash(), Entry{vars, lifted, value, result, generation_});
}

void CompiledQuantifiers::endProperty() {
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.lastUsed != generation_; });
  ++generation_;
}

std::optional<std::vector<std::int64_t>> tensorTypeDimensions(const Value& type) {
  if (Patterns::VRatType::match<Builtin>(type)) return std::vector<std::int64_t>{};
  if (auto vec = Patterns::VVectorType::match<Builtin>(type)) {
    auto inner = tensorTypeDimensions(vec->first);
    auto size = Patterns::VNatLiteral::match<Builtin>(vec->second);
    if (!inner || !size) return std::nullopt;
    inner->insert(inner->begin(), *size);
    return inner;
  }
  return std::nullopt;
}

std::variant<SeriousPropertyError, std::vector<std::int64_t>> quantifiedVariableDimensions(const VBinder& binder,
                                                                                           const Value& type) {
  if (Patterns::VRatType::match<Builtin>(type)) return std::vector<std::int64_t>{};
  if (auto vec = Patterns::VVectorType::match<Builtin>(type)) {
    auto size = Patterns::VNatLiteral::match<Builtin>(vec->second);
    if (!size) return SeriousPropertyError(UnsupportedQuantifierType{binder, type});
    auto inner = quantifiedVariableDimensions(binder, vec->first);
    if (std::holds_alternative<SeriousPropertyError>(inner)) return inner;
    auto dims = std::get<std::vector<std::int64_t>>(inner);
    dims.insert(dims.begin(), *size);
    return dims;
  }
  return SeriousPropertyError(UnsupportedQuantifierType{binder, type});
}

std::variant<PropertyError, CompilationResult> compileBoolExpr(ContextT& ctx, const CompilationEnv& env,
                                                               const std::vector<UserVariable>& vars, const Value& v) {
  Compiler compiler{ctx, env, ctx.getNormDeclCtx()};
  return compiler.compile(vars, false, v);
}

namespace {

// The compiler (and `eliminateNot` inside it) recurses once per connective
// and quantifier, and a property over a dataset is a chain of thousands of
// connectives, so the compilation runs on the foundation's big stack.
std::variant<SeriousPropertyError, CompilationResult> compileOnCallerStack(ContextT& ctx, const CompilationEnv& env,
                                                                           const Value& value);

} // namespace

std::variant<SeriousPropertyError, CompilationResult> compileQueryStructure(ContextT& ctx,
                                                                            const Compile::Error::DeclProvenance& property,
                                                                            const std::set<Name>& networkNames,
                                                                            const NetworkOutputShapes& outputShapes,
                                                                            const Value& value,
                                                                            CompiledQuantifiers* compiled) {
  const bool logged = Torvane::Prelude::isLogged(ctx.logger(), LoggingLevel::MinDetail);
  const CompilationEnv env{property, networkNames, outputShapes, logged ? nullptr : compiled};
  return Torvane::Prelude::runOnBigStack([&] { return compileOnCallerStack(ctx, env, value); });
}

std::variant<SeriousPropertyError, CompilationResult> compileQueryStructure(ContextT& ctx,
                                                                            const Compile::Error::DeclProvenance& property,
                                                                            const std::set<Name>& networkNames,
                                                                            const Value& value) {
  return compileQueryStructure(ctx, property, networkNames, NetworkOutputShapes{}, value);
}

namespace {
std::variant<SeriousPropertyError, CompilationResult> compileOnCallerStack(ContextT& ctx, const CompilationEnv& env,
                                                                           const Value& value) {
  return Torvane::Prelude::logCompilerPass(
      ctx.logger(), LoggingLevel::MinDetail, pretty("compilation of boolean structure"),
      [&]() -> std::variant<SeriousPropertyError, CompilationResult> {
        Outcome outcome = compileBoolExpr(ctx, env, {}, value);
        if (auto e = std::get_if<PropertyError>(&outcome)) {
          if (auto t = std::get_if<TemporaryError>(e)) {
            // A vector too long to build (a `foreach` or an `indices` of a
            // huge size) is the user's limit, not a fault of the compiler.
            const Value& stuck = std::visit([](const auto& x) -> const Value& { return x.value; }, t->error);
            refuseVectorsBeyondLimit(env.property, stuck);
            Compile::Error::compilerDeveloperError(pretty("Something went wrong in query compilation:") + " " +
                                                   prettyTemporaryPropertyError(t->error));
          }
          return std::get<SeriousError>(*e).error;
        }
        CompilationResult result = std::move(std::get<CompilationResult>(outcome));
        if (!result.structure.isTrivial()) {
          const std::uint64_t queries = Expr::Boolean::dnfSize(result.structure.payload());
          if (queries > maxQueriesOfStructure)
            Compile::Error::throwCompileError(
                Compile::Error::TooManyQueries{env.property, queries, maxQueriesOfStructure});
        }
        std::reverse(result.variables.begin(), result.variables.end());
        return result;
      });
}

} // namespace

} // namespace Torvane::Backend::Queries::QuerySetStructure

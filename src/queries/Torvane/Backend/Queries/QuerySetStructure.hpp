#pragma once
// Query-set structure: the boolean and quantifier structure of one property
// compiled into a boolean structure of (in)equality atoms over the
// property's user variables.
//
// Input: the normalised body of a property over the standard builtins,
// already negated by the caller when the property is universally
// quantified, so that everything asked is a search for a satisfying
// assignment. Output: the user variables introduced for its existential
// quantifiers, a `MaybeTrivial` `BooleanExpr` of `UnreducedAssertion`s and
// the `Reduce` steps recorded when a vector variable was split into its
// elements.
//
// Failures travel as values: a temporary one (the structure may compile once
// the nearest enclosing existential variable is split into its elements) or
// a serious one (a limitation the user must be told about). Only
// `compileQueryStructure` turns a temporary failure that survived every
// retry into a developer error. Compile errors raised inside (duplicate
// quantifier names, developer errors of if-elimination and normalisation)
// pass through.
//
// Also here: `eliminateNot` (one negation pushed inwards) and the functions
// a property uses (`getUsedFunctions`). Finite quantifiers (`forallIndex`,
// `existsIndex`, and `forall ... in` through them) are always unfolded
// into their instances, so every network application of the property is an
// atom's own subterm when network elimination looks for them. Where a
// map, fold or zipWith is stuck on a network's output vector (`forall y in
// f x`), the output is expanded into its element projections
// (`expandNetworkOutputs`) and the value evaluated again.
//
// The compiler recurses over the nesting of connectives and quantifiers of
// the property (a conjunction over a dataset is thousands deep), so
// `compileQueryStructure` runs it on a helper thread with a large stack
// while the caller waits, as the type checker does.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "Torvane/Backend/Queries/LinearExpr.hpp"
#include "Torvane/Backend/Queries/Variable.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Compile/Prelude/MonadContext.hpp"
#include "Torvane/Expr/Boolean.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Show.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"
#include "Torvane/Verify/Core.hpp"

namespace Torvane::Backend::Queries::QuerySetStructure {

using Value = Torvane::Expr::Normalised::Value<Syntax::Builtin>;
using VArg = Torvane::Expr::Normalised::VArg<Syntax::Builtin>;
using VBinder = Torvane::Expr::Normalised::VBinder<Syntax::Builtin>;
using IxExpr = Syntax::Expr<Torvane::Expr::DeBruijn::Ix, Syntax::Builtin>;
using LinearExpr::UnreducedAssertion;
using Syntax::Identifier;
using Syntax::Name;
using Variable::UserVariable;
using Verify::Core::VariableNormalisationStep;

// ---------------------------------------------------------------------------
// Failures

// A conditional inside an atom cannot be lifted out of it.
struct CannotEliminateIfs {
  Value value;
};
// A negation cannot be pushed inwards; the value is the whole negation.
struct CannotEliminateNot {
  Value value;
};
// An expression of none of the shapes the compiler understands.
struct NonBooleanQueryStructure {
  Value value;
};
using TemporaryPropertyError = std::variant<CannotEliminateIfs, CannotEliminateNot, NonBooleanQueryStructure>;

// A universal quantifier over an infinite domain.
struct AlternatingQuantifiers {};
// Declared for the caller; this compilation never produces it.
struct NonLinearSpecification {
  Value value;
};
// The quantified variable's type is neither `Rat` nor a vector of such
// types with literal sizes; `type` is the part at which the analysis
// stopped.
struct UnsupportedQuantifierType {
  VBinder binder;
  Value type;
};
// An equality atom uses the not-equal operator.
struct UnsupportedInequalityOp {};
using SeriousPropertyError =
    std::variant<AlternatingQuantifiers, NonLinearSpecification, UnsupportedQuantifierType, UnsupportedInequalityOp>;

struct TemporaryError {
  TemporaryPropertyError error;
};
struct SeriousError {
  SeriousPropertyError error;
};
using PropertyError = std::variant<TemporaryError, SeriousError>;

// "CannotEliminateIfs[ <value> ]" (and likewise), the value in the internal
// printed form with bound variables named after their levels.
Torvane::Prelude::Doc prettyTemporaryPropertyError(const TemporaryPropertyError& e);
// "CannotEliminateIfs (<shown value>)" and likewise.
Torvane::Prelude::Shown showTemporaryPropertyError(const TemporaryPropertyError& e);

// ---------------------------------------------------------------------------
// Functions used by an expression

// The builtin functions and the declarations an expression uses, the
// declarations followed transitively through the declaration table.
struct UsedFunctions {
  std::unordered_set<Syntax::BuiltinFunction> builtins;
  std::set<Identifier> identifiers;

  void unite(const UsedFunctions& other);
  friend bool operator==(const UsedFunctions&, const UsedFunctions&) = default;
};

// What every declaration (in program order) uses; abstract declarations use
// nothing.
using DeclarationTable = std::map<Identifier, UsedFunctions>;
// One entry per bound variable in scope, innermost first (an index is a
// position).
using UsedFunctionsCtx = Compile::Prelude::Contexts::BoundCtx<UsedFunctions>;

// Walks a core expression. Universes, function types, holes and metas use
// nothing (their parts are not examined); a binder's type is not examined;
// an index outside the context uses nothing. Iterative.
UsedFunctions getUsedFunctions(const DeclarationTable& table, const UsedFunctionsCtx& ctx, const IxExpr& e);
// The same for a normalised value (spines examined whatever the
// visibility; a meta's spine is not).
UsedFunctions getUsedFunctionsOfValue(const DeclarationTable& table, const UsedFunctionsCtx& ctx, const Value& v);
// The identifiers of module `User` with each name, in ascending order of the
// names, followed by `rest`.
std::vector<Identifier> namesToUserIdentifiers(const std::set<Name>& names, const std::vector<Identifier>& rest);

// ---------------------------------------------------------------------------
// Not elimination

// A value equivalent to the negation of v whose top is not a negation, or
// none when v cannot be negated that way. Pure.
std::optional<Value> eliminateNot(const Value& v);

// ---------------------------------------------------------------------------
// Query structure compilation

using QueryStructure = Torvane::Expr::Boolean::MaybeTrivial<Torvane::Expr::Boolean::BooleanExpr<UnreducedAssertion>>;

// The user variables introduced (a quantifier's own before those of its
// body, a connective's left operand's before its right's), the structure
// and the normalisation steps recorded.
struct CompilationResult {
  std::vector<UserVariable> variables;
  QueryStructure structure;
  std::vector<VariableNormalisationStep> steps;
};

// The declared output shape of each network (outermost size first; empty
// for a single rational), by name.
using NetworkOutputShapes = std::map<Name, std::vector<std::int64_t>>;

// The finite quantifiers compiled for the single properties of one
// declaration, kept from one single property to the next. The properties
// of a `foreach` over a dataset share the parts that do not mention the
// element (`forall i j . -epsilon <= delta ! i ! j <= epsilon` beside every
// image): such a part is unfolded and compiled for the first property and
// taken from here for the others. An entry is keyed by the value (compared
// structurally, and with the same provenances: the same closure bodies over
// the same environment values, see `sameProvenances`), the user-variable
// context and whether conditionals were lifted: for one declaration,
// networks and output shapes, compiling a value depends on nothing else.
// Only successful compilations are kept
// (a failure or an error is met again as it was). The entries a single
// property neither made nor used are dropped when it ends (`endProperty`),
// so what is kept is about one property's structure.
class CompiledQuantifiers {
public:
  const CompilationResult* find(const std::vector<UserVariable>& vars, bool lifted, const Value& value);
  void add(const std::vector<UserVariable>& vars, bool lifted, const Value& value, const CompilationResult& result);
  void endProperty();

private:
  struct Entry {
    std::vector<UserVariable> vars;
    bool lifted;
    Value value;
    CompilationResult result;
    std::uint64_t lastUsed;
  };
  std::unordered_multimap<std::size_t, Entry> entries_;
  std::uint64_t generation_ = 0;
};

// What the compilation reads besides the value: the property's declaration
// (only carried into `DuplicateQuantifierNames`), the names of the networks
// (the keys of the network context) and their output shapes (a network
// without an entry is never expanded, see `expandNetworkOutputs`); and the
// finite quantifiers already compiled for the declaration, if they are
// kept.
struct CompilationEnv {
  Compile::Error::DeclProvenance property;
  const std::set<Name>& networkNames;
  const NetworkOutputShapes& outputShapes;
  CompiledQuantifiers* compiled = nullptr;
};

using ContextT = Compile::Prelude::MonadContext::ContextT<Syntax::Builtin>;

// The most queries one structure may expand to (the conjunctions of its
// normal form). A conjunction of disjunctions multiplies out: one `or` per
// element of a 22-element input is 2^22 queries. The structure is refused
// when it is counted, before the normal form is built. Every query of a
// property is held until its files are written (about 25 KiB a query of
// 44 variables), so 2^16 queries of that size take 1.6 GB.
inline constexpr std::uint64_t maxQueriesOfStructure = std::uint64_t(1) << 16;

// The most cases that lifting the conditionals (`if`, `min`, `max`) out of
// one constraint may build. Each case copies the constraint, so `n` clipped
// terms in one sum (three cases each) are 3^n copies, built before the
// queries can be counted: 3^13 of a sum of 13 terms take about 7 GB. Beyond
// this the property is refused with `TooManyConditionalCases`. It is the
// unfolding limit of vectors and finite quantifiers, 16 times the query
// limit, so a constraint whose cases mostly turn out trivially false still
// compiles.
inline constexpr std::uint64_t maxConditionalCases = std::uint64_t(1) << 20;

// Opens the pass "compilation of boolean structure" and compiles the value
// from an empty user-variable context; the variables come back in reverse
// order of introduction. A serious failure is returned; a temporary one
// raises the developer error "Something went wrong in query compilation:".
// A structure of more than `maxQueriesOfStructure` queries raises the
// `TooManyQueries` compile error (the property, the number and the limit).
// With `compiled`, finite quantifiers met before for the same declaration
// are taken from there and new ones added (not while a log is kept: the
// log shows every step of every property).
std::variant<SeriousPropertyError, CompilationResult> compileQueryStructure(ContextT& ctx,
                                                                            const Compile::Error::DeclProvenance& property,
                                                                            const std::set<Name>& networkNames,
                                                                            const NetworkOutputShapes& outputShapes,
                                                                            const Value& value,
                                                                            CompiledQuantifiers* compiled = nullptr);

// The same without output shapes: no network output is expanded.
std::variant<SeriousPropertyError, CompilationResult> compileQueryStructure(ContextT& ctx,
                                                                            const Compile::Error::DeclProvenance& property,
                                                                            const std::set<Name>& networkNames,
                                                                            const Value& value);

// The same with the network context itself (any map keyed by the network
// names). Its keys are the network names; where its entries are the
// driver's (file, `NetworkType`) pairs, the output shapes come from the
// declared types.
template <class NetworkContext>
  requires requires(const NetworkContext& n) { Name(n.begin()->first); }
std::variant<SeriousPropertyError, CompilationResult> compileQueryStructure(ContextT& ctx,
                                                                            const Compile::Error::DeclProvenance& property,
                                                                            const NetworkContext& networks,
                                                                            const Value& value,
                                                                            CompiledQuantifiers* compiled = nullptr) {
  std::set<Name> names;
  NetworkOutputShapes shapes;
  for (const auto& entry : networks) {
    names.insert(entry.first);
    if constexpr (requires { entry.second.second.outputTensor.dimensions; })
      shapes.emplace(entry.first, entry.second.second.outputTensor.dimensions);
  }
  return compileQueryStructure(ctx, property, names, shapes, value, compiled);
}

// Network outputs made into vector literals so that evaluation can go on
// past them. A network application (a free variable named by `shapes`,
// applied to one explicit argument) or a chain of `at` projections of one
// that is not yet a single rational becomes the vector literal (nested for
// a tensor) of its element projections `at (... (at (f x) i) ...) j`, the
// sizes taken from the network's declared output shape. Scalar projections
// are kept, and neither the arguments of a network application (its input)
// nor closures are entered. None when nothing was expanded.
//
// A map, fold or zipWith over `f x` (the unfolding of `forall y in f x`,
// `f x != v`, `f x + f y` under such an operation, ...) is stuck on the
// application; re-evaluating the expanded value lets it go on, leaving only
// scalar projections, which network elimination replaces by variables.
// An output of more than `maxUnrolledVectorLength` elements is refused
// with the `NetworkOutputTooLargeToUnfold` compile error naming the network
// and the property.
// `property` only names the property in that message.
std::optional<Value> expandNetworkOutputs(const NetworkOutputShapes& shapes, const Compile::Error::DeclProvenance& property,
                                          const Value& value);

// A property whose value is stuck on an `indices n` beyond
// `maxUnrolledVectorLength` (a `foreach`, a finite quantifier or a vector of
// that size, which evaluation leaves folded) cannot be compiled: refused
// with the `VectorTooLongToUnfold` compile error naming the property, the
// size and the limit. Returns
// when the value holds no such vector.
void refuseVectorsBeyondLimit(const Compile::Error::DeclProvenance& property, const Value& value);

// The recursion itself, from the given user-variable context (innermost
// variable first); its variable list is not reversed.
std::variant<PropertyError, CompilationResult> compileBoolExpr(ContextT& ctx, const CompilationEnv& env,
                                                               const std::vector<UserVariable>& vars, const Value& v);

// The sizes of a (nested) vector of rationals with literal sizes, outermost
// first; none for anything else.
std::optional<std::vector<std::int64_t>> tensorTypeDimensions(const Value& type);

// The same analysis for the type of a quantified variable, naming the part
// at which it stopped.
std::variant<SeriousPropertyError, std::vector<std::int64_t>> quantifiedVariableDimensions(const VBinder& binder,
                                                                                           const Value& type);

} // namespace Torvane::Backend::Queries::QuerySetStructure

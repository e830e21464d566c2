/*
 * Turns the normalised value of a property into a tree of query sets joined by conjunction and
 * disjunction, or into a plain truth value when no query is needed. `topLevel` splits connectives,
 * rewrites `not` and `if`, and hands comparisons and quantifiers to `leaf`, a `forall` as a
 * negated `exists`. The leaf's value is compiled to a query structure, split into partitions by
 * its network applications, and each partition has its user variables eliminated before its query
 * texts are written. Query numbers come from the shared `counters_`, so the order in which
 * operands and partitions are compiled decides which query gets which number.
 */
#include "Torvane/Backend/PropertyQueries.hpp"

#include "Torvane/Backend/Queries/Errors.hpp"
#include "Torvane/Backend/Queries/IfElimination.hpp"
#include "Torvane/Backend/Queries/QuerySetStructure.hpp"
#include "Torvane/Backend/Queries/UserVariableElimination.hpp"
#include "Torvane/Backend/Queries/UserVariableElimination/Linearise.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Verify/QueryFormat/Shared.hpp"

namespace Torvane::Backend::Queries::detail {

namespace QSS = Torvane::Backend::Queries::QuerySetStructure;

using Torvane::Prelude::Doc;
using Torvane::Prelude::MaxDetail;
using Torvane::Prelude::MinDetail;

using VArg = Torvane::Expr::Normalised::VArg<Syntax::Builtin>;
using PropertyExpr = Plan::PropertyExpr<QueryPayload>;

// ---- Shapes of normalised values -----------------------------------------------------

std::vector<Value> explicitArgs(const Torvane::Expr::Normalised::Spine<Syntax::Builtin>& spine) {
  // Implicit and instance arguments are dropped, so the `args.size()` tests in this code count
  // only what is passed explicitly, whatever else the spine holds.
  std::vector<Value> out;
  for (const VArg& a : spine)
    if (a.visibility.isExplicit()) out.push_back(a.expr);
  return out;
}

// Looks at the head alone: a constructor applied to arguments is returned too, so a caller that
// wants a bare literal must also check that the spine is empty. Null means that the value is not a
// builtin or that the builtin is not a constructor.
const Syntax::BuiltinConstructor* builtinConstructorOf(const Value& v) {
  const auto* b = v.asBuiltin();
  return b ? b->builtin.asConstructor() : nullptr;
}

namespace {

const Syntax::BuiltinFunction* builtinFunctionOf(const Value& v) {
  const auto* b = v.asBuiltin();
  return b ? b->builtin.asFunction() : nullptr;
}

bool isFunction(const Value& v, Syntax::BuiltinFunction::Kind kind) {
  const auto* f = builtinFunctionOf(v);
  return f && f->kind() == kind;
}


// Used where an error message has to name the quantified variable; a binder without a name is
// treated there as a fault of the compiler, not of the user.
Syntax::Name binderName(const Torvane::Expr::Normalised::VBinder<Syntax::Builtin>& b) {
  std::optional<Syntax::Name> name = Syntax::nameOf(b);
  if (!name) Syntax::developerError(std::string("Binder unexpectedly does not appear to have a name"));
  return *name;
}

// ---- One single property --------------------------------------------------------------

// The operands of a chain of one connective (`and` or `or`, as `kind`),
// left to right. A conjunction over the elements of a dataset or an
// unfolded `forall (i : Index n)` is such a chain, n operands long.
std::vector<Value> chainOperands(Syntax::BuiltinFunction::Kind kind, const Value& value) {
  std::vector<Value> out;
  // An explicit stack replaces recursion, so a chain of many thousand operands does not deepen the
  // call stack. An operand headed by another connective is not opened and comes out whole.
  std::vector<Value> work{value};
  while (!work.empty()) {
    Value v = std::move(work.back());
    work.pop_back();
    const std::vector<Value> args = v.spine() ? explicitArgs(*v.spine()) : std::vector<Value>{};
    if (isFunction(v, kind) && args.size() == 2) {
      // The right operand is pushed first so that the left one is popped first. For `(a and b) and
      // c` the stack holds c below `a and b`, which is then replaced by b below a, and the output
      // is a, b, c.
      work.push_back(args[1]);
      work.push_back(args[0]);
    } else {
      out.push_back(std::move(v));
    }
  }
  return out;
}

// Joins `trees[first, last)` by halving the range and moves each tree out of the vector. The range
// must not be empty, since an empty one would recurse without end. Five trees split at 2, then the
// right half at 3, giving `(a, b), (c, (d, e))`; the order is kept.
PropertyExpr balancedTree(bool isAnd, std::vector<PropertyExpr>& trees, std::size_t first, std::size_t last) {
  if (last - first == 1) return std::move(trees[first]);
  const std::size_t middle = first + (last - first) / 2;
  PropertyExpr l = balancedTree(isAnd, trees, first, middle);
  PropertyExpr r = balancedTree(isAnd, trees, middle, last);
  return isAnd ? PropertyExpr::conjunct(std::move(l), std::move(r)) : PropertyExpr::disjunct(std::move(l), std::move(r));
}

// The conjunction (or disjunction) of the operands of a chain: a deciding
// trivial operand wins, neutral ones vanish, and the rest keep their order
// in a balanced tree. Its depth grows with the logarithm of the chain's
// length, so the plan's nesting (and the indentation of its lines) stays
// small; the verification run evaluates it left to right and stops at the
// same query as it would in a chain nested to the right.
PropertyStructure combineAll(bool isAnd, std::vector<PropertyStructure> parts) {
  std::vector<PropertyExpr> trees;
  for (PropertyStructure& p : parts) {
    // For `and` a trivial true is neutral and a trivial false is returned at once; for `or` it is
    // the reverse. So `and` over true, A, B gives A and B, while true, A, false gives false and
    // drops A's queries.
    if (!p.trivial) trees.push_back(std::move(*p.tree));
    else if (*p.trivial != isAnd) return p;
  }
  // Reached when every operand was neutral or there were none: an empty conjunction is true and an
  // empty disjunction is false.
  if (trees.empty()) return PropertyStructure::ofTrivial(isAnd);
  return PropertyStructure::ofTree(balancedTree(isAnd, trees, 0, trees.size()));
}

} // namespace

// `negated` says that `value` is the negation of what the user wrote. It is stored in the query
// set, or already applied to the truth value when no set comes back, so callers must not apply it
// again.
PropertyStructure PropertyCompiler::leaf(bool negated, const Value& value) {
  bool trivialValue = false;
  auto set = compileSetOfQueries(negated, value, trivialValue);
  if (!set) return PropertyStructure::ofTrivial(trivialValue);
  return PropertyStructure::ofTree(PropertyExpr::query(std::move(*set)));
}

// Dispatches on the head of the value and recurses until just leaves remain. Each case also checks
// the number of explicit arguments or the form of the last one; a value that fits no case falls
// through to the developer error at the end.
PropertyStructure PropertyCompiler::topLevel(const Value& value) {
  using K = Syntax::BuiltinFunction::Kind;
  const auto* spine = value.spine();
  const std::vector<Value> args = spine ? explicitArgs(*spine) : std::vector<Value>{};

  if (const auto* c = builtinConstructorOf(value); c && c->kind() == Syntax::BuiltinConstructor::Kind::LBool &&
                                                   value.asBuiltin()->spine.empty())
    return leaf(false, value);

  if (isFunction(value, K::Not) && args.size() == 1) {
    // The pushed-in result goes through the whole dispatch again, so a connective or quantifier
    // that surfaces under the `not` is split like one written directly.
    std::optional<Value> pushed = QSS::eliminateNot(args[0]);
    if (!pushed)
      Err::compilerDeveloperError(Doc("Unable to push not through:") + " " +
                                  Torvane::Compile::Print::prettyVerbose(args[0]));
    return topLevel(*pushed);
  }
  if ((isFunction(value, K::And) || isFunction(value, K::Or)) && args.size() == 2) {
    const bool isAnd = isFunction(value, K::And);
    // Every operand is compiled, in order, even after one decided the chain:
    // its queries are numbered and its warnings and errors are due.
    std::vector<PropertyStructure> parts;
    for (const Value& operand : chainOperands(isAnd ? K::And : K::Or, value)) parts.push_back(topLevel(operand));
    return combineAll(isAnd, std::move(parts));
  }
  if (isFunction(value, K::If) && args.size() == 3) {
    // `unfoldIf` takes the condition as a whole argument, not just its expression, so it is looked
    // up again in the spine. The three explicit arguments counted above guarantee that the loop
    // finds one.
    const VArg* condition = nullptr;
    for (const VArg& a : *spine)
      if (a.visibility.isExplicit()) {
        condition = &a;
        break;
      }
    const Value unfolded = IfElimination::unfoldIf(*condition, args[1], args[2]);
    Torvane::Prelude::logDebug(logger(), MaxDetail, [&] {
      return Doc("Unfolded `if` to") + " " + Torvane::Compile::Print::prettyFriendly(unfolded);
    });
    return topLevel(unfolded);
  }
  if (isFunction(value, K::Equals) || isFunction(value, K::Order)) return leaf(false, value);
  // Equality of vectors is recognised as a free variable with the standard library's identifier,
  // not as a builtin, so the tests above do not match it.
  if (const auto* fv = value.asFreeVar();
      fv && fv->identifier == Libraries::StandardLibrary::identifierOf(Libraries::StandardLibrary::StdLibFunction::StdEqualsVector))
    return leaf(false, value);

  if (isFunction(value, K::Quantifier) && spine && !spine->empty()) {
    const VArg& last = spine->back();
    const auto* lam = last.expr.asLam();
    if (lam && last.visibility.isExplicit() && last.relevance == Syntax::Relevance::Relevant) {
      const Syntax::Quantifier q = builtinFunctionOf(value)->quantifier();
      return Torvane::Prelude::logCompilerPass(
          logger(), MaxDetail,
          [&] { return Doc("compilation of set of queries:") + " " + Torvane::Compile::Print::prettyFriendly(value); },
          [&] {
            // The queries search for a witness, so `forall x . P x` is compiled as `exists x . not
            // (P x)` with the result negated. An `exists` keeps its body and is not negated.
            const bool negate = q == Syntax::Quantifier::Forall;
            auto body = lam->body;
            if (negate) {
              Torvane::Prelude::logDebug(logger(), MinDetail, [] { return Doc("Negating property...") + Torvane::Prelude::line(); });
              // The body is still an unevaluated expression under the lambda's environment, so
              // `not` is wrapped around it as syntax. This adds no binder, so its de Bruijn
              // indices stay valid with the same `lam->env`.
              body = Syntax::Expr<Torvane::Expr::DeBruijn::Ix, Syntax::Builtin>::App(
                  Syntax::emptyProvenance(),
                  Syntax::Expr<Torvane::Expr::DeBruijn::Ix, Syntax::Builtin>::Builtin(
                      Syntax::emptyProvenance(), Syntax::Builtin(Syntax::BuiltinFunction::Not())),
                  {Syntax::GenericArg<Syntax::Expr<Torvane::Expr::DeBruijn::Ix, Syntax::Builtin>>{
                      Syntax::emptyProvenance(), Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, body}});
            }
            // The arguments before the lambda are kept as they are; just the last one is replaced
            // by the lambda with the possibly negated body.
            Torvane::Expr::Normalised::Spine<Syntax::Builtin> newSpine(spine->begin(), spine->end() - 1);
            newSpine.push_back(VArg{Syntax::emptyProvenance(), Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant,
                                    Value::VLam(lam->binder, lam->env, body)});
            const Value rebuilt = Value::VBuiltin(
                Syntax::Builtin(Syntax::BuiltinFunction::Quantifier(Syntax::Quantifier::Exists)), std::move(newSpine));
            return leaf(negate, rebuilt);
          });
    }
  }
  // A `foreach` or a finite quantifier over more cases than evaluation
  // unfolds is left folded: the user's limit, not a fault of the compiler.
  QSS::refuseVectorsBeyondLimit(state_.declProvenance, value);
  Err::compilerDeveloperError(Doc("encountered unexpected expression") + " " + "'" +
                              Torvane::Compile::Print::prettyVerbose(value) + "'" + " " + "during" + " " +
                              "compilation of top-level property structure" + ".");
}

// The query set of one leaf. Absent for a leaf decided without queries,
// whose truth value (of the user's un-negated expression) is then set.
std::optional<Plan::QuerySet<QueryPayload>> PropertyCompiler::compileSetOfQueries(bool negated, const Value& value,
                                                                                  bool& trivialValue) {
  const PropertyState& st = state_;
  auto compiled = QSS::compileQueryStructure(ctx_, st.declProvenance, st.networkCtx, value, st.compiledQuantifiers);
  if (auto* serious = std::get_if<QSS::SeriousPropertyError>(&compiled)) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, QSS::AlternatingQuantifiers>) {
            // Only the constructor is read: the diagnosis replaces it.
            Err::throwCompileError(Err::UnsupportedAlternatingQuantifiers{
                st.queryFormat.queryFormatID, st.declProvenance,
                Err::shareCompileError(Err::CompileError(Err::DevError{Doc("Evaluating temporary quantifier error")}))});
          } else if constexpr (std::is_same_v<E, QSS::NonLinearSpecification>) {
            Torvane::Prelude::logDebug(logger(), MinDetail, [&] {
              return Doc("Found non-linear expression: ") + " " + Torvane::Compile::Print::prettyVerbose(e.value) +
                     Torvane::Prelude::line();
            });
            // The offending value goes to the debug log alone; neither it nor the declaration is
            // passed to the error thrown here.
            throw Err::CompileErrorException(UserVariableElimination::Linearise::catchableUnsupportedNonLinearConstraint());
          } else if constexpr (std::is_same_v<E, QSS::UnsupportedQuantifierType>) {
            Err::throwCompileError(Err::UnsupportedVariableType{
                st.queryFormat.queryFormatID, st.declProvenance.identifier, e.binder.provenance,
                binderName(e.binder), e.type, e.binder.type,
                {Syntax::Builtin(Syntax::BuiltinType::Rat)}});
          } else {
            Err::throwCompileError(Err::UnsupportedInequality{st.queryFormat.queryFormatID, st.declProvenance});
          }
        },
        *serious);
  }
  const QSS::CompilationResult& result = std::get<QSS::CompilationResult>(compiled);
  if (result.structure.isTrivial()) {
    // The structure's truth value is that of the `exists`, so it is flipped for a negated leaf. If
    // `exists x . not (P x)` is trivially false, then `false != true` makes the user's `forall`
    // true.
    trivialValue = result.structure.trivialValue() != negated;
    return std::nullopt;
  }
  const std::vector<NetworkElimination::MetaNetworkPartition> partitions = NetworkElimination::replaceNetworkApplications(
      logger(), st.declProvenance, st.networkCtx, result.variables, result.structure.payload());

  using Entries = std::vector<std::pair<Plan::QueryAddress, QueryPayload>>;
  std::vector<Bool::MaybeTrivial<Entries>> outcomes;
  // All partitions are compiled before any outcome is looked at, so a trivially true one does not
  // stop the later ones from reporting errors or taking query numbers. The index passed on serves
  // as a label in the log.
  for (std::size_t i = 0; i < partitions.size(); ++i)
    outcomes.push_back(compileMetaNetworkPartition(i + 1, partitions[i], result.variables, result.steps));
  // One trivially true partition decides the whole set; trivially false
  // ones drop out; nothing left is trivially false.
  Entries all;
  bool anyTrue = false;
  for (auto& o : outcomes) {
    if (o.isTrivial()) {
      anyTrue = anyTrue || o.trivialValue();
      continue;
    }
    // Moved: a query's text and steps are large.
    Entries entries = std::move(o).takePayload();
    all.insert(all.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
  }
  // A true partition discards the queries gathered from the others. With no queries and nothing
  // true, the `exists` is false, which becomes true for a negated leaf.
  if (anyTrue || all.empty()) {
    trivialValue = anyTrue != negated;
    return std::nullopt;
  }
  return Plan::QuerySet<QueryPayload>{negated, std::move(all)};
}

// Compiles one partition to its numbered queries, or to a truth value if eliminating the user
// variables decides it. That value is about the `exists` as compiled; `compileSetOfQueries`
// applies the negation.
Bool::MaybeTrivial<std::vector<std::pair<Plan::QueryAddress, QueryPayload>>> PropertyCompiler::compileMetaNetworkPartition(
    std::size_t n, const NetworkElimination::MetaNetworkPartition& partition,
    const std::vector<Variable::UserVariable>& userVariables,
    const std::vector<Verify::Core::VariableNormalisationStep>& reductionSteps) {
  using Entries = std::vector<std::pair<Plan::QueryAddress, QueryPayload>>;
  const auto& normDeclCtx = ctx_.getNormDeclCtx();
  return Torvane::Prelude::logCompilerPass(
      logger(), MinDetail, Doc("compilation of meta-network partition") + " " + Torvane::Prelude::pretty(static_cast<std::uint64_t>(n)),
      [&]() -> Bool::MaybeTrivial<Entries> {
        const Variable::MixedVariables variables{userVariables, partition.networkVars};
        auto eliminated = UserVariableElimination::eliminateUserVariablesShared(
            logger(), normDeclCtx, state_.declProvenance, partition.metaNetwork, variables, partition.partitionExpr);
        if (eliminated.isTrivial()) {
          Torvane::Prelude::logDebug(logger(), MinDetail, [&] {
            return Doc("Meta-network partition found to be trivially") + " " +
                   Doc(eliminated.trivialValue() ? "True" : "False");
          });
          return Bool::MaybeTrivial<Entries>::Trivial(eliminated.trivialValue());
        }
        UserVariableElimination::EliminatedQueries queries = std::move(eliminated).takePayload();
        // The last query of a step list takes the list itself; the others copy it.
        std::vector<std::size_t> lastUser(queries.stepLists.size(), 0);
        // Later queries overwrite earlier ones, leaving the last user of each list. With `stepsOf`
        // = {0, 1, 0} the result is {2, 1}: query 0 copies list 0 and query 2 may move it. The
        // initial 0 of a list without users is never read.
        for (std::size_t q = 0; q < queries.stepsOf.size(); ++q) lastUser[queries.stepsOf[q]] = q;
        // The queries share most assertions: each is written once.
        std::vector<Torvane::Verify::QueryFormat::Core::QueryText> texts;
        // The query writer's exception is turned into a compile error that names the declaration
        // being compiled.
        try {
          texts = state_.queryFormat.compileSharedQueries(logger(), counters_.strictOrder, queries.problems);
        } catch (const Torvane::Verify::QueryFormat::Shared::NumberBeyondDoubles&) {
          Compile::Error::throwCompileError(Compile::Error::QueryNumberBeyondDoubles{state_.declProvenance});
        }
        Entries entries;
        for (std::size_t q = 0; q < texts.size(); ++q) {
          // Numbers are taken after all texts of the partition have been written, so a partition
          // that is trivial or fails before this point uses none.
          const std::int64_t number = counters_.takeQueryNumber();
          Torvane::Verify::QueryFormat::Core::QueryText& text = texts[q];
          Torvane::Prelude::logDebug(logger(), MaxDetail, [&] {
            return Doc("Final query:") + Torvane::Prelude::line() + Torvane::Prelude::indent(2, Doc(text.str())) +
                   Torvane::Prelude::line();
          });
          // Texts, problems and `stepsOf` are matched by position, so `compileSharedQueries` must
          // return one text for each problem, in the same order.
          auto& own = queries.stepLists[queries.stepsOf[q]];
          std::vector<Verify::Core::VariableNormalisationStep> steps;
          steps.reserve(reductionSteps.size() + partition.networkNormSteps.size() + own.size());
          // The steps are joined in the order in which the stages ran: those from compiling the
          // query structure, those from replacing network applications, then this query's own
          // eliminations. The first two lists are shared between queries and are copied.
          steps.insert(steps.end(), reductionSteps.begin(), reductionSteps.end());
          steps.insert(steps.end(), partition.networkNormSteps.begin(), partition.networkNormSteps.end());
          if (lastUser[queries.stepsOf[q]] == q)
            steps.insert(steps.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
          else
            steps.insert(steps.end(), own.begin(), own.end());
          Torvane::Prelude::logDebug(logger(), MaxDetail, [&] {
            return Doc("Variable sequence:") + Torvane::Prelude::line() +
                   Torvane::Prelude::indent(2, Verify::Core::prettyVariableNormalisationSteps(steps)) +
                   Torvane::Prelude::line();
          });
          // `steps` and `text` are moved from here, so the log calls that print them have to come
          // before this.
          entries.push_back({Plan::QueryAddress(state_.propertyAddress, number),
                             QueryPayload{Plan::QueryMetaData{partition.metaNetwork, std::move(steps)}, std::move(text)}});
        }
        return Bool::MaybeTrivial<Entries>::NonTrivial(std::move(entries));
      });
}

} // namespace Torvane::Backend::Queries::detail

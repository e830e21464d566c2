#include "Torvane/Backend/Queries/UserVariableElimination.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "Torvane/Backend/Queries/Errors.hpp"
#include "Torvane/Backend/Queries/FourierMotzkinElimination.hpp"
#include "Torvane/Backend/Queries/GaussianElimination.hpp"
#include "Torvane/Backend/Queries/IfElimination.hpp"
#include "Torvane/Backend/Queries/QuerySetStructure.hpp"
#include "Torvane/Backend/Queries/UserVariableElimination/Linearise.hpp"
#include "Torvane/Compile/Normalise/Literals.hpp"
#include "Torvane/Compile/Normalise/Monad.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Backend/Queries/Warnings.hpp"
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

// What eliminating the user variables leaves of a conjunction: the
// assertions without user variables (in conjunction order), then the
// equations Gaussian elimination did not use, then the inequalities with
// the solutions substituted and any unsolved variable removed by
// Fourier–Motzkin elimination; and the steps that undo it.
struct ConjunctionElimination {
  std::vector<MixedAssertion> assertions;
  std::vector<VariableNormalisationStep> steps;
  // The variables left to Fourier–Motzkin elimination (the warning names them).
  std::set<MixedVariable> unsolved;
};

// Steps c to h of the elimination for the assertions of one conjunction, in
// order. The result depends only on the assertions that mention user
// variables and their order, besides the others' order.
ConjunctionElimination eliminateInConjunction(Torvane::Prelude::Logger& logger, const Compile::Error::DeclProvenance& property,
                                              const std::vector<MixedVariable>& userList,
                                              const std::set<MixedVariable>& users,
                                              const std::vector<const MixedAssertion*>& conjunction) {
  // a, b: assertions with and without user variables; equalities and inequalities.
  ConjunctionElimination out;
  std::vector<MixedExpr> equalities;
  std::vector<MixedAssertion> inequalities;
  for (const MixedAssertion* a : conjunction) {
    if (!LinearExpr::referencesVariables(*a, users)) out.assertions.push_back(*a);
    else if (LinearExpr::isEquality(*a)) equalities.push_back(a->assertionExpr);
    else inequalities.push_back(*a);
  }
  // c, d: Gaussian elimination and the unsolved variables.
  auto gauss = GaussianElimination::gaussianElimination(logger, userList, equalities);
  out.unsolved = users;
  for (const auto& [v, row] : gauss.solutions) out.unsolved.erase(v);
  // e: each solution substituted into the inequalities, the last solution
  // first. A solution mentions, of the solved variables, only those of
  // earlier solutions, so the whole chain of substitutions for one
  // variable can be done once: `closed[k]` is solution k with every
  // solved variable replaced, and one elimination per solved variable
  // that occurs gives each inequality the same (exact, canonical)
  // expression as substituting the solutions one after another.
  std::map<MixedVariable, std::size_t> solutionIndex;
  for (std::size_t k = 0; k < gauss.solutions.size(); ++k) solutionIndex.emplace(gauss.solutions[k].first, k);
  auto eliminateSolved = [&](MixedExpr e, const std::vector<MixedExpr>& closed) {
    std::vector<std::size_t> present;
    for (const auto& [v, c] : e.coefficients)
      if (auto it = solutionIndex.find(v); it != solutionIndex.end() && it->second < closed.size() && sgn(c) != 0)
        present.push_back(it->second);
    for (std::size_t k : present) e = LinearExpr::eliminateVar(gauss.solutions[k].first, closed[k], e);
    return e;
  };
  std::vector<MixedExpr> closed;
  closed.reserve(gauss.solutions.size());
  for (const auto& [v, row] : gauss.solutions) closed.push_back(eliminateSolved(row, closed));
  for (auto& a : inequalities) a.assertionExpr = eliminateSolved(std::move(a.assertionExpr), closed);
  // f: Fourier–Motzkin elimination of what is left.
  std::vector<VariableNormalisationStep> fmSteps;
  std::vector<MixedAssertion> rest = std::move(inequalities);
  if (!out.unsolved.empty()) {
    Compile::Warning::logCompileWarning(logger,
                                        Compile::Warning::ResortingtoFMElimination{property.identifier.name, out.unsolved});
    FourierMotzkinElimination::FourierMotzkinResult fm;
    try {
      fm = FourierMotzkinElimination::fourierMotzkinElimination(logger, out.unsolved, rest);
    } catch (const FourierMotzkinElimination::TooManyInequalities&) {
      Compile::Error::throwCompileError(
          Compile::Error::TooManyEliminationInequalities{property, FourierMotzkinElimination::maxInequalities});
    }
    for (auto it = fm.solutions.rbegin(); it != fm.solutions.rend(); ++it)
      fmSteps.push_back(Verify::Core::EliminateViaFourierMotzkin{it->first, std::move(it->second)});
    rest = std::move(fm.remaining);
  }
  // g: what the query keeps (the conversion to network variables follows).
  for (auto& e : gauss.remaining) out.assertions.push_back(MixedAssertion{Relation::Equal, std::move(e)});
  for (auto& a : rest) out.assertions.push_back(std::move(a));
  // h: the Gaussian steps in the order of solving, then the Fourier–Motzkin steps.
  for (auto it = gauss.solutions.rbegin(); it != gauss.solutions.rend(); ++it)
    out.steps.push_back(Verify::Core::EliminateViaGaussian{
        it->first, Verify::Core::GaussianVariableSolution{LinearExpr::rearrangeExprToSolveFor(it->first, it->second)}});
  for (auto& s : fmSteps) out.steps.push_back(std::move(s));
  return out;
}

[[noreturn]] void userVariableLeft(const Compile::Error::DeclProvenance& property, const MixedVariable& v) {
  Syntax::developerError(Doc("User variable ") + Torvane::Prelude::squotes(Variable::prettyMixedVariable(v)) +
                         Doc(" not successfully eliminated in property ") +
                         Torvane::Prelude::squotes(Syntax::prettyIdentifier(property.identifier)));
}

// An assertion over network variables only; a user variable that survived
// elimination is a developer error naming the property.
LinearExpr::Assertion<NetworkVariable> toNetworkAssertion(const Compile::Error::DeclProvenance& property,
                                                          const MixedAssertion& a) {
  return LinearExpr::mapAssertionVariables<NetworkVariable>(
      [&](const MixedVariable& v) -> NetworkVariable {
        if (const auto* n = std::get_if<NetworkVariable>(&v)) return *n;
        userVariableLeft(property, v);
      },
      a);
}

// The same, its parts moved out of the assertion. The network variables
// keep their order (the order of mixed variables puts every user variable
// first, then the network variables in their own order).
LinearExpr::Assertion<NetworkVariable> toNetworkAssertion(const Compile::Error::DeclProvenance& property,
                                                          MixedAssertion&& a) {
  LinearExpr::Assertion<NetworkVariable> out;
  out.assertionRel = a.assertionRel;
  out.assertionExpr.dimensions = std::move(a.assertionExpr.dimensions);
  out.assertionExpr.constantValue = std::move(a.assertionExpr.constantValue);
  auto& coefficients = a.assertionExpr.coefficients;
  while (!coefficients.empty()) {
    auto entry = coefficients.extract(coefficients.begin());
    auto* n = std::get_if<NetworkVariable>(&entry.key());
    if (!n) userVariableLeft(property, entry.key());
    out.assertionExpr.coefficients.emplace_hint(out.assertionExpr.coefficients.end(), std::move(*n),
                                                std::move(entry.mapped()));
  }
  return out;
}

Doc eliminationPass() { return Doc("elimination of user variables"); }

} // namespace

Expr::Boolean::MaybeTrivial<EliminatedQuery> eliminateUserVariablesInQuery(Torvane::Prelude::Logger& logger, const Compile::Error::DeclProvenance& property,
                                           const std::vector<UserVariable>& userVariables,
                                           const std::vector<NetworkVariable>& networkVariables,
                                           const std::vector<MixedAssertion>& conjunction,
                                           const std::vector<VariableNormalisationStep>& priorSteps) {
  std::vector<MixedVariable> userList(userVariables.begin(), userVariables.end());
  const std::set<MixedVariable> users(userList.begin(), userList.end());

  auto [assertions, ownSteps] = Torvane::Prelude::logCompilerPass(logger, LoggingLevel::MidDetail, eliminationPass(), [&] {
    std::vector<const MixedAssertion*> atoms;
    atoms.reserve(conjunction.size());
    for (const auto& a : conjunction) atoms.push_back(&a);
    ConjunctionElimination e = eliminateInConjunction(logger, property, userList, users, atoms);
    std::vector<LinearExpr::Assertion<NetworkVariable>> converted;
    converted.reserve(e.assertions.size());
    for (const auto& a : e.assertions) converted.push_back(toNetworkAssertion(property, a));
    return std::make_pair(std::move(converted), std::move(e.steps));
  });

  // i: decide the assertions without variables.
  using Result = Expr::Boolean::MaybeTrivial<EliminatedQuery>;
  auto kept = LinearExpr::filterTrivialAssertions(assertions);
  if (!kept) return Result::Trivial(false);
  if (kept->empty()) return Result::Trivial(true);
  EliminatedQuery q;
  q.problem = CLSTProblem{networkVariables, std::move(*kept)};
  q.steps = priorSteps;
  for (auto& s : ownSteps) q.steps.push_back(std::move(s));
  return Result::NonTrivial(std::move(q));
}

// ---- Values of solved tensor variables -----------------------------------------------

namespace {

VArg argOf(Syntax::Visibility vis, Syntax::Relevance rel, Value v) { return VArg{Syntax::Provenance{}, vis, rel, std::move(v)}; }

Value natLit(std::int64_t n) { return Value::VBuiltin(BI::mkBuiltinConstructor<Builtin>(Syntax::BuiltinConstructor::LNat(n))); }

// `Tensor Rat ds`.
Value tensorRat(const std::vector<std::int64_t>& ds) {
  std::vector<Value> dims;
  for (std::int64_t d : ds) dims.push_back(natLit(d));
  return Value::VFreeVar(Libraries::StandardLibrary::tensorIdent(),
                         {argOf(Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant,
                                Value::VBuiltin(Builtin(Syntax::BuiltinType::Rat))),
                          argOf(Syntax::Visibility::Explicit(), Syntax::Relevance::Irrelevant, BI::mkVList<Builtin>(dims))});
}

// The element-wise operation of the shape: the scalar builtin, or the
// vector function with its five leading arguments.
Value elementOp(bool subtract, std::vector<std::int64_t> ds) {
  if (ds.empty())
    return Value::VBuiltin(subtract ? Builtin(Syntax::BuiltinFunction::Sub(Syntax::SubDomain::SubRat))
                                    : Builtin(Syntax::BuiltinFunction::Add(Syntax::AddDomain::AddRat)));
  std::int64_t d = ds.front();
  std::vector<std::int64_t> inner(ds.begin() + 1, ds.end());
  Expr::Normalised::Spine<Builtin> spine;
  for (int k = 0; k < 3; ++k) spine.push_back(argOf(Syntax::Visibility::Implicit(true), Syntax::Relevance::Relevant, tensorRat(inner)));
  spine.push_back(argOf(Syntax::Visibility::Implicit(true), Syntax::Relevance::Irrelevant, natLit(d)));
  spine.push_back(argOf(Syntax::Visibility::Instance(true), Syntax::Relevance::Relevant, elementOp(subtract, inner)));
  using Libraries::StandardLibrary::StdLibFunction;
  return Value::VFreeVar(Libraries::StandardLibrary::identifierOf(subtract ? StdLibFunction::StdSubVector : StdLibFunction::StdAddVector),
                         std::move(spine));
}

// v − w or v + w of shape ds.
Value combine(bool subtract, const std::vector<std::int64_t>& ds, Value v, Value w) {
  Value op = elementOp(subtract, ds);
  Expr::Normalised::Spine<Builtin> spine = *op.spine();
  spine.push_back(argOf(Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(v)));
  spine.push_back(argOf(Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, std::move(w)));
  if (auto b = op.asBuiltin()) return Value::VBuiltin(b->builtin, std::move(spine));
  return Value::VFreeVar(op.asFreeVar()->identifier, std::move(spine));
}

} // namespace

bool hasUnitCoefficients(const UserVariable& u, const MixedExpr& row) {
  const MixedVariable self(u);
  return std::all_of(row.coefficients.begin(), row.coefficients.end(),
                     [&](const auto& entry) { return entry.first == self || entry.second == 1 || entry.second == -1; });
}

Value solvedVariableValue(const UserVariable& u, const std::vector<MixedVariable>& variables, const MixedExpr& row) {
  const MixedVariable self(u);
  const std::int64_t n = static_cast<std::int64_t>(variables.size());
  Value v = Variable::constantExpr(row.dimensions, row.constantValue, true);
  for (auto it = row.coefficients.rbegin(); it != row.coefficients.rend(); ++it) {
    const auto& [k, a] = *it;
    if (k == self) continue;
    if (a != 1 && a != -1) Syntax::developerError(std::string("Vector equality coefficients should currently all be magnitude 1.0"));
    auto pos = std::find(variables.begin(), variables.end(), k);
    if (pos == variables.end())
      Syntax::developerError(Doc("Variable ") + Variable::prettyMixedVariable(k) + Doc(" not found"));
    Value var = Value::VBoundVar(Expr::Normalised::Lv(n - 1 - (pos - variables.begin())));
    v = combine(a == 1, row.dimensions, std::move(v), std::move(var));
  }
  return v;
}

} // namespace Torvane::Backend::Queries::UserVariableElimination

namespace Torvane::Backend::Queries::UserVariableElimination {

namespace {

using LinearExpr::VectorEqualityAssertion;
using SolvableEquality = std::pair<UnreducedAssertion, MixedAssertion>;

struct Collected {
  std::vector<SolvableEquality> equalities;
  std::optional<BooleanExpr<UnreducedAssertion>> rest;
};

// One left-to-right walk: the linear vector equalities of the conjunctions
// at the top, and what remains of the structure without them.
Collected collectSolvable(const std::vector<MixedVariable>& vars, const BooleanExpr<UnreducedAssertion>& e) {
  using Kind = Expr::Boolean::BooleanExprKind;
  switch (e.kind()) {
  case Kind::Conjunct: {
    Collected l = collectSolvable(vars, e.left());
    Collected r = collectSolvable(vars, e.right());
    // Without equalities below, what remains is the conjunction itself:
    // shared rather than built again node by node.
    if (l.equalities.empty() && r.equalities.empty()) return Collected{{}, e};
    for (auto& q : r.equalities) l.equalities.push_back(std::move(q));
    if (!l.rest) l.rest = std::move(r.rest);
    else if (r.rest) l.rest = BooleanExpr<UnreducedAssertion>::Conjunct(std::move(*l.rest), std::move(*r.rest));
    return l;
  }
  case Kind::Disjunct: return Collected{{}, e};
  case Kind::Query: break;
  }
  const auto* q = std::get_if<VectorEqualityAssertion>(&e.atom());
  if (!q) return Collected{{}, e};
  const auto& eq = q->equality;
  auto difference = Linearise::compileTensorLinearDifference(vars, eq.assertionDims, eq.assertionLHS, eq.assertionRHS);
  if (!difference) return Collected{{}, e};
  Collected out;
  out.equalities.emplace_back(e.atom(), MixedAssertion{Relation::Equal, std::move(*difference)});
  return out;
}

} // namespace

MaybeTrivial<SolvedUserVariables> solveForUnreducedUserVariables(Torvane::Prelude::Logger& logger, const LCSState&,
                                                                 const Variable::MixedVariables& variables,
                                                                 const BooleanExpr<UnreducedAssertion>& structure) {
  using Result = MaybeTrivial<SolvedUserVariables>;
  return Torvane::Prelude::logCompilerPass(logger, LoggingLevel::MidDetail, Doc("attempt to solve for unreduced user variables"), [&] {
    Torvane::Prelude::logDebug(logger, LoggingLevel::MidDetail, [&] {
      return Doc("There are ") + Torvane::Prelude::pretty(static_cast<std::int64_t>(Expr::Boolean::length(structure))) +
             Doc(" assertions...");
    });
    const std::vector<MixedVariable> vars = Variable::mixedVariableCtx(variables);
    Collected collected = collectSolvable(vars, structure);
    const std::size_t m = collected.equalities.size();
    Torvane::Prelude::logDebug(logger, LoggingLevel::MidDetail, [&] {
      return Doc("... of which ") + Torvane::Prelude::pretty(static_cast<std::int64_t>(m)) +
             Doc(" are solvable vector equalities.") + Torvane::Prelude::line();
    });
    const Result unchanged = Result::NonTrivial(SolvedUserVariables{{}, structure, {}});
    if (m == 0) return unchanged;

    std::vector<MixedVariable> toSolve(variables.userVariableCtx.begin(), variables.userVariableCtx.end());
    std::vector<MixedExpr> equations;
    // The equations move out: only the atoms are read after.
    for (auto& [atom, a] : collected.equalities) equations.push_back(std::move(a.assertionExpr));
    auto gauss = GaussianElimination::gaussianElimination(logger, toSolve, equations);
    Torvane::Prelude::logDebug(logger, LoggingLevel::MidDetail, [&] {
      std::vector<MixedVariable> solvedVars;
      for (const auto& [v, row] : gauss.solutions) solvedVars.push_back(v);
      return Doc("Eliminated user variables: ") + Variable::prettyMixedVariables(solvedVars);
    });
    // Solutions that vector addition and subtraction cannot express are left
    // whole to the element-wise stage, which solves them element by element.
    for (const auto& solution : gauss.solutions) {
      const auto& v = solution.first;
      const auto& row = solution.second;
      const auto* u = std::get_if<UserVariable>(&v);
      if (!u || !hasUnitCoefficients(*u, row)) {
        Torvane::Prelude::logDebug(logger, LoggingLevel::MidDetail, [&] {
          return Doc("The solution of ") + Torvane::Prelude::squotes(Variable::prettyMixedVariable(v)) +
                 Doc(" has a coefficient other than 1 or -1; the vector equalities are left to the element-wise stage.");
        });
        return unchanged;
      }
    }

    std::vector<UnreducedAssertion> unused;
    for (std::size_t i = 0; i < m; ++i)
      if (!gauss.usedPositions.count(static_cast<std::int64_t>(i))) unused.push_back(collected.equalities[i].first);
    std::optional<BooleanExpr<UnreducedAssertion>> rebuilt;
    if (!unused.empty()) {
      BooleanExpr<UnreducedAssertion> acc = BooleanExpr<UnreducedAssertion>::Query(unused.front());
      for (std::size_t i = unused.size(); i-- > 1;)
        acc = BooleanExpr<UnreducedAssertion>::Conjunct(BooleanExpr<UnreducedAssertion>::Query(unused[i]), std::move(acc));
      rebuilt = std::move(acc);
    }
    if (!rebuilt && !collected.rest) return Result::Trivial(true);
    BooleanExpr<UnreducedAssertion> next = !rebuilt ? *collected.rest
                                           : !collected.rest ? *rebuilt
                                                             : BooleanExpr<UnreducedAssertion>::Conjunct(*rebuilt, *collected.rest);
    SolvedUserVariables out{{}, std::move(next), {}};
    for (auto it = gauss.solutions.rbegin(); it != gauss.solutions.rend(); ++it)
      out.steps.push_back(Verify::Core::EliminateViaGaussian{
          it->first, Verify::Core::GaussianVariableSolution{LinearExpr::rearrangeExprToSolveFor(it->first, it->second)}});
    for (const auto& [v, row] : gauss.solutions)
      if (const auto* u = std::get_if<UserVariable>(&v)) out.solved.emplace_back(*u, solvedVariableValue(*u, vars, row));
    return Result::NonTrivial(std::move(out));
  });
}

// ---- The partition ------------------------------------------------------------------

MaybeTrivial<EliminatedQueries> eliminateUserVariablesShared(
    Torvane::Prelude::Logger& logger, const Compile::Prelude::Contexts::NormDeclCtx<Syntax::Builtin>& normDeclCtx,
    const Compile::Error::DeclProvenance& property, const Verify::Core::MetaNetwork& metaNetwork,
    const Variable::MixedVariables& variables, const BooleanExpr<UnreducedAssertion>& structure) {
  using Result = MaybeTrivial<EliminatedQueries>;
  const LCSState state{property, metaNetwork, normDeclCtx};
  auto stage1 = solveForUnreducedUserVariables(logger, state, variables, structure);
  if (stage1.isTrivial()) return Result::Trivial(stage1.trivialValue());
  const SolvedUserVariables& s1 = stage1.payload();
  auto stage2 = reduceUnreducedUserVariables(logger, state, variables.userVariableCtx, variables.networkVariableCtx, s1.solved,
                                             s1.remaining);
  if (stage2.isTrivial()) return Result::Trivial(stage2.trivialValue());
  // Owned: each assertion without user variables moves into the table.
  ReducedPartition s2 = std::move(stage2).takePayload();

  // The normal form is taken over the positions of the atoms: its
  // conjunctions repeat every atom outside the disjunction that splits them,
  // and positions make those repetitions free.
  std::vector<MixedAssertion*> atoms;
  for (const std::size_t* k : Expr::Boolean::atomsInPlace(s2.assertions)) atoms.push_back(&s2.atoms[*k]);
  Torvane::Prelude::logDebug(logger, LoggingLevel::MaxDetail, Doc("Converting to DNF"));
  const Expr::Boolean::DNF<std::size_t> dnf = Expr::Boolean::exprToDNFPositions(s2.assertions);
  const auto& disjuncts = dnf.unDisjunctAll;
  Torvane::Prelude::logDebug(logger, LoggingLevel::MaxDetail, [&] {
    return Doc("Found ") + Torvane::Prelude::pretty(static_cast<std::int64_t>(disjuncts.size())) + Doc(" queries") +
           Torvane::Prelude::line();
  });
  std::vector<VariableNormalisationStep> prior = s1.steps;
  prior.insert(prior.end(), s2.steps.begin(), s2.steps.end());

  const std::vector<UserVariable>& userVariables = s2.variables.userVariableCtx;
  const std::vector<MixedVariable> userList(userVariables.begin(), userVariables.end());
  const std::set<MixedVariable> users(userList.begin(), userList.end());
  // Without user variables left (all solved whole) no atom mentions one.
  std::vector<char> mentionsUsers(atoms.size(), 0);
  if (!users.empty())
    for (std::size_t i = 0; i < atoms.size(); ++i) mentionsUsers[i] = LinearExpr::referencesVariables(*atoms[i], users);
  auto userAtomsOf = [&](const std::vector<std::size_t>& conjunction) {
    std::vector<std::size_t> out;
    if (users.empty()) return out;
    for (std::size_t i : conjunction)
      if (mentionsUsers[i]) out.push_back(i);
    return out;
  };
  // The elimination of a conjunction depends only on its atoms with user
  // variables, in order. When every conjunction has the same ones (always
  // so when the user variables all sit outside the disjunction, or none is
  // left), they are eliminated once for all queries.
  const std::vector<std::size_t> sharedUserAtoms = userAtomsOf(disjuncts.front().unConjunctAll);
  bool shared = true;
  for (const auto& conjunction : disjuncts)
    if (userAtomsOf(conjunction.unConjunctAll) != sharedUserAtoms) {
      shared = false;
      break;
    }

  EliminatedQueries out;
  out.problems.variables = s2.variables.networkVariableCtx;
  // Each atom without user variables enters the table once, when a query
  // first needs it.
  constexpr std::size_t absent = static_cast<std::size_t>(-1);
  std::vector<std::size_t> tablePosition(atoms.size(), absent);
  // Decided assertions (no variables left) are not kept: false decides the
  // query, true drops out.
  enum class Decided : std::uint8_t { No, True, False };
  std::vector<Decided> decidedEntries;
  // Whether the table holds a decided entry at all (most hold none).
  bool anyDecided = false;
  out.problems.assertions.reserve(atoms.size());
  decidedEntries.reserve(atoms.size());
  auto addToTable = [&](LinearExpr::Assertion<NetworkVariable> a) {
    Decided d = Decided::No;
    if (a.assertionExpr.coefficients.empty()) {
      d = LinearExpr::constantSatisfies(a.assertionRel, a.assertionExpr.constantValue) ? Decided::True : Decided::False;
      anyDecided = true;
    }
    out.problems.assertions.push_back(std::move(a));
    decidedEntries.push_back(d);
    return out.problems.assertions.size() - 1;
  };
  std::optional<ConjunctionElimination> sharedElimination;
  std::vector<std::size_t> sharedEliminated;
  bool anyTrue = false;
  for (const auto& conjunction : disjuncts) {
    // The table positions of the query's assertions, in order; absent when
    // the query is decided by its assertions alone.
    auto entries = Torvane::Prelude::logCompilerPass(logger, LoggingLevel::MidDetail, eliminationPass(), [&] {
      std::vector<std::size_t> list;
      if (shared) {
        if (!sharedElimination) {
          std::vector<const MixedAssertion*> userAtoms;
          for (std::size_t i : sharedUserAtoms) userAtoms.push_back(atoms[i]);
          sharedElimination = eliminateInConjunction(logger, property, userList, users, userAtoms);
          for (const auto& a : sharedElimination->assertions) sharedEliminated.push_back(addToTable(toNetworkAssertion(property, a)));
        } else if (!sharedElimination->unsolved.empty()) {
          // Each query states its own warning, as when eliminated apart.
          Compile::Warning::logCompileWarning(
              logger, Compile::Warning::ResortingtoFMElimination{property.identifier.name, sharedElimination->unsolved});
        }
        // Written in place: a query lists thousands of positions (every
        // pixel's bounds), and every query of the partition lists them.
        list.resize(conjunction.unConjunctAll.size() + sharedEliminated.size());
        std::size_t* next = list.data();
        for (std::size_t i : conjunction.unConjunctAll) {
          if (mentionsUsers[i]) continue;
          // Met once (a position of the tree is one assertion), and read no more after.
          if (tablePosition[i] == absent) tablePosition[i] = addToTable(toNetworkAssertion(property, std::move(*atoms[i])));
          *next++ = tablePosition[i];
        }
        next = std::copy(sharedEliminated.begin(), sharedEliminated.end(), next);
        list.resize(static_cast<std::size_t>(next - list.data()));
        return std::make_pair(std::move(list), std::size_t{0});
      }
      std::vector<const MixedAssertion*> members;
      for (std::size_t i : conjunction.unConjunctAll) members.push_back(atoms[i]);
      ConjunctionElimination e = eliminateInConjunction(logger, property, userList, users, members);
      list.reserve(e.assertions.size());
      for (const auto& a : e.assertions) list.push_back(addToTable(toNetworkAssertion(property, a)));
      out.stepLists.push_back(std::move(e.steps));
      return std::make_pair(std::move(list), out.stepLists.size() - 1);
    });
    // i: decide the assertions without variables.
    std::vector<std::size_t> kept;
    bool isFalse = false;
    if (!anyDecided) {
      kept = std::move(entries.first);
    } else {
      kept.reserve(entries.first.size());
      for (std::size_t k : entries.first) {
        if (decidedEntries[k] == Decided::No) kept.push_back(k);
        else if (decidedEntries[k] == Decided::False) {
          isFalse = true;
          break;
        }
      }
    }
    if (isFalse) continue;
    if (kept.empty()) {
      // Decides the partition; the remaining queries are still eliminated,
      // as their own warnings and errors are due.
      anyTrue = true;
      continue;
    }
    out.problems.queries.push_back(std::move(kept));
    out.stepsOf.push_back(entries.second);
  }
  if (anyTrue) return Result::Trivial(true);
  if (out.problems.queries.empty()) return Result::Trivial(false);
  if (shared) out.stepLists.push_back(std::move(sharedElimination->steps));
  for (auto& steps : out.stepLists) steps.insert(steps.begin(), prior.begin(), prior.end());
  return Result::NonTrivial(std::move(out));
}

MaybeTrivial<Expr::Boolean::DisjunctAll<EliminatedQuery>> eliminateUserVariables(
    Torvane::Prelude::Logger& logger, const Compile::Prelude::Contexts::NormDeclCtx<Syntax::Builtin>& normDeclCtx,
    const Compile::Error::DeclProvenance& property, const Verify::Core::MetaNetwork& metaNetwork,
    const Variable::MixedVariables& variables, const BooleanExpr<UnreducedAssertion>& structure) {
  using Result = MaybeTrivial<Expr::Boolean::DisjunctAll<EliminatedQuery>>;
  auto shared = eliminateUserVariablesShared(logger, normDeclCtx, property, metaNetwork, variables, structure);
  if (shared.isTrivial()) return Result::Trivial(shared.trivialValue());
  const EliminatedQueries& e = shared.payload();
  std::vector<EliminatedQuery> queries;
  for (std::size_t q = 0; q < e.problems.queries.size(); ++q) {
    EliminatedQuery query;
    query.problem.variables = e.problems.variables;
    for (std::size_t k : e.problems.queries[q]) query.problem.assertions.push_back(e.problems.assertions[k]);
    query.steps = e.stepLists[e.stepsOf[q]];
    queries.push_back(std::move(query));
  }
  return Result::NonTrivial(Expr::Boolean::DisjunctAll<EliminatedQuery>(std::move(queries)));
}

} // namespace Torvane::Backend::Queries::UserVariableElimination

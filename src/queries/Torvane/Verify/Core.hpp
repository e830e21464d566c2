#pragma once
// The data that pass between query compilation, the verification plans and
// the verifier: addresses of single properties and their query file names,
// variable normalisation steps, query results and variable assignments.
//
// Only the expression core and the foundation are included here, because
// the diagnostics print some of these types.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Backend/Queries/LinearExpr.hpp"
#include "Torvane/Backend/Queries/Variable.hpp"
#include "Torvane/Compile/Resource.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Prelude/JsonReader.hpp"
#include "Torvane/Prelude/Show.hpp"

namespace Torvane::Verify::Core {

// One single property: a property declaration, or one element of a property
// that is a tensor of properties.
struct PropertyAddress {
  std::string propertyName;
  std::vector<std::int64_t> propertyIndices;
};

// The name, then "!" and the index for each index in stored order ("p!0!1").
inline Prelude::Doc prettyPropertyAddress(const PropertyAddress& address) {
  std::string text = address.propertyName;
  for (std::int64_t i : address.propertyIndices) text += "!" + std::to_string(i);
  return Prelude::Doc(text);
}

// ---- Variable normalisation steps and their solutions ----------------------------
//
// Every change of a query's variables is recorded as a step; the list of a
// query is undone from its last step to its first to rebuild the user's
// variables from a verifier's assignment. Printed forms are for logs,
// derived text forms for diagnostics, the JSON forms are part of the
// verification plan files.

// The equality a variable was solved from, rearranged to give its value.
// Held immutable and shared: every query of a partition carries a copy of
// the same steps, and the solution of a tensor variable holds a constant
// per element (an image's 784), so copies share it and compare equal at
// once when they do.
class GaussianVariableSolution {
public:
  using Expr = Backend::Queries::LinearExpr::SparseLinearExpr<Backend::Queries::Variable::MixedVariable>;
  GaussianVariableSolution(Expr e) : expr_(std::make_shared<const Expr>(std::move(e))) {}
  const Expr& solutionEquality() const noexcept { return *expr_; }
  friend bool operator==(const GaussianVariableSolution& a, const GaussianVariableSolution& b) {
    return a.expr_ == b.expr_ || *a.expr_ == *b.expr_;
  }

private:
  std::shared_ptr<const Expr> expr_;
};

// Constructor `FMSolution`: the bounds recorded when the variable was
// eliminated, each solved for it (it does not occur in them).
struct FourierMotzkinVariableSolution {
  std::vector<Backend::Queries::LinearExpr::Assertion<Backend::Queries::Variable::MixedVariable>> lowerBounds;
  std::vector<Backend::Queries::LinearExpr::Assertion<Backend::Queries::Variable::MixedVariable>> upperBounds;
  friend bool operator==(const FourierMotzkinVariableSolution&, const FourierMotzkinVariableSolution&) = default;
};

struct EliminateViaGaussian {
  Backend::Queries::Variable::MixedVariable variable;
  GaussianVariableSolution solution;
  friend bool operator==(const EliminateViaGaussian&, const EliminateViaGaussian&) = default;
};
struct EliminateViaFourierMotzkin {
  Backend::Queries::Variable::MixedVariable variable;
  FourierMotzkinVariableSolution solution;
  friend bool operator==(const EliminateViaFourierMotzkin&, const EliminateViaFourierMotzkin&) = default;
};
// A tensor variable replaced by its scalar element variables.
struct Reduce {
  Backend::Queries::Variable::MixedVariable variable;
  friend bool operator==(const Reduce&, const Reduce&) = default;
};
// A network variable introduced in place of a network application.
struct Introduce {
  Backend::Queries::Variable::MixedVariable variable;
  friend bool operator==(const Introduce&, const Introduce&) = default;
};

// Constructors in this order (the JSON reader tries the tags in it).
using VariableNormalisationStep = std::variant<EliminateViaGaussian, EliminateViaFourierMotzkin, Reduce, Introduce>;

// "EliminateGaussian[ x = y - 2.0 ]", "EliminateFourierMotzkin[ x ]",
// "Reduce[ x ]", "Introduce[ f₀[input] ]".
Prelude::Doc prettyVariableNormalisationStep(const VariableNormalisationStep& step);
// The library's list form, aligned at the current column.
Prelude::Doc prettyVariableNormalisationSteps(const std::vector<VariableNormalisationStep>& steps);
// The printed form of `solutionEquality`.
Prelude::Doc prettyGaussianVariableSolution(const GaussianVariableSolution& s);

// "EliminateViaGaussian (UserVar (...)) (GaussianVariableSolution {...})",
// parenthesised as a constructor argument.
Prelude::Shown showVariableNormalisationStep(const VariableNormalisationStep& step);
Prelude::Shown showGaussianVariableSolution(const GaussianVariableSolution& s);
Prelude::Shown showFourierMotzkinVariableSolution(const FourierMotzkinVariableSolution& s);

// {"tag": ..., "contents": [variable, solution]} for the eliminations,
// {"tag": ..., "contents": variable} for `Reduce` and `Introduce`.
Prelude::Json variableNormalisationStepToJson(const VariableNormalisationStep& step);
Prelude::Json variableNormalisationStepsToJson(const std::vector<VariableNormalisationStep>& steps);
Prelude::Json gaussianVariableSolutionToJson(const GaussianVariableSolution& s);
Prelude::Json fourierMotzkinVariableSolutionToJson(const FourierMotzkinVariableSolution& s);
// Readers; failures are `Prelude::JsonDecodeError`s, located below the
// value read as `Prelude::JsonLocatedError`s.
VariableNormalisationStep variableNormalisationStepFromJson(const Prelude::Json& value);
std::vector<VariableNormalisationStep> variableNormalisationStepsFromJson(const Prelude::Json& value);
GaussianVariableSolution gaussianVariableSolutionFromJson(const Prelude::Json& value);
FourierMotzkinVariableSolution fourierMotzkinVariableSolutionFromJson(const Prelude::Json& value);

// ---- Names that become parts of paths ----------------------------------------

// Property names and user-variable names become file and folder names that
// later stages read back from folders users can edit. A name is usable as
// one path component when it is not empty, not "." or "..", and holds
// neither "/" nor a NUL character.
bool isSafePathComponent(std::string_view name);

// Raises a RunFailure (exit status 1) naming what the name is ("property
// name", ...) when it is not a safe path component: such names come from
// folders users can edit.
void checkSafePathComponent(std::string_view what, std::string_view name);

// File names have at most 255 bytes. The longest one a single property needs
// is a query file, "<address>-query<n>.txt" with n of up to 19 digits, so
// its address ("p!0!1": the name, then "!" and each index) may take at most
// this many bytes.
inline constexpr std::size_t maxFileNameBytes = 255;
inline constexpr std::size_t maxPropertyAddressBytes = maxFileNameBytes - std::string_view("-query.txt").size() - 19;

// Why the property cannot be written to a folder (its address is longer
// than `maxPropertyAddressBytes`), naming it and the limit; none when it
// can. `checkPropertyAddressLength` raises that text as a RunFailure.
std::optional<std::string> propertyAddressTooLong(const PropertyAddress& address);
void checkPropertyAddressLength(const PropertyAddress& address);

// ---- Query results ----------------------------------------------------------------

// The outcome of one satisfiability query: satisfiable with an optional
// witness, or unsatisfiable.
template <class W>
struct QueryResult {
  enum class Tag : std::uint8_t { SAT, UnSAT };
  Tag tag = Tag::UnSAT;
  std::optional<W> witness; // only ever set for SAT

  static QueryResult sat(std::optional<W> w = std::nullopt) { return QueryResult{Tag::SAT, std::move(w)}; }
  static QueryResult unsat() { return QueryResult{Tag::UnSAT, std::nullopt}; }
  bool isSAT() const noexcept { return tag == Tag::SAT; }

  // Applies f to the witness of a SAT; the others are rebuilt unchanged and
  // f is not called. Effects of f (exceptions) pass through, so this is also
  // the traversal.
  template <class F>
  auto map(F&& f) const -> QueryResult<std::decay_t<decltype(f(std::declval<const W&>()))>> {
    using R = std::decay_t<decltype(f(std::declval<const W&>()))>;
    if (tag == Tag::UnSAT) return QueryResult<R>::unsat();
    if (!witness) return QueryResult<R>::sat();
    return QueryResult<R>::sat(f(*witness));
  }
  template <class F>
  auto traverse(F&& f) const {
    return map(std::forward<F>(f));
  }
  // Calls f on the one element a SAT with a witness holds.
  template <class F>
  void forEach(F&& f) const {
    if (tag == Tag::SAT && witness) f(*witness);
  }
  std::size_t length() const noexcept { return tag == Tag::SAT && witness ? 1 : 0; }
};

// "SAT" and the optional witness in constructor syntax ("SAT Nothing",
// "SAT (Just ...)"), or "UnSAT".
template <class W, class ShowW>
Prelude::Shown showQueryResult(const QueryResult<W>& r, ShowW&& showWitness) {
  if (!r.isSAT()) return Prelude::showCon("UnSAT");
  return Prelude::showCon("SAT", {Prelude::showMaybeOf(r.witness, showWitness)});
}

// "SAT:", a space and the witness (nothing when absent), or "UNSAT".
template <class W, class PrettyW>
Prelude::Doc prettyQueryResult(const QueryResult<W>& r, PrettyW&& prettyWitness) {
  if (!r.isSAT()) return Prelude::Doc("UNSAT");
  return Prelude::Doc("SAT:") + " " + (r.witness ? prettyWitness(*r.witness) : Prelude::Doc());
}

inline constexpr std::string_view queryResultTypeName = "Torvane.Verify.Core.QueryResult";

// {"tag": "SAT", "contents": witness or null} or {"tag": "UnSAT"}.
template <class W, class ToJson>
Prelude::Json queryResultToJson(const QueryResult<W>& r, ToJson&& witnessToJson) {
  using Prelude::Json;
  if (!r.isSAT()) return Json::object({{"tag", Json::string("UnSAT")}});
  return Json::object({{"tag", Json::string("SAT")}, {"contents", r.witness ? witnessToJson(*r.witness) : Json::null()}});
}

// The tag read from a QueryResult object ("SAT" or "UnSAT"); throws the
// record-level failures.
bool queryResultTagIsSAT(const Prelude::Json& json);
// The failure of a "SAT" object without "contents".
[[noreturn]] void queryResultMissingContents();

template <class W, class FromJson>
QueryResult<W> queryResultFromJson(const Prelude::Json& json, FromJson&& witnessFromJson) {
  if (!queryResultTagIsSAT(json)) return QueryResult<W>::unsat();
  const Prelude::Json* contents = json.member("contents");
  if (!contents) queryResultMissingContents();
  if (contents->isNull()) return QueryResult<W>::sat();
  return QueryResult<W>::sat(
      Torvane::Prelude::JsonReader::inKey("contents", [&] { return W(witnessFromJson(*contents)); }));
}

// ---- Variable assignments ----------------------------------------------------------

// Values of the user's quantified variables: each variable with its tensor
// elements in row-major order, the pairs in ascending order of the variable.
struct UserVariableAssignment {
  std::vector<std::pair<Backend::Queries::Variable::UserVariable, Backend::Queries::Variable::Constant>> assignment;
};

// The verifier's values of a query's scalar network variables, in the order
// in which metaNetworkVariables lists them with element variables on.
struct NetworkVariableAssignment {
  std::vector<mpq_class> values;
};

// One entry per pair: the name, ":", a space and the value as a standalone
// tensor constant; entries separated by soft line breaks.
Prelude::Doc prettyUserVariableAssignment(const UserVariableAssignment& a);
// One entry per value: "x", its position, ":", a space and the value.
Prelude::Doc prettyNetworkVariableAssignment(const NetworkVariableAssignment& a);

// An array of [variable, [rational, ...]] pairs.
Prelude::Json userVariableAssignmentToJson(const UserVariableAssignment& a);
// Reads that form back; a variable whose name cannot be a file name is
// refused, as its values are later written to a file named after it.
UserVariableAssignment userVariableAssignmentFromJson(const Prelude::Json& json);

// ---- Property addresses and query file names ---------------------------------------

Prelude::Doc prettyPropertyAddressList(const std::vector<PropertyAddress>& addresses);

// "PropertyAddress {propertyName = \"p\", propertyIndices = [0,1]}".
Prelude::Shown showPropertyAddress(const PropertyAddress& address);

inline constexpr std::string_view propertyAddressContext =
    "Torvane.Verify.Core.PropertyAddress(PropertyAddress)";

Prelude::Json propertyAddressToJson(const PropertyAddress& address);
// Refuses a property name that cannot be a file name.
PropertyAddress propertyAddressFromJson(const Prelude::Json& json);
std::vector<PropertyAddress> propertyAddressListFromJson(const Prelude::Json& json);

// The query file's name: the property name, "!" and each index in reverse
// of the stored order, "-query", the number and ".txt" ("p!1!0-query3.txt").
// Raises a RunFailure when the property name cannot be a file name.
std::string calculateQueryFileName(const PropertyAddress& address, std::int64_t queryNumber);

// ---- Meta-network entries ----------------------------------------------------------

// One network application of a meta-network: the network's name, its type
// and the file given for it. A meta-network lists one entry per application,
// the most recently processed first.
struct MetaNetworkEntry {
  std::string metaNetworkEntryName;
  Compile::Resource::NetworkType metaNetworkEntryType;
  std::string metaNetworkEntryFilePath;
};
using MetaNetwork = std::vector<MetaNetworkEntry>;

// "f:", a soft line break and the printed network type (no file path).
Prelude::Doc prettyMetaNetworkEntry(const MetaNetworkEntry& e);
// Record syntax, parenthesised as a constructor argument.
Prelude::Shown showMetaNetworkEntry(const MetaNetworkEntry& e);

inline constexpr std::string_view metaNetworkEntryContext = "Torvane.Verify.Core.MetaNetworkEntry(MetaNetworkEntry)";

Prelude::Json metaNetworkEntryToJson(const MetaNetworkEntry& e);
MetaNetworkEntry metaNetworkEntryFromJson(const Prelude::Json& json);
Prelude::Json metaNetworkToJson(const MetaNetwork& entries);
MetaNetwork metaNetworkFromJson(const Prelude::Json& json);

// How many entries of each name have been handled, and the variable groups
// made so far (the latest group first).
using MetaNetworkVariableState =
    std::pair<std::map<std::string, std::int64_t>, std::vector<std::vector<Backend::Queries::Variable::NetworkVariable>>>;

// The entry's input then output variables under the next application number
// of its name: two whole tensors, or with element variables on one scalar
// variable per element (index from 0). The new group goes in front.
MetaNetworkVariableState metaNetworkEntryVariables(bool elementVariables, const MetaNetworkEntry& e,
                                                   MetaNetworkVariableState state);
// The number of variables metaNetworkVariables lists with element
// variables on, counted without listing them (the largest value when it
// overflows): an answer is compared with it before the variables are made,
// since the dimensions of a plan read from a folder may be anything.
std::uint64_t metaNetworkVariableCount(const MetaNetwork& entries);
// Walks the entries from the last to the first, numbering the applications
// of each name from 0 in that walk, and lists their variables in walk order.
std::vector<Backend::Queries::Variable::NetworkVariable> metaNetworkVariables(bool elementVariables,
                                                                              const MetaNetwork& entries);

} // namespace Torvane::Verify::Core

#pragma once
// Replacing the applications of networks in a property by network input and
// output variables, partitioning the property by the applications it uses.
//
// The keys under which the pass handles one application
// (`NetworkApplicationTree`) and the sets of them come first, then the
// rewriting of values, then the pass itself.
#include <compare>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Torvane/Backend/Queries/LinearExpr.hpp"
#include "Torvane/Backend/Queries/Variable.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Resource.hpp"
#include "Torvane/Expr/Boolean.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Verify/Core.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Backend::Queries::NetworkElimination {

using StdValue = Expr::Normalised::Value<Syntax::Builtin>;
using StdSpine = Expr::Normalised::Spine<Syntax::Builtin>;

struct NetworkApplicationTree;

// A hash set of application keys. It enumerates its members in the order of
// their hashes (equal hashes in insertion order), never in the order they
// were added, and its own hash does not depend on that order either.
class ApplicationSet {
public:
  ApplicationSet() = default;

  // Adds the key unless an equal key is already a member.
  void insert(NetworkApplicationTree key);
  // The union; members of `other` not yet present are added.
  void insertAll(const ApplicationSet& other);
  bool contains(const NetworkApplicationTree& key) const;

  // The members in enumeration order.
  const std::vector<NetworkApplicationTree>& members() const noexcept { return members_; }
  // Defined below, once the member type is complete (some compilers
  // instantiate the vector's members here otherwise).
  std::size_t size() const noexcept;
  bool empty() const noexcept;
  // Order-independent: the sum of the members' hashes mixed with the size.
  std::uint64_t hash() const noexcept;

  friend bool operator==(const ApplicationSet& a, const ApplicationSet& b);

private:
  std::vector<NetworkApplicationTree> members_;
};

// One application of a network: its name and whole spine (`nodeApp`), and
// the outermost applications found inside its arguments (`nodeSubApps`).
struct NetworkApplicationTree {
  std::string networkName;
  StdSpine arguments;
  ApplicationSet nodeSubApps;

  NetworkApplicationTree(std::string name, StdSpine args, ApplicationSet subApps);

  // hashWithSalt from the default salt, computed once.
  std::uint64_t hash() const noexcept { return hash_; }

  friend bool operator==(const NetworkApplicationTree& a, const NetworkApplicationTree& b);

private:
  std::uint64_t hash_ = 0;
};

inline std::size_t ApplicationSet::size() const noexcept { return members_.size(); }
inline bool ApplicationSet::empty() const noexcept { return members_.empty(); }

// Folds the name's bytes, then for each argument its visibility kind (not the
// inserted flag), relevance and value hash (provenance never), then the
// number of arguments, then the sub-application set.
std::uint64_t hashWithSalt(std::uint64_t salt, const NetworkApplicationTree& key);
// The replacement map's key hash: the name and the arguments as above.
std::uint64_t hashApplication(std::uint64_t salt, const std::string& networkName, const StdSpine& arguments);

// Orders values that stand as explicit arguments of applications: bound
// variables first (by level, then their explicit arguments), then builtin
// applications (by builtin, then their explicit arguments), then everything
// else; two free variables compare by module (User first), name and explicit
// arguments. Many different values compare equal.
std::weak_ordering compareArgumentValues(const StdValue& x, const StdValue& y);
// The explicit arguments of two spines, lexicographically; a prefix is less.
std::weak_ordering compareExplicitArguments(const StdSpine& s, const StdSpine& t);
// Names by their bytes, then the explicit arguments.
std::weak_ordering compareNetworkApplications(const NetworkApplicationTree& a, const NetworkApplicationTree& b);
// Each set's members in enumeration order, sorted stably by
// compareNetworkApplications, then compared lexicographically.
std::weak_ordering compareMetaNetworks(const ApplicationSet& a, const ApplicationSet& b);

// The members sorted stably with compareNetworkApplications.
std::vector<NetworkApplicationTree> sortedApplications(const ApplicationSet& set);

// ---- Replacing applications ----------------------------------------------------

// Every network given for the specification: its name to the path of its
// file and its type. Its keys decide what counts as a network.
using NetworkContext = std::map<std::string, std::pair<std::string, Compile::Resource::NetworkType>>;

struct NetworkReaderCtx {
  const NetworkContext& networkContext;
  // The property's user variables, innermost binder first: with U of them,
  // position p is the bound variable of level U - 1 - p.
  std::vector<Variable::UserVariable> userVariables;
  // Shared nodes found to hold no network application, each kept alive by
  // its entry (so an address is never reused while it is here). The atoms
  // of a property share large subterms (a dataset image under every pixel's
  // bound); finding and replacing skip them after the first visit. Filling
  // it changes no result.
  mutable std::unordered_map<const void*, StdValue> networkFree{};
  // The atoms (by address, in the property's tree) in which
  // `partitionByMetaNetwork` found applications; the rewrite of a partition
  // leaves every other atom as it is.
  mutable std::unordered_set<const void*> atomsWithApplications{};
};

// The outermost applications of networks in the value, each with the
// applications nested in its arguments. Query-structure compilation unfolds
// every finite quantifier, so no quantifier's body reaches this pass; types,
// lambdas and meta-variables are developer errors.
ApplicationSet findNetworkApplications(const NetworkReaderCtx& ctx, const StdValue& value);
// Both sides of a vector equality (left first), or the value of another atom.
ApplicationSet findNetworkApplications(const NetworkReaderCtx& ctx, const LinearExpr::UnreducedAssertion& assertion);

// A hash map from an application (network name, argument list) to the value
// of the output variable that replaces it; a later insertion under an equal
// key replaces the earlier one.
class ReplacementMap {
public:
  void insert(const std::string& networkName, const StdSpine& arguments, StdValue replacement);
  const StdValue* find(const std::string& networkName, const StdSpine& arguments) const;

private:
  struct Entry {
    std::uint64_t hash;
    std::string networkName;
    StdSpine arguments;
    StdValue replacement;
  };
  std::vector<Entry> entries_;
};

// The value with every application of a network replaced by the map's value
// for it (arguments rewritten first). A network application the map lacks is
// a developer error.
StdValue replaceNetworkApplicationsInValue(const NetworkReaderCtx& ctx, const ReplacementMap& map, const StdValue& value);
StdSpine replaceNetworkApplicationsInSpine(const NetworkReaderCtx& ctx, const ReplacementMap& map, const StdSpine& spine);

// The equality of the two sides, as the user writes it, for a network input
// of the given dimensions: the rational equality for a scalar, the standard
// library's vector equality (its implicit and instance arguments inserted)
// for a tensor.
StdValue inputEqualityRelation(const std::vector<std::int64_t>& dimensions, const Syntax::GenericArg<StdValue>& x,
                               const Syntax::GenericArg<StdValue>& y);

// ---- The pass ----------------------------------------------------------------------

using AssertionExpr = Expr::Boolean::BooleanExpr<LinearExpr::UnreducedAssertion>;

// The assertions of a property that use exactly one set of network
// applications, with those applications replaced by network variables.
struct MetaNetworkPartition {
  // One entry per processed application, the last processed first.
  Verify::Core::MetaNetwork metaNetwork;
  // Per processed application, the last first: its output, then its input
  // variable.
  std::vector<Variable::NetworkVariable> networkVars;
  // `Introduce` of each variable of networkVars, in the same order.
  std::vector<Verify::Core::VariableNormalisationStep> networkNormSteps;
  // The input equalities, in processing order, conjoined in front of the
  // rewritten structure.
  AssertionExpr partitionExpr;
};

// A hash map from application sets to boolean structures, enumerating its
// entries in the order of their keys' hashes.
class PartitionMap {
public:
  // Adds the entry, or combines the value with the one already held:
  // combine(new value, held value).
  template <class F>
  void insertWith(ApplicationSet key, AssertionExpr value, F&& combine);
  const std::vector<std::pair<ApplicationSet, AssertionExpr>>& entries() const noexcept { return entries_; }
  std::vector<std::pair<ApplicationSet, AssertionExpr>> takeEntries() && { return std::move(entries_); }

private:
  std::vector<std::pair<ApplicationSet, AssertionExpr>> entries_;
};

// Splits the structure by the sets of applications its assertions use; the
// structure is equivalent to the disjunction of the values. A value shares
// every subtree of the structure that falls into its partition whole (a
// structure of one partition is its own value).
PartitionMap partitionByMetaNetwork(const NetworkReaderCtx& ctx, const AssertionExpr& expr);

// The pass "network input/output variable insertion" (MidDetail): the
// partitions in the order of their application sets, each with fresh input
// and output variables per application (levels from U, two per application,
// application numbers from 0 in every partition).
std::vector<MetaNetworkPartition> replaceNetworkApplications(Torvane::Prelude::Logger& logger,
                                                             const Compile::Error::DeclProvenance& property,
                                                             const NetworkContext& networkContext,
                                                             const std::vector<Variable::UserVariable>& userVariables,
                                                             const AssertionExpr& expr);

template <class F>
void PartitionMap::insertWith(ApplicationSet key, AssertionExpr value, F&& combine) {
  const std::uint64_t h = key.hash();
  auto it = entries_.begin();
  for (; it != entries_.end() && it->first.hash() <= h; ++it)
    if (it->first.hash() == h && it->first == key) {
      it->second = combine(std::move(value), it->second);
      return;
    }
  entries_.insert(it, {std::move(key), std::move(value)});
}

} // namespace Torvane::Backend::Queries::NetworkElimination

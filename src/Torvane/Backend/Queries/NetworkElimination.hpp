#pragma once
// Replacing the applications of networks in a property by network input and
// output variables, partitioning the property by the applications it uses.
//
// This header starts with the keys under which the pass handles one
// application (`NetworkApplicationTree`) and the sets of them.
#include <compare>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
  std::size_t size() const noexcept { return members_.size(); }
  bool empty() const noexcept { return members_.empty(); }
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

} // namespace Torvane::Backend::Queries::NetworkElimination

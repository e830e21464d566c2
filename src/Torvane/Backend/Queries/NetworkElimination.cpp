/*
 * Computes hashes for keys that describe network applications, keeps such keys in duplicate-free
 * sets, and orders keys and sets. A key stores its hash when it is built, and a set uses that
 * stored hash both to place members and to find them. A set's hash in turn feeds the hash of the
 * key that holds it as sub-applications. The orderings work apart from the hashes: they look at
 * names and explicit arguments, so two keys can tie there and still be unequal.
 */
#include "Torvane/Backend/Queries/NetworkElimination.hpp"

#include <algorithm>

namespace Torvane::Backend::Queries::NetworkElimination {

using Expr::Normalised::ValueKind;

namespace {

constexpr std::uint64_t defaultSalt = 14695981039346656037ull;
constexpr std::uint64_t prime = 1099511628211ull;

std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * prime; }

// Bytes go in as unsigned values, so 0xC3 mixes as 195 even where char is signed. The length marks
// where the text ends before the next field is folded.
std::uint64_t hashText(std::uint64_t h, const std::string& text) {
  for (unsigned char c : text) h = mix(h, c);
  return mix(h, text.size());
}

} // namespace

// ---- Hashing ---------------------------------------------------------------------

std::uint64_t hashApplication(std::uint64_t salt, const std::string& networkName, const StdSpine& arguments) {
  std::uint64_t h = hashText(salt, networkName);
  for (const auto& arg : arguments) {
    h = mix(h, static_cast<std::uint64_t>(arg.visibility.kind()));
    h = mix(h, static_cast<std::uint64_t>(arg.relevance));
    // The value's structural hash leaves provenance out.
    h = mix(h, arg.expr.hash());
  }
  return mix(h, arguments.size());
}

// The salt reaches the name and arguments, but the sub-application set contributes its own hash,
// which starts from defaultSalt whatever salt is passed here.
std::uint64_t hashWithSalt(std::uint64_t salt, const NetworkApplicationTree& key) {
  return mix(hashApplication(salt, key.networkName, key.arguments), key.nodeSubApps.hash());
}

// The hash is taken in the body because it reads the three fields just initialised. It is not
// recomputed, so the fields must keep their values while the key sits in a set.
NetworkApplicationTree::NetworkApplicationTree(std::string name, StdSpine args, ApplicationSet subApps)
    : networkName(std::move(name)), arguments(std::move(args)), nodeSubApps(std::move(subApps)) {
  hash_ = hashWithSalt(defaultSalt, *this);
}

bool operator==(const NetworkApplicationTree& a, const NetworkApplicationTree& b) {
  return a.hash_ == b.hash_ && a.networkName == b.networkName && a.arguments == b.arguments &&
         a.nodeSubApps == b.nodeSubApps;
}

// ---- Application sets ----------------------------------------------------------------

void ApplicationSet::insert(NetworkApplicationTree key) {
  // Members stay sorted by hash; among equal hashes the earlier stays first.
  auto it = std::lower_bound(members_.begin(), members_.end(), key.hash(),
                             [](const NetworkApplicationTree& m, std::uint64_t h) { return m.hash() < h; });
  // Walks the run of equal hashes, stopping at a duplicate and otherwise moving the insertion
  // point past the run. With hashes 3, 5, 5, 9 and a new, different key hashing to 5, the point
  // moves from index 1 to index 3.
  for (auto at = it; at != members_.end() && at->hash() == key.hash(); ++at) {
    if (*at == key) return;
    it = at + 1;
  }
  members_.insert(it, std::move(key));
}

// On a duplicate the key already held stays and the one from the other set is dropped.
void ApplicationSet::insertAll(const ApplicationSet& other) {
  for (const NetworkApplicationTree& key : other.members_) insert(key);
}

bool ApplicationSet::contains(const NetworkApplicationTree& key) const {
  auto it = std::lower_bound(members_.begin(), members_.end(), key.hash(),
                             [](const NetworkApplicationTree& m, std::uint64_t h) { return m.hash() < h; });
  for (; it != members_.end() && it->hash() == key.hash(); ++it)
    if (*it == key) return true;
  return false;
}

std::uint64_t ApplicationSet::hash() const noexcept {
  std::uint64_t sum = 0;
  for (const NetworkApplicationTree& key : members_) sum += key.hash();
  return mix(mix(defaultSalt, sum), members_.size());
}

// Members are distinct, so equal sizes plus inclusion one way prove equality. Comparing position
// by position would fail for colliding keys that were inserted in different orders.
bool operator==(const ApplicationSet& a, const ApplicationSet& b) {
  if (a.members_.size() != b.members_.size()) return false;
  for (const NetworkApplicationTree& key : a.members_)
    if (!b.contains(key)) return false;
  return true;
}

// ---- Orderings --------------------------------------------------------------------------

namespace {

std::weak_ordering compareTexts(const std::string& a, const std::string& b) {
  // std::string compares char_traits<char>, which orders bytes as unsigned.
  const int c = a.compare(b);
  return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

template <class T>
std::weak_ordering weak(const T& a, const T& b) {
  const auto c = a <=> b;
  return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

} // namespace

std::weak_ordering compareExplicitArguments(const StdSpine& s, const StdSpine& t) {
  auto i = s.begin();
  auto j = t.begin();
  while (true) {
    while (i != s.end() && !i->visibility.isExplicit()) ++i;
    while (j != t.end() && !j->visibility.isExplicit()) ++j;
    // Tested after the skipping, so trailing implicit or instance arguments do not make a spine
    // count as longer.
    if (i == s.end() || j == t.end()) break;
    const std::weak_ordering c = compareArgumentValues(i->expr, j->expr);
    if (c != 0) return c;
    ++i;
    ++j;
  }
  if (i == s.end() && j == t.end()) return std::weak_ordering::equivalent;
  return i == s.end() ? std::weak_ordering::less : std::weak_ordering::greater;
}

// Recurses through compareExplicitArguments into the spines once the heads tie. The kind tests run
// in rank order, so each later test can assume the earlier kinds are ruled out on both sides.
std::weak_ordering compareArgumentValues(const StdValue& x, const StdValue& y) {
  const auto* bx = x.asBoundVar();
  const auto* by = y.asBoundVar();
  if (bx && by) {
    const std::weak_ordering c = weak(bx->level.value, by->level.value);
    return c != 0 ? c : compareExplicitArguments(bx->spine, by->spine);
  }
  if (bx) return std::weak_ordering::less;
  if (by) return std::weak_ordering::greater;
  const auto* ux = x.asBuiltin();
  const auto* uy = y.asBuiltin();
  if (ux && uy) {
    const std::weak_ordering c = weak(ux->builtin, uy->builtin);
    return c != 0 ? c : compareExplicitArguments(ux->spine, uy->spine);
  }
  if (ux) return std::weak_ordering::less;
  if (uy) return std::weak_ordering::greater;
  const auto* fx = x.asFreeVar();
  const auto* fy = y.asFreeVar();
  if (fx && fy) {
    std::weak_ordering c = weak(fx->identifier.module, fy->identifier.module);
    if (c == 0) c = compareTexts(fx->identifier.name, fy->identifier.name);
    return c != 0 ? c : compareExplicitArguments(fx->spine, fy->spine);
  }
  return std::weak_ordering::equivalent;
}

// Sub-applications and non-explicit arguments take no part, so a tie here is weaker than
// operator==.
std::weak_ordering compareNetworkApplications(const NetworkApplicationTree& a, const NetworkApplicationTree& b) {
  const std::weak_ordering c = compareTexts(a.networkName, b.networkName);
  return c != 0 ? c : compareExplicitArguments(a.arguments, b.arguments);
}

std::vector<NetworkApplicationTree> sortedApplications(const ApplicationSet& set) {
  // Sorts a copy, because the set's lookups depend on its own members staying in hash order.
  std::vector<NetworkApplicationTree> keys = set.members();
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return compareNetworkApplications(a, b) < 0;
  });
  return keys;
}

std::weak_ordering compareMetaNetworks(const ApplicationSet& a, const ApplicationSet& b) {
  const std::vector<NetworkApplicationTree> xs = sortedApplications(a);
  const std::vector<NetworkApplicationTree> ys = sortedApplications(b);
  for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
    const std::weak_ordering c = compareNetworkApplications(xs[i], ys[i]);
    if (c != 0) return c;
  }
  // Reached when the common prefix ties: {f x} against {f x, g y} compares 1 with 2 and is less.
  return weak(xs.size(), ys.size());
}

} // namespace Torvane::Backend::Queries::NetworkElimination

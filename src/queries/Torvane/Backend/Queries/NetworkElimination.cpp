#include "Torvane/Backend/Queries/NetworkElimination.hpp"

#include <algorithm>
#include <unordered_set>

#include "Torvane/Backend/Queries/Errors.hpp"
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Compile/Prelude/Contextualised.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Expr/ValueWalk.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"

namespace Torvane::Backend::Queries::NetworkElimination {

using Expr::Normalised::ValueKind;
namespace ValueWalk = Expr::Normalised::ValueWalk;

namespace {

constexpr std::uint64_t defaultSalt = 14695981039346656037ull;
constexpr std::uint64_t prime = 1099511628211ull;

std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * prime; }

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

std::uint64_t hashWithSalt(std::uint64_t salt, const NetworkApplicationTree& key) {
  return mix(hashApplication(salt, key.networkName, key.arguments), key.nodeSubApps.hash());
}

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
  for (auto at = it; at != members_.end() && at->hash() == key.hash(); ++at) {
    if (*at == key) return;
    it = at + 1;
  }
  members_.insert(it, std::move(key));
}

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
    if (i == s.end() || j == t.end()) break;
    const std::weak_ordering c = compareArgumentValues(i->expr, j->expr);
    if (c != 0) return c;
    ++i;
    ++j;
  }
  if (i == s.end() && j == t.end()) return std::weak_ordering::equivalent;
  return i == s.end() ? std::weak_ordering::less : std::weak_ordering::greater;
}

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

std::weak_ordering compareNetworkApplications(const NetworkApplicationTree& a, const NetworkApplicationTree& b) {
  const std::weak_ordering c = compareTexts(a.networkName, b.networkName);
  return c != 0 ? c : compareExplicitArguments(a.arguments, b.arguments);
}

std::vector<NetworkApplicationTree> sortedApplications(const ApplicationSet& set) {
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
  return weak(xs.size(), ys.size());
}

// ---- Replacing applications ----------------------------------------------------

namespace {

const char* const passName = "insertion of magic network variables";

using VArg = Expr::Normalised::VArg<Syntax::Builtin>;

// The developer errors for values that cannot stand in an assertion.
[[noreturn]] void unexpectedValue(const StdValue& value) {
  switch (value.kind()) {
  case ValueKind::VUniverse: Compile::Error::unexpectedTypeInExprError(passName, "Universe");
  case ValueKind::VPi: Compile::Error::unexpectedTypeInExprError(passName, "Pi");
  case ValueKind::VLam: Compile::Error::normalisationError(passName, "Lam");
  case ValueKind::VMeta: Compile::Error::resolutionError(passName, "Meta");
  default: break;
  }
  Compile::Error::compilerDeveloperError(Torvane::Prelude::Doc("unexpected value during") + " " + passName);
}

bool sameApplication(const std::string& n1, const StdSpine& a1, const std::string& n2, const StdSpine& a2) {
  return n1 == n2 && a1 == a2;
}

} // namespace

namespace {

// A value whose facts show that no network application is below it, nor
// anything the walks refuse (a closure, a universe, a function type, a
// meta): no node of it is headed by a free variable.
bool factsShowNoApplication(const StdValue& value) {
  using Expr::Normalised::ValueFacts;
  return (value.facts() & (ValueFacts::hasFreeVar | ValueFacts::hasNonSpine | ValueFacts::hasMetas)) == 0;
}

// A node known to hold no network application: by its facts, or held more
// than once and found so by an earlier walk.
bool knownNetworkFree(const NetworkReaderCtx& ctx, const StdValue& value) {
  return factsShowNoApplication(value) ||
         (value.node()->useCount() > 1 && ctx.networkFree.count(value.node()) > 0);
}

bool isNetworkApplication(const NetworkReaderCtx& ctx, const StdValue& value) {
  const auto* f = value.asFreeVar();
  // Only the name of the identifier is looked at, not its module.
  return f && ctx.networkContext.count(f->identifier.name) > 0;
}

void appendNetworkApplications(const NetworkReaderCtx& ctx, const StdValue& value, std::vector<NetworkApplicationTree>& found);

ApplicationSet applicationSetOf(std::vector<NetworkApplicationTree> found) {
  ApplicationSet set;
  for (NetworkApplicationTree& key : found) set.insert(std::move(key));
  return set;
}

// The outermost network applications of a value, appended to `found` in the
// order the walk meets them (left to right): an application is taken whole,
// with the applications in its arguments, and the walk does not go below
// it. Nothing is built at the other nodes; a shared node whose walk added
// nothing is remembered as free of applications, and not walked again. A
// shared node met again in the same walk adds nothing new either: its
// applications were appended the first time. The value of a chain of lets
// such as `let a1 = a0 + a0 in ...` holds each level twice, so walking
// every occurrence would cost time exponential in the chain; once a walk
// has met many nodes it keeps the shared ones it enters and skips them
// when met again (small values, nearly all, are walked as they were).
struct NetworkApplicationsPolicy {
  const NetworkReaderCtx& ctx;
  std::vector<NetworkApplicationTree>& found;
  // The shared nodes being walked, innermost last, each with the size of
  // `found` and the count of `skipped` when the walk entered it.
  struct Open {
    const void* node;
    std::size_t found;
    std::size_t skipped;
  };
  std::vector<Open> open{};
  // The shared nodes this walk has entered since it met `manyNodes` nodes
  // (held by the value walked), and how many it skipped when met again:
  // such a node holds applications (a node without is free, and skipped
  // before), so a node around it is not free either.
  std::unordered_set<const void*> entered{};
  std::size_t met = 0;
  std::size_t skipped = 0;
  static constexpr std::size_t manyNodes = std::size_t{1} << 16;

  ValueWalk::Go pre(const StdValue& value, ValueWalk::NoCtx) {
    if (factsShowNoApplication(value)) return ValueWalk::Go::Skip;
    switch (value.kind()) {
    case ValueKind::VBuiltin:
    case ValueKind::VBoundVar:
    case ValueKind::VFreeVar: break;
    default: unexpectedValue(value);
    }
    if (isNetworkApplication(ctx, value)) {
      const auto* f = value.asFreeVar();
      std::vector<NetworkApplicationTree> inner;
      for (const VArg& arg : f->spine) appendNetworkApplications(ctx, arg.expr, inner);
      found.emplace_back(f->identifier.name, f->spine, applicationSetOf(std::move(inner)));
      return ValueWalk::Go::Skip;
    }
    if (value.spine()->empty()) return ValueWalk::Go::Skip;
    if (value.node()->useCount() > 1) {
      if (ctx.networkFree.count(value.node())) return ValueWalk::Go::Skip;
      if (++met > manyNodes && !entered.insert(value.node()).second) {
        ++skipped;
        return ValueWalk::Go::Skip;
      }
      open.push_back(Open{value.node(), found.size(), skipped});
    }
    return ValueWalk::Go::Descend;
  }

  void post(const StdValue& value, ValueWalk::NoCtx) {
    if (open.empty() || open.back().node != value.node()) return;
    if (open.back().found == found.size() && open.back().skipped == skipped) ctx.networkFree.emplace(value.node(), value);
    open.pop_back();
  }
};

void appendNetworkApplications(const NetworkReaderCtx& ctx, const StdValue& value, std::vector<NetworkApplicationTree>& found) {
  NetworkApplicationsPolicy policy{ctx, found};
  ValueWalk::fold<Syntax::Builtin>(value, policy);
}

} // namespace

ApplicationSet findNetworkApplications(const NetworkReaderCtx& ctx, const StdValue& value) {
  std::vector<NetworkApplicationTree> found;
  appendNetworkApplications(ctx, value, found);
  return applicationSetOf(std::move(found));
}

ApplicationSet findNetworkApplications(const NetworkReaderCtx& ctx, const LinearExpr::UnreducedAssertion& assertion) {
  if (const auto* v = std::get_if<LinearExpr::VectorEqualityAssertion>(&assertion)) {
    ApplicationSet set = findNetworkApplications(ctx, v->equality.assertionLHS);
    set.insertAll(findNetworkApplications(ctx, v->equality.assertionRHS));
    return set;
  }
  return findNetworkApplications(ctx, std::get<LinearExpr::NonVectorEqualityAssertion>(assertion).value);
}

void ReplacementMap::insert(const std::string& networkName, const StdSpine& arguments, StdValue replacement) {
  const std::uint64_t h = hashApplication(defaultSalt, networkName, arguments);
  for (Entry& e : entries_)
    if (e.hash == h && sameApplication(e.networkName, e.arguments, networkName, arguments)) {
      e.replacement = std::move(replacement);
      return;
    }
  entries_.push_back(Entry{h, networkName, arguments, std::move(replacement)});
}

const StdValue* ReplacementMap::find(const std::string& networkName, const StdSpine& arguments) const {
  const std::uint64_t h = hashApplication(defaultSalt, networkName, arguments);
  for (const Entry& e : entries_)
    if (e.hash == h && sameApplication(e.networkName, e.arguments, networkName, arguments)) return &e.replacement;
  return nullptr;
}

StdSpine replaceNetworkApplicationsInSpine(const NetworkReaderCtx& ctx, const ReplacementMap& map, const StdSpine& spine) {
  StdSpine out;
  out.reserve(spine.size());
  for (const VArg& arg : spine)
    out.push_back(VArg{arg.provenance, arg.visibility, arg.relevance, replaceNetworkApplicationsInValue(ctx, map, arg.expr)});
  return out;
}

namespace {

// The rewrite that puts each network application's replacement in its
// place. The arguments of an application are rewritten first (a network may
// be applied to another's output); a node with no application below keeps
// its node, so subterms shared between atoms stay shared for the later
// passes, and a shared node is rewritten once.
struct ReplaceNetworkApplicationsPolicy {
  static constexpr bool shareResults = true;
  const NetworkReaderCtx& ctx;
  const ReplacementMap& map;

  ValueWalk::Step<Syntax::Builtin> pre(const StdValue& value, ValueWalk::NoCtx) {
    using Step = ValueWalk::Step<Syntax::Builtin>;
    if (knownNetworkFree(ctx, value)) return Step::done(value);
    switch (value.kind()) {
    case ValueKind::VBuiltin:
    case ValueKind::VBoundVar: return Step::descend();
    case ValueKind::VFreeVar: break;
    default: unexpectedValue(value);
    }
    const auto* f = value.asFreeVar();
    if (!ctx.networkContext.count(f->identifier.name)) return Step::descend();
    StdSpine spine = replaceNetworkApplicationsInSpine(ctx, map, f->spine);
    if (const StdValue* replacement = map.find(f->identifier.name, spine)) return Step::done(*replacement);
    const StdValue shown = StdValue::VFreeVar(Syntax::Identifier{Syntax::Module::User, f->identifier.name}, spine);
    Compile::Error::compilerDeveloperError(Torvane::Prelude::Doc("Unable to find network application") + " " +
                                           Compile::Print::prettyVerbose(shown));
  }
};

} // namespace

StdValue replaceNetworkApplicationsInValue(const NetworkReaderCtx& ctx, const ReplacementMap& map, const StdValue& value) {
  ReplaceNetworkApplicationsPolicy policy{ctx, map};
  return ValueWalk::rewrite<Syntax::Builtin>(value, ValueWalk::NoCtx{}, policy);
}

StdValue inputEqualityRelation(const std::vector<std::int64_t>& dimensions, const Syntax::GenericArg<StdValue>& x,
                               const Syntax::GenericArg<StdValue>& y) {
  if (dimensions.empty())
    return StdValue::VBuiltin(
        Syntax::Builtin(Syntax::BuiltinFunction::Equals(Syntax::EqualityDomain::EqRat, Syntax::EqualityOp::Eq)), {x, y});
  // The instance argument is the equality of the elements, with no explicit
  // arguments of its own.
  std::vector<std::int64_t> rest(dimensions.begin() + 1, dimensions.end());
  StdValue elementEquality;
  if (rest.empty()) {
    elementEquality =
        StdValue::VBuiltin(Syntax::Builtin(Syntax::BuiltinFunction::Equals(Syntax::EqualityDomain::EqRat, Syntax::EqualityOp::Eq)));
  } else {
    elementEquality = inputEqualityRelation(rest, x, y);
    const auto* f = elementEquality.asFreeVar();
    elementEquality = StdValue::VFreeVar(f->identifier, StdSpine(f->spine.begin(), f->spine.end() - 2));
  }
  const StdValue unit = StdValue::VBuiltin(Syntax::Builtin(Syntax::BuiltinConstructor::LUnit()));
  const Syntax::Provenance none{};
  StdSpine spine = {
      VArg{none, Syntax::Visibility::Implicit(true), Syntax::Relevance::Relevant, unit},
      VArg{none, Syntax::Visibility::Implicit(true), Syntax::Relevance::Relevant, unit},
      VArg{none, Syntax::Visibility::Implicit(true), Syntax::Relevance::Irrelevant,
           StdValue::VBuiltin(Syntax::Builtin(Syntax::BuiltinConstructor::LNat(dimensions.front())))},
      VArg{none, Syntax::Visibility::Instance(true), Syntax::Relevance::Relevant, elementEquality},
      x,
      y,
  };
  return StdValue::VFreeVar(Libraries::StandardLibrary::identifierOf(Libraries::StandardLibrary::StdLibFunction::StdEqualsVector),
                            std::move(spine));
}

// ---- The pass ----------------------------------------------------------------------

PartitionMap partitionByMetaNetwork(const NetworkReaderCtx& ctx, const AssertionExpr& expr) {
  // A conjunction or disjunction of the operands as they are in `expr` is
  // that node of `expr`, not a new one.
  const auto join = [](const AssertionExpr& node, const AssertionExpr& l, const AssertionExpr& r) {
    return Expr::Boolean::withOperands(node, l, r);
  };
  // The partitions of a subtree, or nothing for a subtree without
  // applications: its one partition is the subtree itself under the empty
  // set (a conjunction or disjunction of two such subtrees is one again),
  // so most subtrees of a property build no map.
  using Partitions = std::optional<PartitionMap>;
  const auto keep = [](AssertionExpr v, const AssertionExpr&) { return v; };
  const auto mapOf = [&](Partitions p, const AssertionExpr& subtree) {
    if (p) return std::move(*p);
    PartitionMap m;
    m.insertWith(ApplicationSet{}, subtree, keep);
    return m;
  };
  Partitions partitions = Expr::Boolean::foldBooleanSubtrees<Partitions>(
      expr,
      [&](const AssertionExpr& leaf) -> Partitions {
        ApplicationSet key = findNetworkApplications(ctx, leaf.atom());
        if (key.empty()) return std::nullopt;
        ctx.atomsWithApplications.insert(&leaf.atom());
        PartitionMap m;
        m.insertWith(std::move(key), leaf, keep);
        return m;
      },
      [&](const AssertionExpr& node, Partitions lp, Partitions rp) -> Partitions {
        if (!lp && !rp) return std::nullopt;
        const PartitionMap l = mapOf(std::move(lp), node.left());
        const PartitionMap r = mapOf(std::move(rp), node.right());
        PartitionMap out;
        for (const auto& [k1, e1] : l.entries())
          for (const auto& [k2, e2] : r.entries()) {
            ApplicationSet key = k1;
            key.insertAll(k2);
            out.insertWith(std::move(key), join(node, e1, e2), [](AssertionExpr v, const AssertionExpr& held) {
              return AssertionExpr::Disjunct(std::move(v), held);
            });
          }
        return out;
      },
      [&](const AssertionExpr& node, Partitions lp, Partitions rp) -> Partitions {
        if (!lp && !rp) return std::nullopt;
        PartitionMap l = mapOf(std::move(lp), node.left());
        for (auto& [k, e] : mapOf(std::move(rp), node.right()).takeEntries())
          l.insertWith(std::move(k), std::move(e), [&](AssertionExpr v, const AssertionExpr& held) { return join(node, held, v); });
        return l;
      });
  return mapOf(std::move(partitions), expr);
}

namespace {

using Torvane::Prelude::Doc;
using Torvane::Prelude::MaxDetail;
using Torvane::Prelude::MidDetail;
using Torvane::Prelude::MinDetail;

struct ApplicationRecord {
  std::string networkName;
  StdSpine arguments; // after the applications inside them were replaced
  LinearExpr::UnreducedAssertion inputEquality;
  StdValue outputValue;
  Variable::NetworkVariable outputVariable;
  Variable::NetworkVariable inputVariable;
  Verify::Core::MetaNetworkEntry entry;
};

// The state of one partition: the counts of applications per network and
// the records, the last processed first.
struct PartitionState {
  std::map<std::string, std::int64_t> counts;
  std::vector<ApplicationRecord> records;
};

ReplacementMap replacementMapOf(const std::vector<ApplicationRecord>& records) {
  // From the front (latest) to the back, so the earliest processed
  // application of a key gives its replacement.
  ReplacementMap map;
  for (const ApplicationRecord& r : records) map.insert(r.networkName, r.arguments, r.outputValue);
  return map;
}

std::vector<Variable::NetworkVariable> variablesOf(const std::vector<ApplicationRecord>& records) {
  std::vector<Variable::NetworkVariable> vars;
  for (const ApplicationRecord& r : records) {
    vars.push_back(r.outputVariable);
    vars.push_back(r.inputVariable);
  }
  return vars;
}

// A value in the user's syntax, its bound variables named by the context.
Doc prettyValueWith(const std::vector<Variable::UserVariable>& users, const std::vector<Variable::NetworkVariable>& networks,
                    const StdValue& value) {
  const auto names = Variable::mixedVariableDBCtx(Variable::MixedVariables{users, networks});
  return Compile::Print::prettyFriendly(
      Compile::Prelude::WithContext(value, Compile::Prelude::Contexts::NamedBoundCtx::fromInnermostFirst(names)));
}

Doc prettyAssertionWith(const std::vector<Variable::UserVariable>& users, const std::vector<Variable::NetworkVariable>& networks,
                        const LinearExpr::UnreducedAssertion& a) {
  if (const auto* v = std::get_if<LinearExpr::VectorEqualityAssertion>(&a))
    return prettyValueWith(users, networks, v->equality.assertionLHS) + " " +
           Doc(Syntax::prettyEqualityOp(Syntax::EqualityOp::Eq)) + " " +
           prettyValueWith(users, networks, v->equality.assertionRHS);
  return prettyValueWith(users, networks, std::get<LinearExpr::NonVectorEqualityAssertion>(a).value);
}

void processApplication(Torvane::Prelude::Logger& logger, const NetworkReaderCtx& ctx, const NetworkApplicationTree& app,
                        PartitionState& state);

// The applications of a set in application order, each after the
// applications nested in its arguments.
void processApplications(Torvane::Prelude::Logger& logger, const NetworkReaderCtx& ctx, const ApplicationSet& set,
                         PartitionState& state) {
  for (const NetworkApplicationTree& app : sortedApplications(set)) {
    processApplications(logger, ctx, app.nodeSubApps, state);
    processApplication(logger, ctx, app, state);
  }
}

void processApplication(Torvane::Prelude::Logger& logger, const NetworkReaderCtx& ctx, const NetworkApplicationTree& app,
                        PartitionState& state) {
  const std::string& name = app.networkName;
  const std::vector<Variable::UserVariable>& users = ctx.userVariables;
  // The application in the user's syntax (all its arguments).
  const auto printedApp = [&] {
    return prettyValueWith(users, {}, StdValue::VFreeVar(Syntax::Identifier{Syntax::Module::User, name}, app.arguments));
  };
  const auto passName = [&] { return Doc("processing network application:") + " " + printedApp(); };
  Torvane::Prelude::logCompilerPass(logger, MaxDetail, passName, [&] {
    const std::int64_t userCount = static_cast<std::int64_t>(users.size());
    std::int64_t processed = 0;
    for (const auto& [n, c] : state.counts) processed += c;
    const std::int64_t application = state.counts[name]++;
    const StdValue inputValue = StdValue::VBoundVar(Expr::DeBruijn::Lv(userCount + 2 * processed));
    const StdValue outputValue = StdValue::VBoundVar(Expr::DeBruijn::Lv(userCount + 2 * processed + 1));

    const StdSpine arguments = replaceNetworkApplicationsInSpine(ctx, replacementMapOf(state.records), app.arguments);
    const StdValue replacedApp = StdValue::VFreeVar(Syntax::Identifier{Syntax::Module::User, name}, arguments);
    if (arguments.size() != 1 || !arguments.front().visibility.isExplicit() ||
        arguments.front().relevance != Syntax::Relevance::Relevant)
      Compile::Error::compilerDeveloperError(Doc("Network") + " " + Doc("'" + name + "'") + " " +
                                             "does not seem to have a single explicit argument.");
    const StdValue& input = arguments.front().expr;
    auto found = ctx.networkContext.find(name);
    if (found == ctx.networkContext.end())
      Compile::Error::compilerDeveloperError(Doc("Either") + " " + Doc("'" + name + "'") + " " +
                                             "is not a network or it is not in scope");
    const auto& [path, type] = found->second;

    ApplicationRecord record{
        name,
        arguments,
        LinearExpr::VectorEqualityAssertion{LinearExpr::VectorEquality{
            inputValue, input, type.inputTensor.dimensions,
            [dims = type.inputTensor.dimensions](const Syntax::GenericArg<StdValue>& x, const Syntax::GenericArg<StdValue>& y) {
              return inputEqualityRelation(dims, x, y);
            }}},
        outputValue,
        Variable::NetworkVariable{name, application, type.outputTensor.dimensions, Torvane::Prelude::InputOrOutput::Output,
                                  std::nullopt},
        Variable::NetworkVariable{name, application, type.inputTensor.dimensions, Torvane::Prelude::InputOrOutput::Input,
                                  std::nullopt},
        Verify::Core::MetaNetworkEntry{name, type, path}};

    Torvane::Prelude::logDebug(logger, MaxDetail, [&] {
      std::vector<ApplicationRecord> all = state.records;
      all.insert(all.begin(), record);
      const std::vector<Variable::NetworkVariable> networks = variablesOf(all);
      std::vector<Doc> lines;
      if (!state.records.empty())
        lines.push_back(Doc("Simplified network application to:") + " " + prettyValueWith(users, networks, replacedApp));
      lines.push_back(Doc("Introducing input variable:") + " " + Variable::prettyNetworkVariable(record.inputVariable) + " " +
                      "(" + Compile::Print::prettyVerbose(inputValue) + ")");
      lines.push_back(Doc("Introducing output variable:") + " " + Variable::prettyNetworkVariable(record.outputVariable) +
                      " " + "(" + Compile::Print::prettyVerbose(outputValue) + ")");
      lines.push_back(Doc("Adding input equality:") + " " + prettyValueWith(users, networks, inputValue) + " " +
                      Doc(Syntax::prettyEqualityOp(Syntax::EqualityOp::Eq)) + " " + prettyValueWith(users, networks, input));
      lines.push_back(Doc("Replacing") + " " + Doc("'") + printedApp() + "'" + " " + "with output variable" + " " + "'" +
                      prettyValueWith(users, networks, outputValue) + "'");
      return Torvane::Prelude::vsep(lines);
    });
    state.records.insert(state.records.begin(), std::move(record));
    return 0;
  });
}

MetaNetworkPartition processPartition(Torvane::Prelude::Logger& logger, const NetworkReaderCtx& ctx, std::size_t number,
                                      const ApplicationSet& applications, const AssertionExpr& expr) {
  const Doc name = Doc("variable substitution for meta-network partition") + " " + Torvane::Prelude::pretty(static_cast<std::uint64_t>(number));
  return Torvane::Prelude::logCompilerPass(logger, MaxDetail, name, [&] {
    PartitionState state;
    processApplications(logger, ctx, applications, state);
    const ReplacementMap map = replacementMapOf(state.records);
    // Only the atoms found with applications are rewritten; the others, and
    // every subtree of them, stay the nodes they are. The rewrite of a
    // value keeps the node of a subterm without applications too.
    using Rewritten = std::optional<LinearExpr::UnreducedAssertion>;
    AssertionExpr rewritten = Expr::Boolean::rewriteBooleanExpr(expr, [&](const LinearExpr::UnreducedAssertion& a) -> Rewritten {
      if (!ctx.atomsWithApplications.count(&a)) return std::nullopt;
      if (const auto* v = std::get_if<LinearExpr::VectorEqualityAssertion>(&a)) {
        StdValue lhs = replaceNetworkApplicationsInValue(ctx, map, v->equality.assertionLHS);
        StdValue rhs = replaceNetworkApplicationsInValue(ctx, map, v->equality.assertionRHS);
        if (lhs.node() == v->equality.assertionLHS.node() && rhs.node() == v->equality.assertionRHS.node())
          return std::nullopt;
        LinearExpr::VectorEquality q = v->equality;
        q.assertionLHS = std::move(lhs);
        q.assertionRHS = std::move(rhs);
        return LinearExpr::UnreducedAssertion(LinearExpr::VectorEqualityAssertion{std::move(q)});
      }
      const StdValue& value = std::get<LinearExpr::NonVectorEqualityAssertion>(a).value;
      StdValue replaced = replaceNetworkApplicationsInValue(ctx, map, value);
      if (replaced.node() == value.node()) return std::nullopt;
      return LinearExpr::UnreducedAssertion(LinearExpr::NonVectorEqualityAssertion{std::move(replaced)});
    });

    // The latest record is at the front, so its equality goes in first and
    // ends up innermost.
    AssertionExpr partitionExpr = std::move(rewritten);
    for (const ApplicationRecord& r : state.records)
      partitionExpr = AssertionExpr::Conjunct(AssertionExpr::Query(r.inputEquality), partitionExpr);
    MetaNetworkPartition partition{{}, variablesOf(state.records), {}, std::move(partitionExpr)};
    for (const ApplicationRecord& r : state.records) partition.metaNetwork.push_back(r.entry);
    for (const Variable::NetworkVariable& v : partition.networkVars)
      partition.networkNormSteps.push_back(Verify::Core::Introduce{Variable::MixedVariable(v)});

    Torvane::Prelude::logDebug(logger, MaxDetail, [&] {
      std::vector<Variable::MixedVariable> vars;
      for (const auto& v : partition.networkVars) vars.push_back(v);
      for (const auto& u : ctx.userVariables) vars.push_back(u);
      return Doc("Final variables:") + " " + Variable::prettyMixedVariables(vars);
    });
    Torvane::Prelude::logDebug(logger, MaxDetail, [&] {
      return Doc("Final expression:") + " " +
             Expr::Boolean::prettyBoolExpr(
                 [&](const LinearExpr::UnreducedAssertion& a) {
                   return prettyAssertionWith(ctx.userVariables, partition.networkVars, a);
                 },
                 partition.partitionExpr);
    });
    return partition;
  });
}

} // namespace

std::vector<MetaNetworkPartition> replaceNetworkApplications(Torvane::Prelude::Logger& logger,
                                                             const Compile::Error::DeclProvenance& property,
                                                             const NetworkContext& networkContext,
                                                             const std::vector<Variable::UserVariable>& userVariables,
                                                             const AssertionExpr& expr) {
  return Torvane::Prelude::logCompilerPass(logger, MidDetail, Doc("network input/output variable insertion"), [&] {
    const NetworkReaderCtx ctx{networkContext, userVariables};
    PartitionMap partitions = partitionByMetaNetwork(ctx, expr);
    Torvane::Prelude::logDebug(logger, MinDetail, [&] {
      return Torvane::Prelude::line() + "Found" + " " + Torvane::Prelude::pretty(static_cast<std::uint64_t>(partitions.entries().size())) +
             " " + "meta-network partition(s)" + Torvane::Prelude::line();
    });
    std::vector<std::pair<ApplicationSet, AssertionExpr>> sorted = std::move(partitions).takeEntries();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return compareMetaNetworks(a.first, b.first) < 0; });
    if (sorted.empty()) Compile::Error::throwCompileError(Compile::Error::NoNetworkUsedInProperty{property});
    std::vector<MetaNetworkPartition> result;
    for (std::size_t i = 0; i < sorted.size(); ++i)
      result.push_back(processPartition(logger, ctx, i + 1, sorted[i].first, sorted[i].second));
    return result;
  });
}

} // namespace Torvane::Backend::Queries::NetworkElimination

#pragma once
// The variables of verifier queries: the user's quantified variables and the
// inputs and outputs of network applications, the tensor constants of linear
// expressions, and the contexts and environments built from variable lists.
//
// Order: every comparison walks the fields in declaration order; texts
// compare by their UTF-8 bytes (std::string's own order), `UserVar` comes
// before `NetworkVar`. Every map or set keyed by variables is ordered by it.
//
// JSON readers read through `Prelude::JsonReader`: their failures are
// unlocated at the value read and located below it ("Error in <path>:
// <reason>"); the reason of a record-level failure starts with
// "parsing <module-qualified type>(<constructor>) failed, ".
//
// This header is included by the diagnostics: it needs only the foundation
// and the expression core (values for reduction and constants).
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gmpxx.h>

#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Prelude/JsonReader.hpp"
#include "Torvane/Prelude/Misc.hpp"
#include "Torvane/Prelude/Show.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Backend::Queries::Variable {

using Torvane::Prelude::InputOrOutput;
using Torvane::Prelude::Json;
using Torvane::Prelude::Shown;
using Doc = Torvane::Prelude::Doc;
using Value = Torvane::Expr::Normalised::Value<Torvane::Syntax::Builtin>;
using Env = Torvane::Expr::Normalised::Env<Torvane::Syntax::Builtin>;

struct UserVariable {
  std::string userVarName;
  std::vector<std::int64_t> userVarDimensions;
  std::string unreducedUserVarName;

  friend bool operator==(const UserVariable&, const UserVariable&) = default;
  friend std::strong_ordering operator<=>(const UserVariable&, const UserVariable&) = default;
};

struct NetworkVariable {
  std::string networkName;
  std::int64_t application = 0;
  std::vector<std::int64_t> networkVarDimensions;
  InputOrOutput inputOrOutput = InputOrOutput::Input;
  std::optional<std::int64_t> networkVarIndices;

  friend bool operator==(const NetworkVariable&, const NetworkVariable&) = default;
  friend std::strong_ordering operator<=>(const NetworkVariable&, const NetworkVariable&) = default;
};

// `UserVar` orders before `NetworkVar`; equal constructors compare their records.
using MixedVariable = std::variant<UserVariable, NetworkVariable>;

// The variables of one query.
struct MixedVariables {
  std::vector<UserVariable> userVariableCtx;
  std::vector<NetworkVariable> networkVariableCtx;
};

// The elements of a tensor in row-major order (last index fastest); the shape
// travels beside it.
using Constant = std::vector<mpq_class>;

// ---- Printed forms ----------------------------------------------------------

// The user variable's name.
inline Doc prettyUserVariable(const UserVariable& v) { return Doc(v.userVarName); }

// The network's name, the application number in subscript digits, "[input]"
// or "[output]", then "!" and the element index when there is one: f₁[output]!2.
inline Doc prettyNetworkVariable(const NetworkVariable& v) {
  static const char* const subscripts[] = {"₀", "₁", "₂", "₃", "₄", "₅", "₆", "₇", "₈", "₉"};
  std::string text = v.networkName;
  std::string digits = std::to_string(v.application);
  for (char c : digits) text += (c >= '0' && c <= '9') ? std::string(subscripts[c - '0']) : std::string(1, c);
  text += v.inputOrOutput == InputOrOutput::Input ? "[input]" : "[output]";
  if (v.networkVarIndices) text += "!" + std::to_string(*v.networkVarIndices);
  return Doc(text);
}

// The form of the wrapped variable.
inline Doc prettyMixedVariable(const MixedVariable& v) {
  if (const auto* u = std::get_if<UserVariable>(&v)) return prettyUserVariable(*u);
  return prettyNetworkVariable(std::get<NetworkVariable>(v));
}

// One overload set for generic code (linear expressions over any variable kind).
inline Doc prettyVariable(const UserVariable& v) { return prettyUserVariable(v); }
inline Doc prettyVariable(const NetworkVariable& v) { return prettyNetworkVariable(v); }
inline Doc prettyVariable(const MixedVariable& v) { return prettyMixedVariable(v); }

// The library's list form, aligned at the current column.
Doc prettyMixedVariables(const std::vector<MixedVariable>& vs);

// The printed form laid out as one text.
std::string variableText(const MixedVariable& v);

// ---- Derived text forms -------------------------------------------------------

// "UserVariable {userVarName = \"x\", userVarDimensions = [2], unreducedUserVarName = \"x\"}"
Shown showUserVariable(const UserVariable& v);
// "NetworkVariable {networkName = ..., inputOrOutput = Input, networkVarIndices = Nothing}"
Shown showNetworkVariable(const NetworkVariable& v);
// "UserVar (UserVariable {...})" / "NetworkVar (NetworkVariable {...})"
Shown showMixedVariable(const MixedVariable& v);
inline Shown showVariable(const UserVariable& v) { return showUserVariable(v); }
inline Shown showVariable(const NetworkVariable& v) { return showNetworkVariable(v); }
inline Shown showVariable(const MixedVariable& v) { return showMixedVariable(v); }

// ---- Hashing ------------------------------------------------------------------

inline constexpr std::uint64_t defaultHashSalt = 14695981039346656037ull;
// Folds the fields in declaration order from the salt; stable across runs.
std::uint64_t hashWithSalt(std::uint64_t salt, const UserVariable& v);
std::uint64_t hashWithSalt(std::uint64_t salt, const NetworkVariable& v);
// Mixes in the constructor index (0 `UserVar`, 1 `NetworkVar`) first.
std::uint64_t hashWithSalt(std::uint64_t salt, const MixedVariable& v);
template <class V>
std::uint64_t hashVariable(const V& v) {
  return hashWithSalt(defaultHashSalt, v);
}

// ---- The variable interface -------------------------------------------------

inline const std::vector<std::int64_t>& variableDimensions(const UserVariable& v) { return v.userVarDimensions; }
inline const std::vector<std::int64_t>& variableDimensions(const NetworkVariable& v) { return v.networkVarDimensions; }
inline const std::vector<std::int64_t>& variableDimensions(const MixedVariable& v) {
  return std::visit([](const auto& x) -> const std::vector<std::int64_t>& { return variableDimensions(x); }, v);
}
inline MixedVariable toMixedVariable(const UserVariable& v) { return MixedVariable(v); }
inline MixedVariable toMixedVariable(const NetworkVariable& v) { return MixedVariable(v); }
inline MixedVariable toMixedVariable(const MixedVariable& v) { return v; }

// ---- Reduction ----------------------------------------------------------------

// The scalar element variables of a tensor user variable, last element first
// (levels l + k - 1 down to l), and the tensor value of the variable's shape
// whose elements, in row-major order, are the bound variables of levels l,
// l + 1, ...; element names are the name followed by "_i" per index.
std::pair<std::vector<UserVariable>, Value> reduceUserVariable(std::int64_t level, const UserVariable& v);
// The same for a network variable; element k has index k and level l + k.
std::pair<std::vector<NetworkVariable>, Value> reduceNetworkVariable(std::int64_t level, const NetworkVariable& v);
// Reduces the wrapped variable and wraps every element in its constructor.
std::pair<std::vector<MixedVariable>, Value> reduceMixedVariable(std::int64_t level, const MixedVariable& v);
// The element of the reduction at the flat (row-major) position, made
// alone; the position lies within the variable's dimensions, none of them 0.
MixedVariable mixedVariableElement(const MixedVariable& v, std::uint64_t position);

// ---- Constants ----------------------------------------------------------------

// a·u[i] + b·v[i] for every position present in both (the shorter length).
Constant addConstants(const mpq_class& a, const Constant& u, const mpq_class& b, const Constant& v);

// out = x + y (sign 1) or x − y (sign −1), exactly and in lowest terms, as
// GMP gives it; in machine words when the numerators and denominators are
// small (pixel values and bounds are), else by GMP. `out` may be `x` or `y`.
void addSignedRational(mpq_class& out, const mpq_class& x, int sign, const mpq_class& y);
// s·v[i] for every element.
Constant scaleConstant(const mpq_class& s, const Constant& v);

// The constant folded by its shape: `leaf` on a scalar, `node` on the list of
// results of one dimension. The elements are cut into chunks of the size of
// one sub-tensor; a scalar with no element is a developer error.
template <class R>
R foldConstant(const std::function<R(const mpq_class&)>& leaf, const std::function<R(std::vector<R>)>& node,
               const std::vector<std::int64_t>& shape, const Constant& c);

// The normalised tensor literal of the shape holding the elements, or
// their negations when `negated`.
Value constantExpr(const std::vector<std::int64_t>& shape, const Constant& c, bool negated = false);

// Standalone: the constant's printed form (nested lists of rational
// literals), even when zero. Otherwise the empty document for an empty or
// all-zero constant, and " + " followed by the printed form.
Doc prettyConstant(bool standalone, const std::vector<std::int64_t>& shape, const Constant& c);

// The double nearest to the rational (ties to even), via MPFR.
double rationalToDouble(const mpq_class& r);
// The nearest double in plain decimal digits ("0.25", "-250.0",
// "0.0000001", "-0.0" for a negative number nearest to zero).
std::string rationalAsFloatText(const mpq_class& r);
// Appends the text of r, or of -r when `negated`, without copying r.
void appendRationalAsFloatText(std::string& out, const mpq_class& r, bool negated = false);
// The nearest double in the generic decimal notation: plain digits for
// 0.1 <= d < 10^7 ("0.25", "250.0"), otherwise "5.0e-2", "1.0e7"; d >= 0.
std::string showDoubleText(double d);

// ---- Naming and contexts ------------------------------------------------------

// Names from the end of the list: inputs get inputPrefix + counter and
// outputs outputPrefix + counter, both counters from 0; aligned with vars.
std::vector<std::string> sequentialNetworkVariableNaming(std::string_view inputPrefix, std::string_view outputPrefix,
                                                         const std::vector<NetworkVariable>& vars);
// The network variables (as `NetworkVar`) then the user variables (as `UserVar`).
std::vector<MixedVariable> mixedVariableCtx(const MixedVariables& m);
// The printed form of each entry of `mixedVariableCtx`, as text.
std::vector<std::optional<std::string>> mixedVariableDBCtx(const MixedVariables& m);
// Position i holds (printed form as text, VBoundVar of level n - 1 - i).
Env variableCtxToNormEnv(const std::vector<MixedVariable>& vars);
Env variableCtxToNormEnv(const std::vector<UserVariable>& vars);
Env variableCtxToNormEnv(const std::vector<NetworkVariable>& vars);

// Looks each key up and removes it; the first missing key, or the values in
// reverse key order and the remaining map.
template <class K, class V>
std::variant<K, std::pair<std::vector<V>, std::map<K, V>>> lookupAndRemoveAll(std::map<K, V> m,
                                                                               const std::vector<K>& keys) {
  std::vector<V> found;
  for (const K& k : keys) {
    auto it = m.find(k);
    if (it == m.end()) return k;
    found.push_back(std::move(it->second));
    m.erase(it);
  }
  std::reverse(found.begin(), found.end());
  return std::pair<std::vector<V>, std::map<K, V>>(std::move(found), std::move(m));
}

// ---- Quantifier patterns ----------------------------------------------------------
//
// Two-way patterns on normalised values: `match` recognises, `build` makes.

using VArg = Torvane::Expr::Normalised::VArg<Torvane::Syntax::Builtin>;
using VSpine = Torvane::Expr::Normalised::Spine<Torvane::Syntax::Builtin>;
using VBinder = Torvane::Expr::Normalised::VBinder<Torvane::Syntax::Builtin>;
using IxExpr = Torvane::Syntax::Expr<Torvane::Expr::DeBruijn::Ix, Torvane::Syntax::Builtin>;

// A spine whose last argument is an explicit, relevant lambda: the other
// arguments in reverse order and the lambda's binder, environment and body.
struct QuantifierSpineParts {
  std::vector<VArg> otherArgsReversed;
  VBinder binder;
  Env env;
  IxExpr body;
};

struct VFiniteQuantifierSpine {
  static std::optional<QuantifierSpineParts> match(const VSpine& spine);
  // The other arguments in order, then the lambda (no provenance, explicit, relevant).
  static VSpine build(const QuantifierSpineParts& parts);
};

// The builtin `Quantifier q` applied to such a spine.
struct VInfiniteQuantifier {
  static std::optional<std::pair<Torvane::Syntax::Quantifier, QuantifierSpineParts>> match(const Value& v);
  static Value build(Torvane::Syntax::Quantifier q, const QuantifierSpineParts& parts);
};

// The standard library's "forallIndex" or "existsIndex" applied to such a spine.
struct VFiniteQuantifier {
  static std::optional<std::pair<Torvane::Syntax::Quantifier, QuantifierSpineParts>> match(const Value& v);
  static Value build(Torvane::Syntax::Quantifier q, const QuantifierSpineParts& parts);
};

// ---- JSON ---------------------------------------------------------------------

Json userVariableToJson(const UserVariable& v);
Json networkVariableToJson(const NetworkVariable& v);
Json mixedVariableToJson(const MixedVariable& v);
inline Json variableToJson(const UserVariable& v) { return userVariableToJson(v); }
inline Json variableToJson(const NetworkVariable& v) { return networkVariableToJson(v); }
inline Json variableToJson(const MixedVariable& v) { return mixedVariableToJson(v); }

UserVariable userVariableFromJson(const Json& value);
NetworkVariable networkVariableFromJson(const Json& value);
MixedVariable mixedVariableFromJson(const Json& value);

// Readers by type, for generic code: `JsonVariableReader<V>::read(json)`.
template <class V>
struct JsonVariableReader;
template <>
struct JsonVariableReader<UserVariable> {
  static UserVariable read(const Json& j) { return userVariableFromJson(j); }
};
template <>
struct JsonVariableReader<NetworkVariable> {
  static NetworkVariable read(const Json& j) { return networkVariableFromJson(j); }
};
template <>
struct JsonVariableReader<MixedVariable> {
  static MixedVariable read(const Json& j) { return mixedVariableFromJson(j); }
};

// A list: a JSON array of the elements' forms.
template <class T, class F>
Json listToJson(const std::vector<T>& xs, F&& toJson) {
  std::vector<Json> items;
  items.reserve(xs.size());
  for (const T& x : xs) items.push_back(toJson(x));
  return Json::array(std::move(items));
}

// ---- Template definitions ---------------------------------------------------------

[[noreturn]] void emptyScalarConstantError();

template <class R>
R foldConstant(const std::function<R(const mpq_class&)>& leaf, const std::function<R(std::vector<R>)>& node,
               const std::vector<std::int64_t>& shape, const Constant& c) {
  // Recursion over the shape only (a handful of dimensions), never over elements.
  std::function<R(std::size_t, std::size_t, std::size_t)> go = [&](std::size_t dim, std::size_t begin,
                                                                   std::size_t end) -> R {
    if (dim == shape.size()) {
      if (begin >= end) emptyScalarConstantError();
      return leaf(c[begin]);
    }
    std::size_t chunk = 1;
    for (std::size_t k = dim + 1; k < shape.size(); ++k) chunk *= static_cast<std::size_t>(std::max<std::int64_t>(shape[k], 0));
    std::vector<R> parts;
    if (chunk == 0) {
      // Sub-tensors without elements: as many as the dimension says.
      for (std::int64_t k = 0; k < shape[dim]; ++k) parts.push_back(go(dim + 1, begin, begin));
      return node(std::move(parts));
    }
    for (std::size_t s = begin; s < end; s += chunk) parts.push_back(go(dim + 1, s, std::min(end, s + chunk)));
    return node(std::move(parts));
  };
  return go(0, 0, c.size());
}

} // namespace Torvane::Backend::Queries::Variable

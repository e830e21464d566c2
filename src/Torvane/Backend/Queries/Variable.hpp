#pragma once
// The variables of verifier queries: the user's quantified variables and the
// inputs and outputs of network applications.
//
// Only the records, their order and their printed forms are here so far;
// reduction, constants, naming and the JSON forms join this module with the
// network elimination.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Misc.hpp"

namespace Torvane::Backend::Queries::Variable {

using Torvane::Prelude::InputOrOutput;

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

// The user variable's name.
inline Torvane::Prelude::Doc prettyUserVariable(const UserVariable& v) { return Torvane::Prelude::Doc(v.userVarName); }

// The network's name, the application number in subscript digits, "[input]"
// or "[output]", then "!" and the element index when there is one: f₁[output]!2.
inline Torvane::Prelude::Doc prettyNetworkVariable(const NetworkVariable& v) {
  static const char* const subscripts[] = {"₀", "₁", "₂", "₃", "₄", "₅", "₆", "₇", "₈", "₉"};
  std::string text = v.networkName;
  std::string digits = std::to_string(v.application);
  for (char c : digits) text += (c >= '0' && c <= '9') ? std::string(subscripts[c - '0']) : std::string(1, c);
  text += v.inputOrOutput == InputOrOutput::Input ? "[input]" : "[output]";
  if (v.networkVarIndices) text += "!" + std::to_string(*v.networkVarIndices);
  return Torvane::Prelude::Doc(text);
}

// The form of the wrapped variable.
inline Torvane::Prelude::Doc prettyMixedVariable(const MixedVariable& v) {
  if (const auto* u = std::get_if<UserVariable>(&v)) return prettyUserVariable(*u);
  return prettyNetworkVariable(std::get<NetworkVariable>(v));
}

} // namespace Torvane::Backend::Queries::Variable

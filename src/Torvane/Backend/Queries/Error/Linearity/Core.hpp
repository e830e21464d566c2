#pragma once
// Where a linear quantity comes from, and the operation that made a
// constraint non-linear.
//
// Only the provenance types that the non-linearity message explains are here
// so far; linearities, their relations and the builtin set join this module
// with the linearity typing system.
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "Torvane/Prelude/Rc.hpp"
#include "Torvane/Syntax/Builtin.hpp"
#include "Torvane/Syntax/Name.hpp"
#include "Torvane/Syntax/Provenance.hpp"

namespace Torvane::Backend::Queries::Error::Linearity::Core {

struct LinearityProvenance;

// A quantified variable: where it is introduced and its name.
struct QuantifiedVariableProvenance {
  Syntax::Provenance provenance;
  Syntax::Name variable;
};

// A network's output: the network's declaration and its name.
struct NetworkOutputProvenance {
  Syntax::Provenance provenance;
  Syntax::Name network;
};

// A linear quantity passing into or out of a function.
struct LinFunctionProvenance {
  Syntax::Provenance provenance;
  // Never null; releasing a long chain is iterative (Rc).
  Torvane::Prelude::Rc<const LinearityProvenance> inner;
  Syntax::FunctionPosition position;
};

struct LinearityProvenance : Torvane::Prelude::RcObject {
  using Links = std::variant<QuantifiedVariableProvenance, NetworkOutputProvenance, LinFunctionProvenance>;

  LinearityProvenance() = default;
  // One of the links.
  template <class Link>
    requires std::is_constructible_v<Links, Link&&> && (!std::is_same_v<std::decay_t<Link>, LinearityProvenance>)
  LinearityProvenance(Link&& link) : value(std::forward<Link>(link)) {}

  Links value;
};

inline LinearityProvenance mkLinFunctionProvenance(Syntax::Provenance p, LinearityProvenance inner,
                                                   Syntax::FunctionPosition position) {
  return LinearityProvenance{LinFunctionProvenance{
      std::move(p), Torvane::Prelude::makeRc<const LinearityProvenance>(std::move(inner)), std::move(position)}};
}

// The operation that makes a constraint non-linear: its provenance, then the
// linearity provenances of its linear operands.
struct LinearTimesLinear {
  Syntax::Provenance provenance;
  LinearityProvenance left;
  LinearityProvenance right;
};
struct DivideByLinear {
  Syntax::Provenance provenance;
  LinearityProvenance denominator;
};
struct PowLinearBase {
  Syntax::Provenance provenance;
  LinearityProvenance base;
};
struct PowLinearExponent {
  Syntax::Provenance provenance;
  LinearityProvenance exponent;
};

using NonLinearitySource = std::variant<LinearTimesLinear, DivideByLinear, PowLinearBase, PowLinearExponent>;

// The debug text form. Provenances of either kind show as empty text, so
// only the alternative's name and the separating spaces remain
// ("LinearTimesLinear   "); parenthesised as an argument.
inline std::string showNonLinearitySource(const NonLinearitySource& s, int prec = 0) {
  static const char* const names[] = {"LinearTimesLinear   ", "DivideByLinear  ", "PowLinearBase  ",
                                      "PowLinearExponent  "};
  std::string text = names[s.index()];
  return prec > 10 ? "(" + text + ")" : text;
}

} // namespace Torvane::Backend::Queries::Error::Linearity::Core

#pragma once
// The outcome of verifying one single property, when outcomes, trees and
// whole specifications count as verified, and their printed forms: the
// coloured mark, the one-line status, the values of a counter-example or
// witness, and the specification summary.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Verify/Core.hpp"
#include "Torvane/Verify/Specification/Core.hpp"

namespace Torvane::Verify::Specification::Status {

using Torvane::Prelude::Doc;
using Torvane::Verify::Core::QueryResult;
using Torvane::Verify::Core::UserVariableAssignment;
using Core::MultiProperty;
using Core::Specification;

// `Trivial` b (decided while compiling), or `NonTrivial` with the `negated`
// flag of the deciding query set and its result over the user variables.
//
// A `NonTrivial` status may be a boundary status: the verifier's only point
// satisfies the query with its strict inequalities stated non-strict, and
// lies on the boundary of one of them (see `Check.hpp`). Its result is the
// `SAT` with that point, which is neither a counter-example nor a witness:
// the property is neither proved nor refuted, and it is not verified.
struct PropertyStatus {
  std::optional<bool> trivial;
  bool negated = false;
  QueryResult<UserVariableAssignment> result = QueryResult<UserVariableAssignment>::unsat();
  bool boundary = false;

  static PropertyStatus ofTrivial(bool b) { return PropertyStatus{b, false, QueryResult<UserVariableAssignment>::unsat()}; }
  static PropertyStatus ofOutcome(bool negated, QueryResult<UserVariableAssignment> r) {
    return PropertyStatus{std::nullopt, negated, std::move(r)};
  }
  // The verifier's point satisfies only the relaxed query.
  static PropertyStatus ofBoundary(bool negated, QueryResult<UserVariableAssignment> r) {
    return PropertyStatus{std::nullopt, negated, std::move(r), true};
  }
};

// Whether the outcome verifies the property: a witness of a property asked
// as it is, or no counter-example of a negated one.
constexpr bool evaluateQuery(bool negated, bool sat) noexcept { return sat != negated; }

bool isVerified(const PropertyStatus& status);
bool isVerified(const MultiProperty<PropertyStatus>& property);
bool isVerified(const Specification<PropertyStatus>& specification);

// "🗸" in vivid green when verified, "✗" in vivid red otherwise.
std::string statusSymbol(bool verified);
// "?" in vivid yellow: neither proved nor refuted (a boundary status).
std::string undecidedSymbol();
// The mark, " - " and what decided it: "(trivial)", "proved no
// counterexample exists", "witness found", ...; a boundary status says why
// the property named `name` is neither proved nor refuted.
Doc prettyPropertyStatus(const PropertyStatus& status, std::string_view name);

// The JSON form: {"tag": "Trivial", "contents": b}, or {"tag": "NonTrivial",
// "contents": [negated, result]} with the result's JSON form ("SAT" with the
// assignment or null, "UnSAT"). A boundary status has a third element, the
// string "boundary", and a "SAT" result. The reader accepts exactly these
// forms; its failures are `Torvane::Prelude::JsonDecodeError`s with the
// location and the type that failed.
Torvane::Prelude::Json propertyStatusToJson(const PropertyStatus& status);
PropertyStatus propertyStatusFromJson(const Torvane::Prelude::Json& json);

// The values of one variable in the language's tensor-literal notation:
// nested vectors of rational literals. A tensor whose inner dimension is 0
// and which holds no values is the empty vector; the walk never goes past
// the values it is given and never loops on a dimension alone.
std::string assignmentToText(const std::vector<std::int64_t>& dimensions, const std::vector<mpq_class>& values);
// "name: value" for one variable.
Doc prettyUserVariableAssignmentEntry(const Torvane::Backend::Queries::Variable::UserVariable& variable,
                                      const std::vector<mpq_class>& values);

// name!0, name!1, ... for the elements in order.
std::vector<std::pair<std::string, MultiProperty<PropertyStatus>>> nameSubProperties(
    const std::string& name, const std::vector<MultiProperty<PropertyStatus>>& elements);
Doc prettyMultiPropertyStatus(const std::string& name, const MultiProperty<PropertyStatus>& property);
// "Specification summary: true|false" and one line per property, indented.
Doc prettySpecificationStatus(const Specification<PropertyStatus>& specification);

} // namespace Torvane::Verify::Specification::Status

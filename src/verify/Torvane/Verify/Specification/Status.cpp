/*
 * Judges, prints and stores the outcomes of verified properties. The three isVerified overloads
 * build on each other, from one status through a tree of sub-properties to a whole specification,
 * and the printers take their marks, counts and final true or false from them, so text and verdict
 * agree. Throughout, a set trivial value takes precedence over the other fields, while a boundary
 * status has its own printed line and its own JSON shape. The JSON writer and reader mirror each
 * other and must be changed together.
 */
#include "Torvane/Verify/Specification/Status.hpp"

#include "Torvane/Expr/Boolean.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Logging/Class.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Verify::Specification::Status {

using Torvane::Prelude::hardline;

bool isVerified(const PropertyStatus& status) {
  // Tested first because ofTrivial leaves the other fields at their defaults: negated false and an
  // unsat result, which evaluateQuery would judge as not verified even for a trivially true
  // property.
  if (status.trivial) return *status.trivial;
  // The boundary flag has to veto the result. Such a status holds SAT, and with negated false
  // evaluateQuery(false, true) is true, so the property would pass on a point that is no genuine
  // witness.
  return !status.boundary && evaluateQuery(status.negated, status.result.isSAT());
}

bool isVerified(const MultiProperty<PropertyStatus>& property) {
  if (const auto* single = property.asSingle()) return isVerified(single->payload);
  // A node is the conjunction of its elements at whatever depth; a node without elements counts as
  // verified.
  for (const auto& element : *property.asMulti())
    if (!isVerified(element)) return false;
  return true;
}

bool isVerified(const Specification<PropertyStatus>& specification) {
  for (const auto& [name, property] : specification)
    if (!isVerified(property)) return false;
  return true;
}

std::string statusSymbol(bool verified) {
  using Torvane::Prelude::Colour;
  return verified ? Torvane::Prelude::setTextColour(Colour::Green, "🗸")
                  : Torvane::Prelude::setTextColour(Colour::Red, "✗");
}

std::string undecidedSymbol() { return Torvane::Prelude::setTextColour(Torvane::Prelude::Colour::Yellow, "?"); }

Doc prettyPropertyStatus(const PropertyStatus& status, std::string_view name) {
  // Handled before the normal path, which would give the red mark and could report the point as a
  // found witness or counterexample, though it is neither.
  if (status.boundary && !status.trivial)
    return Doc(undecidedSymbol()) + " " + "-" + " " +
           Doc("the verifier's point lies on the boundary of a strict inequality that the Marabou query format "
               "cannot state, so '" +
               std::string(name) + "' is neither proved nor refuted");
  const bool verified = isVerified(status);
  std::string description;
  if (status.trivial) {
    description = "(trivial)";
  } else {
    // The mark and the wording vary separately: unsat on a negated query prints a green "proved no
    // counterexample exists", but unsat on a query asked as it is prints a red "proved no witness
    // exists".
    const std::string w = status.negated ? "counterexample" : "witness";
    if (!status.result.isSAT()) description = "proved no " + w + " exists";
    else if (status.result.witness) description = w + " found";
    else description = "no " + w + " found";
  }
  return Doc(statusSymbol(verified)) + " " + "-" + " " + Doc(description);
}

namespace {

// The literal of the values [begin, end) under the dimensions from `dim` on.
void appendTensor(std::string& out, const std::vector<std::int64_t>& dims, std::size_t dim,
                  const std::vector<mpq_class>& values, std::size_t begin, std::size_t end) {
  // All dimensions are opened, so the range stands for one scalar. With an empty dimension list
  // this is reached on the first call, and there the check catches an empty value list.
  if (dim == dims.size()) {
    if (begin >= end)
      throw Torvane::Prelude::RunFailure("The verifier's assignment holds fewer values than its variable's size");
    out += Torvane::Syntax::printRational(values[begin]);
    return;
  }
  // The size of one sub-tensor; saturated so that huge crafted dimensions
  // cannot overflow. A sub-tensor of size 0 gives no chunks at all.
  std::size_t chunk = 1;
  // Only the dimensions after dim are multiplied; the size of dim itself is not consulted, since
  // the number of chunks follows from the values at hand. For dimensions {2, 3} and six values the
  // outer level has chunk 3 and opens [0, 3) and [3, 6); the inner level then has chunk 1 and
  // prints three values for each.
  for (std::size_t k = dim + 1; k < dims.size(); ++k) {
    const std::size_t d = dims[k] > 0 ? static_cast<std::size_t>(dims[k]) : 0;
    chunk = (d != 0 && chunk > SIZE_MAX / d) ? SIZE_MAX : chunk * d;
  }
  out += "[";
  // A chunk of 0 would never advance s, so the loop is skipped and the brackets stay empty.
  if (chunk != 0) {
    bool first = true;
    // Compares the remaining length before adding, because s + chunk could wrap around when chunk
    // is saturated. The last chunk is cut at end, so too few values give a shorter final vector
    // instead of a read past the list.
    for (std::size_t s = begin; s < end; s = (end - s > chunk) ? s + chunk : end) {
      if (!first) out += ", ";
      first = false;
      appendTensor(out, dims, dim + 1, values, s, end - s > chunk ? s + chunk : end);
    }
  }
  out += "]";
}

} // namespace

std::string assignmentToText(const std::vector<std::int64_t>& dimensions, const std::vector<mpq_class>& values) {
  std::string out;
  appendTensor(out, dimensions, 0, values, 0, values.size());
  return out;
}

Doc prettyUserVariableAssignmentEntry(const Torvane::Backend::Queries::Variable::UserVariable& variable,
                                      const std::vector<mpq_class>& values) {
  return Doc(variable.userVarName) + ":" + " " + Doc(assignmentToText(variable.userVarDimensions, values));
}

std::vector<std::pair<std::string, MultiProperty<PropertyStatus>>> nameSubProperties(
    const std::string& name, const std::vector<MultiProperty<PropertyStatus>>& elements) {
  std::vector<std::pair<std::string, MultiProperty<PropertyStatus>>> out;
  // Names grow with the depth of the tree: the first element of p is p!0, and the second element
  // of that one is p!0!1.
  for (std::size_t i = 0; i < elements.size(); ++i) out.emplace_back(name + "!" + std::to_string(i), elements[i]);
  return out;
}

Doc prettyMultiPropertyStatus(const std::string& name, const MultiProperty<PropertyStatus>& property) {
  if (const auto* single = property.asSingle()) return Doc(name) + " " + prettyPropertyStatus(single->payload, name);
  const auto& elements = *property.asMulti();
  // Counts direct elements, not leaves: an element that is itself a tree adds one only when
  // everything below it is verified.
  std::size_t verified = 0;
  for (const auto& e : elements)
    if (isVerified(e)) ++verified;
  std::vector<Doc> lines;
  for (const auto& [subName, sub] : nameSubProperties(name, elements)) lines.push_back(prettyMultiPropertyStatus(subName, sub));
  return Doc("Property") + " " + "'" + Doc(name) + "'" + ":" + " " + Doc(std::to_string(verified)) + "/" +
         Doc(std::to_string(elements.size())) + " " + "verified" +
         Torvane::Prelude::nest(2, hardline() + Torvane::Prelude::concatWith(lines, hardline()));
}

Doc prettySpecificationStatus(const Specification<PropertyStatus>& specification) {
  std::vector<Doc> lines;
  for (const auto& [name, property] : specification) lines.push_back(prettyMultiPropertyStatus(name, property));
  // A single boundary status is enough to turn the summary to false, although nothing was refuted.
  return Doc("Specification summary:") + " " + (isVerified(specification) ? "true" : "false") +
         Torvane::Prelude::nest(2, hardline() + Torvane::Prelude::concatWith(lines, hardline()));
}

namespace {

using Torvane::Prelude::Json;
using Torvane::Prelude::JsonDecodeError;
// Written and compared by the code below; with a different value here, boundary statuses stored
// earlier would be rejected on reading.
constexpr std::string_view boundaryMarker = "boundary";
constexpr std::string_view statusPairContext = "Torvane.Verify.Specification.Status.PropertyStatus";

PropertyStatus statusPayloadFromJson(const Json& value) {
  namespace JR = Torvane::Prelude::JsonReader;
  const std::string context(statusPairContext);
  const std::vector<Json>& items = JR::requireArray(value, context);
  if (items.size() != 2 && items.size() != 3)
    throw JsonDecodeError("parsing " + context + " failed, expected Array of length 2, but encountered Array of length " +
                          std::to_string(items.size()));
  PropertyStatus status;
  status.negated = JR::inIndex(0, [&] {
    if (items[0].kind() != Json::Kind::Bool) JR::fail(JR::kindMismatch("Bool", items[0]));
    return items[0].asBool();
  });
  status.result = JR::inIndex(1, [&] {
    return Torvane::Verify::Core::queryResultFromJson<UserVariableAssignment>(
        items[1], [](const Json& j) { return Torvane::Verify::Core::userVariableAssignmentFromJson(j); });
  });
  // Comes after the result has been read, because the SAT check inside depends on it. With two
  // elements, boundary keeps its default of false.
  if (items.size() == 3) {
    JR::inIndex(2, [&] {
      if (items[2].kind() != Json::Kind::String || items[2].asString() != boundaryMarker)
        throw JsonDecodeError("parsing " + context + " failed, expected the String \"" + std::string(boundaryMarker) +
                              "\" as the third element");
      if (!status.result.isSAT())
        throw JsonDecodeError("parsing " + context + " failed, a boundary status must hold a SAT result");
      return 0;
    });
    status.boundary = true;
  }
  return status;
}

} // namespace

Json propertyStatusToJson(const PropertyStatus& status) {
  using Torvane::Expr::Boolean::MaybeTrivial;
  // Wraps a pointer to the caller's status to avoid copying the result. When trivial is set, the
  // negated, result and boundary fields are not written at all.
  const auto structure = status.trivial ? MaybeTrivial<const PropertyStatus*>::Trivial(*status.trivial)
                                        : MaybeTrivial<const PropertyStatus*>::NonTrivial(&status);
  return Torvane::Expr::Boolean::encodeMaybeTrivial(
      [](const PropertyStatus* s) {
        std::vector<Json> items{Json::boolean(s->negated),
                                Torvane::Verify::Core::queryResultToJson(
                                    s->result, [](const UserVariableAssignment& a) {
                                      return Torvane::Verify::Core::userVariableAssignmentToJson(a);
                                    })};
        // Appended only when set, so the reader can tell the two forms apart by the array's
        // length.
        if (s->boundary) items.push_back(Json::string(std::string(boundaryMarker)));
        return Json::array(std::move(items));
      },
      structure);
}

PropertyStatus propertyStatusFromJson(const Json& json) {
  const auto structure = Torvane::Expr::Boolean::decodeMaybeTrivial<PropertyStatus>(
      [](const Json& value) { return statusPayloadFromJson(value); }, json);
  if (structure.isTrivial()) return PropertyStatus::ofTrivial(structure.trivialValue());
  return structure.payload();
}

} // namespace Torvane::Verify::Specification::Status

#pragma once
// What has to be verified: the tree of single properties of each property
// declaration (`MultiProperty`), the specification (`Specification`), and the
// specification cache index that accompanies a folder of compiled queries,
// with their JSON forms. The plan types of one single property are in
// `Verify/Specification/Plan.hpp`.
//
// JSON readers throw `Prelude::JsonDecodeError`s (located ones as
// `Prelude::JsonLocatedError`, with path and reason); the folder readers turn
// any of them into their own message.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Backend/Queries/Variable.hpp"
#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Prelude/JsonReader.hpp"
#include "Torvane/Resource.hpp"
#include "Torvane/Verify/Core.hpp"

namespace Torvane::Verify::Specification::Core {

using Torvane::Prelude::Json;
using Torvane::Verify::Core::PropertyAddress;

// The payload of the cache index: no data.
struct Unit {
  friend bool operator==(Unit, Unit) noexcept { return true; }
};

// The tree of single properties of one property declaration: a single
// property with its address and payload, or the sub-properties of a
// property that is a vector of properties, in element order.
template <class P>
struct MultiProperty {
  struct Single {
    PropertyAddress address;
    P payload;
  };
  std::variant<Single, std::vector<MultiProperty>> node;

  static MultiProperty single(PropertyAddress address, P payload) {
    return MultiProperty{Single{std::move(address), std::move(payload)}};
  }
  static MultiProperty multi(std::vector<MultiProperty> children) { return MultiProperty{std::move(children)}; }

  const Single* asSingle() const noexcept { return std::get_if<Single>(&node); }
  const std::vector<MultiProperty>* asMulti() const noexcept { return std::get_if<std::vector<MultiProperty>>(&node); }
};

// One pair per compiled property declaration, in declaration order.
template <class P>
using Specification = std::vector<std::pair<std::string, MultiProperty<P>>>;

// The hash (`Resource::hashBytes`) of every plan and query file of the
// compilation, by file name in the folder.
using CompiledFileHashes = std::map<std::string, std::int64_t>;

struct SpecificationCacheIndex {
  Torvane::Resource::ResourcesIntegrityInfo resourcesIntegrityInfo;
  Specification<Unit> properties;
  // Absent in an index written before the files were recorded: such a
  // folder is read, its plans and queries unchecked.
  std::optional<CompiledFileHashes> compiledFileHashes;
};

// The addresses of the single properties, depth first, left to right.
template <class P>
std::vector<PropertyAddress> multiPropertyAddresses(const MultiProperty<P>& property) {
  std::vector<PropertyAddress> out;
  // Explicit stack: a crafted index cannot overflow the call stack.
  std::vector<const MultiProperty<P>*> todo{&property};
  while (!todo.empty()) {
    const MultiProperty<P>* p = todo.back();
    todo.pop_back();
    if (const auto* s = p->asSingle()) {
      out.push_back(s->address);
    } else {
      const auto& children = *p->asMulti();
      for (auto it = children.rbegin(); it != children.rend(); ++it) todo.push_back(&*it);
    }
  }
  return out;
}

// ---- JSON --------------------------------------------------------------------------

inline constexpr std::string_view cacheIndexContext =
    "Torvane.Verify.Specification.SpecificationCacheIndex(SpecificationCacheIndex)";
inline constexpr std::string_view multiPropertyContext = "Torvane.Verify.Specification.MultiProperty";
// The index's member holding `compiledFileHashes`: an object from file
// name to hash. Readers that do not know it ignore it.
inline constexpr std::string_view compiledFileHashesKey = "compiledFileHashes";

// The deepest nesting of sub-property lists a reader accepts: far beyond any
// tensor of properties a specification can declare, small enough that a
// crafted file cannot exhaust the stack.
inline constexpr std::size_t maxJsonNestingDepth = 1000;

// {"tag": "SingleProperty", "contents": [address, payload]} or
// {"tag": "MultiProperty", "contents": [children...]}.
template <class P, class ToJson>
Json multiPropertyToJson(const MultiProperty<P>& property, ToJson&& payloadToJson) {
  if (const auto* s = property.asSingle())
    return Json::object({{"tag", Json::string("SingleProperty")},
                         {"contents", Json::array({Torvane::Verify::Core::propertyAddressToJson(s->address),
                                                   payloadToJson(s->payload)})}});
  std::vector<Json> children;
  for (const auto& child : *property.asMulti()) children.push_back(multiPropertyToJson(child, payloadToJson));
  return Json::object({{"tag", Json::string("MultiProperty")}, {"contents", Json::array(std::move(children))}});
}

template <class P, class ToJson>
Json specificationToJson(const Specification<P>& specification, ToJson&& payloadToJson) {
  std::vector<Json> items;
  for (const auto& [name, property] : specification)
    items.push_back(Json::array({Json::string(name), multiPropertyToJson(property, payloadToJson)}));
  return Json::array(std::move(items));
}

inline Json unitToJson(const Unit&) { return Json::array({}); }

Json specificationCacheIndexToJson(const SpecificationCacheIndex& index);

// Whether containers nest deeper than `limit` in the value (an iterative
// walk, so a crafted file is refused before any recursive reader sees it).
bool jsonNestsDeeperThan(const Json& value, std::size_t limit);

namespace detail {
// The tag of a property object: true for "SingleProperty", false for
// "MultiProperty"; throws the failures of a malformed object.
bool readMultiPropertyTag(const Json& value);
// The "contents" of the constructor, checked to be an array (of exactly two
// elements for a single property).
const std::vector<Json>& readMultiPropertyContents(const Json& value, bool single);
[[noreturn]] void tooDeeplyNested();
std::string readPropertyName(const Json& value);
} // namespace detail

template <class P, class FromJson>
MultiProperty<P> multiPropertyFromJson(const Json& value, FromJson&& payloadFromJson, std::size_t depth = 0) {
  using Torvane::Prelude::JsonReader::inIndex;
  using Torvane::Prelude::JsonReader::inKey;
  if (depth > maxJsonNestingDepth) detail::tooDeeplyNested();
  const bool single = detail::readMultiPropertyTag(value);
  const std::vector<Json>& contents = detail::readMultiPropertyContents(value, single);
  return inKey("contents", [&] {
    if (single) {
      PropertyAddress address = inIndex(0, [&] { return Torvane::Verify::Core::propertyAddressFromJson(contents[0]); });
      P payload = inIndex(1, [&] { return P(payloadFromJson(contents[1])); });
      return MultiProperty<P>::single(std::move(address), std::move(payload));
    }
    std::vector<MultiProperty<P>> children;
    children.reserve(contents.size());
    for (std::size_t i = 0; i < contents.size(); ++i)
      children.push_back(inIndex(i, [&] { return multiPropertyFromJson<P>(contents[i], payloadFromJson, depth + 1); }));
    return MultiProperty<P>::multi(std::move(children));
  });
}

template <class P, class FromJson>
Specification<P> specificationFromJson(const Json& value, FromJson&& payloadFromJson) {
  using Torvane::Prelude::JsonReader::inIndex;
  const std::vector<Json>& items = Torvane::Prelude::JsonReader::requireArray(value, "[]");
  Specification<P> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    out.push_back(inIndex(i, [&] {
      if (items[i].kind() != Json::Kind::Array || items[i].asArray().size() != 2)
        throw Torvane::Prelude::JsonDecodeError("expected a pair of a property name and a property");
      const auto& pair = items[i].asArray();
      std::string name = inIndex(0, [&] { return detail::readPropertyName(pair[0]); });
      MultiProperty<P> property = inIndex(1, [&] { return multiPropertyFromJson<P>(pair[1], payloadFromJson); });
      return std::pair<std::string, MultiProperty<P>>(std::move(name), std::move(property));
    }));
  }
  return out;
}

// The unit payload: whatever stands in its place is accepted.
inline Unit unitFromJson(const Json&) { return Unit{}; }

SpecificationCacheIndex specificationCacheIndexFromJson(const Json& value);

} // namespace Torvane::Verify::Specification::Core

/*
 * Converts the specification cache index to JSON and back, and holds the parts of the property
 * tree reader that do not depend on the payload type. Reading starts with an iterative depth check
 * of the whole value, because the tree templates that run after it recurse. Those templates call
 * the `detail` functions here for the tag, contents and name they meet. Malformed input leaves as
 * an exception, so no partly filled index is returned.
 */
#include "Torvane/Verify/Specification/Core.hpp"

namespace Torvane::Verify::Specification::Core {

namespace JR = Torvane::Prelude::JsonReader;
using JR::inKey;
using JR::requireMember;
using JR::requireObject;
using Torvane::Prelude::JsonDecodeError;

Json specificationCacheIndexToJson(const SpecificationCacheIndex& index) {
  std::vector<Json::Member> members{
      {"resourcesIntegrityInfo", Torvane::Resource::resourcesIntegrityInfoToJson(index.resourcesIntegrityInfo)},
      {"properties", specificationToJson(index.properties, unitToJson)}};
  // Left out when absent, not written as an empty object: the reader turns a missing member into
  // nullopt, which means unchecked, while an empty object would mean that no file was recorded.
  if (index.compiledFileHashes) {
    std::vector<Json::Member> hashes;
    for (const auto& [name, hash] : *index.compiledFileHashes) hashes.emplace_back(name, Json::integer(hash));
    members.emplace_back(std::string(compiledFileHashesKey), Json::object(std::move(hashes)));
  }
  return Json::object(std::move(members));
}

// The root has depth 0, and scalars count as well as containers: with limit 1, [[5]] is too deep
// because the 5 stands at depth 2, while [5] passes.
bool jsonNestsDeeperThan(const Json& value, std::size_t limit) {
  std::vector<std::pair<const Json*, std::size_t>> todo{{&value, 0}};
  while (!todo.empty()) {
    auto [v, depth] = todo.back();
    todo.pop_back();
    if (depth > limit) return true;
    if (v->kind() == Json::Kind::Array)
      for (const Json& item : v->asArray()) todo.emplace_back(&item, depth + 1);
    else if (v->kind() == Json::Kind::Object)
      for (const auto& member : v->asObject()) todo.emplace_back(&member.second, depth + 1);
  }
  return false;
}

// With 1000 sub-property levels allowed, the limit comes to 2 * 1000 + 16 = 2016. The recursive
// readers run after this check; `multiPropertyFromJson` keeps its own count of levels.
SpecificationCacheIndex specificationCacheIndexFromJson(const Json& value) {
  // A sub-property level is two JSON levels; the index wraps them in a few more.
  if (jsonNestsDeeperThan(value, 2 * maxJsonNestingDepth + 16)) detail::tooDeeplyNested();
  requireObject(value, cacheIndexContext);
  SpecificationCacheIndex index;
  const Json& info = requireMember(value, "resourcesIntegrityInfo", cacheIndexContext);
  index.resourcesIntegrityInfo =
      inKey("resourcesIntegrityInfo", [&] { return Torvane::Resource::resourcesIntegrityInfoFromJson(info); });
  const Json& properties = requireMember(value, "properties", cacheIndexContext);
  index.properties = inKey("properties", [&] { return specificationFromJson<Unit>(properties, unitFromJson); });
  if (const Json* hashes = value.member(compiledFileHashesKey)) {
    index.compiledFileHashes = inKey(compiledFileHashesKey, [&] {
      requireObject(*hashes, "CompiledFileHashes");
      CompiledFileHashes out;
      for (const auto& entry : hashes->asObject()) {
        // Named members rather than a structured binding: the lambda below
        // captures them.
        const auto& name = entry.first;
        const auto& hash = entry.second;
        // Each name becomes a path in the folder.
        if (!Torvane::Verify::Core::isSafePathComponent(name))
          throw JsonDecodeError("the file name \"" + (name.size() > 100 ? name.substr(0, 100) + "..." : name) +
                                "\" is not a name in the folder");
        // A name that occurs twice keeps its last hash.
        out.insert_or_assign(name, inKey(name, [&] { return JR::readInt64(hash); }));
      }
      return out;
    });
  }
  return index;
}

namespace detail {

// A missing tag and a tag that is not a string give the same failure. An unknown tag is quoted up
// to its first 100 characters.
bool readMultiPropertyTag(const Json& value) {
  requireObject(value, multiPropertyContext);
  const Json* tag = value.member("tag");
  if (!tag || tag->kind() != Json::Kind::String)
    throw JsonDecodeError("parsing " + std::string(multiPropertyContext) + " failed, key \"tag\" not found");
  const std::string& t = tag->asString();
  if (t == "SingleProperty") return true;
  if (t == "MultiProperty") return false;
  throw JsonDecodeError("parsing " + std::string(multiPropertyContext) +
                        " failed, expected tag field to be one of [\"SingleProperty\", \"MultiProperty\"], but found "
                        "tag \"" +
                        (t.size() > 100 ? t.substr(0, 100) + "..." : t) + "\"");
}

// The returned reference points into `value`, which must outlive it. A single property needs
// exactly two elements, which lets the caller index 0 and 1 without a check; a multi-property may
// have no children.
const std::vector<Json>& readMultiPropertyContents(const Json& value, bool single) {
  const std::string context =
      std::string(multiPropertyContext) + (single ? "(SingleProperty)" : "(MultiProperty)");
  const Json& contents = requireMember(value, "contents", context);
  return inKey("contents", [&]() -> const std::vector<Json>& {
    if (!single) return JR::requireArray(contents, "[]");
    const std::vector<Json>& items = JR::requireArray(contents, context);
    if (items.size() != 2)
      throw JsonDecodeError("parsing " + context + " failed, expected Array of length 2, but encountered Array of length " +
                            std::to_string(items.size()));
    return items;
  });
}

void tooDeeplyNested() {
  throw JsonDecodeError("properties nested more than " + std::to_string(maxJsonNestingDepth) + " levels deep");
}

std::string readPropertyName(const Json& value) { return JR::readText(value); }

} // namespace detail

} // namespace Torvane::Verify::Specification::Core

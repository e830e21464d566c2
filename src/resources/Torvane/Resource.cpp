/*
 * Hashes the files of a run into integrity records, checks those records against the files later,
 * and converts them to and from JSON. Both making and checking a record go through
 * hashFileContents, so a stored hash and a fresh one are comparable; they differ in what an
 * unreadable file means, which ends the run when a record is made but is a Missing status when it
 * is checked. The checks feed a variant of missing or altered records, which the printing
 * functions turn into a message. A decoded record can also be turned back into Resources without
 * reading any file.
 */
#include "Torvane/Resource.hpp"

#include <cerrno>
#include <iostream>
#include <limits>
#include <variant>

#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/IO.hpp"

namespace Torvane::Resource {

using Prelude::Doc;
using Prelude::Json;

// ---- Printing -----------------------------------------------------------------------

Doc prettyResourceIntegrityInfo(const ResourceIntegrityInfo& info) {
  return Prelude::pretty(info.name) + " " + Prelude::parens(Prelude::pretty(info.filePath));
}

namespace {

// The heading, an empty line, the records one per line indented by two, an
// empty line and the closing sentence.
Doc integrityMessage(const Doc& heading, const std::vector<ResourceIntegrityInfo>& infos, const Doc& closing) {
  // An indented block is built from all records at once, so the indent of two applies to each line
  // of the list and not just the first.
  std::vector<Doc> lines;
  lines.reserve(infos.size());
  for (const auto& info : infos) lines.push_back(prettyResourceIntegrityInfo(info));
  return heading + Prelude::line() + Prelude::line() + Prelude::indent(2, Prelude::vsep(lines)) + Prelude::line() +
      Prelude::line() + closing;
}

} // namespace

Doc prettyResourceIntegrityError(const ResourceIntegrityError& error) {
  if (const auto* altered = std::get_if<AlteredResources>(&error))
    return integrityMessage("The following resources have been altered since verification was last run:",
                            altered->resources, "To fix this problem, use Torvane to re-verify the specification.");
  // With only two alternatives, a failed get_if above means this get finds MissingResources.
  const auto& missing = std::get<MissingResources>(error).resources;
  // One missing file gives "the new location.", two give "the new locations."; the same word
  // serves both places in the sentence.
  const std::string where = missing.size() == 1 ? "location" : "locations";
  return integrityMessage(
      "The following resources cannot not be found:", missing,
      Prelude::pretty("To fix this problem, either move the missing files back to the " + where +
                      " above or use Torvane to re-compile the specification with the new " + where + "."));
}

// ---- Hashing ------------------------------------------------------------------------

namespace {

// Stored hashes depend on both constants: with either changed, files that were not touched would
// be reported as Altered.
constexpr std::uint64_t fnvPrime = 1099511628211ULL;
constexpr std::uint64_t fnvOffsetBasis = 14695981039346656037ULL;

} // namespace

std::uint64_t hashStart(std::uintmax_t length) noexcept {
  // This is one ordinary hashing step from the offset basis, with the length standing where a byte
  // would.
  return (fnvOffsetBasis * fnvPrime) ^ static_cast<std::uint64_t>(length);
}

std::uint64_t hashMore(std::uint64_t h, std::string_view bytes) noexcept {
  // Bytes must be read as unsigned: a signed 0xFF would widen to 64 set bits and flip the upper
  // part of the state as well.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  // Each byte depends on the state before it; eight steps a round only save
  // the loop's own tests.
  for (; n >= 8; n -= 8, p += 8) {
    h = (h * fnvPrime) ^ p[0];
    h = (h * fnvPrime) ^ p[1];
    h = (h * fnvPrime) ^ p[2];
    h = (h * fnvPrime) ^ p[3];
    h = (h * fnvPrime) ^ p[4];
    h = (h * fnvPrime) ^ p[5];
    h = (h * fnvPrime) ^ p[6];
    h = (h * fnvPrime) ^ p[7];
  }
  // Takes the bytes left over from the rounds of eight: 19 bytes make two rounds and three steps
  // here. Since the state carries over, splitting the input into pieces elsewhere gives the same
  // result.
  for (; n > 0; --n, ++p) h = (h * fnvPrime) ^ *p;
  return h;
}

std::int64_t hashBytes(std::string_view bytes) noexcept {
  // The cast keeps the bit pattern, so a state with all 64 bits set becomes -1.
  return static_cast<std::int64_t>(hashMore(hashStart(bytes.size()), bytes));
}

std::int64_t hashFileContents(const std::string& path) {
  // The length seeds the hash, so it is taken when the file is opened; a
  // file whose length changes while it is read has no stable hash and is
  // reported as unreadable.
  std::uintmax_t expected = 0;
  // Counts the bytes delivered, to be compared with the length announced at opening.
  std::uintmax_t read = 0;
  std::uint64_t h = 0;
  Prelude::readFileInPieces(
      path, std::nullopt,
      [&](std::uintmax_t size) {
        expected = size;
        // Overwrites the state, so the size has to arrive before the first piece of contents.
        h = hashStart(size);
      },
      [&](std::string_view bytes) {
        read += bytes.size();
        h = hashMore(h, bytes);
      });
  // Catches both growth and shrinkage. Throwing the same type as a read failure lets the callers
  // handle both in one place.
  if (read != expected) throw Prelude::IOFailure(path, "hGetContents", EAGAIN, "the file changed while it was read");
  return static_cast<std::int64_t>(h);
}

ResourceIntegrityInfo generateResourceIntegrityInfo(const std::string& name, const std::string& path) {
  std::int64_t hash = 0;
  // Only IOFailure is translated into the run's own failure; other exceptions pass through
  // unchanged.
  try {
    hash = hashFileContents(path);
  } catch (const Prelude::IOFailure& e) {
    const Doc message = Prelude::pretty("Error occured while reading") + " " + Prelude::squotes(Prelude::pretty(path)) +
        ":" + Prelude::line() + Prelude::indent(2, Prelude::pretty(std::string(e.what())));
    throw Prelude::RunFailure(Prelude::layoutAsText(message));
  }
  return ResourceIntegrityInfo{name, path, hash};
}

ResourcesIntegrityInfo generateResourcesIntegrityInfo(const Resources& resources) {
  ResourcesIntegrityInfo out;
  out.specificationSummary = generateResourceIntegrityInfo("specification", resources.specification);
  // Iterating a map gives ascending names, so equal inputs produce the records in the same order.
  for (const auto& [name, path] : resources.networks)
    out.networkSummaries.push_back(generateResourceIntegrityInfo(name, path));
  for (const auto& [name, path] : resources.datasets)
    out.datasetSummaries.push_back(generateResourceIntegrityInfo(name, path));
  // Copied as they are: with no file to hash, parameters play no part in the later integrity
  // check.
  out.parameterSummaries = resources.parameters;
  return out;
}

// ---- Checking -----------------------------------------------------------------------

ResourceIntegrityStatus checkResourceIntegrity(const ResourceIntegrityInfo& info) {
  std::int64_t hash = 0;
  try {
    // The path is used as recorded, so a relative one is resolved against the working directory of
    // the checking process.
    hash = hashFileContents(info.filePath);
  } catch (const Prelude::IOFailure&) {
    return ResourceIntegrityStatus::Missing;
  }
  return hash == info.fileHash ? ResourceIntegrityStatus::Unchanged : ResourceIntegrityStatus::Altered;
}

std::pair<std::vector<ResourceIntegrityInfo>, std::vector<ResourceIntegrityInfo>> checkResourcesIntegrity(
    const std::vector<ResourceIntegrityInfo>& infos) {
  std::vector<ResourceIntegrityInfo> missing;
  std::vector<ResourceIntegrityInfo> altered;
  for (const auto& info : infos) {
    // Each file is hashed once, and a missing one does not stop the loop, so a single report can
    // list every problem of its kind.
    switch (checkResourceIntegrity(info)) {
    case ResourceIntegrityStatus::Missing: missing.push_back(info); break;
    case ResourceIntegrityStatus::Altered: altered.push_back(info); break;
    case ResourceIntegrityStatus::Unchanged: break;
    }
  }
  return {std::move(missing), std::move(altered)};
}

std::optional<ResourceIntegrityError> checkIntegrityOfResources(const ResourcesIntegrityInfo& info) {
  std::vector<ResourceIntegrityInfo> all{info.specificationSummary};
  all.insert(all.end(), info.networkSummaries.begin(), info.networkSummaries.end());
  all.insert(all.end(), info.datasetSummaries.begin(), info.datasetSummaries.end());
  auto [missing, altered] = checkResourcesIntegrity(all);
  // Altered files found alongside missing ones are dropped here; they surface on a later check,
  // once nothing is missing.
  if (!missing.empty()) return MissingResources{std::move(missing)};
  if (!altered.empty()) return AlteredResources{std::move(altered)};
  return std::nullopt;
}

// ---- Rebuilding the resources ---------------------------------------------------------

ResourceMap reparseResourceType(const std::vector<ResourceIntegrityInfo>& infos) {
  ResourceMap out;
  for (const auto& info : infos) out.emplace(info.name, info.filePath); // the first record of a name wins
  return out;
}

Resources reparseResources(const ResourcesIntegrityInfo& info) {
  // The hashes are left behind, and no file is opened or checked for existence.
  return Resources{info.specificationSummary.filePath, reparseResourceType(info.networkSummaries),
                   reparseResourceType(info.datasetSummaries), info.parameterSummaries};
}

// ---- JSON -----------------------------------------------------------------------------

std::int64_t recordInt64FromJson(const Json& json, const Prelude::JsonPath& at) {
  namespace R = Prelude::JsonReader;
  R::requireKind(json, Json::Kind::Number, "", at);
  // The exponent is bounded, so "1e999999999" fails quickly.
  constexpr R::IntegerBounds bounds{std::numeric_limits<std::size_t>::max(), 100000, 19};
  const auto value = R::integerValue(json.numberText(), bounds);
  const mpz_class* v = std::get_if<mpz_class>(&value);
  // The null test comes first because the value may hold no integer at all. The range test then
  // rejects 9223372036854775808, one above the maximum, while -9223372036854775808 still passes.
  if (!v || *v > std::numeric_limits<std::int64_t>::max() || *v < std::numeric_limits<std::int64_t>::min())
    R::failAt(at,
              "parsing Int64 failed, value is either floating or will cause over or underflow " + json.numberText());
  // get_si would silently cut off a larger number, so it relies on the range test above.
  return static_cast<std::int64_t>(v->get_si());
}

Json resourceIntegrityInfoToJson(const ResourceIntegrityInfo& info) {
  return Json::object({{"name", Json::string(info.name)},
                       {"filePath", Json::string(info.filePath)},
                       {"fileHash", Json::integer(info.fileHash)}});
}

Json resourcesIntegrityInfoToJson(const ResourcesIntegrityInfo& info) {
  // Networks and datasets share this conversion, which keeps the order of the records.
  auto list = [](const std::vector<ResourceIntegrityInfo>& infos) {
    std::vector<Json> items;
    items.reserve(infos.size());
    for (const auto& i : infos) items.push_back(resourceIntegrityInfoToJson(i));
    return Json::array(std::move(items));
  };
  std::vector<Json::Member> parameters;
  // Parameters become members keyed by name rather than an array of records, matching what the
  // decoder below expects.
  for (const auto& [name, value] : info.parameterSummaries) parameters.emplace_back(name, Json::string(value));
  return Json::object({{"specificationSummary", resourceIntegrityInfoToJson(info.specificationSummary)},
                       {"networkSummaries", list(info.networkSummaries)},
                       {"datasetSummaries", list(info.datasetSummaries)},
                       {"parameterSummaries", Json::object(std::move(parameters))}});
}

ResourceIntegrityInfo resourceIntegrityInfoFromJson(const Json& json, const Prelude::JsonPath& at) {
  using namespace Prelude::JsonReader;
  // The context wraps the whole body, so a failure in any field carries this type's name in its
  // message.
  return withContext("Torvane.Resource.ResourceIntegrityInfo(ResourceIntegrityInfo)", [&] {
    requireObject(json, "", at);
    ResourceIntegrityInfo out;
    out.name = readText(requireMember(json, "name", "", at), at.key("name"));
    out.filePath = readText(requireMember(json, "filePath", "", at), at.key("filePath"));
    // Each field extends the path with its own key, so an error points at the field and not at the
    // enclosing record.
    out.fileHash = recordInt64FromJson(requireMember(json, "fileHash", "", at), at.key("fileHash"));
    return out;
  });
}

ResourcesIntegrityInfo resourcesIntegrityInfoFromJson(const Json& json, const Prelude::JsonPath& at) {
  using namespace Prelude::JsonReader;
  return withContext("Torvane.Resource.ResourcesIntegrityInfo(ResourcesIntegrityInfo)", [&] {
    requireObject(json, "", at);
    auto record = [](const Json& j, const Prelude::JsonPath& p) { return resourceIntegrityInfoFromJson(j, p); };
    ResourcesIntegrityInfo out;
    // The nested decoder adds its own context inside this one, so a bad hash here names both
    // types, this one first.
    out.specificationSummary = resourceIntegrityInfoFromJson(requireMember(json, "specificationSummary", "", at),
                                                             at.key("specificationSummary"));
    out.networkSummaries =
        readListAt(requireMember(json, "networkSummaries", "", at), at.key("networkSummaries"), record);
    out.datasetSummaries =
        readListAt(requireMember(json, "datasetSummaries", "", at), at.key("datasetSummaries"), record);
    const Prelude::JsonPath paramsAt = at.key("parameterSummaries");
    const Json& params = requireMember(json, "parameterSummaries", "", at);
    requireObject(params, "Map", paramsAt);
    // For a repeated name the last value would win, unlike reparseResourceType, where the first
    // does.
    for (const auto& [name, value] : params.asObject())
      out.parameterSummaries.insert_or_assign(name, readText(value, paramsAt.key(name)));
    return out;
  });
}

} // namespace Torvane::Resource

#pragma once
// External resources: their kinds, the record of the resources named for
// one run, and the integrity records (file hashes) that tie compiled
// queries to the exact files they were compiled from.
//
// This header is included by the diagnostics library, so it stays light:
// the file operations and the JSON forms are declared here and defined in
// Resource.cpp (library torvane_resources).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Prelude/JsonReader.hpp"

namespace Torvane::Resource {

enum class ExternalResource : std::uint8_t { Network, Dataset, Parameter };

// "network", "dataset", "parameter".
inline Prelude::Doc prettyExternalResource(ExternalResource r) {
  switch (r) {
  case ExternalResource::Network: return "network";
  case ExternalResource::Dataset: return "dataset";
  case ExternalResource::Parameter: break;
  }
  return "parameter";
}

// The debug text form: the constructor's name.
inline std::string showExternalResource(ExternalResource r) {
  switch (r) {
  case ExternalResource::Network: return "Network";
  case ExternalResource::Dataset: return "Dataset";
  case ExternalResource::Parameter: break;
  }
  return "Parameter";
}

// The file extensions (with their leading dot) accepted for a kind.
inline std::vector<std::string> supportedFileFormats(ExternalResource r) {
  switch (r) {
  case ExternalResource::Network: return {".onnx"};
  case ExternalResource::Dataset: return {".idx"};
  case ExternalResource::Parameter: break;
  }
  return {};
}

// ---- The resources of one run ------------------------------------------------------

// Name -> file path (networks, datasets) or value text (parameters), exactly
// as given on the command line; ordered by name.
using ResourceMap = std::map<std::string, std::string>;

struct Resources {
  std::string specification;  // the specification's path as the user wrote it
  ResourceMap networks;
  ResourceMap datasets;
  ResourceMap parameters;
};

// ---- Integrity records -------------------------------------------------------------

// One file: its resource name ("specification" for the specification), its
// path as given (never made absolute) and the hash of its contents.
struct ResourceIntegrityInfo {
  std::string name;
  std::string filePath;
  std::int64_t fileHash = 0;
};

// A compiled specification's record: the specification, then one record per
// network and per dataset (in ascending name order when made here; a decoded
// record keeps its file's order), and the parameter values unchanged
// (parameters have no file).
struct ResourcesIntegrityInfo {
  ResourceIntegrityInfo specificationSummary;
  std::vector<ResourceIntegrityInfo> networkSummaries;
  std::vector<ResourceIntegrityInfo> datasetSummaries;
  ResourceMap parameterSummaries;
};

// "name (path)"; the hash is not printed.
Prelude::Doc prettyResourceIntegrityInfo(const ResourceIntegrityInfo& info);

enum class ResourceIntegrityStatus : std::uint8_t { Unchanged, Altered, Missing };

// The failure of a whole record: the records whose files cannot be read, or
// (when none is missing) those whose contents changed. Never empty.
struct MissingResources {
  std::vector<ResourceIntegrityInfo> resources;
};
struct AlteredResources {
  std::vector<ResourceIntegrityInfo> resources;
};
using ResourceIntegrityError = std::variant<MissingResources, AlteredResources>;

// The message listing the files and how to put the situation right; no part
// is wrapped to the page width.
Prelude::Doc prettyResourceIntegrityError(const ResourceIntegrityError& error);

// The hash of a file's whole contents: FNV-1 over its bytes (64-bit
// arithmetic, wrapping), seeded with (offset basis * prime) xor the file's
// length, read as a signed integer. The file is read in pieces, whatever
// its size (networks may be gigabytes). A read failure, or a length that
// changes while the file is read, throws IOFailure.
std::int64_t hashFileContents(const std::string& path);
// The same function over bytes already in memory.
std::int64_t hashBytes(std::string_view bytes) noexcept;
// The same function in steps, for bytes that come in pieces: the state
// seeded with the whole length, then each piece in order; the hash is the
// final state read as a signed integer.
std::uint64_t hashStart(std::uintmax_t length) noexcept;
std::uint64_t hashMore(std::uint64_t state, std::string_view bytes) noexcept;

// The record of one file. A file that cannot be read ends the run: a
// `RunFailure` with the message "Error occured while reading '<path>':" and
// the failure's description indented by two (standard error, status 1)
// unwinds to the entry function, which reports it.
ResourceIntegrityInfo generateResourceIntegrityInfo(const std::string& name, const std::string& path);
// The record of a run: the specification, the networks, then the datasets,
// read in that order (the first unreadable file ends the run).
ResourcesIntegrityInfo generateResourcesIntegrityInfo(const Resources& resources);

// Reads and hashes the file again; any read failure counts as `Missing`.
ResourceIntegrityStatus checkResourceIntegrity(const ResourceIntegrityInfo& info);
// (missing, altered), each in input order.
std::pair<std::vector<ResourceIntegrityInfo>, std::vector<ResourceIntegrityInfo>> checkResourcesIntegrity(
    const std::vector<ResourceIntegrityInfo>& infos);
// The specification, the networks, then the datasets are checked; missing
// files are reported before (and instead of) altered ones.
std::optional<ResourceIntegrityError> checkIntegrityOfResources(const ResourcesIntegrityInfo& info);

// Name -> path of the records; for a repeated name the first record wins.
ResourceMap reparseResourceType(const std::vector<ResourceIntegrityInfo>& infos);
// The `Resources` a record was made from.
Resources reparseResources(const ResourcesIntegrityInfo& info);

// ---- JSON forms --------------------------------------------------------------------

// A signed 64-bit integer of a record at `at` (a number text such as "1.0"
// or "1e3" with an integral value is one): "expected Number, but
// encountered ..." or "parsing Int64 failed, value is either floating or
// will cause over or underflow <text>".
std::int64_t recordInt64FromJson(const Prelude::Json& json, const Prelude::JsonPath& at);

Prelude::Json resourceIntegrityInfoToJson(const ResourceIntegrityInfo& info);
Prelude::Json resourcesIntegrityInfoToJson(const ResourcesIntegrityInfo& info);
// Throw `Prelude::JsonLocatedError`; `at` is where `json` stands in the file.
// A type's decoder puts "parsing <type name> failed, " in front of the
// failures inside it, the outermost first.
ResourceIntegrityInfo resourceIntegrityInfoFromJson(const Prelude::Json& json, const Prelude::JsonPath& at = {});
ResourcesIntegrityInfo resourcesIntegrityInfoFromJson(const Prelude::Json& json, const Prelude::JsonPath& at = {});

} // namespace Torvane::Resource

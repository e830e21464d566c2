#pragma once
// The files of a verification folder: their names, writers and readers.
//
//   <folder>/.trv-cache-index          the specification cache index (JSON)
//   <folder>/<address>.trv-plan        one plan per single property (JSON)
//   <folder>/<name>!<i..reversed>-queryN.txt   one file per query
//   <folder>/<address>.trv-result      "True" or "False", written by verify
//   <folder>/<address>-assignments/    one IDX file of doubles per variable
//
// <address> is the printed property address: the name, then "!" and each
// index in stored order. Names read from files are checked to be single path
// components before any path is formed from them, so a crafted index or plan
// can never direct a write outside the folder.
//
// Failures of the JSON writers and readers print their fixed message on
// standard error and end the run with exit status 1 (`ExitRequest`).
#include <filesystem>
#include <optional>
#include <string>

#include "Torvane/Prelude/IO.hpp"
#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Verify/Core.hpp"
#include "Torvane/Verify/Specification/Core.hpp"

namespace Torvane::Verify::Specification::IO {

namespace fs = std::filesystem;
using Torvane::Verify::Core::PropertyAddress;

// "p", "p!0!1". Throws FatalError when the property name cannot be one path
// component, or leaves no room for the names of the property's files.
std::string printedPropertyAddress(const PropertyAddress& address);

fs::path specificationCacheIndexFileName(const fs::path& folder);
fs::path propertyPlanFileName(const fs::path& folder, const PropertyAddress& address);
fs::path propertyResultFileName(const fs::path& folder, const PropertyAddress& address);
fs::path propertyAssignmentsFolderName(const fs::path& folder, const PropertyAddress& address);

// Writes the index (pretty JSON, no final line end), made durable before
// it takes its name. The folder must exist; the plans and queries it names
// must have been made durable first (`Prelude::syncFileSystemOf`, in
// `Prelude/IO/Batch.hpp`).
void writeSpecificationCache(const fs::path& folder, const Core::SpecificationCacheIndex& index);
Core::SpecificationCacheIndex readSpecificationCacheIndex(const fs::path& path);

// Writes a plan already in its JSON form (see `Plan.hpp`). Like the query
// files, it is not synced by itself: the cache index's writer syncs first.
void writePropertyVerificationPlanJson(const fs::path& folder, const PropertyAddress& address,
                                       const Torvane::Prelude::Json& plan);
// The parsed JSON of a plan file, decoded by `decode`; any decoding failure
// gets the plan reader's message.
template <class Decode>
auto readPropertyVerificationPlanWith(const fs::path& folder, const PropertyAddress& address, Decode&& decode)
    -> decltype(decode(std::declval<const Torvane::Prelude::Json&>()));

// One query file: the format's generated-file header, then the text.
void writeVerificationQuery(Torvane::Prelude::Logger& logger, const Torvane::Prelude::ExternalOutputFormat& format,
                            const fs::path& folder, const PropertyAddress& address, std::int64_t queryNumber,
                            const std::string& text);

void writePropertyResult(const fs::path& folder, const PropertyAddress& address, bool verified);
// "True" or "False", white space around the word ignored; anything else
// throws FatalError.
bool readPropertyResult(const fs::path& folder, const PropertyAddress& address);
// The same reading of a result file's text; none for anything else.
std::optional<bool> parsePropertyResult(std::string_view text);

// The values of one user variable of a counter-example or witness.
struct AssignmentFile {
  std::string variableName;
  std::vector<std::int64_t> dimensions;
  std::vector<double> values;
};
// Creates the assignments folder and writes one IDX file of doubles (type
// 0x0E) per variable. Variable names must be single path components.
void writeAssignmentFiles(const fs::path& folder, const PropertyAddress& address,
                          const std::vector<AssignmentFile>& assignment);

// True when the path holds a cache index that is not a folder.
bool isValidQueryFolder(const fs::path& path);

// ---- Reusing a folder ----------------------------------------------------------------

// Removes what an earlier compilation left in the folder: its cache index
// first (so that no index claims the folder while it is rebuilt), then the
// plans, query files, results and assignment folders of every single
// property that index listed. An index that cannot be read or decoded is only
// removed. Other files are left alone.
void removeEarlierCompilation(const fs::path& folder);

// Removes the plan, result and assignments folder of one single property,
// so that no result of an earlier run stays beside the new plan.
void removeSinglePropertyFiles(const fs::path& folder, const PropertyAddress& address);

// Removes every file of the single properties: their plans, query files,
// results and assignment folders.
void removeCompiledProperties(const fs::path& folder, const std::vector<PropertyAddress>& addresses);

// ---- Definitions ---------------------------------------------------------------------

namespace detail {
// The file's parsed JSON; prints the plan messages and exits on failure.
Torvane::Prelude::Json readPlanJson(const fs::path& path);
[[noreturn]] void planDecodeFailure(const fs::path& path);
} // namespace detail

template <class Decode>
auto readPropertyVerificationPlanWith(const fs::path& folder, const PropertyAddress& address, Decode&& decode)
    -> decltype(decode(std::declval<const Torvane::Prelude::Json&>())) {
  const fs::path path = propertyPlanFileName(folder, address);
  const Torvane::Prelude::Json json = detail::readPlanJson(path);
  try {
    return decode(json);
  } catch (const Torvane::Prelude::JsonDecodeError&) {
    detail::planDecodeFailure(path);
  } catch (const Torvane::Prelude::FatalError&) {
    // An unusable name inside the plan.
    detail::planDecodeFailure(path);
  }
}

} // namespace Torvane::Verify::Specification::IO

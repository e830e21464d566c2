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
// Every file and folder is written fresh: beside its place under a
// temporary name, then renamed into it, so a link planted in the folder is
// replaced, never written through, and nothing outside the folder changes.
// A compilation is built in a temporary folder inside the folder and takes
// the earlier one's place only when complete (`CompilationStaging`).
//
// Failures of the JSON writers and readers raise their fixed message as a
// `RunFailure` (standard error, exit status 1).
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Torvane/Prelude/IO.hpp"
#include "Torvane/Prelude/IO/FolderLock.hpp"
#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Resource.hpp"
#include "Torvane/Verify/Core.hpp"
#include "Torvane/Verify/QueryFormat/Core.hpp"
#include "Torvane/Verify/Specification/Core.hpp"

namespace Torvane::Verify::Specification::IO {

namespace fs = std::filesystem;
using Torvane::Verify::Core::PropertyAddress;

// "p", "p!0!1". Raises a RunFailure (exit status 1) when the property name
// cannot be one path component, or leaves no room for the names of the
// property's files.
std::string printedPropertyAddress(const PropertyAddress& address);

fs::path specificationCacheIndexFileName(const fs::path& folder);
fs::path propertyPlanFileName(const fs::path& folder, const PropertyAddress& address);
fs::path propertyResultFileName(const fs::path& folder, const PropertyAddress& address);
fs::path propertyAssignmentsFolderName(const fs::path& folder, const PropertyAddress& address);

// "p-query3.txt" for query 3 of p (the indices reversed).
std::string queryFileName(const PropertyAddress& address, std::int64_t queryNumber);

// Writes the index (pretty JSON, no final line end), made durable before
// it takes its name. The folder must exist; the plans and queries it names
// must have been made durable first (`Prelude::syncFolderFiles`, in
// `Prelude/IO/Batch.hpp`).
void writeSpecificationCache(const fs::path& folder, const Core::SpecificationCacheIndex& index);
Core::SpecificationCacheIndex readSpecificationCacheIndex(const fs::path& path);

// A file written into the folder: its name there and the hash of its bytes
// (`Resource::hashBytes`), for the cache index.
struct WrittenFile {
  std::string name;
  std::int64_t hash = 0;
};

// Writes a plan already in its JSON form (see `Plan.hpp`). Like the query
// files, it is not synced by itself: the cache index's writer syncs first.
WrittenFile writePropertyVerificationPlanJson(const fs::path& folder, const PropertyAddress& address,
                                              const Torvane::Prelude::Json& plan);
// The parsed JSON of a plan file, decoded by `decode`; any decoding failure
// gets the plan reader's message. `bytesHash`, when given, receives the hash
// of the bytes read.
template <class Decode>
auto readPropertyVerificationPlanWith(const fs::path& folder, const PropertyAddress& address, Decode&& decode,
                                      std::int64_t* bytesHash = nullptr)
    -> decltype(decode(std::declval<const Torvane::Prelude::Json&>()));

// `Resource::hashBytes` of the query files of one property, one after
// another, each a header followed by a text. The queries of a partition
// share the header, the pool of their texts and all but their own lines, so
// two files in a row usually have the same length and differ only near
// their end: the hash of such a file continues the previous file's from the
// last checkpoint (one per `checkpointBytes` of the text) before the first
// byte where the two texts leave the same stretch of the same pool (bytes
// found there are the same bytes, without comparing them).
class QueryFileHasher {
public:
  static constexpr std::size_t checkpointBytes = 4096;
  std::int64_t hash(std::string_view header, const Torvane::Verify::QueryFormat::Core::QueryText& text);

private:
  std::string previousHeader_;
  // Holds its pool, which the next text is compared with.
  Torvane::Verify::QueryFormat::Core::QueryText previousText_;
  // The hash state after the header and each whole `checkpointBytes` of
  // `previousText_`.
  std::vector<std::uint64_t> checkpoints_;
};

// The generated-file header of the query files of a format (the same for
// every file: made once per property).
std::string queryFileHeader(const Torvane::Prelude::ExternalOutputFormat& format);

// One query file: `header` (`queryFileHeader` of the format), then the text.
// Its hash is taken by `hasher` when given.
WrittenFile writeVerificationQuery(Torvane::Prelude::Logger& logger, const std::string& header, const fs::path& folder,
                                   const PropertyAddress& address, std::int64_t queryNumber,
                                   const Torvane::Verify::QueryFormat::Core::QueryText& text,
                                   QueryFileHasher* hasher = nullptr);

// The resources' integrity records (`Resource::checkIntegrityOfResources`)
// followed by the recorded plans and query files of the folder, each
// checked as a resource is: a file that cannot be read is missing, one whose
// hash differs is altered. A plan of the index that the record lacks counts
// as altered. An index without the record checks the resources only.
std::optional<Torvane::Resource::ResourceIntegrityError> checkIntegrityOfCompilation(
    const fs::path& folder, const Core::SpecificationCacheIndex& index);
// The integrity record of a compiled file, as an integrity check lists it:
// "verification plan (<path>)" or "query (<path>)".
Torvane::Resource::ResourceIntegrityInfo compiledFileRecord(const fs::path& folder, const std::string& name,
                                                            std::int64_t hash);

void writePropertyResult(const fs::path& folder, const PropertyAddress& address, bool verified);
// "True" or "False", white space around the word ignored; anything else
// raises a RunFailure (exit status 1).
bool readPropertyResult(const fs::path& folder, const PropertyAddress& address);
// The same reading of a result file's text; none for anything else.
std::optional<bool> parsePropertyResult(std::string_view text);

// The values of one user variable of a counter-example or witness.
struct AssignmentFile {
  std::string variableName;
  std::vector<std::int64_t> dimensions;
  std::vector<double> values;
};
// Writes the assignments folder, one IDX file of doubles (type 0x0E) per
// variable: made whole under a temporary name in the folder, then put in
// the place of whatever stood there (a link is removed as a link).
// Variable names must be single path components, and each variable's
// dimensions (32 bits each) must hold exactly its values; otherwise a
// RunFailure, before anything is put in place.
void writeAssignmentFiles(const fs::path& folder, const PropertyAddress& address,
                          const std::vector<AssignmentFile>& assignment);
// Removes the single property's assignments folder, if any (a link as a
// link): what a result without counter-example or witness leaves.
void removeAssignmentFiles(const fs::path& folder, const PropertyAddress& address);

// True when the path holds a cache index that is not a folder.
bool isValidQueryFolder(const fs::path& path);

// The query format the folder's queries were written in: the format whose
// header begins the first query file of its single properties, in index
// order. None when the index cannot be read, no property has a query file
// or that file's header names no format. Never fails: what it cannot read,
// the verification run reports in its place.
std::optional<Torvane::Verify::QueryFormat::Core::QueryFormatID> queryFormatOfFolder(const fs::path& folder);

// ---- Compiling into a folder ---------------------------------------------------------

// Locks the folder for the run (`Prelude/IO/FolderLock.hpp`): exclusively
// to compile into it, shared to read a compilation and write its results.
// While another run holds it, hands the notice "Waiting for another run of
// Torvane to finish with the folder '<folder>'..." to the installed
// `FolderWaitNotice` (none: nothing is said) and waits. A
// shared lock of a path that is not a folder is no lock (reading it fails
// with the reader's own message). A failure to lock raises "Unable to lock
// the folder" as a `RunFailure` (exit status 1).
Torvane::Prelude::FolderLock lockFolder(const fs::path& folder, Torvane::Prelude::FolderAccess access);

// What tells the user that a run waits for a folder: it receives the
// notice's text, without a line end. The driver installs one for the whole
// run (`setFolderWaitNotice`, before any folder is locked); library code
// never writes the notice itself.
using FolderWaitNotice = std::function<void(const std::string& text)>;
void setFolderWaitNotice(FolderWaitNotice notice);

// Creates the output folder with its missing parents; a failure raises
// "Unable to create the output folder" as a `RunFailure` (exit status 1).
// The folders it made (the output folder and any missing folder above it)
// are removed again, innermost first, when the object is destroyed by an
// exception: a run that fails before it writes anything (a missing
// resource, say) leaves no empty folder behind. Only an empty folder is
// removed, so one that another run has meanwhile started to use stays.
// Declared before the folder's lock, it is destroyed after the lock is let
// go (which removes the lock file).
class OutputFolder {
public:
  explicit OutputFolder(const fs::path& folder);
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

private:
  std::vector<fs::path> created_; // innermost first
  int exceptions_;
};

// Removes what interrupted runs left in the folder: the temporary files and
// folders of writes that never finished (".trv-tmp-" and six letters or
// digits). Only while the folder is locked exclusively, so that no write
// under way is one of them.
void removeStaleTemporaryFiles(const fs::path& folder);

// A new compilation, built in a fresh temporary folder inside the output
// folder and put in the place of the folder's earlier compilation only when
// complete: a compile that fails leaves the folder as it was. The temporary
// folder goes with the object, and with an interrupted run.
class CompilationStaging {
public:
  explicit CompilationStaging(const fs::path& folder);
  ~CompilationStaging();
  CompilationStaging(const CompilationStaging&) = delete;
  CompilationStaging& operator=(const CompilationStaging&) = delete;

  // Where the plans and queries are written.
  const fs::path& path() const { return staging_; }

  // Replaces the folder's earlier compilation by this one, whose index is
  // given. Only what the earlier index lists is removed or replaced: its
  // plans, query files, results and assignments folders. If a file of the
  // new compilation would replace an entry the earlier index does not list
  // (a user's file that merely has the name), nothing is changed: the
  // entries are named and the run ends (exit status 1). Otherwise the
  // earlier files go while their index still names them, the new index takes
  // its place, and the new files are moved in: a run interrupted at any point
  // leaves an index naming everything the next compile must remove, and
  // nothing that could be reported verified. Failures raise a `RunFailure`
  // with their message (exit status 1).
  void install(const Core::SpecificationCacheIndex& index);

private:
  fs::path folder_;
  fs::path staging_;
  struct Registration;
  std::unique_ptr<Registration> registration_;
};

// The entries of the folder that the index lists: the plan, result and
// assignments folder of every single property and its query files (those
// the index records, or, for an index without the record, those named
// after its properties' query files).
std::set<std::string> listedEntries(const fs::path& folder, const Core::SpecificationCacheIndex& index);

// Removes the plan, result and assignments folder of one single property.
void removeSinglePropertyFiles(const fs::path& folder, const PropertyAddress& address);

// Removes every file of the single properties: their plans, query files,
// results and assignment folders.
void removeCompiledProperties(const fs::path& folder, const std::vector<PropertyAddress>& addresses);

// ---- Definitions ---------------------------------------------------------------------

namespace detail {
// The file's parsed JSON; raises the plan messages as a `RunFailure` on failure.
Torvane::Prelude::Json readPlanJson(const fs::path& path, std::int64_t* bytesHash);
[[noreturn]] void planDecodeFailure(const fs::path& path);
} // namespace detail

template <class Decode>
auto readPropertyVerificationPlanWith(const fs::path& folder, const PropertyAddress& address, Decode&& decode,
                                      std::int64_t* bytesHash)
    -> decltype(decode(std::declval<const Torvane::Prelude::Json&>())) {
  const fs::path path = propertyPlanFileName(folder, address);
  const Torvane::Prelude::Json json = detail::readPlanJson(path, bytesHash);
  try {
    return decode(json);
  } catch (const Torvane::Prelude::JsonDecodeError&) {
    detail::planDecodeFailure(path);
  } catch (const Torvane::Prelude::FatalError&) {
    // A plain failure of a base helper while decoding.
    detail::planDecodeFailure(path);
  }
}

} // namespace Torvane::Verify::Specification::IO

/*
 * Keeps a compilation and its verification results in a folder. Plans and queries are first
 * written, unsynced, into a staging folder and hashed; `install` then syncs them, removes what the
 * earlier index lists, writes the new index and moves the files into place. The index is the
 * record of what belongs to the system, and both replacement and integrity checks work from it.
 * File names are built from a property's address by a few shared functions, so that writers,
 * readers and removers agree on them.
 */
#include "Torvane/Verify/Specification/IO.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>
#include <system_error>

#include "Torvane/Backend/Prelude.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/IO/Batch.hpp"
#include "Torvane/Prelude/IO/Interrupt.hpp"

#include <sys/stat.h>

namespace Torvane::Verify::Specification::IO {

using Torvane::Prelude::Doc;
using Torvane::Prelude::IOFailure;
using Torvane::Prelude::Json;
using Torvane::Prelude::JsonDecodeError;

namespace {

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

[[noreturn]] void failWith(const std::string& text) { throw Torvane::Prelude::RunFailure(text); }

using Torvane::Prelude::LinkPolicy;

// `sync` false: a plan, written into the compilation's temporary folder and
// made durable with its other files before the cache index that names it.
// The hash of the bytes written.
std::int64_t writeJsonFile(const fs::path& path, const Json& value, bool sync) {
  // The value is encoded once, so the returned hash is that of the very text written. A failed
  // write becomes a RunFailure that names the file.
  try {
    const std::string text = Torvane::Prelude::encodePrettyJson(value);
    if (sync) Torvane::Prelude::writeFileAtomically(path, text, {}, LinkPolicy::ReplaceLink);
    else Torvane::Prelude::writePiecesIntoPrivateFolder(path, {text});
    return Torvane::Resource::hashBytes(text);
  } catch (const IOFailure& e) {
    failWith("Unable to write the verification plan to file " + quoted(path) + "\n  error: " + e.what());
  }
}

// The file's bytes parsed as exactly one JSON value; `readText` and
// `decodeText` begin the two messages. `bytesHash`, when given, receives
// the hash of the bytes.
Json readJsonFile(const fs::path& path, const std::string& readText, const std::string& decodeText,
                  std::int64_t* bytesHash = nullptr) {
  std::string bytes;
  try {
    bytes = Torvane::Prelude::readFileBytes(path);
  } catch (const IOFailure& e) {
    failWith(readText + " " + quoted(path) + "\n  error: " + e.what());
  }
  // Taken from the same bytes that are parsed next, so a caller can compare it with a recorded
  // hash without reading the file again, when it might have changed.
  if (bytesHash) *bytesHash = Torvane::Resource::hashBytes(bytes);
  try {
    return Torvane::Prelude::parseJson(bytes);
  } catch (const JsonDecodeError&) {
    // The parser's own reason is dropped here; the message names just the file.
    failWith(decodeText + " " + quoted(path) + ". ");
  }
}

const std::string cacheReadText = "Unable to read the verification cache from file";
const std::string cacheDecodeText = "Unabled to decode the verification cache from file";
const std::string planReadText = "Unable to read the verification plan from file";
const std::string planDecodeText = "Unabled to decode verification plan from file";

// A path that does not exist counts as removed, since `remove_all` reports no error for it. A
// symbolic link is removed itself, and what it points to stays.
void removeOrFail(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error) throw IOFailure(path.string(), "removePathForcibly", error.value());
}

} // namespace

// Both checks run before the name becomes part of a path. Property "p" with indices 0 and 2 gives
// "p!0!2"; without indices the name stands alone. The plan, result and assignments names are this
// text with an ending.
std::string printedPropertyAddress(const PropertyAddress& address) {
  Torvane::Verify::Core::checkSafePathComponent("property name", address.propertyName);
  Torvane::Verify::Core::checkPropertyAddressLength(address);
  std::string text = address.propertyName;
  for (std::int64_t i : address.propertyIndices) text += "!" + std::to_string(i);
  return text;
}

fs::path specificationCacheIndexFileName(const fs::path& folder) {
  return folder / std::string(Torvane::Prelude::specificationCacheIndexFileExtension);
}

fs::path propertyPlanFileName(const fs::path& folder, const PropertyAddress& address) {
  return folder / (printedPropertyAddress(address) + std::string(Torvane::Prelude::propertyVerificationPlanFileExtension));
}

fs::path propertyResultFileName(const fs::path& folder, const PropertyAddress& address) {
  return folder /
         (printedPropertyAddress(address) + std::string(Torvane::Prelude::propertyVerificationResultFileExtension));
}

fs::path propertyAssignmentsFolderName(const fs::path& folder, const PropertyAddress& address) {
  return folder / (printedPropertyAddress(address) + "-assignments");
}

void writeSpecificationCache(const fs::path& folder, const Core::SpecificationCacheIndex& index) {
  writeJsonFile(specificationCacheIndexFileName(folder), Core::specificationCacheIndexToJson(index), true);
}

// JSON that does not describe an index gives the same message as a file that is not JSON, so
// callers see one kind of failure for a cache that cannot be decoded.
Core::SpecificationCacheIndex readSpecificationCacheIndex(const fs::path& path) {
  const Json json = readJsonFile(path, cacheReadText, cacheDecodeText);
  try {
    return Core::specificationCacheIndexFromJson(json);
  } catch (const JsonDecodeError&) {
    failWith(cacheDecodeText + " " + quoted(path) + ". ");
  } catch (const Torvane::Prelude::FatalError&) {
    failWith(cacheDecodeText + " " + quoted(path) + ". ");
  }
}

// Nothing is synced here: the plan becomes durable when `CompilationStaging::install` syncs the
// staged files. The returned name and hash have the form of an entry of `compiledFileHashes`.
WrittenFile writePropertyVerificationPlanJson(const fs::path& folder, const PropertyAddress& address,
                                              const Json& plan) {
  const fs::path path = propertyPlanFileName(folder, address);
  return {path.filename().string(), writeJsonFile(path, plan, false)};
}

namespace detail {
Json readPlanJson(const fs::path& path, std::int64_t* bytesHash) {
  return readJsonFile(path, planReadText, planDecodeText, bytesHash);
}
void planDecodeFailure(const fs::path& path) { failWith(planDecodeText + " " + quoted(path) + ". "); }
} // namespace detail

std::string queryFileName(const PropertyAddress& address, std::int64_t queryNumber) {
  return Torvane::Verify::Core::calculateQueryFileName(address, queryNumber);
}

namespace {

using Torvane::Verify::QueryFormat::Core::QueryText;

// How many bytes from their start two texts are sure to share: up to where
// their runs leave the same stretch of the same pool (a lower bound; 0 for
// texts of different pools).
std::size_t sharedPrefix(const QueryText& a, const QueryText& b) {
  // Walks both run lists in step, comparing positions in the pool and never the bytes. Runs [0,10)
  // [20,30) against [0,10) [20,25) [40,45) share 10 + 5 = 15 bytes: after that one text is at
  // position 25 and the other at 40. Equal bytes stored at different positions are not counted,
  // which costs speed but not correctness.
  if (!a.pool || a.pool != b.pool) return 0;
  std::size_t i = 0, j = 0, inA = 0, inB = 0, shared = 0;
  while (i < a.runs.size() && j < b.runs.size()) {
    const QueryText::Run& x = a.runs[i];
    const QueryText::Run& y = b.runs[j];
    if (x.begin + inA != y.begin + inB) break;
    const std::size_t n = std::min(x.end - x.begin - inA, y.end - y.begin - inB);
    shared += n;
    inA += n;
    inB += n;
    if (x.begin + inA == x.end) ++i, inA = 0;
    if (y.begin + inB == y.end) ++j, inB = 0;
  }
  return shared;
}

} // namespace

// Gives the same number as hashing header and text from the start, but resumes from a state saved
// within the part shared with the previous text. `checkpoints_[k]` is the state after the header
// and the first (k + 1) * `checkpointBytes` bytes of the text. Each call rewrites this memory, so
// two threads must not share a hasher without locking.
std::int64_t QueryFileHasher::hash(std::string_view header, const QueryText& text) {
  const std::size_t size = text.size();
  // The total length enters the starting state, so saved states carry over only between texts of
  // equal size under an equal header. The condition below tests both.
  std::uint64_t h = Torvane::Resource::hashMore(Torvane::Resource::hashStart(header.size() + size), header);
  std::size_t from = 0;
  if (header == previousHeader_ && size == previousText_.size() && !checkpoints_.empty()) {
    // The whole blocks the two texts share; only these are skipped.
    const std::size_t kept = std::min(sharedPrefix(text, previousText_) / checkpointBytes, checkpoints_.size());
    // States beyond the shared part belong to the previous text and are dropped. If 2.5 blocks are
    // shared, `kept` is 2, hashing resumes at byte 2 * `checkpointBytes` and the state is
    // `checkpoints_[1]`.
    checkpoints_.resize(kept);
    if (kept > 0) {
      from = kept * checkpointBytes;
      h = checkpoints_.back();
    }
  } else {
    checkpoints_.clear();
    previousHeader_ = header;
  }
  // The text from `from` on, piece by piece, the state kept at every whole
  // block.
  std::size_t at = 0;
  for (std::string_view piece : text.pieces()) {
    if (at + piece.size() <= from) {
      at += piece.size();
      continue;
    }
    // The piece straddles `from`, and its front is already in the resumed state. With `from` at
    // 100, a piece covering bytes 80 to 130 loses its first 20.
    if (at < from) {
      piece.remove_prefix(from - at);
      at = from;
    }
    while (!piece.empty()) {
      // Goes no further than the next block boundary, so that the state can be saved exactly
      // there. As `from` is a whole number of blocks, the new states follow the kept ones in
      // order.
      const std::size_t n = std::min(piece.size(), checkpointBytes - at % checkpointBytes);
      h = Torvane::Resource::hashMore(h, piece.substr(0, n));
      piece.remove_prefix(n);
      at += n;
      if (at % checkpointBytes == 0) checkpoints_.push_back(h);
    }
  }
  // Set together with the checkpoints, which describe this text from now on; the next call
  // compares against it.
  previousText_ = text;
  return static_cast<std::int64_t>(h);
}

std::string queryFileHeader(const Torvane::Prelude::ExternalOutputFormat& format) {
  return Torvane::Prelude::layoutAsText(Torvane::Backend::Prelude::prependfileHeader(Doc(""), format));
}

WrittenFile writeVerificationQuery(Torvane::Prelude::Logger& logger, const std::string& header, const fs::path& folder,
                                   const PropertyAddress& address, std::int64_t queryNumber, const QueryText& text,
                                   QueryFileHasher* hasher) {
  const std::string name = queryFileName(address, queryNumber);
  const fs::path path = folder / name;
  // The header's lines, then the text's own lines, unchanged.
  Torvane::Prelude::logDebug(logger, Torvane::Prelude::MaxDetail,
                             [&] { return Doc("Creating file:") + " " + Torvane::Prelude::pretty(path.string()); });
  // The views point into `header` and `text`, which must stay unchanged until both the write and
  // the hash are done.
  std::vector<std::string_view> pieces = text.pieces();
  pieces.insert(pieces.begin(), header);
  // Into the compilation's temporary folder, made durable with its other
  // files before the cache index.
  Torvane::Prelude::writePiecesIntoPrivateFolder(
      path, pieces, {.open = "openFile", .write = "hPutStr", .flush = "hFlush", .close = "hClose"});
  // Both ways hash the header followed by the text, started with their total length, so the number
  // does not depend on whether a hasher is given. This relies on `hashMore` reaching the same
  // state however the bytes are split.
  if (hasher) return {name, hasher->hash(header, text)};
  std::uint64_t h = Torvane::Resource::hashStart(header.size() + text.size());
  for (std::string_view piece : pieces) h = Torvane::Resource::hashMore(h, piece);
  return {name, static_cast<std::int64_t>(h)};
}

void writePropertyResult(const fs::path& folder, const PropertyAddress& address, bool verified) {
  Torvane::Prelude::writeFileAtomically(propertyResultFileName(folder, address), verified ? "True" : "False", {},
                                        LinkPolicy::ReplaceLink);
}

// Surrounding whitespace is ignored, but the word must match exactly: " True\n" gives true, while
// "true", "True False" and an empty text give nullopt.
std::optional<bool> parsePropertyResult(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  const auto last = text.find_last_not_of(" \t\n\r\f\v");
  const std::string_view word = first == std::string_view::npos ? "" : text.substr(first, last - first + 1);
  if (word == "True") return true;
  if (word == "False") return false;
  return std::nullopt;
}

// A file that cannot be read leaves as the IOFailure of the read, while one with other content
// gives a RunFailure.
bool readPropertyResult(const fs::path& folder, const PropertyAddress& address) {
  const fs::path path = propertyResultFileName(folder, address);
  if (std::optional<bool> result = parsePropertyResult(Torvane::Prelude::readFileBytes(path))) return *result;
  throw Torvane::Prelude::RunFailure("Prelude.read: no parse (" + path.string() + ")");
}

namespace {

// Shifts of 24, 16, 8 and 0 put the most significant byte first whatever the machine's own order:
// 28 gives the bytes 00 00 00 1C.
void putBigEndian32(std::string& out, std::uint32_t n) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xFF));
}

} // namespace

namespace {

// A fresh folder for the parts of a write, beside its final place in
// `folder` (made atomically by mkdtemp, mode 0700), removed with what it
// holds when the object goes and when the run is interrupted.
class TemporaryFolder {
public:
  explicit TemporaryFolder(const fs::path& folder) {
    // `mkdtemp` writes the name it chose over the X characters at the end of this buffer, hence
    // the writable copy.
    std::string pattern = (folder / std::string(Torvane::Prelude::temporaryFileTemplate)).string();
    // Held until the constructor ends, so that an interrupt cannot fall between making the folder
    // and registering it for removal, which would leave the folder behind.
    Torvane::Prelude::InterruptsDeferred deferred;
    if (::mkdtemp(pattern.data()) == nullptr) throw IOFailure(pattern, "createTempDirectory", errno);
    path_ = pattern;
    removed_ = std::make_unique<Torvane::Prelude::RemovedOnInterrupt>(path_);
  }
  // The folder is removed while its registration still stands, as members are destroyed after this
  // body. Errors are dropped because a destructor must not throw.
  ~TemporaryFolder() {
    if (path_.empty()) return;
    std::error_code error;
    fs::remove_all(path_, error);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const fs::path& path() const { return path_; }
  // The folder has been moved into its place: nothing to remove.
  void release() {
    removed_.reset();
    path_.clear();
  }

private:
  fs::path path_;
  std::unique_ptr<Torvane::Prelude::RemovedOnInterrupt> removed_;
};

// Removes the entry, whatever it is; a link is removed as a link.
void removeEntry(const fs::path& path) { removeOrFail(path); }

// The permission bits a folder made in its place would get: 0777 less the
// umask. mkdtemp makes its folder for its owner alone.
mode_t madeFolderPermissions() {
  // The umask can be read only by setting it, so it is set to 0 and put back at once. A umask of
  // 022 gives 0777 & ~022 = 0755.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0777 & ~mask;
}

} // namespace

void writeAssignmentFiles(const fs::path& folder, const PropertyAddress& address,
                          const std::vector<AssignmentFile>& assignment) {
  // The files are written into a temporary folder beside the target, which keeps the final rename
  // within one file system and lets the finished folder appear in one step. If a variable is
  // refused or a write fails, the earlier assignments are still in place and the parts are
  // removed.
  const fs::path target = propertyAssignmentsFolderName(folder, address);
  TemporaryFolder parts(folder);
  // Readable by whoever may read the folder beside it, once in its place.
  if (::chmod(parts.path().c_str(), madeFolderPermissions()) != 0)
    throw IOFailure(target.string(), "createDirectory", errno);
  for (const AssignmentFile& file : assignment) {
    // The variable's name becomes the name of its file.
    Torvane::Verify::Core::checkSafePathComponent("user variable name", file.variableName);
    if (file.dimensions.size() > 255) throw Torvane::Prelude::RunFailure("too many dimensions for an IDX file");
    // The header must describe the values that follow it: dimensions of 32
    // bits whose product is their number. A damaged plan may say otherwise.
    std::uint64_t count = 1;
    // Once false it stays false, and stopping when the product passes the number of values keeps
    // it from growing further. Dimensions 2 and 3 with six values go 1, 2, 6 and pass; with five
    // values, 6 is too many. Without dimensions the product stays 1, so exactly one value is
    // expected.
    bool fits = true;
    for (std::int64_t d : file.dimensions) {
      fits = fits && d >= 0 && d <= std::int64_t{0xFFFFFFFF};
      count = fits ? count * static_cast<std::uint64_t>(d) : 0;
      fits = fits && count <= file.values.size();
    }
    if (!fits || count != file.values.size())
      throw Torvane::Prelude::RunFailure(
          "The variable '" + file.variableName + "' has " + std::to_string(file.values.size()) +
          " values, which its dimensions in the verification plan do not hold: the plan is damaged. Compile the "
          "specification again.");
    // An IDX header: two zero bytes, the type code for doubles and the number of dimensions in one
    // byte, hence the limit of 255. Dimensions 2 and 3 give 00 00 0E 02, then 00 00 00 02 and 00
    // 00 00 03, then six values of 8 bytes, 60 bytes in all.
    std::string bytes{'\0', '\0', '\x0E', static_cast<char>(file.dimensions.size())};
    for (std::int64_t d : file.dimensions) putBigEndian32(bytes, static_cast<std::uint32_t>(d));
    for (double v : file.values) {
      std::uint64_t bits;
      // `memcpy` takes the double's bit pattern without breaking the aliasing rules, and the
      // shifts write it most significant byte first: 1.0 becomes 3F F0 and six zero bytes.
      std::memcpy(&bits, &v, sizeof bits);
      for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
    }
    Torvane::Prelude::writeFileAtomically(parts.path() / file.variableName, bytes, {}, LinkPolicy::ReplaceLink);
  }
  // An earlier folder (or a link in its place) goes first: a folder cannot
  // be renamed over another. Runs sharing the folder's lock may do the
  // same at once, so a lost race is tried again.
  for (int attempt = 0;; ++attempt) {
    removeEntry(target);
    if (::rename(parts.path().c_str(), target.c_str()) == 0) break;
    // These two errors mean that a folder appeared at the target after the removal above. After 11
    // failed tries (attempts 0 to 10), or at once for another error, the write gives up and the
    // temporary folder is removed on the way out.
    if ((errno != ENOTEMPTY && errno != EEXIST) || attempt == 10)
      throw IOFailure(target.string(), "createDirectory", errno);
  }
  parts.release();
}

// Succeeds as well when there is no such folder, so callers need not look first.
void removeAssignmentFiles(const fs::path& folder, const PropertyAddress& address) {
  removeEntry(propertyAssignmentsFolderName(folder, address));
}

// Tests that an index exists, following links, and is not a directory. Its content is not read, so
// a folder that passes may still hold an index that cannot be decoded.
bool isValidQueryFolder(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(specificationCacheIndexFileName(path), error);
  if (error) return false;
  return fs::exists(status) && !fs::is_directory(status);
}

// Leaves the query files in place: the address does not tell how many there are, so
// `removeCompiledProperties` finds them by prefix.
void removeSinglePropertyFiles(const fs::path& folder, const PropertyAddress& address) {
  removeOrFail(propertyPlanFileName(folder, address));
  removeOrFail(propertyResultFileName(folder, address));
  removeOrFail(propertyAssignmentsFolderName(folder, address));
}

namespace {

const std::string planExtension(Torvane::Prelude::propertyVerificationPlanFileExtension);
const std::string resultExtension(Torvane::Prelude::propertyVerificationResultFileExtension);
const std::string assignmentsSuffix = "-assignments";

// "<name>!<indices reversed>-query": what the query files of the address
// begin with (followed by digits and ".txt").
std::string queryFilePrefix(const PropertyAddress& address) {
  // Cuts the last five characters, "1.txt", off the name of query 1, so the prefix follows
  // `calculateQueryFileName` as long as its names end in the number and ".txt".
  const std::string queryOne = queryFileName(address, 1);
  return queryOne.substr(0, queryOne.size() - std::string("1.txt").size());
}

// The prefix of a query file's name (up to and including the last "-query"
// followed by digits only and ".txt"); nothing for another name.
std::optional<std::string> queryFilePrefixOf(const std::string& name) {
  // For "p!0-query12.txt", 15 characters long, "-query" is found at 3, the digits are the 15 - 4 -
  // 9 = 2 characters from 9 on, and the result is "p!0-query". The last "-query" is taken because
  // a property's own name may contain one. "p-query.txt" has no digits and is no query file.
  if (name.size() < 5 || !name.ends_with(".txt")) return std::nullopt;
  const std::size_t at = name.rfind("-query");
  if (at == std::string::npos) return std::nullopt;
  const std::string digits = name.substr(at + 6, name.size() - 4 - (at + 6));
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return name.substr(0, at + 6);
}

bool isPlanName(const std::string& name) { return name.ends_with(planExtension); }

// The names of the folder's entries, in one pass.
std::vector<std::string> entryNames(const fs::path& folder) {
  // A folder that cannot be opened gives an empty list, which callers cannot tell from an empty
  // folder.
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return names;
  for (const fs::directory_entry& entry : it) names.push_back(entry.path().filename().string());
  return names;
}

// The names of the folder's query files whose prefixes are given.
std::vector<std::string> queryFilesWithPrefixes(const fs::path& folder, const std::set<std::string>& prefixes) {
  // One pass over the folder serves the whole set. Prefixes are compared in full, so "p-query"
  // does not take in "p!0-query1.txt".
  std::vector<std::string> names;
  if (prefixes.empty()) return names;
  for (std::string& name : entryNames(folder))
    if (auto prefix = queryFilePrefixOf(name); prefix && prefixes.contains(*prefix)) names.push_back(std::move(name));
  return names;
}

[[noreturn]] void folderFailure(const std::string& what, const fs::path& folder, const IOFailure& e) {
  failWith(what + " " + quoted(folder) + "\n  error: " + e.what());
}

} // namespace

namespace {

// The decoded index, or none when it cannot be read or decoded; nothing is
// printed.
std::optional<Core::SpecificationCacheIndex> tryReadSpecificationCacheIndex(const fs::path& path) {
  try {
    return Core::specificationCacheIndexFromJson(Torvane::Prelude::parseJson(Torvane::Prelude::readFileBytes(path)));
  } catch (const Torvane::Prelude::TorvaneException&) {
    return std::nullopt;
  }
}

} // namespace

// The first property, in index order, whose query 1 can be read decides: its start is compared
// with the header of each known format. When none matches, the answer is nullopt and later
// properties are not tried.
std::optional<Torvane::Verify::QueryFormat::Core::QueryFormatID> queryFormatOfFolder(const fs::path& folder) {
  namespace QF = Torvane::Verify::QueryFormat::Core;
  const std::optional<Core::SpecificationCacheIndex> index =
      tryReadSpecificationCacheIndex(specificationCacheIndexFileName(folder));
  if (!index) return std::nullopt;
  for (const auto& [name, property] : index->properties)
    for (const PropertyAddress& address : Core::multiPropertyAddresses(property)) {
      // Every property with queries has a first one; a trivial property has
      // none.
      std::string text;
      try {
        text = Torvane::Prelude::readFileBytes(folder / Torvane::Verify::Core::calculateQueryFileName(address, 1));
      } catch (const Torvane::Prelude::TorvaneException&) {
        continue;
      } catch (const Torvane::Prelude::RunFailure&) {
        // A name in a crafted index that cannot be a file name.
        continue;
      }
      for (const QF::QueryFormatID id : QF::allQueryFormatIDs)
        if (Torvane::Backend::Prelude::startsWithFileHeader(text, QF::queryFormatOf(id).queryOutputFormat)) return id;
      return std::nullopt;
    }
  return std::nullopt;
}

// The result is what `install` deletes from the folder, so a name must not get in unless a
// compilation or a verification run would have written it. Names are listed whether or not they
// exist; removing a missing one does no harm.
std::set<std::string> listedEntries(const fs::path& folder, const Core::SpecificationCacheIndex& index) {
  std::set<std::string> listed;
  std::set<std::string> prefixes;
  for (const auto& [name, property] : index.properties)
    for (const PropertyAddress& address : Core::multiPropertyAddresses(property)) {
      const std::string printed = printedPropertyAddress(address);
      listed.insert(printed + planExtension);
      listed.insert(printed + resultExtension);
      listed.insert(printed + assignmentsSuffix);
      prefixes.insert(queryFilePrefix(address));
    }
  if (index.compiledFileHashes) {
    // A recorded name that is neither a plan's nor a query's is passed over: an index that lists
    // "notes.txt" does not lay claim to that file.
    for (const auto& [name, hash] : *index.compiledFileHashes)
      if (isPlanName(name) || queryFilePrefixOf(name)) listed.insert(name);
  } else {
    // Without recorded names, the queries have to be found in the folder by the prefixes of the
    // index's properties.
    for (std::string& name : queryFilesWithPrefixes(folder, prefixes)) listed.insert(std::move(name));
  }
  return listed;
}

// The prefixes are gathered first so that the folder is read once, not once per property. The
// cache index is left as it is and still names the removed properties.
void removeCompiledProperties(const fs::path& folder, const std::vector<PropertyAddress>& addresses) {
  std::set<std::string> prefixes;
  for (const PropertyAddress& address : addresses) {
    removeSinglePropertyFiles(folder, address);
    prefixes.insert(queryFilePrefix(address));
  }
  for (const std::string& name : queryFilesWithPrefixes(folder, prefixes)) removeOrFail(folder / name);
}

Torvane::Resource::ResourceIntegrityInfo compiledFileRecord(const fs::path& folder, const std::string& name,
                                                            std::int64_t hash) {
  return {isPlanName(name) ? "verification plan" : "query", (folder / name).string(), hash};
}

// Covers the specification, networks and datasets, and the plans and queries too when their hashes
// were recorded. Missing files take precedence: while one is missing, altered ones are not
// reported.
std::optional<Torvane::Resource::ResourceIntegrityError> checkIntegrityOfCompilation(
    const fs::path& folder, const Core::SpecificationCacheIndex& index) {
  using Torvane::Resource::ResourceIntegrityInfo;
  const auto& resources = index.resourcesIntegrityInfo;
  std::vector<ResourceIntegrityInfo> records{resources.specificationSummary};
  records.insert(records.end(), resources.networkSummaries.begin(), resources.networkSummaries.end());
  records.insert(records.end(), resources.datasetSummaries.begin(), resources.datasetSummaries.end());
  std::vector<ResourceIntegrityInfo> unrecorded;
  if (const auto& hashes = index.compiledFileHashes) {
    for (const auto& [name, hash] : *hashes) records.push_back(compiledFileRecord(folder, name, hash));
    for (const auto& [name, property] : index.properties)
      for (const PropertyAddress& address : Core::multiPropertyAddresses(property)) {
        const std::string plan = propertyPlanFileName(folder, address).filename().string();
        // A plan without a recorded hash has nothing to be compared with, so it is reported as
        // altered. Its 0 is not used in a comparison, since these records are added after
        // `checkResourcesIntegrity` has run.
        if (!hashes->contains(plan)) unrecorded.push_back(compiledFileRecord(folder, plan, 0));
      }
  }
  auto [missing, altered] = Torvane::Resource::checkResourcesIntegrity(records);
  altered.insert(altered.end(), unrecorded.begin(), unrecorded.end());
  if (!missing.empty()) return Torvane::Resource::MissingResources{std::move(missing)};
  if (!altered.empty()) return Torvane::Resource::AlteredResources{std::move(altered)};
  return std::nullopt;
}

// ---- Compiling into a folder ---------------------------------------------------------

namespace {

// A local static is built at first use, so it is ready even when set during another file's static
// initialisation. It starts empty, and `lockFolder` then gives no notice of waiting.
FolderWaitNotice& folderWaitNotice() {
  static FolderWaitNotice notice;
  return notice;
}

} // namespace

void setFolderWaitNotice(FolderWaitNotice notice) { folderWaitNotice() = std::move(notice); }

// Shared access to a path that is not a directory returns a default lock without trying to lock,
// so a missing folder does not fail here. Exclusive access goes on to the real lock.
Torvane::Prelude::FolderLock lockFolder(const fs::path& folder, Torvane::Prelude::FolderAccess access) {
  std::error_code error;
  if (access == Torvane::Prelude::FolderAccess::Shared && !fs::is_directory(folder, error))
    return Torvane::Prelude::FolderLock();
  try {
    return Torvane::Prelude::FolderLock(folder, access, [&] {
      if (const FolderWaitNotice& notice = folderWaitNotice())
        notice("Waiting for another run of Torvane to finish with the folder " + quoted(folder) + "...");
    });
  } catch (const IOFailure& e) {
    folderFailure("Unable to lock the folder", folder, e);
  }
}

// The number of exceptions in flight is kept so that the destructor can tell a failure after this
// point from one already under way when the object was made.
OutputFolder::OutputFolder(const fs::path& folder) : exceptions_(std::uncaught_exceptions()) {
  // The missing folders, from the output folder up to the first that
  // exists (a path such as "x/../y" is taken as written after "..").
  fs::path missing = folder.lexically_normal();
  if (!missing.has_filename()) missing = missing.parent_path(); // "out/"
  for (; !missing.empty() && missing != missing.root_path(); missing = missing.parent_path()) {
    std::error_code error;
    if (fs::symlink_status(missing, error).type() != fs::file_type::not_found) break;
    // Deepest first: for "a/b/c" where just "a" exists, the list is a/b/c, a/b, which is the order
    // in which they can be removed.
    created_.push_back(missing);
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) folderFailure("Unable to create the output folder", folder, IOFailure(folder.string(), "createDirectory", error.value()));
}

OutputFolder::~OutputFolder() {
  // On a normal end the folders stay. During unwinding, `fs::remove` takes only empty folders, so
  // one that has gained files is kept; its parents then cannot be empty either, and the loop
  // stops.
  if (std::uncaught_exceptions() <= exceptions_) return;
  for (const fs::path& folder : created_) {
    std::error_code error;
    if (!fs::remove(folder, error)) return;
  }
}

// Goes by the name alone: the template's length, its text before the first X, and letters or
// digits in the remaining places. It cannot tell an abandoned entry from one in use, so no other
// run may be working in the folder during the call. Entries that cannot be removed are skipped
// silently.
void removeStaleTemporaryFiles(const fs::path& folder) {
  const std::string_view pattern = Torvane::Prelude::temporaryFileTemplate;
  const std::string stem(pattern.substr(0, pattern.find('X')));
  const std::size_t suffix = pattern.size() - stem.size();
  for (const std::string& name : entryNames(folder)) {
    if (name.size() != pattern.size() || !name.starts_with(stem)) continue;
    const std::string_view rest = std::string_view(name).substr(stem.size(), suffix);
    if (std::any_of(rest.begin(), rest.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }))
      continue;
    std::error_code error;
    fs::remove_all(folder / name, error);
  }
}

// Wraps `TemporaryFolder`, which is local to this source file, in a type that the class can hold
// by pointer.
struct CompilationStaging::Registration {
  explicit Registration(const fs::path& folder) : parts(folder) {}
  TemporaryFolder parts;
};

CompilationStaging::CompilationStaging(const fs::path& folder) : folder_(folder) {
  try {
    registration_ = std::make_unique<Registration>(folder);
  } catch (const IOFailure& e) {
    folderFailure("Unable to create a temporary folder in the output folder", folder, e);
  }
  staging_ = registration_->parts.path();
}

// Defined here because `unique_ptr` needs the complete `Registration` to delete it. It removes the
// staging folder with whatever was not moved out of it.
CompilationStaging::~CompilationStaging() = default;

namespace {

// The entries the folder holds in the places the new compilation takes,
// which the earlier index does not list: a user's, not the system's.
std::vector<std::string> unlistedEntries(const fs::path& folder, const std::set<std::string>& claimed,
                                         const std::set<std::string>& earlier) {
  std::vector<std::string> found;
  for (const std::string& name : claimed) {
    // `lstat` also finds a link whose target is gone, which the new compilation would replace like
    // any other entry.
    struct stat status {};
    if (::lstat((folder / name).c_str(), &status) == 0 && !earlier.contains(name)) found.push_back(name);
  }
  struct stat status {};
  const fs::path index = specificationCacheIndexFileName(folder);
  // An index file may be replaced, whatever it holds, but a directory under that name is reported.
  if (::lstat(index.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) found.push_back(index.filename().string());
  return found;
}

[[noreturn]] void refuseUnlisted(const fs::path& folder, const std::vector<std::string>& names) {
  // With 23 names, 20 are listed and the text goes on with "and 3 more".
  constexpr std::size_t shown = 20;
  std::string text = "Unable to compile into the folder " + quoted(folder) +
                     ": it holds entries that no earlier compilation there lists, which this compilation would "
                     "replace:";
  for (std::size_t i = 0; i < names.size() && i < shown; ++i) text += "\n  " + names[i];
  if (names.size() > shown) text += "\n  and " + std::to_string(names.size() - shown) + " more";
  text += "\nMove them out of the folder or compile into another one: Torvane removes only what an earlier "
          "compilation wrote.";
  failWith(text);
}

} // namespace

// Nothing in the output folder's own entries changes until the staged files are on disk and the
// places they take are known to be free or listed by the earlier index. After that the order is:
// earlier files out, new index in, staged files moved. The plans and queries must have been
// written to the staging folder before the call.
void CompilationStaging::install(const Core::SpecificationCacheIndex& index) {
  const std::vector<std::string> staged = entryNames(staging_);
  // The plans and queries reach the disk before the index that names them.
  try {
    Torvane::Prelude::syncFolderFiles(staging_, staged);
  } catch (const IOFailure& e) {
    failWith("Unable to write the files of the output folder " + quoted(folder_) + " to disk\n  error: " + e.what());
  }
  // Stays empty when there is no index or it cannot be decoded, so that entries in the claimed
  // places then count as a user's and stop the installation.
  std::set<std::string> earlier;
  if (isValidQueryFolder(folder_)) {
    try {
      const fs::path path = specificationCacheIndexFileName(folder_);
      earlier = listedEntries(folder_, Core::specificationCacheIndexFromJson(
                                           Torvane::Prelude::parseJson(Torvane::Prelude::readFileBytes(path))));
    } catch (const Torvane::Prelude::TorvaneException&) {
      // Unreadable or crafted: it lists nothing; only the index is replaced.
    } catch (const Torvane::Prelude::RunFailure&) {
      // Crafted with a name that cannot be a file name: the same.
    }
  }
  // Results and assignments are claimed although they are not staged: verification writes them
  // later under these names and would replace what stands there.
  std::set<std::string> claimed(staged.begin(), staged.end());
  for (const auto& [name, property] : index.properties)
    for (const PropertyAddress& address : Core::multiPropertyAddresses(property)) {
      const std::string printed = printedPropertyAddress(address);
      claimed.insert(printed + resultExtension);
      claimed.insert(printed + assignmentsSuffix);
    }
  // The last step before changes begin, so a refusal leaves the earlier compilation whole.
  if (const auto unlisted = unlistedEntries(folder_, claimed, earlier); !unlisted.empty())
    refuseUnlisted(folder_, unlisted);
  try {
    // The earlier files go while their index still names them.
    for (const std::string& name : earlier) removeOrFail(folder_ / name);
    // Written before the files it names are moved. If the run stops between two renames, the files
    // already moved are listed, and the next compilation can remove them; moved ahead of the
    // index, they would be taken for a user's and refused.
    writeSpecificationCache(folder_, index);
    // Staging lies inside the output folder, so each rename stays within one file system and
    // copies no data. The emptied staging folder goes with the destructor.
    for (const std::string& name : staged)
      if (::rename((staging_ / name).c_str(), (folder_ / name).c_str()) != 0)
        throw IOFailure((folder_ / name).string(), "renameFile", errno);
  } catch (const IOFailure& e) {
    folderFailure("Unable to replace the earlier compilation in the output folder", folder_, e);
  }
}

} // namespace Torvane::Verify::Specification::IO

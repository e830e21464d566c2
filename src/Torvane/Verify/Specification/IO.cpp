/*
 * Turns property addresses into paths inside one folder and writes, reads and removes the files
 * found there. Writers and readers get their paths from the same naming functions, so a file can
 * be found again from its address alone. Plans and queries are written unsynced and the cache
 * index synced, so the index has to be written last. JSON reads and writes end the run with a
 * printed message, while the result, assignment and removal functions let their exceptions reach
 * the caller. Removal starts from the index, because it lists the addresses whose files may go.
 */
#include "Torvane/Verify/Specification/IO.hpp"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <set>
#include <system_error>

#include "Torvane/Backend/Prelude.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/IO/Batch.hpp"

namespace Torvane::Verify::Specification::IO {

using Torvane::Prelude::Doc;
using Torvane::Prelude::ExitRequest;
using Torvane::Prelude::IOFailure;
using Torvane::Prelude::Json;
using Torvane::Prelude::JsonDecodeError;

namespace {

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Standard output is flushed first so that earlier progress text appears before the message.
// Leaving by exception rather than by std::exit lets destructors run on the way up.
[[noreturn]] void failWith(const std::string& text) {
  std::cout.flush();
  std::cerr << text << std::endl;
  throw ExitRequest(1);
}

// `sync` false: the caller makes the file durable later, before the cache
// index that names it is written.
void writeJsonFile(const fs::path& path, const Json& value, bool sync) {
  try {
    const std::string text = Torvane::Prelude::encodePrettyJson(value);
    if (sync) Torvane::Prelude::writeFileAtomically(path, text);
    else Torvane::Prelude::writeFileAtomicallyUnsynced(path, text);
  } catch (const IOFailure& e) {
    failWith("Unable to write the verification plan to file " + quoted(path) + "\n  error: " + e.what());
  }
}

// The file's bytes parsed as exactly one JSON value; `readText` and
// `decodeText` begin the two messages.
Json readJsonFile(const fs::path& path, const std::string& readText, const std::string& decodeText) {
  std::string bytes;
  try {
    bytes = Torvane::Prelude::readFileBytes(path);
  } catch (const IOFailure& e) {
    failWith(readText + " " + quoted(path) + "\n  error: " + e.what());
  }
  // Parsing has its own try block so that an unreadable file and a malformed one give different
  // messages. The parser's own detail is dropped from the second.
  try {
    return Torvane::Prelude::parseJson(bytes);
  } catch (const JsonDecodeError&) {
    failWith(decodeText + " " + quoted(path) + ". ");
  }
}

const std::string cacheReadText = "Unable to read the verification cache from file";
const std::string cacheDecodeText = "Unabled to decode the verification cache from file";
const std::string planReadText = "Unable to read the verification plan from file";
const std::string planDecodeText = "Unabled to decode verification plan from file";

// A path that does not exist is no error for remove_all, so callers need not test for it first. A
// folder goes with all its contents.
void removeOrFail(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error) throw IOFailure(path.string(), "removePathForcibly", error.value());
}

} // namespace

// Both checks run before any text is built, so the plan, result and assignments paths formed from
// this name inherit them. Indices keep their stored order here: name "p" with indices 2 and 0
// gives "p!2!0".
std::string printedPropertyAddress(const PropertyAddress& address) {
  Torvane::Verify::Core::checkSafePathComponent("property name", address.propertyName);
  Torvane::Verify::Core::checkPropertyAddressLength(address);
  std::string text = address.propertyName;
  for (std::int64_t i : address.propertyIndices) text += "!" + std::to_string(i);
  return text;
}

// The extension alone is the whole file name, so a folder holds one index.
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

Core::SpecificationCacheIndex readSpecificationCacheIndex(const fs::path& path) {
  const Json json = readJsonFile(path, cacheReadText, cacheDecodeText);
  // The file is read outside this block because readJsonFile reports its own failures. A
  // FatalError raised while decoding is caught too, so content that is valid JSON but unusable
  // ends with the same message.
  try {
    return Core::specificationCacheIndexFromJson(json);
  } catch (const JsonDecodeError&) {
    failWith(cacheDecodeText + " " + quoted(path) + ". ");
  } catch (const Torvane::Prelude::FatalError&) {
    failWith(cacheDecodeText + " " + quoted(path) + ". ");
  }
}

void writePropertyVerificationPlanJson(const fs::path& folder, const PropertyAddress& address, const Json& plan) {
  writeJsonFile(propertyPlanFileName(folder, address), plan, false);
}

namespace detail {
// These two give the header's template access to the messages and helpers in this file's unnamed
// namespace.
Json readPlanJson(const fs::path& path) { return readJsonFile(path, planReadText, planDecodeText); }
void planDecodeFailure(const fs::path& path) { failWith(planDecodeText + " " + quoted(path) + ". "); }
} // namespace detail

void writeVerificationQuery(Torvane::Prelude::Logger& logger, const Torvane::Prelude::ExternalOutputFormat& format,
                            const fs::path& folder, const PropertyAddress& address, std::int64_t queryNumber,
                            const std::string& text) {
  const fs::path path = folder / Torvane::Verify::Core::calculateQueryFileName(address, queryNumber);
  // The header's lines, then the text's own lines, unchanged.
  std::string content = Torvane::Prelude::layoutAsText(Torvane::Backend::Prelude::prependfileHeader(Doc(""), format));
  content.reserve(content.size() + text.size());
  content += text;
  Torvane::Prelude::logDebug(logger, Torvane::Prelude::MaxDetail,
                             [&] { return Doc("Creating file:") + " " + Torvane::Prelude::pretty(path.string()); });
  // Made durable with the folder's other files before the cache index.
  Torvane::Prelude::writeFileAtomicallyUnsynced(
      path, content, {.open = "openFile", .write = "hPutStr", .flush = "hFlush", .close = "hClose", .rename = "openFile"});
}

// The two words must stay exactly as parsePropertyResult compares them, including case.
void writePropertyResult(const fs::path& folder, const PropertyAddress& address, bool verified) {
  Torvane::Prelude::writeFileAtomically(propertyResultFileName(folder, address), verified ? "True" : "False");
}

std::optional<bool> parsePropertyResult(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  const auto last = text.find_last_not_of(" \t\n\r\f\v");
  // For " True\n", first is 1 and last is 4, so four characters are taken. Blank or empty text
  // gives npos, which must be caught here because substr would throw on it; the empty word then
  // matches neither case.
  const std::string_view word = first == std::string_view::npos ? "" : text.substr(first, last - first + 1);
  if (word == "True") return true;
  if (word == "False") return false;
  return std::nullopt;
}

bool readPropertyResult(const fs::path& folder, const PropertyAddress& address) {
  const fs::path path = propertyResultFileName(folder, address);
  if (std::optional<bool> result = parsePropertyResult(Torvane::Prelude::readFileBytes(path))) return *result;
  throw Torvane::Prelude::FatalError("Prelude.read: no parse (" + path.string() + ")");
}

namespace {

// Highest byte first: 300 becomes 00 00 01 2C. The shift is signed so that it can drop below zero
// and end the loop.
void putBigEndian32(std::string& out, std::uint32_t n) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xFF));
}

} // namespace

void writeAssignmentFiles(const fs::path& folder, const PropertyAddress& address,
                          const std::vector<AssignmentFile>& assignment) {
  const fs::path target = propertyAssignmentsFolderName(folder, address);
  std::error_code error;
  fs::create_directories(target, error);
  if (error) throw IOFailure(target.string(), "createDirectory", error.value());
  for (const AssignmentFile& file : assignment) {
    Torvane::Verify::Core::checkSafePathComponent("user variable name", file.variableName);
    // The header keeps the number of dimensions in one byte.
    if (file.dimensions.size() > 255) throw Torvane::Prelude::FatalError("too many dimensions for an IDX file");
    // The bytes are listed singly because a literal starting with a zero byte would be read as an
    // empty string. Dimensions 2 and 3 give 4 header bytes, 8 bytes of sizes and 48 bytes for six
    // doubles, 60 in all.
    std::string bytes{'\0', '\0', '\x0E', static_cast<char>(file.dimensions.size())};
    for (std::int64_t d : file.dimensions) putBigEndian32(bytes, static_cast<std::uint32_t>(d));
    for (double v : file.values) {
      std::uint64_t bits;
      // Copying the bits is the defined way to view a double as an integer. Shifting from the top
      // then gives the same file on any host byte order: 1.0 starts with 3F F0.
      std::memcpy(&bits, &v, sizeof bits);
      for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
    }
    Torvane::Prelude::writeFileAtomically(target / file.variableName, bytes);
  }
}

bool isValidQueryFolder(const fs::path& path) {
  std::error_code error;
  // With the error code form, a missing or unreachable index gives false instead of an exception.
  // Links are followed.
  const fs::file_status status = fs::status(specificationCacheIndexFileName(path), error);
  if (error) return false;
  return fs::exists(status) && !fs::is_directory(status);
}

// Query files are not touched here, since finding them takes a scan of the folder.
void removeSinglePropertyFiles(const fs::path& folder, const PropertyAddress& address) {
  removeOrFail(propertyPlanFileName(folder, address));
  removeOrFail(propertyResultFileName(folder, address));
  removeOrFail(propertyAssignmentsFolderName(folder, address));
}

namespace {

// "<name>!<indices reversed>-query": what the query files of the address
// begin with (followed by digits and ".txt").
std::string queryFilePrefix(const PropertyAddress& address) {
  const std::string queryOne = Torvane::Verify::Core::calculateQueryFileName(address, 1);
  // Cutting "1.txt" from the name of query 1 keeps the prefix in step with calculateQueryFileName:
  // "p!1!0-query1.txt" leaves "p!1!0-query".
  return queryOne.substr(0, queryOne.size() - std::string("1.txt").size());
}

// Removes, in one pass over the folder, the query files of the addresses
// whose prefixes are given.
void removeQueryFiles(const fs::path& folder, const std::set<std::string>& prefixes) {
  if (prefixes.empty()) return;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return;
  // Paths are collected first and removed after the loop, because it is unspecified whether a
  // running directory iterator notices changes to the folder.
  std::vector<fs::path> stale;
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".txt") != 0) continue;
    // The prefix ends at the last "-query" followed by digits only.
    const std::size_t at = name.rfind("-query");
    if (at == std::string::npos) continue;
    // In "p-query12.txt", at is 1 and the length is 13 - 4 - 7 = 2, giving "12". The length cannot
    // wrap, as "-query" has no dot and so ends before ".txt".
    const std::string digits = name.substr(at + 6, name.size() - 4 - (at + 6));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    // The whole prefix is compared, so address "p" does not match "p!0-query1.txt".
    if (prefixes.contains(name.substr(0, at + 6))) stale.push_back(entry.path());
  }
  for (const fs::path& p : stale) removeOrFail(p);
}

} // namespace

void removeEarlierCompilation(const fs::path& folder) {
  const fs::path indexPath = specificationCacheIndexFileName(folder);
  if (!isValidQueryFolder(folder)) return;
  std::optional<Core::SpecificationCacheIndex> earlier;
  try {
    // The index must be decoded before it is deleted below, as the addresses come from it.
    earlier = Core::specificationCacheIndexFromJson(Torvane::Prelude::parseJson(Torvane::Prelude::readFileBytes(indexPath)));
  } catch (const Torvane::Prelude::TorvaneException&) {
    // Unreadable or crafted: nothing in it is trusted; only the index goes.
  }
  Torvane::Prelude::removeFileIfExists(indexPath);
  if (!earlier) return;
  std::vector<PropertyAddress> addresses;
  for (const auto& [name, property] : earlier->properties)
    for (PropertyAddress& address : Core::multiPropertyAddresses(property)) addresses.push_back(std::move(address));
  removeCompiledProperties(folder, addresses);
}

// Prefixes are gathered over all addresses so that the folder is scanned once, not once for each
// address. A repeated address does no harm: its files are already gone and the set keeps one
// prefix.
void removeCompiledProperties(const fs::path& folder, const std::vector<PropertyAddress>& addresses) {
  std::set<std::string> prefixes;
  for (const PropertyAddress& address : addresses) {
    removeSinglePropertyFiles(folder, address);
    prefixes.insert(queryFilePrefix(address));
  }
  removeQueryFiles(folder, prefixes);
}

} // namespace Torvane::Verify::Specification::IO

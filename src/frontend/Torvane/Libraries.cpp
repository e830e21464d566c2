/*
 * Installs a library carried as text into the user folder when needed and gives back the path of
 * its source file. findLibraryContentFile resolves the user folder and hands over to
 * findLibraryContentFileIn, which lets checkInstallation judge the description file there and
 * writes the two files only when it reports Missing. The description thus serves as the marker of
 * a finished installation. Trouble reading or decoding it merely leads to a reinstall, whereas a
 * failure to create the folder propagates as an exception.
 */
#include "Torvane/Libraries.hpp"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/IO.hpp"

namespace Torvane::Libraries {

using namespace Torvane::Prelude;
namespace fs = std::filesystem;

namespace {

constexpr const char* libraryInfoTypeName = "LibraryInfo";

// The result is a reference, so it has to be copied while the JSON value is alive;
// libraryInfoFromJson does this by building its LibraryInfo at once.
const std::string& stringMember(const Json& object, std::string_view key) {
  const Json* value = object.member(key);
  if (!value) throw JsonDecodeError("parsing " + std::string(libraryInfoTypeName) + " failed, key \"" + std::string(key) + "\" not found");
  // A key that is present with another kind of value, such as "libraryVersion": 3, gets the type
  // mismatch message rather than the "not found" one.
  if (value->kind() != Json::Kind::String)
    throw JsonDecodeError(jsonTypeMismatch(libraryInfoTypeName, "String", *value));
  return value->asString();
}

Doc quotedPath(const fs::path& path) { return squoted(path.string()); }

// The user folder, with a failure to create it explained.
fs::path userFolder() {
  try {
    return getTorvanePath();
  } catch (const IOFailure& e) {
    // The variable is consulted only after the failure and only to word the message; it does not
    // select a folder here.
    const bool fromVariable = std::getenv("TORVANE_PATH") != nullptr;
    throw RunFailure("Unable to create the user folder '" + e.path() + "'" +
                     (fromVariable ? " named by the environment variable TORVANE_PATH" : "") + ": " + e.what());
  } catch (const FatalError& e) {
    // No home folder to put it in: the environment's failure, in the
    // path helper's words.
    throw RunFailure(e.what());
  }
}

// Creates the folder and its missing parents.
void createFolders(const fs::path& folder) {
  // With the error_code overload a failure arrives in ec instead of as a filesystem_error, so
  // callers see the IOFailure thrown below. A folder that already exists is no error.
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw IOFailure(folder.string(), "createDirectory", ec.value());
}

// Missing also stands for an unreadable, undecodable or differently versioned installation, since
// the answer to each is the same full reinstall.
enum class Installation { Current, Missing };

Installation checkInstallation(Logger& logger, const fs::path& folder, const Library& library) {
  const LibraryInfo& latest = library.libraryInfo;
  const fs::path description = libraryDescriptionFile(folder);
  std::string bytes;
  try {
    bytes = Torvane::Prelude::readFileBytes(description);
  } catch (const IOFailure&) {
    logDebug(logger, MaxDetail, [&] { return Doc("Unable to find or read") + " " + quotedPath(description); });
    return Installation::Missing;
  }
  LibraryInfo installed;
  try {
    installed = decodeLibraryInfo(bytes);
  } catch (const JsonDecodeError&) {
    logDebug(logger, MaxDetail, [&] { return Doc("Unable to decode contents of") + " " + quotedPath(description); });
    return Installation::Missing;
  }
  // Versions are compared as exact texts, without ordering: an installed "1.10" is replaced by a
  // carried "1.9". The decoded libraryName takes no part in the decision.
  if (installed.libraryVersion != latest.libraryVersion) {
    logDebug(logger, MaxDetail, [&] {
      return hsep({"Installed version of", squotes(pretty(latest.libraryName)), parens(pretty(installed.libraryVersion)),
                   "does not match latest version", parens(pretty(latest.libraryVersion))});
    });
    return Installation::Missing;
  }
  logDebug(logger, MaxDetail, [&] {
    return hsep({"Found up-to-date installed version of", squotes(pretty(latest.libraryName)), "at", quotedPath(folder)});
  });
  return Installation::Current;
}

} // namespace

Json libraryInfoToJson(const LibraryInfo& info) {
  return Json::object({{"libraryName", Json::string(info.libraryName)},
                       {"libraryVersion", Json::string(info.libraryVersion)}});
}

LibraryInfo libraryInfoFromJson(const Json& json) {
  if (json.kind() != Json::Kind::Object) throw JsonDecodeError(jsonTypeMismatch(libraryInfoTypeName, "Object", json));
  // Braced initialisers are evaluated left to right, so when both members are absent the error
  // names "libraryName".
  return LibraryInfo{stringMember(json, "libraryName"), stringMember(json, "libraryVersion")};
}

std::string encodeLibraryInfo(const LibraryInfo& info) {
  return encodePrettyJson(libraryInfoToJson(info), libraryJSONConfig);
}

LibraryInfo decodeLibraryInfo(std::string_view bytes) { return libraryInfoFromJson(parseJson(bytes)); }

fs::path libraryFolder(const fs::path& userFolder, const std::string& name) { return userFolder / "libraries" / name; }

fs::path librarySourceFile(const fs::path& folder, const std::string& name) {
  // The extension is appended to the name, not substituted, so a name with a dot stays whole:
  // "a.b" gives "a.b.trv".
  return folder / (name + std::string(specificationFileExtension));
}

fs::path libraryDescriptionFile(const fs::path& folder) { return folder / std::string(torvaneLibraryExtension); }

std::string findLibraryContentFileIn(Logger& logger, const fs::path& userFolder, const Library& library) {
  const std::string& name = library.libraryInfo.libraryName;
  const fs::path folder = libraryFolder(userFolder, name);
  const fs::path source = librarySourceFile(folder, name);
  if (checkInstallation(logger, folder, library) == Installation::Missing) {
    logDebug(logger, MaxDetail, [&] { return Doc("Installing library") + " " + squotes(pretty(name)); });
    createFolders(folder);
    // The source first and the description last: a description only ever
    // stands beside a complete source of its version. A link planted in
    // place of either file is replaced, never written through.
    Torvane::Prelude::writeFileAtomically(source, library.libraryContent, {}, LinkPolicy::ReplaceLink);
    Torvane::Prelude::writeFileAtomically(libraryDescriptionFile(folder), encodeLibraryInfo(library.libraryInfo), {},
                                          LinkPolicy::ReplaceLink);
  }
  return source.string();
}

std::string findLibraryContentFile(Logger& logger, const Library& library) {
  return findLibraryContentFileIn(logger, userFolder(), library);
}

} // namespace Torvane::Libraries

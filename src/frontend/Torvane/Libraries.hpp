#pragma once
// Libraries: programs of the specification language that the system
// carries as text and installs into the user folder before loading them.
//
// Each library has a folder "libraries/<name>" in the user folder holding
//   <name>.trv    its source text;
//   .trvlib       its description (JSON: "libraryName", "libraryVersion");
//   <name>.trvo   its interface file (written by the loader, not here).
// An installation is current when the description can be read and decoded
// and names the version of the running program; otherwise the library is
// (re)installed. The installed source itself is not examined.
#include <filesystem>
#include <string>

#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace Torvane::Libraries {

struct LibraryInfo {
  std::string libraryName;
  // The version of the program that carries the library.
  std::string libraryVersion;

  friend bool operator==(const LibraryInfo&, const LibraryInfo&) = default;
};

struct Library {
  LibraryInfo libraryInfo;
  std::string libraryContent;  // the source text
};

// The JSON object {"libraryName": ..., "libraryVersion": ...}.
Torvane::Prelude::Json libraryInfoToJson(const LibraryInfo& info);
// A JSON object holding both members as strings (others are ignored);
// anything else throws Prelude::JsonDecodeError.
LibraryInfo libraryInfoFromJson(const Torvane::Prelude::Json& json);
// The description file's bytes: the JSON with four-space indentation, one
// member per line, no line feed after the closing brace.
std::string encodeLibraryInfo(const LibraryInfo& info);
// The bytes as one JSON value (only white space may follow it) decoded as a
// `LibraryInfo`; throws Prelude::JsonDecodeError.
LibraryInfo decodeLibraryInfo(std::string_view bytes);

// The library's folder under the given user folder.
std::filesystem::path libraryFolder(const std::filesystem::path& userFolder, const std::string& name);
// The source file and the description file in a library's folder.
std::filesystem::path librarySourceFile(const std::filesystem::path& folder, const std::string& name);
std::filesystem::path libraryDescriptionFile(const std::filesystem::path& folder);

// `findLibraryContentFile`: the path of the library's installed source
// file in the user folder, installing the library first when the
// description is missing, unreadable, undecodable or of another version.
// Installation writes the source and then the description, each replaced
// in one step, so an interrupted installation is repaired by the next run.
// Every decision is logged at MaxDetail. Raises a Prelude::RunFailure
// (exit status 1) when the user folder cannot be found or created and
// throws Prelude::IOFailure when the library folder or its files cannot be
// written.
std::string findLibraryContentFile(Torvane::Prelude::Logger& logger, const Library& library);

// The same under a given user folder (which must exist).
std::string findLibraryContentFileIn(Torvane::Prelude::Logger& logger, const std::filesystem::path& userFolder,
                                     const Library& library);

} // namespace Torvane::Libraries

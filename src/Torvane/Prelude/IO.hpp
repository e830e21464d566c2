#pragma once
// Files and streams shared by several subsystems: the extensions of the
// system's own files, the user folder, printing a document to a standard
// stream, removing a file that may be missing, and the description of the
// text format of a file generated for an outside tool.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Version.hpp"

namespace Torvane::Prelude {

inline constexpr std::string_view specificationFileExtension = ".trv";
inline constexpr std::string_view torvaneLibraryExtension = ".trvlib";
inline constexpr std::string_view torvaneObjectFileExtension = ".trvo";
inline constexpr std::string_view propertyVerificationPlanFileExtension = ".trv-plan";
inline constexpr std::string_view propertyVerificationResultFileExtension = ".trv-result";
inline constexpr std::string_view specificationCacheIndexFileExtension = ".trv-cache-index";

// The user folder: $TORVANE_PATH when set (even to the empty text), else
// $HOME joined with ".torvane". The folder is created when missing (not its
// parents; an empty path creates nothing). Throws FatalError when neither
// variable is set (the message lists the names of the environment's
// variables, never their values) and IOFailure when the folder cannot be
// created. The path is returned as formed, not made absolute.
std::filesystem::path getTorvanePath();

// Stops the run with the document laid out as its message (the driver
// prints it on standard error and exits with code 1).
[[noreturn]] void fatalError(const Doc& doc);

// Writes the document laid out and a line end to standard output.
void programOutput(const Doc& doc);

// Deletes the file; a missing file is not an error, any other failure (no
// permission, a folder) throws IOFailure.
void removeFileIfExists(const std::filesystem::path& path);

// The text format of a generated file, from which its header is built.
struct ExternalOutputFormat {
  Doc formatName;
  std::optional<Version> formatVersion; // absent: the header says "unknown"
  Doc commentToken;                      // starts every header line
  bool emptyLines = false;               // an empty line after the header
};

} // namespace Torvane::Prelude

#pragma once
// Files and streams shared by several subsystems: the extensions of the
// system's own files, the user folder, printing a document to a standard
// stream, whole-file reads, crash-safe whole-file writes, removing a file
// that may be missing, and the description of the text format of a file
// generated for an outside tool.
#include <cstdint>
#include <filesystem>
#include <functional>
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

// The largest file readFileBytes reads (256 MiB): specifications, installed
// libraries, their descriptions and interface files.
inline constexpr std::uintmax_t maxInputFileBytes = std::uintmax_t{256} << 20;

// The file's bytes. Throws IOFailure naming the path when it cannot be opened
// ("openBinaryFile") or read ("hGetContents"): a missing file, no
// permission, a folder, anything but a regular file (a device or a pipe,
// also through a link) and a file larger than maxInputFileBytes.
std::string readFileBytes(const std::filesystem::path& path);

// Opens the file for reading and hands its descriptor and its size when
// opened to `use`, closing it however `use` ends. The same failures as
// readFileBytes before anything is read, without the size limit: for a
// reader that takes the descriptor itself (a network file, parsed as it
// is read).
void withInputFile(const std::filesystem::path& path, const std::function<void(int, std::uintmax_t)>& use);

// Reads the file in pieces, never holding it whole: `start(size)` once with
// the size the file has when opened, then `piece(bytes)` for each piece in
// order. The same failures as readFileBytes, the size limit only when
// `limit` is given (none for networks and datasets, which may be large).
void readFileInPieces(const std::filesystem::path& path, std::optional<std::uintmax_t> limit,
                      const std::function<void(std::uintmax_t)>& start,
                      const std::function<void(std::string_view)>& piece);

// The operation names an atomic write reports in its IOFailure texts, so
// each caller keeps the names its users see.
struct AtomicWriteOperations {
  std::string_view open = "openBinaryFile"; // creating the temporary file
  std::string_view write = "hPutBuf";
  std::string_view flush = "hFlush";
  std::string_view close = "hClose";
  std::string_view rename = "renameFile";
};

// The temporary file of an atomic write: a short fixed name (the X's are
// replaced by a fresh suffix) in the target's folder.
inline constexpr std::string_view temporaryFileTemplate = ".trv-tmp-XXXXXX";

// What an atomic write does when the target is a symbolic link.
enum class LinkPolicy {
  // Replace the file the link names, as opening the path for writing
  // would: for outputs the user named on the command line. A path that
  // names a device or a pipe (`/dev/null`, `/dev/stdout`, a FIFO), itself
  // or through links, is written into, not replaced.
  FollowLink,
  // Replace the link itself by the new file, leaving what it named
  // untouched: for the system's own files (interface files, installed
  // libraries, the files of a verification folder), so a planted link
  // never redirects a write.
  ReplaceLink,
};

// Replaces the file by one holding exactly `content`: the bytes go to a
// fresh temporary file in the same folder, which is flushed to disk and then
// renamed over the target. A reader, or a run interrupted at any point, sees
// either the old file or the complete new one, never a partial file. A
// replaced regular file keeps its permission bits (a new one gets 0666 less
// the umask). A symbolic link at the path is handled as `links` says. The
// folder must exist. Throws IOFailure naming the target; the temporary file
// is removed on failure.
void writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                         const AtomicWriteOperations& operations = {},
                         LinkPolicy links = LinkPolicy::FollowLink);
// The same for a large file whose first `headerSize` bytes depend on the
// rest: `writeRest(put)` hands the bytes after the header to `put` in
// pieces, so they are never held whole, and returns the header (exactly
// `headerSize` bytes), which is written in front of them last. An exception
// from `writeRest` removes the temporary file and propagates.
void writeFileAtomically(const std::filesystem::path& path, std::size_t headerSize,
                         const std::function<std::string(const std::function<void(std::string_view)>&)>& writeRest,
                         const AtomicWriteOperations& operations = {},
                         LinkPolicy links = LinkPolicy::FollowLink);

// The text format of a generated file, from which its header is built.
struct ExternalOutputFormat {
  Doc formatName;
  std::optional<Version> formatVersion; // absent: the header says "unknown"
  Doc commentToken;                      // starts every header line
  bool emptyLines = false;               // an empty line after the header
};

} // namespace Torvane::Prelude

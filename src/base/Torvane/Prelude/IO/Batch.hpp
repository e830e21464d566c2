#pragma once
// Writing many files that become durable together, into a folder that is
// the run's own until it is complete (a compilation's temporary folder,
// removed as a whole when the run fails, its files moved into place only
// when all are written): each is written whole without waiting for the
// disk, its write-back started as the writer goes on. One sync of the
// folder's files then makes all of them durable before the file that names
// them is written (itself with `writeFileAtomically`).
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Torvane/Prelude/IO.hpp"

namespace Torvane::Prelude {

// One file of such a folder. No one reads a file there while it is
// written, so it is written under its own name, without a temporary file
// and a rename. It is created exclusively, never through a link; anything
// already at the name (what a failed attempt left) is removed first. A
// failed write removes the file and throws IOFailure ("rename" is not used).
void writePiecesIntoPrivateFolder(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                                  const AtomicWriteOperations& operations = {});
inline void writePiecesIntoPrivateFolder(const std::filesystem::path& path,
                                         std::initializer_list<std::string_view> pieces,
                                         const AtomicWriteOperations& operations = {}) {
  writePiecesIntoPrivateFolder(path, std::span<const std::string_view>(pieces.begin(), pieces.size()), operations);
}

// Writes the named files of `folder` and the folder's own entries to disk
// (fsync of each, from a few threads at once so that the disk is asked for
// all of them together, then of the folder). Only these files are waited
// for, not what other programs have written on the same file system.
// Throws IOFailure (operation "hFlush") naming the first file that failed.
void syncFolderFiles(const std::filesystem::path& folder, const std::vector<std::string>& names);

} // namespace Torvane::Prelude

#pragma once
// Writing many files that become durable together: each is written whole
// under a temporary name and renamed into place (a failure never leaves a
// half-written file), but without waiting for the disk: its write-back is
// started and the writer goes on. One sync of the folder then makes all of
// them durable before the file that names them is written (itself with
// `writeFileAtomically`).
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "Torvane/Prelude/IO.hpp"

namespace Torvane::Prelude {

// `writeFileAtomically` without the fsync: the write-back of the data is
// started (sync_file_range), not waited for.
void writeFileAtomicallyUnsynced(const std::filesystem::path& path, std::string_view content,
                                 const AtomicWriteOperations& operations = {},
                                 LinkPolicy links = LinkPolicy::FollowLink);
// The same for content given in pieces, written one after another without
// being joined first.
void writePiecesAtomicallyUnsynced(const std::filesystem::path& path, std::initializer_list<std::string_view> pieces,
                                   const AtomicWriteOperations& operations = {},
                                   LinkPolicy links = LinkPolicy::FollowLink);

// Writes the named files of `folder` and the folder's own entries to disk
// (fsync of each, from a few threads at once so that the disk is asked for
// all of them together, then of the folder). Only these files are waited
// for, not what other programs have written on the same file system.
// Throws IOFailure (operation "hFlush") naming the first file that failed.
void syncFolderFiles(const std::filesystem::path& folder, const std::vector<std::string>& names);

} // namespace Torvane::Prelude

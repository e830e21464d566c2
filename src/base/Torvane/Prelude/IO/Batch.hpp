#pragma once
// Writing many files that become durable together: each is written whole
// under a temporary name and renamed into place (a failure never leaves a
// half-written file), but without its own fsync; one sync of the file
// system then makes all of them durable before the file that names them is
// written (itself with `writeFileAtomically`).
#include <filesystem>
#include <initializer_list>
#include <string_view>

#include "Torvane/Prelude/IO.hpp"

namespace Torvane::Prelude {

// `writeFileAtomically` without the fsync.
void writeFileAtomicallyUnsynced(const std::filesystem::path& path, std::string_view content,
                                 const AtomicWriteOperations& operations = {},
                                 LinkPolicy links = LinkPolicy::FollowLink);
// The same for content given in pieces, written one after another without
// being joined first.
void writePiecesAtomicallyUnsynced(const std::filesystem::path& path, std::initializer_list<std::string_view> pieces,
                                   const AtomicWriteOperations& operations = {},
                                   LinkPolicy links = LinkPolicy::FollowLink);

// Writes every file of the file system holding `folder` to disk (syncfs).
// Throws IOFailure (operation "hFlush").
void syncFileSystemOf(const std::filesystem::path& folder);

} // namespace Torvane::Prelude

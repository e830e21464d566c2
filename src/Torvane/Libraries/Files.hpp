#pragma once
// Whole-file reads and crash-safe whole-file writes for the files the front
// end keeps beside sources and in the user folder (library sources and
// descriptions, interface files).
#include <filesystem>
#include <string>
#include <string_view>

namespace Torvane::Libraries::Files {

// The file's bytes. Throws Prelude::IOFailure when it cannot be opened or
// read (a missing file, no permission, a folder).
std::string readFileBytes(const std::filesystem::path& path);

// Replaces the file by one holding exactly `content`: the bytes go to a
// temporary file in the same folder, which is flushed to disk and then
// renamed over the target. A reader, or a run interrupted at any point, sees
// either the old file or the complete new one, never a partial file. The
// folder must exist. Throws Prelude::IOFailure naming the target; the
// temporary file is removed on failure.
void writeFileAtomically(const std::filesystem::path& path, std::string_view content);

} // namespace Torvane::Libraries::Files

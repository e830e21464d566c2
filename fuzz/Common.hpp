#pragma once
// What the libFuzzer targets that check their input share: a scratch folder
// (with the user folder inside it), the standard library checked once per
// process, the specification file an input is written to, and the way a
// finding is reported.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Load.hpp"

namespace Torvane::Fuzz {

namespace fs = std::filesystem;

// Inputs longer than this are skipped: they only make each run slower, and
// run.sh passes the same figure as -max_len.
constexpr std::size_t maxInputBytes = 4096;

// A scratch folder for the user folder and the specification file, made
// once per process.
inline const fs::path& scratch() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "torvane-fuzz.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    ::setenv("TORVANE_PATH", (fs::path(pattern) / "user").c_str(), 1);
    return fs::path(pattern);
  }();
  return folder;
}

[[noreturn]] inline void finding(const char* target, const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s fuzzer: %s\n%s\n", target, what, detail.c_str());
  std::abort();
}

// The standard library, checked (and installed into the scratch user
// folder) by the first input and shared by all later ones. It is never
// destroyed: releasing its shared nodes at exit would need the per-thread
// release queue, which is gone by the time statics are destroyed.
inline const std::vector<Torvane::Load::CheckedProg>& standardLibrary(const char* target) {
  static const auto* imports = [target] {
    auto* out = new std::vector<Torvane::Load::CheckedProg>;
    try {
      Torvane::Prelude::runSilentLogger([&](Torvane::Prelude::Logger& logger) {
        out->push_back(Torvane::Load::loadLibrary(logger, Torvane::Libraries::StandardLibrary::standardLibrary()));
      });
    } catch (const std::exception& e) {
      finding(target, "the standard library does not load", e.what());
    }
    return out;
  }();
  return *imports;
}

// Writes the input to the scratch specification file, with no interface
// file beside it (each input is checked from its text), and gives its path.
inline fs::path writeSpecification(const std::uint8_t* data, std::size_t size) {
  const fs::path spec = scratch() / "spec.trv";
  {
    std::ofstream out(spec, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::error_code ignored;
  fs::remove(scratch() / "spec.trvo", ignored);
  return spec;
}

} // namespace Torvane::Fuzz

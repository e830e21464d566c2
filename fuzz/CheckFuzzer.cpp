// libFuzzer target for checking: every input that reads as a program is
// scope-checked and type-checked against the standard library, as
// `torvane check` does (without interface files).
//
// For any input: checking either succeeds or raises a compile error that is
// not a developer error (`DevError`), or a plain user failure (`FatalError`,
// the nesting limit among them); no other exception may escape, and the
// sanitizers must stay quiet. Inputs are bounded to 4 KiB, and each run by
// libFuzzer's -timeout and -rss_limit_mb, so a hang or a blow-up is reported
// as a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/TypeCheck.hpp"

namespace {

namespace fs = std::filesystem;

// A scratch folder for the user folder and the specification file, made
// once per process.
const fs::path& scratch() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "torvane-check-fuzz.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    ::setenv("TORVANE_PATH", (fs::path(pattern) / "user").c_str(), 1);
    return fs::path(pattern);
  }();
  return folder;
}

[[noreturn]] void finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "check fuzzer: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// Inputs longer than this are skipped: they only make each run slower, and
// run.sh passes the same figure as -max_len.
constexpr std::size_t maxInputBytes = 4096;

// The standard library, checked (and installed into the scratch user
// folder) by the first input and shared by all later ones. It is never
// destroyed: releasing its shared nodes at exit would need the per-thread
// release queue, which is gone by the time statics are destroyed.
const std::vector<Torvane::TypeCheck::CheckedProg>& standardLibrary() {
  static const auto* imports = [] {
    auto* out = new std::vector<Torvane::TypeCheck::CheckedProg>;
    try {
      Torvane::Prelude::runSilentLogger([&](Torvane::Prelude::Logger& logger) {
        out->push_back(Torvane::TypeCheck::loadLibrary(logger, Torvane::Libraries::StandardLibrary::standardLibrary()));
      });
    } catch (const std::exception& e) {
      finding("the standard library does not load", e.what());
    }
    return out;
  }();
  return *imports;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > maxInputBytes) return 0;
  const fs::path spec = scratch() / "spec.trv";
  const auto& imports = standardLibrary();
  {
    std::ofstream out(spec, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // No interface file is reused: each input is checked from its text.
  std::error_code ignored;
  fs::remove(scratch() / "spec.trvo", ignored);
  try {
    Torvane::Prelude::runSilentLogger([&](Torvane::Prelude::Logger& logger) {
      Torvane::TypeCheck::typeCheckOrLoadProg(logger, Torvane::Syntax::Module::User, imports, spec.string());
    });
  } catch (const Torvane::Compile::Error::CompileErrorException& e) {
    if (e.error().index() == 0)
      finding("developer error", Torvane::Prelude::layoutAsText(
                                     Torvane::Compile::Error::Message::prettyCompileError(e.error())));
  } catch (const Torvane::Prelude::FatalError&) {
    // A user failure with a plain message (the nesting limit).
  } catch (const Torvane::Prelude::ExitRequest&) {
    // A failure already reported on standard error (an unreadable file).
  } catch (const std::exception& e) {
    finding("unexpected exception", e.what());
  }
  return 0;
}

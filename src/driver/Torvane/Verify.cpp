#include "Torvane/Verify.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "Torvane/Compile.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/IO.hpp"
#include "Torvane/Prelude/IO/FolderLock.hpp"
#include "Torvane/Prelude/IO/Interrupt.hpp"
#include "Torvane/Prelude/Logging/Instance.hpp"
#include "Torvane/Verify/Specification/IO.hpp"
#include "Torvane/Verify/Specification/Run.hpp"
#include "Torvane/Verify/Verifier/Marabou.hpp"

namespace Torvane::Verify {

namespace fs = std::filesystem;
using Torvane::Prelude::ExitRequest;
using VerifierRecord = Torvane::Verify::Verifier::Interface::Verifier;

namespace {

[[noreturn]] void failWith(const std::string& text) {
  std::cout.flush();
  std::cerr << text << std::endl;
  throw ExitRequest(1);
}

bool isFileNotFolder(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

// The record of the verifier the options name. Every identifier has its
// case and there is no default, so a new verifier is one case here.
const VerifierRecord& verifierOf(Torvane::Verify::Verifier::Core::VerifierID id) {
  switch (id) {
  case Torvane::Verify::Verifier::Core::VerifierID::Marabou: return Torvane::Verify::Verifier::Marabou::marabouVerifier;
  }
  throw Torvane::Prelude::DeveloperError("verifierOf: verifier tag (" + std::to_string(static_cast<int>(id)) +
                                         ") is outside of the enumeration");
}

// The first executable file of the name in the folders of PATH (an empty
// entry is the current folder).
std::optional<std::string> searchPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  const std::string folders(path);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = folders.find(':', start);
    std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + name;
    if (isFileNotFolder(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

std::string findExecutable(const VerifierRecord& verifier, const VerifyOptions& options) {
  const std::string printed(Torvane::Verify::Verifier::Core::showVerifierID(verifier.verifierIdentifier));
  if (options.verifierLocation) {
    if (isFileNotFolder(*options.verifierLocation)) return *options.verifierLocation;
    failWith("No " + printed + " executable found at the provided location '" + *options.verifierLocation + "'.");
  }
  if (auto found = searchPath(verifier.verifierExecutableName)) return *found;
  failWith("Could not locate the executable '" + verifier.verifierExecutableName +
           "' via the PATH environment variable.\nPlease either provide it using the `--verifier-location` command "
           "line option or add it to the PATH environment variable.");
}

// A fresh folder in the system's temporary folder, made atomically
// (mkdtemp) and removed with everything in it when the object goes, on every
// path, and when the run is interrupted. Removal never follows symbolic
// links inside it; a failure to remove is ignored.
class TemporaryFolder {
public:
  TemporaryFolder() {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error) base = "/tmp";
    const fs::path canonical = fs::canonical(base, error);
    if (!error) base = canonical;
    std::string pattern = (base / "specificationXXXXXX").string();
    Torvane::Prelude::InterruptsDeferred deferred;
    if (::mkdtemp(pattern.data()) == nullptr)
      throw Torvane::Prelude::IOFailure(pattern, "createTempDirectory", errno);
    path_ = pattern;
    removed_ = std::make_unique<Torvane::Prelude::RemovedOnInterrupt>(path_);
  }
  ~TemporaryFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
  std::unique_ptr<Torvane::Prelude::RemovedOnInterrupt> removed_;
};

// Compiles into the folder and verifies what it compiled, holding the
// folder's lock for both, so that no other run changes the folder between.
void compileAndVerify(const Torvane::Prelude::LoggingSettings& settings, const VerifyOptions& options,
                      const VerifierRecord& verifier, const std::string& executable, const fs::path& folder) {
  const Specification::IO::OutputFolder made(folder);
  const auto lock = Specification::IO::lockFolder(folder, Torvane::Prelude::FolderAccess::Exclusive);
  Compile::CompileOptions compileOptions;
  compileOptions.target = verifier.verifierQueryFormat;
  compileOptions.specification = options.specification;
  compileOptions.declarationsToCompile = options.properties;
  compileOptions.networkLocations = options.networkLocations;
  compileOptions.datasetLocations = options.datasetLocations;
  compileOptions.parameterValues = options.parameterValues;
  compileOptions.output = folder.string();
  compileOptions.verificationCache = options.verificationCache;
  Compile::compile(settings, compileOptions);
  Torvane::Prelude::runImmediateLogger(settings, [&](Torvane::Prelude::Logger& logger) {
    Specification::Run::verifySpecification(logger, folder, verifier, executable);
  });
}

// Refuses a folder whose queries are written in another format than the
// verifier reads, before any verifier starts: a verifier that answered
// anyway would give a verdict on a query it never read.
void refuseOtherQueryFormat(const VerifierRecord& verifier, const std::string& folder) {
  namespace QF = Torvane::Verify::QueryFormat::Core;
  const std::optional<QF::QueryFormatID> format = Specification::IO::queryFormatOfFolder(folder);
  if (!format || *format == verifier.verifierQueryFormat) return;
  const std::string printed(Torvane::Verify::Verifier::Core::showVerifierID(verifier.verifierIdentifier));
  const auto text = [](QF::QueryFormatID id) { return Torvane::Prelude::layoutAsText(QF::prettyQueryFormatID(id)); };
  failWith("The folder '" + folder + "' holds queries in the " + text(*format) + ", but the " + printed +
           " verifier reads only the " + text(verifier.verifierQueryFormat) + ".\nCompile the specification again with '-t " +
           std::string(QF::showQueryFormatID(verifier.verifierQueryFormat)) +
           "', or pass the .trv file itself to `torvane verify`.");
}

} // namespace

void verify(const Torvane::Prelude::LoggingSettings& settings, const VerifyOptions& options) {
  const VerifierRecord& verifier = verifierOf(options.verifierID);
  const bool isFolder = Specification::IO::isValidQueryFolder(options.specification);
  if (isFolder) refuseOtherQueryFormat(verifier, options.specification);
  const std::string executable = findExecutable(verifier, options);
  if (isFolder) {
    // The compilation is only read; the results are written file by file,
    // each whole, so runs verifying the same folder may share it.
    const auto lock = Specification::IO::lockFolder(options.specification, Torvane::Prelude::FolderAccess::Shared);
    Torvane::Prelude::runImmediateLogger(settings, [&](Torvane::Prelude::Logger& logger) {
      Specification::Run::verifySpecification(logger, options.specification, verifier, executable);
    });
    return;
  }
  if (fs::path(options.specification).extension().string() == Torvane::Prelude::specificationFileExtension) {
    if (options.verificationCache) {
      compileAndVerify(settings, options, verifier, executable, *options.verificationCache);
    } else {
      TemporaryFolder folder;
      compileAndVerify(settings, options, verifier, executable, folder.path());
    }
    return;
  }
  failWith("The target '" + options.specification +
           "' is not a valid value. It must either be:\n  i) a .trv\n  ii) a folder containing a .trv-cache-index "
           "file generated via a `torvane compile` command.");
}

} // namespace Torvane::Verify

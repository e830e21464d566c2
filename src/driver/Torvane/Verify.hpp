#pragma once
// Verify mode: decides the properties of a specification, or of a folder
// compiled earlier, with a verifier.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Verify/Verifier/Core.hpp"

namespace Torvane::Verify {

struct VerifyOptions {
  // A specification file or a folder of compiled queries.
  std::string specification;
  // In command-line order; empty means every property.
  std::vector<std::string> properties;
  std::map<std::string, std::string> networkLocations;
  std::map<std::string, std::string> datasetLocations;
  std::map<std::string, std::string> parameterValues;
  std::optional<std::string> verificationCache;
  Torvane::Verify::Verifier::Core::VerifierID verifierID = Torvane::Verify::Verifier::Core::VerifierID::Marabou;
  std::optional<std::string> verifierLocation;

  friend bool operator==(const VerifyOptions&, const VerifyOptions&) = default;
};

// Finds the verifier, compiles a `.trv` target into the cache folder (or a
// temporary folder, removed afterwards) or takes a compiled folder as it is,
// and runs the verification. Failures raise their message (`RunFailure`,
// compile errors); the entry reports it and ends the run with exit code 1.
void verify(const Torvane::Prelude::LoggingSettings& settings, const VerifyOptions& options);

} // namespace Torvane::Verify

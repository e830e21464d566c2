#pragma once
// The record through which the verification run talks to one verifier.
#include <functional>
#include <string>
#include <variant>

#include "Torvane/Verify/Core.hpp"
#include "Torvane/Verify/QueryFormat/Core.hpp"
#include "Torvane/Verify/Verifier/Core.hpp"

namespace Torvane::Verify::Verifier::Interface {

// What one verifier call gives: an error text when the verifier gave no
// usable answer (it was killed), or its answer over the network variables.
using VerifierOutcome =
    std::variant<std::string, Torvane::Verify::Core::QueryResult<Torvane::Verify::Core::NetworkVariableAssignment>>;

// Runs the verifier on one query: the executable's path, the query's
// meta-network and the query file's path.
using InvokeVerifier = std::function<VerifierOutcome(const std::string& executable,
                                                     const Torvane::Verify::Core::MetaNetwork& metaNetwork,
                                                     const std::string& queryFile)>;

struct Verifier {
  Core::VerifierID verifierIdentifier;
  Torvane::Verify::QueryFormat::Core::QueryFormatID verifierQueryFormat;
  // The executable's base name, searched for on PATH.
  std::string verifierExecutableName;
  InvokeVerifier invokeVerifier;
};

} // namespace Torvane::Verify::Verifier::Interface

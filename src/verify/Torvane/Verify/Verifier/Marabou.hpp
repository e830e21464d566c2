#pragma once
// The Marabou verifier: its record, the refusal of queries it cannot take,
// its command line for one query and the reading of its answer.
#include <string>
#include <string_view>
#include <variant>

#include "Torvane/Verify/Core.hpp"
#include "Torvane/Verify/Verifier/Interface.hpp"

namespace Torvane::Verify::Verifier::Marabou {

using Torvane::Verify::Core::MetaNetwork;
using Torvane::Verify::Core::NetworkVariableAssignment;
using Torvane::Verify::Core::QueryResult;
using Interface::Verifier;
using Interface::VerifierOutcome;

// Runs Marabou once: the executable's path, the query's meta-network and the
// query file's path. The left value is the text of a child killed by a
// signal; every other failure raises its message as a `RunFailure` (standard
// error, exit code 1), output that cannot be read with the "Unexpected output
// from Marabou..." text.
VerifierOutcome invokeMarabou(const std::string& executable, const MetaNetwork& metaNetwork,
                              const std::string& queryFile);

extern const Verifier marabouVerifier;

// ---- Parts, for the tests ------------------------------------------------------------

// The message refusing a meta-network that is not exactly one network.
std::string refusalMessage(const MetaNetwork& metaNetwork);
// "Marabou threw the following error:" with the output and the command line.
std::string threwErrorMessage(std::string_view standardOutput, std::string_view commandLine);
// The text returned for a child killed by the signal.
std::string killedBySignalText(int signal);
// The answer read from Marabou's standard output (exit status 0); raises a
// RunFailure on unreadable output and on an invalid number.
QueryResult<NetworkVariableAssignment> parseMarabouOutput(std::string_view output);

} // namespace Torvane::Verify::Verifier::Marabou

#pragma once
// Identifiers of the supported verifiers.
#include <array>
#include <string_view>

namespace Torvane::Verify::Verifier::Core {

enum class VerifierID : unsigned char { Marabou };

// Every identifier, from number 0 upward.
inline constexpr std::array<VerifierID, 1> allVerifierIDs = {VerifierID::Marabou};

// The printed name, which is also the name the command line reads.
constexpr std::string_view showVerifierID(VerifierID id) {
  switch (id) {
  case VerifierID::Marabou: return "Marabou";
  }
  return "";
}

} // namespace Torvane::Verify::Verifier::Core

#pragma once

#include <stdexcept>
#include <string>

namespace TorvaneTest::Verifier {

// Anything the verifier refuses or cannot read: the message is shown to the
// caller and the verifier exits with a non-zero status.
struct VerifierError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace TorvaneTest::Verifier

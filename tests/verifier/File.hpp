#pragma once

#include <string>

namespace TorvaneTest::Verifier {

// The whole content of a regular file; throws VerifierError naming the path
// and `what` ("network file", "query file") when it cannot be read.
std::string readWholeFile(const std::string& path, const std::string& what);

}  // namespace TorvaneTest::Verifier

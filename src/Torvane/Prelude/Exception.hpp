#pragma once
// The failures that travel as C++ exceptions. The driver catches every one of
// them at the top and ends the run with exit code 1.
//
//  - CompileErrorException (diagnostics subsystem): a user-facing compile error.
//  - DeveloperError: a broken internal invariant; the text names the step.
//  - FatalError: a helper stopped the run with a plain message (an invalid
//    verifier number, an exhausted supply, a missing home folder, ...).
#include <stdexcept>
#include <string>

namespace Torvane::Prelude {

class TorvaneException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class DeveloperError : public TorvaneException {
public:
  using TorvaneException::TorvaneException;
};

class FatalError : public TorvaneException {
public:
  using TorvaneException::TorvaneException;
};

} // namespace Torvane::Prelude

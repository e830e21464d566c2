#pragma once
// The failures that travel as C++ exceptions. The driver catches every one of
// them at the top and ends the run with exit code 1.
//
//  - CompileErrorException (diagnostics subsystem): a user-facing compile error.
//  - DeveloperError: a broken internal invariant; the text names the step.
//  - FatalError: a helper of this base library stopped with a plain message
//    (an invalid number, an exhausted supply, a missing home folder, ...).
//    No code outside this library throws it, and none lets one the user
//    can cause reach the entry: the caller of such a helper turns it into
//    the failure it stands for there (a RunFailure for a verifier's unreadable number or a missing
//    home folder). A failure the user causes travels as a compile error
//    when the specification or the command line caused it while compiling,
//    and as a RunFailure when the environment or the verifier did.
//  - IOFailure: an input/output failure of the platform (a file that cannot
//    be opened, read or written); its text names the file, the operation
//    and the operating system's reason.
//
// Besides these failures, RunFailure carries the text and exit status of a
// failure that ends the run in its own words (a verifier that failed, an
// output folder that cannot be written), and ExitRequest asks to end the run
// with a given exit status. They derive from nothing, so ordinary catch
// blocks never swallow them.
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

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

// An input/output failure. The display text reads
//   "<path>: <operation>: <kind> (<reason>)"
// for instance "x.trvo: openBinaryFile: does not exist (No such file or
// directory)", where the kind is a short description of the errno value and
// the reason the operating system's message.
class IOFailure : public TorvaneException {
public:
  IOFailure(std::string path, std::string operation, int errorNumber);
  // The same, with `reason` in place of the operating system's text for
  // the error number: for failures the system itself finds (a file of the
  // wrong kind or too large).
  IOFailure(std::string path, std::string operation, int errorNumber, std::string reason);

  const std::string& path() const noexcept { return path_; }
  const std::string& operation() const noexcept { return operation_; }
  int errorNumber() const noexcept { return errorNumber_; }

private:
  std::string path_;
  std::string operation_;
  int errorNumber_;
};

// The short description of an errno value used in IOFailure texts ("does not
// exist", "permission denied", "already exists", ...; "failed" otherwise).
std::string_view ioErrorKind(int errorNumber) noexcept;

// The request to end the run with an exit status: 0 for success, any other
// number for failure. Any part of the program may throw it; it unwinds like
// every other failure (so redirected streams are restored and files closed
// on the way) and only the driver's entry point turns it into its return
// value. It deliberately does not derive from std::exception, so that code
// catching ordinary failures never swallows it.
class ExitRequest {
public:
  explicit ExitRequest(int status) noexcept : status_(status) {}
  static ExitRequest success() noexcept { return ExitRequest(0); }
  static ExitRequest failure(int status) noexcept { return ExitRequest(status); }
  int status() const noexcept { return status_; }

private:
  int status_;
};

// A failure that ends the run with a text of its own and an exit status.
// Library code raises it where it cannot go on; only the driver's entry
// writes the text, on standard error after flushing standard output (or on
// standard output, where the text is part of the run's report), and ends the
// run with the status. It derives from nothing, like ExitRequest, so code
// catching ordinary failures never swallows it.
class RunFailure {
public:
  enum class Stream { StandardError, StandardOutput };

  explicit RunFailure(std::string text, int status = 1, Stream stream = Stream::StandardError)
      : text_(std::move(text)), status_(status), stream_(stream) {}
  // The text, written followed by a line feed.
  const std::string& text() const noexcept { return text_; }
  int status() const noexcept { return status_; }
  Stream stream() const noexcept { return stream_; }

private:
  std::string text_;
  int status_;
  Stream stream_;
};

} // namespace Torvane::Prelude

#include "Torvane.hpp"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <stdexcept>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "Torvane/CommandLine.hpp"
#include "Torvane/Compile.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/IO/Interrupt.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Prelude/Stack.hpp"
#include "Torvane/Prelude/Version.hpp"
#include "Torvane/TypeCheck.hpp"
#include "Torvane/Validate.hpp"
#include "Torvane/Verify.hpp"
#include "Torvane/Verify/Specification/IO.hpp"

namespace Torvane {

namespace {

using CommandLine::Options;
using CommandLine::ParserExit;
using Prelude::IOFailure;
using Prelude::LoggingSettings;

// Text input and output are UTF-8 whatever the locale says.
void useUtf8TextEncoding() {
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.utf8");
}

// Sends what the standard streams still buffer to their current
// destination.
void flushStandardStreams() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

// Blocks asynchronous signals for its lifetime, so that a stream is never
// left half switched.
class SignalsMasked {
public:
  SignalsMasked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsMasked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsMasked(const SignalsMasked&) = delete;
  SignalsMasked& operator=(const SignalsMasked&) = delete;

private:
  sigset_t saved_;
};

// Creates the folder part of a path with all its missing parents; a bare
// file name needs none.
void createParentFolders(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) throw IOFailure(parent.string(), "createDirectory", error.value());
}

// While alive, the standard stream `fd` appends to the file at `path`
// (missing folders are created). The stream is switched back when the
// object is destroyed, on every exit path.
class StreamRedirection {
public:
  StreamRedirection(int fd, const std::optional<std::string>& path) : fd_(fd) {
    if (!path) return;
    createParentFolders(*path);
    file_ = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (file_ < 0) throw IOFailure(*path, "openFile", errno);
    flushStandardStreams();
    SignalsMasked masked;
    saved_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (saved_ < 0 || ::dup2(file_, fd_) < 0) {
      const int error = errno;
      if (saved_ >= 0) ::close(saved_);
      ::close(file_);
      throw IOFailure(*path, "hDuplicateTo", error);
    }
  }

  ~StreamRedirection() {
    if (file_ < 0) return;
    flushStandardStreams();
    {
      SignalsMasked masked;
      ::dup2(saved_, fd_);
      ::close(saved_);
    }
    ::close(file_);
  }

  StreamRedirection(const StreamRedirection&) = delete;
  StreamRedirection& operator=(const StreamRedirection&) = delete;

private:
  int fd_;
  int file_ = -1;
  int saved_ = -1;
};

// The log handle of the run: the file named by --redirect-logs, opened for
// appending (missing folders are created) and closed when the object is
// destroyed; otherwise the standard error stream as it is at that moment.
class LogDestination {
public:
  explicit LogDestination(const std::optional<std::string>& path) {
    if (!path) return;
    createParentFolders(*path);
    file_ = std::fopen(path->c_str(), "ae");
    if (file_ == nullptr) throw IOFailure(*path, "openFile", errno);
  }
  ~LogDestination() {
    if (file_ != nullptr) std::fclose(file_);
  }
  LogDestination(const LogDestination&) = delete;
  LogDestination& operator=(const LogDestination&) = delete;

  Prelude::LogHandle handle() const { return file_ != nullptr ? Prelude::LogHandle(file_) : Prelude::LogHandle(stderr); }

private:
  std::FILE* file_ = nullptr;
};

// ---- Modes ----------------------------------------------------------------------

// Runs the mode of the command with the logging settings and the mode's
// option record, on one big stack that the mode's deep passes share.
void runMode(const LoggingSettings& settings, const CommandLine::ModeOptions& mode) {
  struct Runner {
    const LoggingSettings& settings;
    void operator()(const TypeCheck::TypeCheckOptions& options) const { TypeCheck::typeCheck(settings, options); }
    void operator()(const Compile::CompileOptions& options) const { Compile::compile(settings, options); }
    void operator()(const Export::ExportOptions& options) const { Export::exportSpecification(settings, options); }
    void operator()(const Verify::VerifyOptions& options) const { Verify::verify(settings, options); }
    void operator()(const Validate::ValidateOptions& options) const { Validate::validate(settings, options); }
  };
  // This thread only waits for the big stack's: interrupts go to the one
  // doing the work.
  Prelude::InterruptsOnThisThread waiting(true);
  Prelude::runOnBigStack([&] {
    Prelude::InterruptsOnThisThread working(false);
    std::visit(Runner{settings}, mode);
    return true;
  });
}

void dispatch(const LoggingSettings& settings, const Options& options) {
  if (options.globalOptions.version) {
    std::cout << Prelude::impreciseTorvaneVersion << std::endl;
    return;
  }
  if (!options.modeOptions) {
    std::cerr << "No mode provided. Please use one of 'typeCheck', 'compile', 'verify', 'check', 'export'"
              << std::endl;
    throw ExitRequest(1);
  }
  runMode(settings, *options.modeOptions);
}

// The one place where a failure that escaped a mode is turned into text on
// standard error. Compile errors that reach this point are rendered here
// once the diagnostics subsystem provides their rendering; every other
// failure is shown by its display text.
void reportFailure(const std::exception& failure) { std::cerr << failure.what() << std::endl; }

// A failure that ends the run in its own words: its text on its stream
// (standard output flushed first, so the text follows what the run wrote).
void reportRunFailure(const Prelude::RunFailure& failure) {
  if (failure.stream() == Prelude::RunFailure::Stream::StandardOutput) {
    std::cout << failure.text() << std::endl;
    return;
  }
  std::cout.flush();
  std::cerr << failure.text() << std::endl;
}

// Dispatch under the entry's guard: an exit request passes unchanged; a run
// failure is reported and becomes the exit request of its status; any other
// failure is reported and becomes the failure exit request 1.
void guardedDispatch(const LoggingSettings& settings, const Options& options) {
  try {
    dispatch(settings, options);
  } catch (const ExitRequest&) {
    throw;
  } catch (const Prelude::RunFailure& failure) {
    reportRunFailure(failure);
    throw ExitRequest(failure.status());
  } catch (const std::bad_alloc&) {
    // Resource exhaustion is the input's size, not a fault to show as
    // library text ("std::bad_alloc", "vector::reserve").
    std::cerr << "Torvane ran out of memory: the specification or its inputs are too large to process "
                 "(for example a vector, index or quantifier of a very large size)."
              << std::endl;
    throw ExitRequest(1);
  } catch (const std::length_error&) {
    std::cerr << "Torvane cannot represent a value this large: the specification or its inputs are too large to "
                 "process (for example a vector, index or quantifier of a very large size)."
              << std::endl;
    throw ExitRequest(1);
  } catch (const std::exception& failure) {
    reportFailure(failure);
    throw ExitRequest(1);
  } catch (...) {
    std::cerr << "unknown failure" << std::endl;
    throw ExitRequest(1);
  }
}

// A notice the libraries hand up while the run goes on (a wait for another
// run's folder): on standard error, after what the run wrote to standard
// output.
void writeNotice(const std::string& text) {
  std::cout.flush();
  std::cerr << text << std::endl;
}

// A run whose output could not be written (a full disk behind `> out.txt`,
// a closed descriptor) has failed: it must not leave a cut file and exit
// with 0. The stream's error is cleared, so that a later run in the same
// process starts afresh.
void requireStandardOutputWritten() {
  std::cout.flush();
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !std::ferror(stdout) && std::cout.good()) return;
  std::clearerr(stdout);
  std::cout.clear();
  std::cerr << "Unable to write the standard output"
            << (error != 0 ? std::string("\n  error: ") + IOFailure("<stdout>", "hPutStr", error).what() : std::string())
            << std::endl;
  throw ExitRequest(1);
}

void writeParserExit(const ParserExit& exit) {
  std::ostream& stream = exit.stream == ParserExit::Stream::StandardOutput ? std::cout : std::cerr;
  stream << exit.text << std::flush;
}

void run(const Options& options) {
  // An interrupted run stops its verifier and workers and removes its
  // temporary folders.
  Prelude::installInterruptHandlers();
  const auto& global = options.globalOptions;
  // Switched in this order and undone in the reverse order when the scopes
  // end, normally or not.
  StreamRedirection standardOutput(STDOUT_FILENO, global.outFile);
  StreamRedirection standardError(STDERR_FILENO, global.errFile);
  LogDestination log(global.logFile);
  Torvane::Verify::Specification::IO::setFolderWaitNotice(writeNotice);
  guardedDispatch(LoggingSettings{log.handle(), global.loggingLevel}, options);
  // Checked while a redirection is still in place, so that its file counts.
  requireStandardOutputWritten();
}

} // namespace

int mainWithArgsAndExitCode(const std::vector<std::string>& arguments) {
  useUtf8TextEncoding();
  try {
    auto parsed = CommandLine::parseCommandLine(arguments);
    // Help and parse errors go to the unredirected streams: parsing comes
    // before any redirection.
    if (const auto* exit = std::get_if<ParserExit>(&parsed)) {
      writeParserExit(*exit);
      if (exit->exitCode == 0) requireStandardOutputWritten();
      return exit->exitCode;
    }
    run(std::get<Options>(parsed));
    // Only now, with every stream restored and every file closed, is the
    // run a success.
    flushStandardStreams();
    return 0;
  } catch (const ExitRequest& request) {
    flushStandardStreams();
    return request.status();
  }
}

} // namespace Torvane

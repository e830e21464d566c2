#pragma once
// The command line of `torvane`:
//
//   torvane [global options] [COMMAND [command options]]
//
// Global options may be written before the command and after its options;
// inside a command its own short names win (`verify -v` is `--verifier`).
// Long names must be written in full. Nothing takes positional arguments.
//
// Parsing is a pure function of the argument list: it gives the option
// records, or the text to print and the exit code (a help request, or a
// parse error with the usage). Nothing of a partial parse survives.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Torvane/Compile.hpp"
#include "Torvane/Export.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/TypeCheck.hpp"
#include "Torvane/Validate.hpp"
#include "Torvane/Verify.hpp"

namespace Torvane::CommandLine {

struct GlobalOptions {
  bool version = false;                // --version
  std::optional<std::string> outFile;  // --redirect-stdout
  std::optional<std::string> errFile;  // --redirect-stderr
  std::optional<std::string> logFile;  // --redirect-logs
  Torvane::Prelude::LoggingLevel loggingLevel = Torvane::Prelude::LoggingLevel::NoDetail; // --logging

  friend bool operator==(const GlobalOptions&, const GlobalOptions&) = default;
};

// What an empty global part yields: no version, no redirections, NoDetail.
inline const GlobalOptions defaultGlobalOptions{};

// One alternative per command, in the order check, compile, verify,
// validate, export.
using ModeOptions = std::variant<Torvane::TypeCheck::TypeCheckOptions, Torvane::Compile::CompileOptions,
                                 Torvane::Verify::VerifyOptions, Torvane::Validate::ValidateOptions,
                                 Torvane::Export::ExportOptions>;

struct Options {
  GlobalOptions globalOptions;
  // Absent when no command is given.
  std::optional<ModeOptions> modeOptions;

  friend bool operator==(const Options&, const Options&) = default;
};

// How parsing ends when it gives no Options.
struct ParserExit {
  enum class Stream { StandardOutput, StandardError };
  // 0 for a help request (help text on standard output); 1 for a parse
  // error (the error and the usage on standard error).
  int exitCode = 0;
  Stream stream = Stream::StandardOutput;
  // The complete text to print, ending with a line end.
  std::string text;
};

// Parses the arguments (without the program name).
std::variant<Options, ParserExit> parseCommandLine(const std::vector<std::string>& arguments);

// The derived textual forms, for debugging and test reports.
std::string showGlobalOptions(const GlobalOptions& options);
std::string showModeOptions(const ModeOptions& options);
std::string showOptions(const Options& options);

} // namespace Torvane::CommandLine

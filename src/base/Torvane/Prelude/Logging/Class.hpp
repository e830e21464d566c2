#pragma once
// The logging interface: detail levels, records, their text form, and the
// logging operations every pass writes through (debug records, warnings,
// pass brackets, sections, pass results).
//
// The capability is a `Logger` object passed by reference. It holds the
// configured level (fixed for a run), the call depth and the backend that
// receives emitted records (Logging/Backend.hpp). Runs are started by the
// run helpers of Logging/Instance.hpp.
//
// Level test first: a debug record whose level is above the configured one
// costs only that test. Pass the document as a callable
//     logDebug(logger, MaxDetail, [&] { return prettyVerbose(expr); });
// to skip building it as well.
//
// Failures and the call depth: a pass bracket whose action throws does not
// lower the depth again (there is no "Finished" record either), so an
// ordinary try/catch above it leaves the depth raised. `Logger::catching`
// is the logger's own catch: its handler runs at the depth the guarded
// action started with.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Exception.hpp"

namespace Torvane::Prelude {

// ---- Levels, severities, records ---------------------------------------------

enum class LoggingLevel : std::uint8_t { NoDetail, MinDetail, MidDetail, MaxDetail };
using enum LoggingLevel;

// "NoDetail", "MinDetail", "MidDetail", "MaxDetail".
std::string_view showLoggingLevel(LoggingLevel level) noexcept;
// Exactly one of the four names, case-sensitive; surrounding white space and
// enclosing parentheses are tolerated. Anything else gives nothing.
std::optional<LoggingLevel> readLoggingLevel(std::string_view text);
// The level of rank 0-3; any other number is a developer error.
LoggingLevel loggingLevelFromRank(std::int64_t rank);
// The help text of the --logging option.
std::string loggingLevelHelp();

enum class Severity : std::uint8_t { Debug, Warning };

struct Message {
  Severity severityOf;
  // The laid-out record text without colour codes (a debug record's
  // indentation included).
  std::string textOf;

  friend bool operator==(const Message&, const Message&) = default;
};

// ---- Colours ----------------------------------------------------------------

enum class Colour : std::uint8_t { Black, Red, Green, Yellow, Blue, Magenta, Cyan, White };

// ESC[9<c>m, the text, ESC[m (vivid foreground).
std::string setTextColour(Colour colour, std::string_view text);
// ESC[10<c>m, the text, ESC[m (vivid background).
std::string setBackgroundColour(Colour colour, std::string_view text);

// The text form of a record: a debug record's text in vivid green, a
// warning's "Warning: " and text in vivid yellow; the codes wrap the whole
// text once.
std::string showMessage(const Message& message);
// The text forms of the records, each followed by a line feed.
std::string showMessages(const std::vector<Message>& messages);

// ---- The logger ---------------------------------------------------------------

class LoggingBackend;

class Logger {
public:
  // A logger at call depth 0.
  Logger(LoggingBackend& backend, LoggingLevel level) noexcept : backend_(&backend), level_(level) {}
  // One logger per run: a copy would keep a call depth of its own.
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  void setCallDepth(std::int64_t depth) noexcept { depth_ = depth; }
  std::int64_t getCallDepth() const noexcept { return depth_; }
  void incrCallDepth() noexcept { ++depth_; }
  void decrCallDepth() noexcept { --depth_; }
  LoggingLevel getDebugLevel() const noexcept { return level_; }
  // Sends the records from now on to `backend` (a worker process keeps its
  // records for the process that started it).
  void setBackend(LoggingBackend& backend) noexcept { backend_ = &backend; }
  // Hands the record to the backend unconditionally.
  void logMessage(const Message& message);

  // Runs `action()`. If it throws an E, runs `handler(e)` starting from the
  // call depth `action` started with, so brackets left open by the failed
  // action are discarded. Other exceptions pass through untouched.
  template <class E = TorvaneException, class F, class H>
  decltype(auto) catching(F&& action, H&& handler) {
    const std::int64_t saved = depth_;
    try {
      return std::forward<F>(action)();
    } catch (const E& e) {
      depth_ = saved;
      return std::forward<H>(handler)(e);
    }
  }

private:
  LoggingBackend* backend_;
  LoggingLevel level_;
  std::int64_t depth_ = 0;
};

// ---- Logging operations -------------------------------------------------------

// A callable that yields a document.
template <class F>
concept DocAction = std::invocable<F&> && std::convertible_to<std::invoke_result_t<F&>, Doc>;

// Whether a debug record at `level` is emitted under the configured level.
inline bool isLogged(const Logger& logger, LoggingLevel level) noexcept {
  return static_cast<int>(logger.getDebugLevel()) >= static_cast<int>(level);
}

// The most bytes of one debug record's text that are written; the rest is
// replaced by a note of how many bytes were left out, so a log of a large
// specification grows with the number of records, not with the size of
// the terms each one shows.
inline constexpr std::size_t maxLogRecordBytes = 8192;

namespace detail {
// The text cut after maxLogRecordBytes (at a character boundary), with the
// note of what was left out; shorter texts unchanged.
std::string elideLogRecord(std::string text);
// Lays the document out, indented by the call depth, and sends it, cut
// after maxLogRecordBytes (the layout stops there; the note then says that
// the rest was elided, without counting it).
void emitDebug(Logger& logger, const Doc& doc);
} // namespace detail

// A debug record at `level`: when emitted, the document indented by the
// call depth (every line), laid out and sent with severity Debug.
void logDebug(Logger& logger, LoggingLevel level, const Doc& doc);
template <DocAction F>
void logDebug(Logger& logger, LoggingLevel level, F&& makeDoc) {
  if (!isLogged(logger, level)) return;
  detail::emitDebug(logger, Doc(makeDoc()));
}
// The same: the action is run only when the record is emitted.
template <DocAction F>
void logDebugM(Logger& logger, LoggingLevel level, F&& makeDoc) {
  logDebug(logger, level, std::forward<F>(makeDoc));
}

// A warning: always emitted, never indented.
void logWarning(Logger& logger, const Doc& doc);

// Runs `action()` inside a pass bracket: "Starting <name>" at `level`, the
// action one call depth deeper, "Finished <name>" and a line break at
// `level`. The depth changes whatever the level. When the action throws,
// the depth stays raised and no "Finished" record is written.
template <class F>
decltype(auto) logCompilerPass(Logger& logger, LoggingLevel level, const Doc& passName, F&& action) {
  logDebug(logger, level, [&] { return Doc("Starting") + " " + passName; });
  logger.incrCallDepth();
  if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
    action();
    logger.decrCallDepth();
    logDebug(logger, level, [&] { return Doc("Finished") + " " + passName + line(); });
  } else {
    auto result = action();
    logger.decrCallDepth();
    logDebug(logger, level, [&] { return Doc("Finished") + " " + passName + line(); });
    return result;
  }
}

// The same, the name built by `makePassName()` only when the pass is logged
// (names that print an expression cost more than the pass itself).
template <DocAction N, class F>
decltype(auto) logCompilerPass(Logger& logger, LoggingLevel level, N&& makePassName, F&& action) {
  const Doc passName = isLogged(logger, level) ? Doc(makePassName()) : Doc();
  return logCompilerPass(logger, level, passName, std::forward<F>(action));
}

// Runs `action()` inside a section: the name at `level`, the action one
// call depth deeper, then an empty record at `level`. The name is built only
// when the record is emitted (names that print constraints or expressions
// cost more than the section itself).
template <DocAction N, class F>
decltype(auto) logCompilerSection(Logger& logger, LoggingLevel level, N&& makeSectionName, F&& action) {
  logDebug(logger, level, makeSectionName);
  logger.incrCallDepth();
  if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
    action();
    logger.decrCallDepth();
    logDebug(logger, level, Doc());
  } else {
    auto result = action();
    logger.decrCallDepth();
    logDebug(logger, level, Doc());
    return result;
  }
}
// The same with a name already built.
template <class F>
decltype(auto) logCompilerSection(Logger& logger, LoggingLevel level, const Doc& sectionName, F&& action) {
  return logCompilerSection(logger, level, [&] { return sectionName; }, std::forward<F>(action));
}

// A pass result: "Result:" at MidDetail and the document one depth deeper.
void logCompilerPassOutput(Logger& logger, const Doc& result);
template <DocAction F>
void logCompilerPassOutput(Logger& logger, F&& makeResult) {
  if (!isLogged(logger, MidDetail)) return;
  logCompilerPassOutput(logger, Doc(makeResult()));
}

} // namespace Torvane::Prelude

/*
 * Converts levels and records to text and passes records on to the logger's backend. A debug
 * document goes through the level test in logDebug, is laid out at the current call depth and cut
 * to the byte limit in emitDebug, and reaches the backend through logMessage. Warnings skip the
 * test, the indentation and the cut. Colour codes are added by showMessage once a record exists,
 * so the stored text stays plain.
 */
#include "Torvane/Prelude/Logging/Class.hpp"

#include <algorithm>
#include <array>

#include "Torvane/Prelude/Logging/Backend.hpp"

namespace Torvane::Prelude {

namespace {

// Indexed by the enumerator's value, so the order must match LoggingLevel; readLoggingLevel turns
// the index back into a level.
constexpr std::array<std::string_view, 4> levelNames = {"NoDetail", "MinDetail", "MidDetail", "MaxDetail"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

const std::string_view escape = "\x1b[";
const std::string_view reset = "\x1b[m";

std::string colourCode(int base, Colour colour, std::string_view text) {
  std::string out(escape);
  out += std::to_string(base + static_cast<int>(colour));
  out += 'm';
  out += text;
  out += reset;
  return out;
}

} // namespace

std::string_view showLoggingLevel(LoggingLevel level) noexcept { return levelNames[static_cast<std::size_t>(level)]; }

std::optional<LoggingLevel> readLoggingLevel(std::string_view text) {
  std::size_t at = 0;
  auto skipBlanks = [&] {
    while (at < text.size() && isBlank(text[at])) ++at;
  };
  skipBlanks();
  std::size_t open = 0;
  // Counts the opening parentheses so that the same number must close after the word: "(
  // (MidDetail) )" gives open = 2.
  while (at < text.size() && text[at] == '(') {
    ++open;
    ++at;
    skipBlanks();
  }
  std::size_t end = at;
  while (end < text.size() && !isBlank(text[end]) && text[end] != '(' && text[end] != ')') ++end;
  std::string_view word = text.substr(at, end - at);
  at = end;
  for (std::size_t i = 0; i < open; ++i) {
    skipBlanks();
    if (at >= text.size() || text[at] != ')') return std::nullopt;
    ++at;
  }
  skipBlanks();
  if (at != text.size()) return std::nullopt;
  for (std::size_t i = 0; i < levelNames.size(); ++i)
    if (levelNames[i] == word) return static_cast<LoggingLevel>(i);
  return std::nullopt;
}

LoggingLevel loggingLevelFromRank(std::int64_t rank) {
  // Tested before the cast because showLoggingLevel uses the level as an unchecked array index.
  if (rank < 0 || rank > 3)
    throw DeveloperError("toEnum{LoggingLevel}: tag (" + std::to_string(rank) +
                         ") is outside of enumeration's range (0,3)");
  return static_cast<LoggingLevel>(rank);
}

std::string loggingLevelHelp() {
  std::string help = "Sets the level of detail in the logs if the --log argument has been passed. Supported options: ";
  for (std::size_t i = 0; i < levelNames.size(); ++i) {
    if (i > 0) help += ", ";
    help += levelNames[i];
  }
  return help;
}

// The colour's rank is added to the base: Yellow is 3, so the code is 93 here and 103 for a
// background.
std::string setTextColour(Colour colour, std::string_view text) { return colourCode(90, colour, text); }
std::string setBackgroundColour(Colour colour, std::string_view text) { return colourCode(100, colour, text); }

std::string showMessage(const Message& message) {
  if (message.severityOf == Severity::Warning) return setTextColour(Colour::Yellow, "Warning: " + message.textOf);
  return setTextColour(Colour::Green, message.textOf);
}

std::string showMessages(const std::vector<Message>& messages) {
  std::string out;
  for (const Message& m : messages) {
    out += showMessage(m);
    out += '\n';
  }
  return out;
}

void Logger::logMessage(const Message& message) { backend_->output(message); }

namespace detail {

namespace {
// Cuts `text` to at most maxLogRecordBytes, never inside a UTF-8 sequence.
std::size_t cutRecord(std::string& text) {
  // A byte of the form 10xxxxxx at the cut means a character straddles it, so the cut moves back
  // to that character's first byte. A three-byte character starting at 8191 gives a cut of 8191
  // and is dropped whole.
  std::size_t cut = std::min(maxLogRecordBytes, text.size());
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  const std::size_t dropped = text.size() - cut;
  text.resize(cut);
  return dropped;
}
} // namespace

std::string elideLogRecord(std::string text) {
  if (text.size() <= maxLogRecordBytes) return text;
  const std::size_t dropped = cutRecord(text);
  text += " ... (" + std::to_string(dropped) + " more bytes of this record elided)";
  return text;
}

void emitDebug(Logger& logger, const Doc& doc) {
  std::int64_t depth = logger.getCallDepth();
  // Only the start of the layout is made: a record of a huge term costs
  // what it shows, not the size of the whole layout.
  PartialLayout laid = layoutAsTextUpTo(indent(depth, doc), maxLogRecordBytes);
  std::string text = std::move(laid.text);
  // Only a complete layout has a known length, so only then can the note count the bytes left out.
  if (laid.complete) {
    text = elideLogRecord(std::move(text));
  } else {
    cutRecord(text);
    text += " ... (the rest of this record elided)";
  }
  logger.logMessage({Severity::Debug, std::move(text)});
}

} // namespace detail

void logDebug(Logger& logger, LoggingLevel level, const Doc& doc) {
  if (!isLogged(logger, level)) return;
  detail::emitDebug(logger, doc);
}

void logWarning(Logger& logger, const Doc& doc) { logger.logMessage({Severity::Warning, layoutAsText(doc)}); }

void logCompilerPassOutput(Logger& logger, const Doc& result) {
  logDebug(logger, MidDetail, "Result:");
  // Puts the result one level below its heading; the matching decrement restores the depth for
  // later records.
  logger.incrCallDepth();
  logDebug(logger, MidDetail, result);
  logger.decrCallDepth();
}

} // namespace Torvane::Prelude

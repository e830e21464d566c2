/*
 * Runs small actions against a logger and compares what it records or writes. The logger carries a
 * detail level, which decides whether a debug message is kept, and a call depth, which sets its
 * indentation. Passes raise the depth around their body. The delayed runner returns the action's
 * result with its records, the immediate one writes coloured text to a stream or C file, and the
 * silent one drops everything.
 */
#include "Torvane/Prelude/Logging.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

using namespace Torvane::Prelude;

namespace {

const std::string green = "\x1b[92m";
const std::string yellow = "\x1b[93m";
const std::string reset = "\x1b[m";

Message debug(std::string text) { return {Severity::Debug, std::move(text)}; }
Message warning(std::string text) { return {Severity::Warning, std::move(text)}; }

TEST(Logging, LevelsTextsAndColours) {
  EXPECT_EQ(readLoggingLevel("MidDetail"), MidDetail);
  // Spaces and balanced parentheses around the name are accepted, but letter case must match and
  // nothing may follow.
  EXPECT_EQ(readLoggingLevel(" ( (MaxDetail) ) "), MaxDetail);
  for (const char* bad : {"middetail", "Mid", "(MinDetail", "MinDetail)", "NoDetail x", ""})
    EXPECT_EQ(readLoggingLevel(bad), std::nullopt) << bad;
  EXPECT_EQ(loggingLevelHelp(), "Sets the level of detail in the logs if the --log argument has been passed. "
                                "Supported options: NoDetail, MinDetail, MidDetail, MaxDetail");
  // Ranks run from 0 for NoDetail to 3 for MaxDetail, so 4 is out of range.
  EXPECT_EQ(loggingLevelFromRank(2), MidDetail);
  EXPECT_THROW(loggingLevelFromRank(4), DeveloperError);

  EXPECT_EQ(setTextColour(Colour::Red, "x"), "\x1b[91mx\x1b[m");
  EXPECT_EQ(setBackgroundColour(Colour::White, "x"), "\x1b[107mx\x1b[m");
  // One colour sequence encloses the whole message, line breaks included, instead of one for each
  // line.
  EXPECT_EQ(showMessage(debug("  a\n  b")), green + "  a\n  b" + reset);
  EXPECT_EQ(showMessage(warning("w\nv")), yellow + "Warning: w\nv" + reset);
  EXPECT_EQ(showMessages({debug(""), warning("w")}), green + reset + "\n" + yellow + "Warning: w" + reset + "\n");
}

TEST(Logging, RecordsDepthAndLevels) {
  auto run = runDelayedLogger(MidDetail, [](Logger& logger) {
    // At depth 2 each line of the document is indented by two spaces, not only the first.
    logger.setCallDepth(2);
    logDebug(logger, NoDetail, Doc("a\nb"));
    logger.setCallDepth(0);
    // Start and finish records stand at the depth outside the pass, so three nested passes give
    // indents 0, 1 and 2. The warning is issued at depth 3 and yet is not indented.
    logCompilerPass(logger, MinDetail, "outer", [&] {
      logCompilerPass(logger, MinDetail, "inner", [&] {
        logCompilerPass(logger, MinDetail, "innermost", [&] { logWarning(logger, "careful"); });
      });
    });
    // The title is followed by the body and then an empty record; the body's message is above the
    // level and leaves no trace.
    logCompilerSection(logger, MidDetail, "section", [&] { logDebug(logger, MaxDetail, "hidden"); });
    logCompilerPassOutput(logger, Doc("r1\nr2"));
    // This pass is too detailed to be announced, but it still raises the depth, so "inside" is
    // indented by one. The body's value is passed through as the result.
    return logCompilerPass(logger, MaxDetail, "hidden pass", [&] {
      logDebug(logger, NoDetail, "inside");
      return 42;
    });
  });
  EXPECT_EQ(run.result, 42);
  const std::vector<Message> expected = {
      debug("  a\n  b"),
      debug("Starting outer"),
      debug(" Starting inner"),
      debug("  Starting innermost"),
      warning("careful"),
      debug("  Finished innermost\n"),
      debug(" Finished inner\n"),
      debug("Finished outer\n"),
      debug("section"),
      debug(""),
      debug("Result:"),
      debug(" r1\n r2"),
      debug(" inside"),
  };
  EXPECT_EQ(run.records, expected);
}

TEST(Logging, SuppressedRecordsAreNotBuilt) {
  int built = 0;
  auto make = [&] {
    ++built;
    return Doc("x");
  };
  auto delayed = runDelayedLogger(MinDetail, [&](Logger& logger) {
    // The callable forms must run make only when the record is kept. At MinDetail that is the
    // second call alone: the first is too detailed, and pass output is not recorded at this level
    // either.
    logDebugM(logger, MaxDetail, make);
    logDebug(logger, MinDetail, make);
    logCompilerPassOutput(logger, make);
    logDebug(logger, NoDetail, "always");
  });
  EXPECT_EQ(built, 1);
  EXPECT_EQ(delayed.records, (std::vector<Message>{debug("x"), debug("always")}));
  // The silent runner runs at NoDetail and drops what it produces.
  runSilentLogger([&](Logger& logger) {
    EXPECT_EQ(logger.getDebugLevel(), NoDetail);
    logDebugM(logger, MinDetail, make);
    logWarning(logger, "dropped");
  });
  EXPECT_EQ(built, 1);
}

TEST(Logging, RecordsAreCutAfterTheirLimit) {
  // A record just within the limit is kept whole; a longer one made of one
  // text is cut with the count of what was left out; a huge document is
  // laid out only up to the limit, and the note says so without a count.
  const std::string within(maxLogRecordBytes, 'a');
  // At 10 characters and a line break each, these lines make about 2.2 million bytes.
  std::vector<Doc> lines(200000, Doc("0123456789"));
  auto run = runDelayedLogger(MaxDetail, [&](Logger& logger) {
    logDebug(logger, MaxDetail, Doc(within));
    logDebug(logger, MaxDetail, Doc(within + "bcd"));
    logDebug(logger, MaxDetail, vsep(lines));
  });
  ASSERT_EQ(run.records.size(), 3u);
  EXPECT_EQ(run.records[0], debug(within));
  EXPECT_EQ(run.records[1], debug(within + " ... (3 more bytes of this record elided)"));
  const std::string note = " ... (the rest of this record elided)";
  const std::string& huge = run.records[2].textOf;
  // The text is cut exactly at the limit, although a bounded layout may itself run past its bound
  // by one part.
  ASSERT_EQ(huge.size(), maxLogRecordBytes + note.size());
  EXPECT_EQ(huge.substr(maxLogRecordBytes), note);
  EXPECT_EQ(huge.substr(0, 22), "0123456789\n0123456789\n");
}

// Derives from TorvaneException, so the logger's catch handles it through the base type.
struct Failure : TorvaneException {
  Failure() : TorvaneException("failed") {}
};

TEST(Logging, FailedPassesAndTheTwoCatches) {
  // Two failing passes started at depth 1 leave the depth at 3 when the exception arrives. The
  // logger's catch puts it back to 1 before its handler runs, while a plain catch sees 3, hence
  // the expected depths 1 and 3.
  auto run = runDelayedLogger(MinDetail, [](Logger& logger) {
    std::vector<std::int64_t> depths;
    auto failing = [&]() -> int {
      return logCompilerPass(logger, MinDetail, "p1", [&]() -> int {
        return logCompilerPass(logger, MinDetail, "p2", [&]() -> int { throw Failure(); });
      });
    };
    // The logger's own catch resumes at the depth the action started with.
    logger.setCallDepth(1);
    int handled = logger.catching(failing, [&](const TorvaneException&) {
      depths.push_back(logger.getCallDepth());
      return -1;
    });
    EXPECT_EQ(handled, -1);
    // A plain catch keeps the depth of the open brackets.
    try {
      failing();
    } catch (const Failure&) {
      depths.push_back(logger.getCallDepth());
    }
    logDebug(logger, NoDetail, "after");
    // Exceptions of other types pass through the logger's catch.
    EXPECT_THROW(logger.catching<std::logic_error>(failing, [](const std::logic_error&) { return 0; }), Failure);
    return depths;
  });
  EXPECT_EQ(run.result, (std::vector<std::int64_t>{1, 3}));
  ASSERT_GE(run.records.size(), 5u);
  // Two runs of the failing action leave two "Starting" records each, so index 4 is the message
  // logged after them, indented by the 3 levels still open.
  EXPECT_EQ(run.records[4], debug("   after"));
  // An exception skips the closing record of a pass.
  for (const Message& m : run.records) EXPECT_EQ(m.textOf.find("Finished"), std::string::npos);
}

TEST(Logging, ImmediateBackendWritesTextForms) {
  std::ostringstream out;
  runImmediateLogger(LoggingSettings{out, MinDetail}, [](Logger& logger) {
    // One level deeper, the debug text is indented on both lines and the warning on neither. Each
    // message ends with a line break after the colour reset.
    logger.incrCallDepth();
    logDebug(logger, MinDetail, Doc("a\nb"));
    logWarning(logger, "w1\nw2");
  });
  EXPECT_EQ(out.str(), green + " a\n b" + reset + "\n" + yellow + "Warning: w1\nw2" + reset + "\n");

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  runImmediateLoggerT(LoggingSettings{file, NoDetail}, [](Logger& logger) { logDebug(logger, NoDetail, "x"); });
  // The stream has to be repositioned between writing and reading, which also flushes what was
  // written.
  std::rewind(file);
  char buffer[64] = {};
  std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, n), green + "x" + reset + "\n");

  // Writing to a stream opened for reading fails, and the logger must report that as IOFailure
  // instead of losing the message.
  std::FILE* readOnly = std::fopen("/dev/null", "r");
  ASSERT_NE(readOnly, nullptr);
  EXPECT_THROW(runImmediateLogger(LoggingSettings{readOnly, NoDetail},
                                  [](Logger& logger) { logWarning(logger, "lost"); }),
               IOFailure);
  std::fclose(readOnly);
}

} // namespace

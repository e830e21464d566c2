// Targets and their text forms, the generated-file header and the writing
// of results.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Torvane/Backend/Prelude.hpp"
#include "Torvane/Prelude/IO.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace Torvane::Backend::Prelude {
namespace {

namespace fs = std::filesystem;
using Torvane::Prelude::DeveloperError;
using Torvane::Prelude::Doc;
using Torvane::Prelude::ExternalOutputFormat;
using Torvane::Prelude::IOFailure;
using Torvane::Prelude::LoggingLevel;
using Torvane::Prelude::Version;

// Checks that targets and enumerations convert to and from text, that generated text gets the
// right header, and that results arrive whole at a file or standard output. The first tests
// compare return values directly. The header tests lay out the document returned by
// prependfileHeader and compare the text. The writing tests share a fixture that gives each one
// its own folder and runs writeResultToFile under a delayed logger, so they can check both the
// files on disk and the log messages.
TEST(Targets, FindTargetMatchesShownNamesExactly) {
  EXPECT_EQ(findTarget("Explicit"), Target(ExplicitTorvane{}));
  EXPECT_EQ(findTarget("MarabouQueries"), Target(QueryFormatID::MarabouQueries));
  EXPECT_EQ(findTarget("VNNLibQueries"), Target(QueryFormatID::VNNLibQueries));
  EXPECT_EQ(findTarget("TorvaneLoss"), Target(DifferentiableLogicID::TorvaneLoss));
  EXPECT_EQ(findTarget("STLLoss"), Target(DifferentiableLogicID::STLLoss));
  EXPECT_EQ(findTarget("Agda"), Target(ITP::Agda));
  // Near misses: wrong case, the printed form instead of the shown one, blanks on either side,
  // nothing at all, parentheses, and the C++ type name. readsEnum below does accept blanks and
  // parentheses, so the two ways of reading must not be swapped.
  for (const char* text : {"explicit", "Marabou query format", " Agda", "Agda ", "", "(Agda)", "ExplicitTorvane"})
    EXPECT_EQ(findTarget(text), std::nullopt) << text;
}

TEST(Targets, ShownAndPrintedForms) {
  EXPECT_EQ(showTarget(DifferentiableLogicID::GodelLoss), "GodelLoss");
  EXPECT_EQ(showTarget(ExplicitTorvane{}), "Explicit");
  EXPECT_EQ(showTarget(QueryFormatID::MarabouQueries), "MarabouQueries");
  // The printed form is for people and can differ from the shown name. "Marabou query format" is
  // one of the texts that findTarget rejects, so only showTarget gives something that can be read
  // back.
  EXPECT_EQ(layoutAsText(prettyTarget(QueryFormatID::VNNLibQueries)), "VNNLib query format");
  EXPECT_EQ(layoutAsText(prettyTarget(QueryFormatID::MarabouQueries)), "Marabou query format");
  EXPECT_EQ(layoutAsText(prettyTarget(ITP::Agda)), "Agda");
  EXPECT_EQ(layoutAsText(prettyTarget(ExplicitTorvane{})), "Explicit");
  // Every target's shown name finds it again.
  for (ITP itp : allValues<ITP>()) EXPECT_EQ(findTarget(showTarget(itp)), Target(itp));
  // Looping over allValues means that a value added to the enumeration is checked here without a
  // new line in the test.
  for (QueryFormatID f : allValues<QueryFormatID>()) EXPECT_EQ(findTarget(showTarget(f)), Target(f));
  for (DifferentiableLogicID l : allValues<DifferentiableLogicID>()) EXPECT_EQ(findTarget(showTarget(l)), Target(l));
}

TEST(Targets, EqualityComparesConstructorThenPayload) {
  // The first pair holds the same kind of target with different values; the second holds different
  // kinds, which must differ whatever they contain.
  EXPECT_NE(Target(QueryFormatID::MarabouQueries), Target(QueryFormatID::VNNLibQueries));
  EXPECT_NE(Target(ITP::Agda), Target(ExplicitTorvane{}));
  EXPECT_EQ(Target(DifferentiableLogicID::DL2Loss), Target(DifferentiableLogicID::DL2Loss));
}

TEST(Enumerations, ReadingTypingSystemsIsExact) {
  EXPECT_EQ(readTypingSystem("Polarity"), TypingSystem::Polarity);
  EXPECT_EQ(readTypingSystem("Linearity"), TypingSystem::Linearity);
  // Unlike readEnum, this reading allows no surrounding blanks or parentheses, and the match
  // depends on case.
  for (const char* text : {"Standard ", "standard", " Standard", "(Standard)", ""})
    EXPECT_EQ(readTypingSystem(text), std::nullopt) << text;
}

TEST(Enumerations, StandardReadingLeavesTheRest) {
  // Leading blanks are skipped, both opening parentheses are matched by closing ones, and reading
  // stops right after the last of them. The remainder therefore keeps its own blank: " rest", not
  // "rest".
  auto read = readsEnum<DifferentiableLogicID>("  ( (DL2Loss ) ) rest");
  // Stops the test on an empty result, since the next lines dereference it.
  ASSERT_TRUE(read);
  EXPECT_EQ(read->first, DifferentiableLogicID::DL2Loss);
  EXPECT_EQ(read->second, " rest");
  EXPECT_EQ(readsEnum<ITP>("Agda x")->second, " x");
  // A name must end where the word ends, so "Agdax" is not Agda followed by "x". An unclosed
  // parenthesis fails the whole reading, even though a valid name was found inside it.
  for (const char* text : {"agda", "Agdax", "((Agda)", "(Agda", "", "()"}) EXPECT_EQ(readsEnum<ITP>(text), std::nullopt) << text;
  // readEnum needs the whole input to be used up: trailing blanks and a line end are fine, but the
  // leftover "x" in the next case makes it fail where readsEnum succeeded.
  EXPECT_EQ(readEnum<ITP>(" Agda \n"), ITP::Agda);
  EXPECT_EQ(readEnum<ITP>("Agda x"), std::nullopt);
}

TEST(Enumerations, OrderAndBounds) {
  EXPECT_EQ(showEnum(allValues<DifferentiableLogicID>().back()), "STLLoss");
  EXPECT_EQ(succEnum(TypingSystem::Standard), TypingSystem::Polarity);
  EXPECT_EQ(predEnum(TypingSystem::Linearity), TypingSystem::Polarity);
  // Tag 6 gives STLLoss, the same value that ends allValues above, so it is the highest valid tag.
  EXPECT_EQ(toEnum<DifferentiableLogicID>(6), DifferentiableLogicID::STLLoss);
  // Returns the text of the error, or "no error" if the action finishes, so a missing throw shows
  // up as a plain string mismatch. Other exception types are not caught and fail the test.
  auto message = [](auto&& action) {
    try {
      action();
    } catch (const DeveloperError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // Tag 3 is one past the end, and the message gives the range with both ends included: (0,2)
  // means that 0, 1 and 2 are valid.
  EXPECT_EQ(message([] { toEnum<TypingSystem>(3); }),
            "toEnum{TypingSystem}: tag (3) is outside of enumeration's range (0,2)");
  EXPECT_EQ(message([] { toEnum<ITP>(-1); }), "toEnum{ITP}: tag (-1) is outside of enumeration's range (0,0)");
  // Agda is the only value of ITP, as the range (0,0) above shows, so it is already the last one
  // and has no successor.
  EXPECT_EQ(message([] { succEnum(ITP::Agda); }), "succ{ITP}: tried to take `succ' of last tag in enumeration");
  EXPECT_EQ(message([] { predEnum(DifferentiableLogicID::TorvaneLoss); }),
            "pred{DifferentiableLogicID}: tried to take `pred' of first tag in enumeration");
}

// ---- Generated-file header ------------------------------------------------------

ExternalOutputFormat format(std::optional<Version> version, bool emptyLines) {
  // The comment sign is the third field. The last one decides whether an empty line separates the
  // header from the content.
  return ExternalOutputFormat{Doc("Agda"), std::move(version), Doc("--"), emptyLines};
}

// The formats of the generated files: Agda modules and the two query formats.
TEST(FileHeader, FiveLinesThenTheContentForEachFormat) {
  struct Case {
    ExternalOutputFormat format;
    std::string expected;
  };
  // The break stands outside any group, so it is laid out as a real line end. In the group test
  // further down the same break becomes a blank.
  const Doc content = Doc("module M where") + Torvane::Prelude::line() + "x = 1";
  // The rows vary the comment sign, the version and the empty line. Version parts are joined with
  // dots, 2, 6, 2 giving 2.6.2, and an absent version prints as "unknown". Torvane's own version
  // is spelled out in the expected texts, so raising it means changing these strings and those in
  // the writing tests.
  const std::vector<Case> cases = {
      {ExternalOutputFormat{Doc("Agda"), Version{{2, 6, 2}, {}}, Doc("--"), true},
       "-- WARNING: This file was generated automatically by Torvane\n"
       "-- and should not be modified manually!\n"
       "-- Metadata:\n"
       "--  - Agda version: 2.6.2\n"
       "--  - Torvane version: 0.11.0\n"
       "\n"
       "module M where\n"
       "x = 1"},
      {ExternalOutputFormat{Doc("Marabou query format"), std::nullopt, Doc("//"), false},
       "// WARNING: This file was generated automatically by Torvane\n"
       "// and should not be modified manually!\n"
       "// Metadata:\n"
       "//  - Marabou query format version: unknown\n"
       "//  - Torvane version: 0.11.0\n"
       "module M where\n"
       "x = 1"},
      {ExternalOutputFormat{Doc("VNNLib query format"), std::nullopt, Doc(";"), true},
       "; WARNING: This file was generated automatically by Torvane\n"
       "; and should not be modified manually!\n"
       "; Metadata:\n"
       ";  - VNNLib query format version: unknown\n"
       ";  - Torvane version: 0.11.0\n"
       "\n"
       "module M where\n"
       "x = 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(layoutAsText(prependfileHeader(content, c.format)), c.expected);
}

TEST(FileHeader, VersionTagsFollowAHyphen) {
  std::istringstream tagged(layoutAsText(prependfileHeader("x", format(Version{{1, 0}, {"beta"}}, false))));
  std::string line;
  // After four reads, line holds the fourth header line, the one with the format's version; the
  // two warning lines and "Metadata:" come before it.
  for (int i = 0; i < 4; ++i) std::getline(tagged, line);
  EXPECT_EQ(line, "--  - Agda version: 1.0-beta");
}

TEST(FileHeader, NoFormatLeavesTheDocumentUnchanged) {
  // The group fits on one line, so its break turns into a blank. Getting "a b" shows both that no
  // header was added and that the grouping was kept.
  const Doc content = Torvane::Prelude::group(Doc("a") + Torvane::Prelude::line() + "b");
  EXPECT_EQ(layoutAsText(prependfileHeader(content, std::nullopt)), "a b");
}

TEST(FileHeader, HeaderLinesBreakEvenInsideAGroup) {
  const std::string text = layoutAsText(Torvane::Prelude::group(prependfileHeader("x", format(std::nullopt, false))));
  // Five header lines end in five breaks, and "x" adds none. If the group could flatten them, the
  // content would land behind the comment sign and become part of the comment.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
}

// ---- Writing results --------------------------------------------------------------

class WriteResult : public ::testing::Test {
protected:
  void SetUp() override {
    // The process number and the test's name keep runs at the same time, and tests within one run,
    // out of each other's folders.
    folder_ = fs::temp_directory_path() / ("torvane-write-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process numbers get reused, so a folder left by an interrupted run could still be there and
    // upset the tests that count entries.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    // Removal needs write access to the folder, so the owner's rights are restored first. The
    // error code overloads keep the clean-up from throwing.
    fs::permissions(folder_, fs::perms::owner_all, ignored);
    fs::remove_all(folder_, ignored);
  }

  static std::string contents(const fs::path& path) {
    // Binary mode returns the bytes exactly as stored. A file that cannot be opened gives an empty
    // string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // Writes with a delayed logger at `level` and returns the log texts.
  std::vector<std::string> write(LoggingLevel level, const std::optional<ExternalOutputFormat>& f,
                                 const std::optional<std::string>& path, const Doc& doc) {
    // An IOFailure from the writing passes out through the logger to the caller; the failure tests
    // below catch it there.
    auto run = Torvane::Prelude::runDelayedLogger(
        level, [&](Torvane::Prelude::Logger& logger) { writeResultToFile(logger, f, path, doc); });
    std::vector<std::string> texts;
    for (const auto& message : run.records) texts.push_back(message.textOf);
    return texts;
  }

  fs::path folder_;
};

TEST_F(WriteResult, ToAPathWritesExactlyTheTextAndCreatesFolders) {
  // Neither "a" nor "b" exists yet, so both levels have to be created on the way.
  const fs::path path = folder_ / "a" / "b" / "out.agda";
  const auto log = write(LoggingLevel::MaxDetail, format(std::nullopt, false), path.string(), "body");
  EXPECT_EQ(log, std::vector<std::string>{"Creating file: " + path.string()});
  EXPECT_EQ(contents(path),
            "-- WARNING: This file was generated automatically by Torvane\n"
            "-- and should not be modified manually!\n"
            "-- Metadata:\n"
            "--  - Agda version: unknown\n"
            "--  - Torvane version: 0.11.0\n"
            "body");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(WriteResult, WritingTwiceLeavesOnlyTheSecondText) {
  const fs::path path = folder_ / "out.json";
  // The first text has 24 characters and the second 6, so overwriting in place without cutting the
  // file would leave a visible tail.
  write(LoggingLevel::NoDetail, std::nullopt, path.string(), "a much longer first text");
  // At MidDetail the "Creating file" message, which appears at MaxDetail, is absent.
  const auto log = write(LoggingLevel::MidDetail, std::nullopt, path.string(), "second");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(contents(path), "second");
}

TEST_F(WriteResult, ReplacedFileKeepsItsPermissions) {
  const fs::path path = folder_ / "out.txt";
  std::ofstream(path) << "old";
  // With the common umask of 022 a new file would also be readable by others. Without group write
  // and without any right for others, a replacement that forgot to copy the old rights would show.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  write(LoggingLevel::NoDetail, std::nullopt, path.string(), "new");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(WriteResult, WritingThroughASymbolicLinkReplacesTheLinkedFile) {
  const fs::path real = folder_ / "real.txt";
  const fs::path link = folder_ / "link.txt";
  std::ofstream(real) << "old";
  fs::create_symlink(real, link);
  write(LoggingLevel::NoDetail, std::nullopt, link.string(), "new");
  // Replacing the link itself would also make the new text readable through link.txt, so the test
  // checks that the link survives and reads the file it points to.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(contents(real), "new");
}

TEST_F(WriteResult, AFailedWriteLeavesTheEarlierFileUntouched) {
  const fs::path path = folder_ / "out.txt";
  std::ofstream(path) << "earlier";
  // A file-size limit makes the write fail part-way through the text.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, which by default ends the process. Ignoring it makes the
  // write return an error instead, which is the case under test.
  auto* savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // Only the soft limit is lowered; the hard limit stays, so the saved value can be put back
  // without special rights. The text of 4096 characters is far beyond 16 bytes.
  limited.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  bool failed = false;
  try {
    write(LoggingLevel::NoDetail, std::nullopt, path.string(), Doc(std::string(4096, 'x')));
  } catch (const IOFailure& failure) {
    failed = true;
    // The failure must name the path that was asked for, not the temporary file where the write
    // actually stopped.
    EXPECT_EQ(failure.path(), path.string());
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // The limit and the handler belong to the whole process, so both are restored before the
  // expectations and the later tests run.
  std::signal(SIGXFSZ, savedHandler);
  EXPECT_TRUE(failed);
  EXPECT_EQ(contents(path), "earlier");
  // The temporary file is gone too.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(WriteResult, AFolderInTheWayIsAnInputOutputFailure) {
  const fs::path path = folder_ / "taken";
  // The inner folder makes "taken" non-empty, so it cannot be mistaken for something replaceable,
  // and its survival is checked afterwards.
  fs::create_directories(path / "inner");
  try {
    write(LoggingLevel::NoDetail, std::nullopt, path.string(), "x");
    FAIL() << "no failure";
  } catch (const IOFailure& failure) {
    EXPECT_EQ(failure.path(), path.string());
  }
  EXPECT_TRUE(fs::is_directory(path / "inner"));
  // Only "taken" itself may remain, which shows that no temporary file was left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(WriteResult, AFileInPlaceOfAFolderIsAnInputOutputFailure) {
  std::ofstream(folder_ / "file") << "x";
  // The parent of the target is a regular file, so the failure comes from a folder that cannot
  // exist rather than from the output file.
  EXPECT_THROW(write(LoggingLevel::NoDetail, std::nullopt, (folder_ / "file" / "out.txt").string(), "x"), IOFailure);
}

TEST_F(WriteResult, WithoutAPathTheTextAndOneLineEndGoToStandardOutput) {
  ::testing::internal::CaptureStdout();
  const auto log = write(LoggingLevel::MaxDetail, format(std::nullopt, true), std::nullopt, "body");
  // The capture ends before the expectations, so their own reports are not swallowed.
  const std::string out = ::testing::internal::GetCapturedStdout();
  // No file is created on this path, so nothing is logged even at MaxDetail.
  EXPECT_TRUE(log.empty());
  // The line end after "body" is added only for standard output; the file written earlier from the
  // same text ends at "body".
  EXPECT_EQ(out,
            "-- WARNING: This file was generated automatically by Torvane\n"
            "-- and should not be modified manually!\n"
            "-- Metadata:\n"
            "--  - Agda version: unknown\n"
            "--  - Torvane version: 0.11.0\n"
            "\n"
            "body\n");
}

} // namespace
} // namespace Torvane::Backend::Prelude

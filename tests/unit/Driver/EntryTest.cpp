// The program entry: exit codes, the texts on each stream, and redirections
// that append, create folders and are undone on every exit path, so that the
// entry can be called many times in one process.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "Torvane.hpp"
#include "Torvane/Prelude/Exception.hpp"

namespace Torvane {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, the same as
// an empty file, so a test that must tell the two apart also has to ask whether the file exists.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Captures what the process writes to its standard output and standard
// error (at the descriptor level) while a call runs.
class StandardStreams {
public:
  // The folder must exist already, because opening a capture file creates the file but not the
  // folders above it.
  explicit StandardStreams(const fs::path& folder) : out_(folder / "captured.out"), err_(folder / "captured.err") {}

  // The code starts at -1, so a result that was never filled in cannot pass for a successful exit.
  struct Result {
    int code = -1;
    std::string out, err;
  };

  // Points descriptors 1 and 2 at the capture files, runs the action, puts the descriptors back
  // and only then reads the files. Working on descriptors catches C stdio output as well as
  // std::cout and std::cerr.
  template <class F>
  Result capture(F&& action) {
    // Text buffered before the capture must leave now, or it would be written into the capture
    // file later.
    flush();
    const int savedOut = ::dup(STDOUT_FILENO), savedErr = ::dup(STDERR_FILENO);
    // Truncating lets several captures share one folder: each result holds only the output of its
    // own action.
    const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    Result result;
    try {
      result.code = action();
    } catch (...) {
      // An exception must not leave the descriptors on the capture files, or the test runner's own
      // report would vanish into them. It is then rethrown so that the caller can expect it.
      restore(savedOut, savedErr, out, err);
      throw;
    }
    // Restoring comes before reading because its flush moves the last buffered output into the
    // files.
    restore(savedOut, savedErr, out, err);
    result.out = contents(out_);
    result.err = contents(err_);
    return result;
  }

  Result run(const std::vector<std::string>& arguments) {
    return capture([&] { return mainWithArgsAndExitCode(arguments); });
  }

private:
  static void flush() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
  }
  // The flush has to run while descriptors 1 and 2 still lead to the capture files; after the dup2
  // calls the same text would reach the real streams.
  static void restore(int savedOut, int savedErr, int out, int err) {
    flush();
    ::dup2(savedOut, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    // Descriptors 1 and 2 are copies by now, so all four originals can be closed. Without this,
    // every capture would leak four descriptors.
    for (int fd : {savedOut, savedErr, out, err}) ::close(fd);
  }

  fs::path out_, err_;
};

class Entry : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test name keep tests apart when several run at the same time.
    folder_ = fs::temp_directory_path() / ("torvane-entry-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process that died earlier with the same id may have left files here, which would upset the
    // tests on appending and on missing files.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Each call builds a new capture over the same folder, so calls in one test must run one after
  // another.
  StandardStreams::Result run(const std::vector<std::string>& arguments) {
    return StandardStreams(folder_).run(arguments);
  }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

const std::string noMode = "No mode provided. Please use one of 'typeCheck', 'compile', 'verify', 'check', 'export'\n";
// The path is relative, as are 's.trv' and 'q' in the cases below, so these tests need a working
// directory without such entries.
const std::string noCache = "Unable to read the verification cache from file 'c/.trv-cache-index'\n"
                            "  error: c/.trv-cache-index: openBinaryFile: does not exist (No such file or directory)\n";

struct Case {
  std::vector<std::string> arguments;
  int code;
  std::string out, err;
};

TEST_F(Entry, ExitCodesAndTexts) {
  // Some rows also fix which check wins: the version flag beats a complete compile command, and a
  // bad module name is reported although 's.trv' does not exist either.
  const std::vector<Case> cases = {
      {{}, 1, "", noMode},
      {{"--logging", "MaxDetail"}, 1, "", noMode},
      {{"--version"}, 0, "0.11.0\n", ""},
      {{"-v", "compile", "-t", "Agda", "-s", "s.trv"}, 0, "0.11.0\n", ""},
      {{"check", "-s", "s.trv", "-t", "Polarity"}, 1, "", "Error occured while reading specification 's.trv':\n  s.trv: openBinaryFile: does not exist (No such file or directory)\n"},
      {{"compile", "-t", "Agda", "-s", "s.trv", "--module-name", "A..B"},
       1,
       "",
       "The module name \"A..B\" is not a valid Agda module name: give one or more non-empty names joined by \".\", "
       "without blanks, control characters or any of ;{}()@\".\n"},
      {{"export", "-t", "Agda", "-c", "c"},
       1,
       "",
       "Unable to read the verification cache from file 'c/.trv-cache-index'\n  error: c/.trv-cache-index: "
       "openBinaryFile: does not exist (No such file or directory)\n"},
      {{"verify", "-s", "q", "-v", "Marabou", "--verifier-location", "no-such-verifier"},
       1,
       "",
       "No Marabou executable found at the provided location 'no-such-verifier'.\n"},
      {{"validate", "-c", "c"}, 1, "", noCache},
      {{"compile", "-s", "s.trv"}, 1, "", "--target is required\n\nUsage: torvane compile -t TARGET -s FILE [OPTIONS]\n"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.arguments) joined += a + " ";
    // All rows share the expectations below, so the trace is what tells which command line failed.
    SCOPED_TRACE(joined);
    auto result = run(c.arguments);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

TEST_F(Entry, HelpGoesToStandardOutputWithCodeZero) {
  auto result = run({"--help"});
  EXPECT_EQ(result.code, 0);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(result.out.rfind("Torvane - a program for enforcing neural network specifications\n", 0), 0u);
  EXPECT_EQ(result.err, "");
}

TEST_F(Entry, RedirectedStandardOutputAppendsAndCreatesFolders) {
  const std::string out = path("a/b/out.txt");
  // The first round has to create a/b, the second finds the file in place and has to append.
  // Truncating would leave one version line instead of two.
  for (int i = 0; i < 2; ++i) {
    auto result = run({"--version", "--redirect-stdout", out});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(contents(out), "0.11.0\n0.11.0\n");
  // The stream is back: the next call writes to the real standard output.
  EXPECT_EQ(run({"--version"}).out, "0.11.0\n");
}

TEST_F(Entry, RedirectedStandardErrorReceivesFailuresAndIsRestored) {
  const std::string err = path("logs/err.txt");
  auto first = run({"--redirect-stderr", err});
  EXPECT_EQ(first.code, 1);
  EXPECT_EQ(first.err, "");
  auto second = run({"check", "-s", "s.trv", "-t", "Polarity", "--redirect-stderr", err});
  EXPECT_EQ(second.code, 1);
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(contents(err), noMode + "Error occured while reading specification 's.trv':\n  s.trv: openBinaryFile: does not exist (No such file or directory)\n");
  // Without the option the message is captured again, so the redirection ended with the call
  // before.
  EXPECT_EQ(run({}).err, noMode);
}

TEST_F(Entry, ParseErrorsAndHelpPrecedeRedirections) {
  const std::string err = path("err.txt"), out = path("out.txt");
  // The redirection stands before the bad value on the command line, yet the message must reach
  // the real standard error and no file may appear.
  auto failed = run({"--redirect-stderr", err, "--logging", "bad"});
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.err.rfind("--logging: cannot parse value 'bad'\n", 0), 0u) << failed.err;
  auto help = run({"--redirect-stdout", out, "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage: torvane"), std::string::npos);
  EXPECT_FALSE(fs::exists(err));
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(Entry, LogFileIsCreatedEvenWhenNothingIsLogged) {
  const std::string log = path("x/y/log.txt");
  auto result = run({"--redirect-logs", log, "--version"});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, "0.11.0\n");
  // This stops the test if the file is missing, since file_size would throw then.
  ASSERT_TRUE(fs::exists(log));
  EXPECT_EQ(fs::file_size(log), 0u);
  // Appending: existing content stays.
  std::ofstream(log, std::ios::app) << "kept\n";
  run({"--redirect-logs", log, "--version"});
  EXPECT_EQ(contents(log), "kept\n");
}

TEST_F(Entry, AllRedirectionsTogetherAreUndoneInOrder) {
  const std::string out = path("o/out.txt"), err = path("e/err.txt"), log = path("l/log.txt");
  for (int i = 0; i < 3; ++i) {
    auto result = run({"--redirect-stdout", out, "--redirect-stderr", err, "--redirect-logs", log, "validate", "-c", "c"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(contents(out), "");
  // One copy for each of the three rounds shows that every call opened the file again and appended
  // to it.
  EXPECT_EQ(contents(err), noCache + noCache + noCache);
  auto after = run({"--version"});
  EXPECT_EQ(after.out, "0.11.0\n");
  auto afterError = run({});
  EXPECT_EQ(afterError.err, noMode);
}

TEST_F(Entry, AFailingRedirectionEscapesAfterRestoringTheStreams) {
  // A file where a folder should be: the folder for the error file cannot
  // be created, after standard output was already switched.
  std::ofstream(folder_ / "blocker") << "x";
  const std::string out = path("out.txt");
  StandardStreams streams(folder_);
  StandardStreams::Result result;
  EXPECT_THROW(result = streams.run({"--redirect-stdout", out, "--redirect-stderr", path("blocker/err.txt"), "--version"}),
               Prelude::IOFailure);
  // The file exists but is empty: standard output had been redirected before the failure, and the
  // version was never printed.
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ(contents(out), "");
  auto after = run({"--version"});
  EXPECT_EQ(after.code, 0);
  EXPECT_EQ(after.out, "0.11.0\n");
  // The same blocker now stops the log file, with neither standard stream redirected.
  EXPECT_THROW(run({"--redirect-logs", path("blocker/log.txt"), "--version"}), Prelude::IOFailure);
  EXPECT_EQ(run({"--version"}).out, "0.11.0\n");
}

TEST_F(Entry, TextWrittenBeforeTheCallStaysWithTheOldDestination) {
  const std::string out = path("out.txt");
  StandardStreams streams(folder_);
  auto result = streams.capture([&] {
    std::cout << "before ";  // still buffered when the entry switches the stream
    const int code = mainWithArgsAndExitCode({"--redirect-stdout", out, "--version"});
    std::cout << "after\n";
    return code;
  });
  EXPECT_EQ(result.code, 0);
  // Both pieces meet in the captured output, while the version line written between them went to
  // the file.
  EXPECT_EQ(result.out, "before after\n");
  EXPECT_EQ(contents(out), "0.11.0\n");
}

} // namespace
} // namespace Torvane

// The Marabou driver: reading its answers, its messages, and running a child
// process without a shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Verify/Verifier/Marabou.hpp"
#include "Torvane/Verify/Verifier/Process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace Torvane::Verify::Verifier;
using Torvane::Verify::Core::MetaNetwork;
using Torvane::Verify::Core::MetaNetworkEntry;

std::string failureOf(std::string_view output) {
  try {
    Marabou::parseMarabouOutput(output);
  } catch (const Torvane::Prelude::RunFailure& e) {
    // The verifier's failure ends the run on standard error, status 1.
    EXPECT_EQ(e.status(), 1);
    EXPECT_EQ(e.stream(), Torvane::Prelude::RunFailure::Stream::StandardError);
    return e.text();
  }
  return "";
}

TEST(MarabouOutput, Answers) {
  EXPECT_FALSE(Marabou::parseMarabouOutput("unsat\n").isSAT());
  // The first result line decides; a line with blanks around it is none.
  EXPECT_FALSE(Marabou::parseMarabouOutput(" sat\nunsat\nsat\n").isSAT());
  const auto r = Marabou::parseMarabouOutput(
      "banner\nsat\n\nInput assignment:\n\tx0 = 0.5\n\n\tx1 = -1\n\nOutput:\n\ty0 = 2.25\n");
  ASSERT_TRUE(r.isSAT());
  ASSERT_TRUE(r.witness);
  EXPECT_EQ(r.witness->values, (std::vector<mpq_class>{mpq_class(1, 2), -1, mpq_class(9, 4)}));
  EXPECT_EQ(Marabou::parseMarabouOutput("sat\nInput assignment:\nx0 = 1e-3\nOutput:\n").witness->values,
            (std::vector<mpq_class>{mpq_class(1, 1000)}));
  // Both markers and no values: an empty assignment, no reading past the end.
  EXPECT_TRUE(Marabou::parseMarabouOutput("sat\nInput assignment:\n\nOutput:\n").witness->values.empty());
}

TEST(MarabouOutput, Failures) {
  const std::string prefix = "Unexpected output from Marabou... ";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "cannot find 'sat' or 'unsat'"},
      {"SAT\nresult: unknown\n", "cannot find 'sat' or 'unsat'"},
      {"sat\n", "could not find strings 'Input assignment:' and 'Output:'"},
      {"sat\nInput assignment:\nx0 = 1\n", "could not find strings 'Input assignment:' and 'Output:'"},
      {"sat\nInput assignment:\nx0 == 1\nOutput:\n", "could not split assignment line 'x0 == 1' on '=' sign"},
      {"sat\nInput assignment:\nx0 1\nOutput:\n", "could not split assignment line 'x0 1' on '=' sign"},
      {"sat\nInput assignment:\nx0 = 1 = 2\nOutput:\n", "could not split assignment line 'x0 = 1 = 2' on '=' sign"},
  };
  for (const auto& [output, reason] : cases) EXPECT_EQ(failureOf(output), prefix + reason) << output;
  EXPECT_EQ(failureOf("sat\nInput assignment:\nx0 = one\nOutput:\n"), "Invalid number");
  // A huge exponent is refused at once, never computed.
  EXPECT_EQ(failureOf("sat\nInput assignment:\nx0 = 1e999999999999\nOutput:\n"), "Invalid number");
}

MetaNetworkEntry entry(const std::string& name) { return MetaNetworkEntry{name, {}, name + ".onnx"}; }

TEST(MarabouMessages, Texts) {
  EXPECT_EQ(Marabou::refusalMessage({entry("f"), entry("g")}),
            "Error: Marabou currently doesn't support properties that involve multiple networks. This property "
            "involves:\n  the network 'f'\n  the network 'g'");
  EXPECT_EQ(Marabou::refusalMessage({entry("f"), entry("g"), entry("f")}),
            "Error: Marabou currently doesn't support properties that involve multiple applications of the same "
            "network. This property applies:\n  the network 'f' 2 times");
  EXPECT_EQ(Marabou::refusalMessage({}),
            "Error: Marabou currently doesn't support properties that involve multiple networks. This property "
            "involves:\n  ");
  EXPECT_EQ(Marabou::killedBySignalText(9), "Marabou was automatically killed by the OS with signal '9'.\n"
                                            "The most common reason for this is an out-of-memory-error.");
  EXPECT_EQ(Marabou::threwErrorMessage("boom\n", "./m f.onnx q.txt"),
            "Marabou threw the following error:\n  boom\n\nwhen running the command:\n  ./m f.onnx q.txt");
}

TEST(Process, ExplicitPaths) {
  EXPECT_EQ(Process::executablePath("Marabou"), "./Marabou");
  EXPECT_EQ(Process::executablePath("-m"), "./-m");
  EXPECT_EQ(Process::executablePath("bin/m"), "bin/m");
  EXPECT_EQ(Process::executablePath("/usr/bin/m"), "/usr/bin/m");
  EXPECT_EQ(Process::argumentPath("-q.txt"), "./-q.txt");
  EXPECT_EQ(Process::argumentPath("q.txt"), "q.txt");
}

class ProcessRun : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("torvane-process-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string script(const std::string& name, const std::string& body) {
    const fs::path path = folder_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }
  fs::path folder_;
};

TEST_F(ProcessRun, ArgumentsStatusAndSignals) {
  // Arguments arrive exactly as given (no shell splits "a b"), standard
  // input is at end of file.
  const auto out = Process::runProcess(script("echo", "printf '%s|' \"$#\" \"$1\" \"$2\"; cat; exit 3\n"),
                                       {"a b", "$HOME"});
  EXPECT_EQ(out.standardOutput, "2|a b|$HOME|");
  EXPECT_EQ(out.status, 3);
  EXPECT_EQ(Process::runProcess(script("kill", "kill -9 $$\n"), {}).status, -9);
}

TEST_F(ProcessRun, DrainsBothPipes) {
  // Megabytes on standard error, then the answer: no deadlock.
  const auto out = Process::runProcess(
      script("flood", "head -c 8000000 /dev/zero >&2; head -c 3000000 /dev/zero | tr '\\0' a; echo; echo unsat\n"),
      {});
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.standardErrorBytes, 8000000u);
  EXPECT_EQ(out.standardOutput.size(), 3000000u + 7u);
}

// The call ends when the program exits, though a process it started
// still holds its output; that process is stopped.
TEST_F(ProcessRun, EndsWhenTheProgramExits) {
  const std::string pidFile = (folder_ / "child.pid").string();
  const auto out =
      Process::runProcess(script("detach", "sleep 600 &\necho $! > '" + pidFile + "'\necho unsat\n"), {});
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.standardOutput, "unsat\n");
  std::ifstream in(pidFile);
  pid_t child = 0;
  in >> child;
  ASSERT_GT(child, 0);
  // Killed at once; a zombie until its new parent reaps it (if ever).
  auto ended = [&] {
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string pid, name, state;
    return !(stat >> pid >> name >> state) || state == "Z";
  };
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = ended();
    if (!gone) ::usleep(20000);
  }
  EXPECT_TRUE(gone);
}

TEST_F(ProcessRun, CannotStart) {
  const std::string missing = (folder_ / "missing").string();
  try {
    Process::runProcess(missing, {});
    FAIL() << "started a missing program";
  } catch (const Torvane::Prelude::RunFailure& e) {
    EXPECT_EQ(e.status(), 1);
    EXPECT_EQ(e.text(), "Could not start the verifier '" + missing + "': No such file or directory");
  }
  const fs::path notExecutable = folder_ / "plain";
  std::ofstream(notExecutable) << "unsat\n";
  try {
    Process::runProcess(notExecutable.string(), {});
    FAIL() << "started a file without execute permission";
  } catch (const Torvane::Prelude::RunFailure& e) {
    EXPECT_NE(e.text().find("Permission denied"), std::string::npos) << e.text();
  }
}

} // namespace

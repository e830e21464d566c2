/*
 * Checks that jobs run in child processes give their strings back in job order, and when a run
 * gives nothing at all. `runInWorkerProcesses` takes the number of jobs, the number of workers and
 * the job. Its result is tested for presence before it is opened.
 */
#include "Torvane/Prelude/IO/Workers.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <string>

namespace {

using Torvane::Prelude::runInWorkerProcesses;

TEST(Workers, ResultsComeBackInJobOrderFromOtherProcesses) {
  const std::string parent = std::to_string(::getpid());
  // Results far larger than a pipe's buffer, so every worker's stream is
  // read while the others are still writing.
  auto results = runInWorkerProcesses(40, 4, [&](std::size_t i) {
    // The text is the job number, the process id and a run of one letter, parted by colons.
    // Lengths differ from job to job, so cut or mixed streams show up: job 27 gives 200027 times
    // 'b'.
    std::string out = std::to_string(i) + ":" + std::to_string(::getpid()) + ":";
    out.append(200000 + i, static_cast<char>('a' + i % 26));
    return out;
  });
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 40u);
  for (std::size_t i = 0; i < results->size(); ++i) {
    const std::string& r = (*results)[i];
    const std::size_t first = r.find(':');
    const std::size_t second = r.find(':', first + 1);
    EXPECT_EQ(r.substr(0, first), std::to_string(i));
    EXPECT_NE(r.substr(first + 1, second - first - 1), parent);
    EXPECT_EQ(r.size() - second - 1, 200000 + i);
    EXPECT_EQ(r.back(), static_cast<char>('a' + i % 26));
  }
  // An empty result is a result.
  auto empty = runInWorkerProcesses(3, 2, [](std::size_t) { return std::string(); });
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, std::vector<std::string>(3));
}

TEST(Workers, AnyFailedJobGivesNothing) {
  // An exit with status 0 is among the failures, so a clean exit status alone does not count as
  // success.
  struct Case {
    const char* what;
    void (*fail)();
  };
  const Case cases[] = {
      {"throws", [] { throw std::runtime_error("job failed"); }},
      {"exits", [] { ::_exit(0); }},
      {"is killed", [] { ::raise(SIGKILL); }},
  };
  for (const Case& c : cases) {
    auto results = runInWorkerProcesses(20, 4, [&](std::size_t i) {
      // One failing job out of twenty is enough to lose the whole result.
      if (i == 7) c.fail();
      return std::to_string(i);
    });
    EXPECT_FALSE(results) << "a job that " << c.what;
  }
}

// An absent result need not mean a failed job: it also comes back for a single job, for no jobs
// and for a single worker.
TEST(Workers, NothingIsForkedForOneJobOrOneWorker) {
  const auto job = [](std::size_t i) { return std::to_string(i); };
  EXPECT_FALSE(runInWorkerProcesses(1, 8, job));
  EXPECT_FALSE(runInWorkerProcesses(0, 8, job));
  EXPECT_FALSE(runInWorkerProcesses(10, 1, job));
  EXPECT_GE(Torvane::Prelude::availableProcessors(), 1u);
}

} // namespace

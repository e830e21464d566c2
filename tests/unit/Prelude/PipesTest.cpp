#include "Torvane/Prelude/IO/Pipes.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

using Torvane::Prelude::PipeReadingEnd;
using Torvane::Prelude::readPipesUntil;

// A pipe whose write end stays open (as a process left behind would hold
// it): the reading ends when `finished` says so, with what was written.
// Both ways of asking: after every wake-up, and when a descriptor is ready.
TEST(Pipes, ReadingEndsWhenFinishedThoughThePipeStaysOpen) {
  for (bool withDescriptor : {false, true}) {
    int data[2], signal[2];
    ASSERT_EQ(::pipe2(data, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(signal, O_CLOEXEC), 0);
    ASSERT_EQ(::write(data[1], "unsat\n", 6), 6);
    if (withDescriptor) {
      ASSERT_EQ(::write(signal[1], "x", 1), 1);
    }
    std::string out;
    bool ended = false;
    const bool ok = readPipesUntil(
        {data[0]}, [&](std::size_t, std::string_view bytes) { out.append(bytes); },
        [&](std::size_t, bool) { return ended = true; },
        PipeReadingEnd{withDescriptor ? signal[0] : -1, 10, [&] { return !out.empty(); }});
    EXPECT_TRUE(ok);
    EXPECT_EQ(out, "unsat\n");
    EXPECT_FALSE(ended) << "the write end is still open";
    for (int fd : {data[0], data[1], signal[0], signal[1]}) ::close(fd);
  }
}

// What the pipe holds when the reading stops is read, and a pipe that has
// ended by then is reported ended.
TEST(Pipes, DrainsWhatIsLeft) {
  int data[2];
  ASSERT_EQ(::pipe2(data, O_CLOEXEC), 0);
  const std::string big(100000, 'a');
  // More than one read's worth, written before the reading starts.
  std::string out;
  bool ended = false;
  bool asked = false;
  ASSERT_EQ(::fcntl(data[1], F_SETFL, O_NONBLOCK), 0);
  ssize_t written = ::write(data[1], big.data(), big.size());
  ASSERT_GT(written, 0);
  ::close(data[1]);
  readPipesUntil(
      {data[0]}, [&](std::size_t, std::string_view bytes) { out.append(bytes); },
      [&](std::size_t, bool failed) { return ended = !failed; },
      PipeReadingEnd{-1, 10, [&] { return asked = true; }});
  EXPECT_TRUE(asked);
  EXPECT_EQ(out.size(), static_cast<std::size_t>(written));
  EXPECT_TRUE(ended);
  ::close(data[0]);
}

} // namespace

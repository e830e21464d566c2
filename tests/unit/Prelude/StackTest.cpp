#include "Torvane/Prelude/Stack.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <pthread.h>
#include <stdexcept>
#include <string>

namespace {

// Recurses n deep with a frame the compiler cannot fold away.
std::int64_t depth(std::int64_t n) {
  volatile char frame[64] = {};
  if (n == 0) return frame[0];
  return 1 + depth(n - 1) + frame[n % 64];
}

TEST(BigStack, DeepRecursionResultsAndExceptionsComeBack) {
  // Far deeper than a default 8 MiB stack allows.
  EXPECT_EQ(Torvane::Prelude::runOnBigStack([] { return depth(1000000); }), 1000000);
  // A move-only result is handed back.
  auto p = Torvane::Prelude::runOnBigStack([] { return std::make_unique<std::string>("checked"); });
  EXPECT_EQ(*p, "checked");
  // The exception of the run is rethrown unchanged on the caller's thread.
  EXPECT_THROW(Torvane::Prelude::runOnBigStack([]() -> int { throw std::invalid_argument("bad"); }),
               std::invalid_argument);
}

TEST(BigStack, ACallOnABigStackRunsInPlace) {
  // A pass called from a command that already runs on a big stack shares
  // its thread (and still recurses deeply) instead of making another.
  const bool sameThread = Torvane::Prelude::runOnBigStack([] {
    const pthread_t outer = pthread_self();
    return Torvane::Prelude::runOnBigStack([&] { return depth(1000000) == 1000000 && pthread_equal(outer, pthread_self()) != 0; });
  });
  EXPECT_TRUE(sameThread);
  EXPECT_FALSE(Torvane::Prelude::onBigStack);
}

} // namespace

/*
 * Checks a supply that hands out values one by one: their order, that they are made on demand,
 * what happens when they run out, and how a caught exception rewinds the supply. Some tests count
 * the producer's calls in `produced`, which tells a new value from one handed out again.
 */
#include "Torvane/Prelude/Supply.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

using namespace Torvane::Prelude;

namespace {

struct Failed : TorvaneException {
  Failed() : TorvaneException("failed") {}
};

TEST(Supply, DrawsInOrderAndLazily) {
  EXPECT_EQ(runSupply(Supply<std::int64_t>::counting(0),
                      [](Supply<std::int64_t>& s) { return std::vector{s.demand(), s.demand(), s.demand()}; }),
            (std::vector<std::int64_t>{0, 1, 2}));
  int produced = 0;
  Supply<int> counted([&]() -> std::optional<int> { return produced++; });
  counted.demand();
  // One demand calls the producer once, so nothing is fetched ahead.
  EXPECT_EQ(produced, 1);
  // A computation that never demands runs on an empty supply.
  EXPECT_EQ(runSupply(Supply<int>::fromList({}), [](Supply<int>&) { return 7; }), 7);
}

TEST(Supply, ExhaustionStopsTheRun) {
  Supply<std::string> s = Supply<std::string>::fromList({"a", "b"});
  EXPECT_EQ(s.demand(), "a");
  EXPECT_EQ(s.demand(), "b");
  try {
    s.demand();
    FAIL() << "no failure";
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "runSupplyT was not provided with an infinite list");
  }
}

TEST(Supply, CatchingRollsBack) {
  int produced = 0;
  Supply<int> s([&]() -> std::optional<int> { return produced++; });
  std::vector<int> seen;
  // The handler's result becomes the result of the call. Both values drawn by the failed body go
  // back to the supply, so the handler draws 0 and the next demand gets 1.
  int r = s.catching(
      [&]() -> int {
        seen.push_back(s.demand()); // 0
        seen.push_back(s.demand()); // 1
        throw Failed();
      },
      [&](const TorvaneException&) {
        seen.push_back(s.demand()); // 0 again
        return 5;
      });
  EXPECT_EQ(r, 5);
  seen.push_back(s.demand()); // 1 again
  seen.push_back(s.demand()); // 2
  // Nested: the inner failure rolls back to the inner start only; the
  // outer failure after it to the outer start.
  s.catching(
      [&] {
        seen.push_back(s.demand()); // 3
        s.catching([&] { seen.push_back(s.demand()); throw Failed(); },   // 4
                   [&](const TorvaneException&) { seen.push_back(s.demand()); }); // 4
        throw Failed();
      },
      [&](const TorvaneException&) { seen.push_back(s.demand()); }); // 3
  // The outer roll-back also undoes the 4 drawn by the inner handler, so the last draw is 3 again.
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 0, 1, 2, 3, 4, 4, 3}));
  // Nine draws needed only the five values 0 to 4: a value drawn again after a roll-back is
  // remembered, not produced anew.
  EXPECT_EQ(produced, 5);
  // Other exceptions pass through without a roll-back.
  EXPECT_THROW(s.catching<std::logic_error>([&] { s.demand(); throw Failed(); }, [](const std::logic_error&) {}),
               Failed);
  // The supply stood before 4 when the uncaught failure drew it. Without a roll-back that 4 stays
  // used up, so 5 follows.
  EXPECT_EQ(s.demand(), 5);
}

} // namespace

#include "Torvane/Prelude/Utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using Torvane::Prelude::firstInvalidUtf8;

namespace {

constexpr std::size_t valid = std::string_view::npos;

TEST(Utf8, FirstInvalidByte) {
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"", valid},
      {"plain ascii", valid},
      {"caf\xC3\xA9 \xE2\x88\x80 \xF0\x9F\x98\x80", valid}, // two, three and four bytes
      {"\xF4\x8F\xBF\xBF", valid},                          // U+10FFFF
      {"caf\xE9 au lait", 3},                               // a Latin-1 byte
      {"ab\x80", 2},                                        // a lone continuation byte
      {"\xC0\xAF", 0},                                      // overlong "/"
      {"x\xE0\x80\xAF", 1},                                 // overlong in three bytes
      {"\xED\xA0\x80", 0},                                  // a surrogate
      {"\xF4\x90\x80\x80", 0},                              // above U+10FFFF
      {"ok\xE2\x88", 2},                                    // truncated at the end
      {"\xF8\x88\x80\x80\x80", 0},                          // five-byte form
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(firstInvalidUtf8(text), expected) << text;
}

} // namespace

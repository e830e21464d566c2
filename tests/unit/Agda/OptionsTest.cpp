// The module name, the refused options and the cache path as an Agda string.
#include <gtest/gtest.h>

#include <string>

#include "Torvane/Backend/Agda.hpp"

namespace {

using Torvane::Backend::Agda::agdaModuleName;
using Torvane::Backend::Agda::agdaStringLiteralBody;
using Torvane::Backend::Agda::AgdaOptions;
using Torvane::Backend::Agda::checkAgdaOptions;

// Checks how the options settle the Agda module name, which names are refused and how a cache path
// is escaped for a string literal. An explicit module name wins; otherwise the name is the
// output's file name without directory and last extension, and Spec when there is no output.
TEST(AgdaOptions, ModuleNameFromOptions) {
  struct Case {
    std::optional<std::string> output, moduleName;
    const char* expected;
  };
  const Case cases[] = {
      {"x/Y.agda", "My.Spec", "My.Spec"}, {"x/dir/Y.agda", std::nullopt, "Y"},
      {"spec.final.agda", std::nullopt, "spec.final"}, {"Y", std::nullopt, "Y"},
      {std::nullopt, std::nullopt, "Spec"},          {"dir/", std::nullopt, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(agdaModuleName(AgdaOptions{std::nullopt, c.output, c.moduleName}), c.expected);
}

TEST(AgdaOptions, RefusedOptions) {
  // Dots separate non-empty parts; letters beyond ASCII and apostrophes are accepted.
  for (const char* good : {"Spec", "My.Spec", "Ünïcode.Näme", "a'b"})
    EXPECT_FALSE(checkAgdaOptions(AgdaOptions{std::nullopt, std::nullopt, good})) << good;
  for (const char* bad : {"", "My Spec", "A..B", ".A", "A.", "A;B", "A(B)", "A\"B", "A\nB", "{-B"})
    EXPECT_TRUE(checkAgdaOptions(AgdaOptions{std::nullopt, std::nullopt, bad})) << bad;
  // These outputs leave an empty module name once directory and extension are gone.
  for (const char* bad : {"dir/", ".agda", "x/.agda"})
    EXPECT_TRUE(checkAgdaOptions(AgdaOptions{std::nullopt, bad, std::nullopt})) << bad;
  // With an explicit name the output is not consulted, so the same directory passes.
  EXPECT_FALSE(checkAgdaOptions(AgdaOptions{std::nullopt, "dir/", "Named"}));
}

TEST(AgdaOptions, CachePathAsStringLiteral) {
  struct Case {
    std::string path;
    const char* expected;
  };
  // The control character is joined with + because a C++ \x escape swallows every hex digit after
  // it, and both 2 and b are hex digits. In the result \1 followed by 2 would read as \12, hence
  // the \& between them.
  const Case cases[] = {
      {"out/cache", "out/cache"},
      {"a b/c", "a b/c"},  // blanks stay
      {"caché/ü", "caché/ü"},
      {"a\"b", "a\\\"b"},
      {"a\\b", "a\\\\b"},
      {"a\nb\tc\r", "a\\nb\\tc\\r"},
      {std::string("a\x01") + "2", "a\\1\\&2"},  // a digit after a numeric escape
      {std::string("a\x01") + "b", "a\\1b"},
      {"\x7f", "\\127"},
  };
  for (const auto& c : cases) EXPECT_EQ(agdaStringLiteralBody(c.path), c.expected) << c.path;
}

} // namespace

#include "Torvane/Verify/QueryFormat/Shared.hpp"

#include <optional>

namespace Torvane::Verify::QueryFormat::Shared {

std::vector<std::string> writeQueryLines(const std::vector<NetworkAssertion>& assertions,
                                         const std::vector<std::vector<std::size_t>>* queries, const std::string& preamble,
                                         const AssertionLine& line, bool& strictOrderFlag) {
  std::vector<std::optional<std::string>> lines(assertions.size());
  std::vector<char> weakened(assertions.size(), 0);
  auto lineOf = [&](std::size_t k) -> const std::string& {
    if (!lines.at(k)) {
      bool strict = false;
      lines[k] = line(assertions[k], strict);
      weakened[k] = strict;
    }
    if (weakened[k]) strictOrderFlag = true;
    return *lines[k];
  };
  auto join = [&](auto&& position, std::size_t count) {
    // Every line is made first, so that the text is allocated once.
    std::size_t size = preamble.size() + count;
    for (std::size_t i = 0; i < count; ++i) size += lineOf(position(i)).size();
    std::string text;
    text.reserve(size);
    text += preamble;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) text += '\n';
      text += lineOf(position(i));
    }
    return text;
  };
  std::vector<std::string> texts;
  if (!queries) {
    texts.push_back(join([](std::size_t i) { return i; }, assertions.size()));
    return texts;
  }
  texts.reserve(queries->size());
  for (const auto& query : *queries) texts.push_back(join([&](std::size_t i) { return query[i]; }, query.size()));
  return texts;
}

} // namespace Torvane::Verify::QueryFormat::Shared
